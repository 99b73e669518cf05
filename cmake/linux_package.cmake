# What the .deb carries besides the program, as Debian users expect it: the
# desktop entry and the AppStream metainfo under the app's id, the icon, the
# manual page varnel(1), and in /usr/share/doc/varnel the machine-readable
# copyright file and the changelogs. The version's changes come from the
# newest entry of CHANGELOG.md (cmake/changelog.cmake).
include(${CMAKE_CURRENT_LIST_DIR}/changelog.cmake)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/CHANGELOG.md")
varnel_read_changelog("${PROJECT_SOURCE_DIR}/CHANGELOG.md")
if(NOT VARNEL_RELEASE_VERSION STREQUAL PROJECT_VERSION AND NOT VARNEL_VERSION_FOR_UPGRADE_TEST)
  message(FATAL_ERROR "CHANGELOG.md's newest entry is for ${VARNEL_RELEASE_VERSION}, "
    "but this is version ${PROJECT_VERSION}: add its entry at the top")
endif()

# Who answers for the package. The project has no mail address of its own
# yet: the default is a placeholder in the reserved .invalid domain, which a
# release sets to a real one (docs/releasing.md).
set(VARNEL_DEB_MAINTAINER "The Varnel developers <maintainers@varnel.invalid>"
  CACHE STRING "The .deb's Maintainer: a name and <address>")
# The Debian revision: raised when the same version is packaged anew.
set(VARNEL_DEB_REVISION 1 CACHE STRING "The .deb's Debian revision of this version")

# The Debian release the package is built on, and so for: its libraries'
# names and Qt's version differ from one release to the next. Its number
# ends the revision (0.1.0-1~deb12, 0.1.0-1~deb13), as backports do: each
# file says which release it is for, and a later release's package sorts
# above an earlier one's, so an upgraded system takes it.
file(STRINGS /etc/os-release os_release REGEX "^(ID|VERSION_ID|VERSION_CODENAME)=")
foreach(field ID VERSION_ID VERSION_CODENAME)
  set(os_${field} "")
  foreach(line IN LISTS os_release)
    if(line MATCHES "^${field}=\"?([^\"]*)\"?$")
      set(os_${field} "${CMAKE_MATCH_1}")
    endif()
  endforeach()
endforeach()
if(os_ID STREQUAL "debian" AND os_VERSION_ID MATCHES "^[0-9]+$")
  set(varnel_deb_release_tag "deb${os_VERSION_ID}")
  set(varnel_deb_distribution "${os_VERSION_CODENAME}")
else()
  set(varnel_deb_release_tag "")
  set(varnel_deb_distribution unstable)
endif()
set(VARNEL_DEB_RELEASE_TAG "${varnel_deb_release_tag}" CACHE STRING
  "The Debian release the .deb is for, after the revision's ~ (deb12, deb13; empty: none)")
set(VARNEL_DEB_FULL_REVISION "${VARNEL_DEB_REVISION}")
if(VARNEL_DEB_RELEASE_TAG)
  string(APPEND VARNEL_DEB_FULL_REVISION "~${VARNEL_DEB_RELEASE_TAG}")
endif()

