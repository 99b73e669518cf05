# Run by CPack (CPACK_PRE_BUILD_SCRIPTS) after it has installed the app into
# its staging folder and before it packs the ZIP or the installer: signs every
# program and DLL there with the signing command, when one is configured
# (VARNEL_SIGN_COMMAND; docs/releasing.md). The uninstaller and the installer
# are signed by the NSIS template itself.
if(NOT CPACK_VARNEL_SIGN_COMMAND)
  message(STATUS "Not signing: no signing command configured (VARNEL_SIGN_COMMAND)")
  return()
endif()
file(GLOB_RECURSE binaries "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*.exe" "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*.dll")
list(LENGTH binaries count)
message(STATUS "Signing ${count} programs and DLLs with ${CPACK_VARNEL_SIGN_COMMAND}")
foreach(binary ${binaries})
  execute_process(COMMAND "${CPACK_VARNEL_SIGN_COMMAND}" "${binary}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "Signing ${binary} failed (${status})")
  endif()
endforeach()
