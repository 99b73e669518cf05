# The Windows executable's resources: the icon (assets/icons/varnel.ico, made
# by scripts/make_icons.sh), version information from the project's version,
# and the manifest (long paths, Windows 10 and later, per-monitor DPI).
set(VARNEL_ICO "${PROJECT_SOURCE_DIR}/assets/icons/varnel.ico")
set(VARNEL_COPYRIGHT "Copyright (c) 2026 The Varnel developers")
set(VARNEL_VERSION_QUAD "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
set(VARNEL_MANIFEST "${PROJECT_BINARY_DIR}/windows/varnel.manifest")
configure_file("${PROJECT_SOURCE_DIR}/packaging/windows/varnel.manifest.in" "${VARNEL_MANIFEST}" @ONLY)

# Gives `target` the app's icon, version information and manifest.
function(varnel_add_windows_resources target)
  if(NOT WIN32)
    return()
  endif()
  set(VARNEL_RC_TARGET ${target})
  if(MSVC)
    # The linker merges a .manifest source into the one it writes itself.
    set(VARNEL_RC_MANIFEST "")
    target_sources(${target} PRIVATE "${VARNEL_MANIFEST}")
  else()
    # MinGW writes no manifest: it goes in as resource 1 of type RT_MANIFEST (24).
    set(VARNEL_RC_MANIFEST "1 24 \"${VARNEL_MANIFEST}\"")
  endif()
  set(rc "${PROJECT_BINARY_DIR}/windows/${target}.rc")
  configure_file("${PROJECT_SOURCE_DIR}/packaging/windows/varnel.rc.in" "${rc}" @ONLY)
  target_sources(${target} PRIVATE "${rc}")
endfunction()