# Varnel uses private headers of Qt GUI and Qt Quick, whose binary interface
# may change with any Qt release. Like every Debian package that does, it
# depends on the exact Qt its libraries were built with: the virtual packages
# that Debian's Qt libraries provide for it (Debian 12: qt6-base-abi and
# qt6-declarative-abi; Debian 13: qt6-base-private-abi and
# qt6-declarative-private-abi), read off the packages of the libraries this
# build links. (dpkg-shlibdeps adds one of them again when the program calls
# a private function of that library, as on Debian 13; it cannot see the
# inline code and the class layouts that the private headers put in the
# program.)
set(VARNEL_DEB_QT_ABI_DEPENDS "")
find_program(DPKG_QUERY dpkg-query)
if(DPKG_QUERY)
  set(abi_found "")
  foreach(module Core Gui Qml Quick)
    get_target_property(library Qt6::${module} LOCATION)
    file(REAL_PATH "${library}" library)
    execute_process(COMMAND "${DPKG_QUERY}" --search "${library}"
      OUTPUT_VARIABLE owner RESULT_VARIABLE not_owned OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(not_owned)
      message(WARNING "${library} belongs to no Debian package: the .deb depends on no Qt ABI")
      set(abi_found "")
      break()
    endif()
    string(REGEX REPLACE ":.*" "" owner "${owner}")
    execute_process(COMMAND "${DPKG_QUERY}" --show "--showformat=\${Provides}" "${owner}"
      OUTPUT_VARIABLE provides OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    string(REGEX MATCHALL "qt6-(base|declarative)(-private)?-abi \\(= [^)]+\\)" abis "${provides}")
    list(APPEND abi_found ${abis})
  endforeach()
  if(abi_found)
    foreach(module base declarative)
      if(NOT abi_found MATCHES "qt6-${module}(-private)?-abi ")
        message(FATAL_ERROR "No package of Qt's libraries provides qt6-${module}-abi: the .deb would not say which Qt it needs")
      endif()
    endforeach()
    list(REMOVE_DUPLICATES abi_found)
    list(JOIN abi_found ", " VARNEL_DEB_QT_ABI_DEPENDS)
  endif()
endif()

set(out "${PROJECT_BINARY_DIR}/packaging")
file(MAKE_DIRECTORY "${out}")

# The metainfo's release, and the manual page's version and date.
set(VARNEL_METAINFO_RELEASE "\
    <release version=\"${VARNEL_RELEASE_VERSION}\" date=\"${VARNEL_RELEASE_DATE}\">
      <description>
        <ul>
${VARNEL_RELEASE_ITEMS_XML}
        </ul>
      </description>
    </release>")
# Debian 12's AppStream (0.16) reads the developer's name from the element
# that AppStream 1.0 (Debian 13) replaced: the package for Debian 12 has both.
set(VARNEL_METAINFO_OLD_DEVELOPER "")
if(os_ID STREQUAL "debian" AND os_VERSION_ID MATCHES "^[0-9]+$" AND os_VERSION_ID LESS 13)
  set(VARNEL_METAINFO_OLD_DEVELOPER "\n  <developer_name>The Varnel developers</developer_name>")
endif()
# The README's picture in the repository, as the version's tag has it.
string(REPLACE "https://github.com/" "https://raw.githubusercontent.com/" VARNEL_SCREENSHOT_URL
  "${VARNEL_HOMEPAGE}/v${PROJECT_VERSION}/docs/varnel.png")
configure_file("${PROJECT_SOURCE_DIR}/packaging/linux/copyright.in" "${out}/copyright" @ONLY)
configure_file("${PROJECT_SOURCE_DIR}/packaging/linux/${VARNEL_APP_ID}.metainfo.xml.in"
  "${out}/${VARNEL_APP_ID}.metainfo.xml" @ONLY)
configure_file("${PROJECT_SOURCE_DIR}/packaging/linux/varnel.1.in" "${out}/varnel.1" @ONLY)

# changelog.Debian: the entry's items as Debian's changelog writes them.
string(REGEX REPLACE "(^|\n)- " "\\1  * " items "${VARNEL_RELEASE_BODY}")
string(REGEX REPLACE "\n  ([^*])" "\n    \\1" items "${items}")
execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C date -u -R -d "${VARNEL_RELEASE_DATE}"
  OUTPUT_VARIABLE release_time OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
file(WRITE "${out}/changelog.Debian" "\
varnel (${PROJECT_VERSION}-${VARNEL_DEB_FULL_REVISION}) ${varnel_deb_distribution}; urgency=medium

${items}

 -- ${VARNEL_DEB_MAINTAINER}  ${release_time}
")
configure_file("${PROJECT_SOURCE_DIR}/CHANGELOG.md" "${out}/changelog" COPYONLY)
# Compressed as Debian does: the most, without a name or time stamp.
foreach(file changelog.Debian changelog varnel.1)
  execute_process(COMMAND gzip -9nkf "${out}/${file}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()

install(FILES "${PROJECT_SOURCE_DIR}/packaging/linux/${VARNEL_APP_ID}.desktop"
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES "${out}/${VARNEL_APP_ID}.metainfo.xml" DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size 16 24 32 48 64 128 256)
  install(FILES "${PROJECT_SOURCE_DIR}/assets/icons/${size}/varnel.png"
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES "${out}/varnel.1.gz" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES "${out}/copyright" "${out}/changelog.Debian.gz" "${out}/changelog.gz"
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/varnel)

# lintian judges every package as one meant for Debian's archive, whose first
# upload closes the bug that announced it; this one is not uploaded there.
install(FILES "${PROJECT_SOURCE_DIR}/packaging/linux/lintian-overrides"
  DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME varnel)

# A stripped program keeps the compiler's version notes (.comment), which
# Debian's own packages drop.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment --remove-section=.note
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/varnel\" COMMAND_ERROR_IS_FATAL ANY)
  endif()
")
