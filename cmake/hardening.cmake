# The Linux build takes Debian's hardening flags, as Debian's own packages are
# built: dpkg-buildflags with every hardening feature on (fortified string
# and memory functions, the stack protector, a read-only relocation table
# bound at start). The optimisation and debugging flags stay the build
# type's. The sanitizer build goes without: fortified functions bypass its
# checks.
if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux" OR VARNEL_ASAN)
  return()
endif()
find_program(VARNEL_DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT VARNEL_DPKG_BUILDFLAGS)
  message(STATUS "No dpkg-buildflags: built without Debian's hardening flags")
  return()
endif()

function(varnel_debian_flags kind out)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all ${VARNEL_DPKG_BUILDFLAGS} --get ${kind}
    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  # -g and -O are the build type's; the prefix map would hide the source
  # paths from a local debugger.
  list(FILTER flags EXCLUDE REGEX "^-g|^-O|^-ffile-prefix-map=")
  set(${out} ${flags} PARENT_SCOPE)
endfunction()

varnel_debian_flags(CPPFLAGS cppflags)
varnel_debian_flags(CXXFLAGS cxxflags)
varnel_debian_flags(LDFLAGS ldflags)
foreach(flag ${cppflags} ${cxxflags})
  if(flag MATCHES "^-D_FORTIFY_SOURCE")
    # Fortifying needs the optimiser: not in a Debug build.
    add_compile_options($<$<NOT:$<CONFIG:Debug>>:${flag}>)
  else()
    add_compile_options(${flag})
  endif()
endforeach()
add_link_options(${ldflags})
message(STATUS "Debian's hardening flags: ${cppflags} ${cxxflags} ${ldflags}")
