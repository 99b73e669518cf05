# `cmake --install` puts a runnable app into a folder, and CPack packs it:
#   Windows: varnel.exe with Qt's DLLs, plugins and QML modules beside it;
#            a ZIP and an NSIS installer.
#   Linux:   bin/varnel, a .desktop entry, the AppStream metainfo, the icon
#            in the hicolor theme, the manual page, the copyright file and the
#            changelogs (cmake/linux_package.cmake); a .deb that depends on
#            Debian's Qt packages.
include(GNUInstallDirs)

install(TARGETS varnel
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  BUNDLE DESTINATION .)

if(WIN32)
  if(Qt6_VERSION VERSION_GREATER_EQUAL 6.5 AND NOT CMAKE_CROSSCOMPILING)
    # Qt's own deployment: a generated script that runs windeployqt and
    # follows the app's QML imports.
    # NO_COMPILER_RUNTIME (windeployqt's --no-compiler-runtime): no Visual
    # C++ redistributable installer in the folder, which nothing would run;
    # the runtime's DLLs go beside varnel.exe instead (below).
    qt_generate_deploy_qml_app_script(
      TARGET varnel
      OUTPUT_SCRIPT varnel_deploy_script
      NO_TRANSLATIONS
      NO_COMPILER_RUNTIME)
    install(SCRIPT ${varnel_deploy_script})
  else()
    # A Qt cross-built on Linux has no windeployqt, and Qt 6.4 no deployment API.
    include(${CMAKE_CURRENT_LIST_DIR}/windows_deploy.cmake)
  endif()
  # The licence and the notices of everything the folder carries, beside
  # varnel.exe (named .txt, which Windows opens with a double click).
  install(FILES "${PROJECT_SOURCE_DIR}/LICENSE" DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME LICENSE.txt)
  install(FILES "${PROJECT_SOURCE_DIR}/THIRD-PARTY-NOTICES.txt" DESTINATION ${CMAKE_INSTALL_BINDIR})
  if(MINGW)
    set(varnel_other_runtime "")
  else()
    # The MinGW-w64 runtime's statements are for the MinGW build only.
    set(varnel_other_runtime PATTERN "GCC-runtime-*" EXCLUDE PATTERN "mingw-w64-*" EXCLUDE)
  endif()
  install(DIRECTORY "${PROJECT_SOURCE_DIR}/licenses/" DESTINATION ${CMAKE_INSTALL_BINDIR}/licenses
    ${varnel_other_runtime})
  if(DEFINED VCPKG_INSTALLED_DIR AND DEFINED VCPKG_TARGET_TRIPLET)
    # vcpkg's Qt brings DLLs of other ports (zlib, PCRE2, libpng, FreeType,
    # HarfBuzz, ...): the copyright file of every port it built goes along.
    install(CODE "set(varnel_vcpkg_share \"${VCPKG_INSTALLED_DIR}/${VCPKG_TARGET_TRIPLET}/share\")
      set(varnel_vcpkg_licenses \"${CMAKE_INSTALL_BINDIR}/licenses/vcpkg\")")
    install(CODE [[
      file(GLOB copyrights "${varnel_vcpkg_share}/*/copyright")
      foreach(copyright ${copyrights})
        get_filename_component(port_dir "${copyright}" DIRECTORY)
        get_filename_component(port "${port_dir}" NAME)
        configure_file("${copyright}" "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${varnel_vcpkg_licenses}/${port}.txt" COPYONLY)
      endforeach()
    ]])
  endif()
  if(MSVC)
    # The Visual C++ runtime travels with the app, app-local: its DLLs
    # (vcruntime140.dll, msvcp140.dll, ...) beside varnel.exe, so the ZIP and
    # the installer both start on a PC where it was never installed. The
    # Universal CRT is part of Windows 10 and later.
    set(CMAKE_INSTALL_SYSTEM_RUNTIME_DESTINATION ${CMAKE_INSTALL_BINDIR})
    include(InstallRequiredSystemLibraries)
  endif()
elseif(UNIX AND NOT APPLE)
  # Qt's standard project setup gives programs the RUNPATH $ORIGIN:$ORIGIN/../lib
  # for a self-contained folder; the installed program finds Debian's Qt in
  # the system's library folders, where Debian's policy wants it looked up.
  set_target_properties(varnel PROPERTIES INSTALL_RPATH "")
  include(${CMAKE_CURRENT_LIST_DIR}/linux_package.cmake)
endif()

set(CPACK_PACKAGE_NAME varnel)
set(CPACK_PACKAGE_VENDOR "Varnel")
set(CPACK_PACKAGE_CONTACT "Varnel developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Sorts the files of a folder into category subfolders")
set(CPACK_PACKAGE_DESCRIPTION
  "Varnel tidies one folder at a time: it lists the files lying directly in it, \
gives each one a category by its extension, previews the moves and sorts them \
into category subfolders without ever overwriting a file. Dry run, unsort and \
an auto-sort schedule.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_INSTALL_DIRECTORY "Varnel")
set(CPACK_PACKAGE_EXECUTABLES varnel "Varnel")
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP NSIS)
  # The installer is the project's own (packaging/windows/NSIS.template.in,
  # found first on the module path): per user without administrator rights
  # by default, for everyone when asked, clean upgrades, refused while Varnel
  # runs, one Start-menu shortcut. It reads the values below.
  list(PREPEND CMAKE_MODULE_PATH "${PROJECT_SOURCE_DIR}/packaging/windows")
  set(CPACK_NSIS_PACKAGE_NAME "Varnel")
  set(CPACK_NSIS_DISPLAY_NAME "Varnel")
  set(CPACK_NSIS_MUI_ICON "${PROJECT_SOURCE_DIR}/assets/icons/varnel.ico")
  set(CPACK_NSIS_MUI_UNIICON "${PROJECT_SOURCE_DIR}/assets/icons/varnel.ico")
  # The licence page: Varnel's licence, then the notices. NSIS reads a text
  # file as UTF-8 only with a byte order mark, and shows Windows' line ends.
  file(READ "${PROJECT_SOURCE_DIR}/LICENSE" VARNEL_LICENSE_TEXT)
  file(READ "${PROJECT_SOURCE_DIR}/THIRD-PARTY-NOTICES.txt" VARNEL_NOTICES_TEXT)
  # The notices name the exact Qt whose source the packages offer (LGPL-3.0):
  # packages of another Qt must not carry them unchanged.
  if(MINGW)
    set(varnel_notices_qt "(MinGW-w64, made on Debian): Qt ${Qt6_VERSION}")
  else()
    set(varnel_notices_qt "Microsoft Visual C++ and vcpkg: Qt ${Qt6_VERSION}")
  endif()
  string(REGEX REPLACE "[.+()]" "\\\\\\0" varnel_notices_pattern "${varnel_notices_qt}")
  if(NOT VARNEL_NOTICES_TEXT MATCHES "${varnel_notices_pattern}[\r\n]")
    message(FATAL_ERROR "THIRD-PARTY-NOTICES.txt has no line ending in \"${varnel_notices_qt}\": "
      "this build uses Qt ${Qt6_VERSION}; name it there with its source and where to get it")
  endif()
  configure_file("${PROJECT_SOURCE_DIR}/packaging/windows/license-page.txt.in"
    "${PROJECT_BINARY_DIR}/windows/license-page.txt" @ONLY NEWLINE_STYLE CRLF)
  set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_BINARY_DIR}/windows/license-page.txt")
  # Signing (docs/releasing.md): a program that signs the one file it is
  # given, in place. When set, it signs every .exe and .dll of the folder
  # before it is packed (cmake/windows_sign.cmake), the uninstaller before it
  # goes into the installer, and the installer (the NSIS template).
  set(VARNEL_SIGN_COMMAND "" CACHE FILEPATH "Program that signs the file it is given (empty: nothing is signed)")
  set(CPACK_VARNEL_SIGN_COMMAND "${VARNEL_SIGN_COMMAND}")
  set(CPACK_PRE_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/windows_sign.cmake")
  # The installer's own file properties: name, version and publisher.
  # (NSIS's single quotes: CPack's configuration does not keep double ones.)
  set(CPACK_NSIS_DEFINES "
  VIProductVersion '${VARNEL_VERSION_QUAD}'
  VIAddVersionKey /LANG=1033 'ProductName' 'Varnel'
  VIAddVersionKey /LANG=1033 'CompanyName' '${CPACK_PACKAGE_VENDOR}'
  VIAddVersionKey /LANG=1033 'LegalCopyright' '${VARNEL_COPYRIGHT}'
  VIAddVersionKey /LANG=1033 'FileDescription' 'Varnel ${PROJECT_VERSION} Setup'
  VIAddVersionKey /LANG=1033 'FileVersion' '${PROJECT_VERSION}'
  VIAddVersionKey /LANG=1033 'ProductVersion' '${PROJECT_VERSION}'")
elseif(UNIX AND NOT APPLE)
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VARNEL_DEB_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_RELEASE "${VARNEL_DEB_FULL_REVISION}")
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${VARNEL_HOMEPAGE}")
  # The long description, wrapped as Debian's tools show it; CPack puts the
  # summary before it as the synopsis.
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Varnel tidies one folder at a time. It lists the files lying directly in
the folder you choose, gives each file a category by its extension (images,
documents, videos, archives, music, code, installers, others) and previews
where each one will go.

Sort moves every file into its category's subfolder and never overwrites or
loses a file: a name already taken gets a free one. A dry run reports how
many files would move, Unsort moves the files of the last sort back, and
auto-sort repeats the sort every hour, day or week, or at every start.")
  # The Qt libraries the executable links, found by dpkg-shlibdeps...
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # ...and what it loads at run time: the QML modules of its imports, the
  # window system's plugin, and a font (the icon font is built in).
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "qml6-module-qtquick, qml6-module-qtquick-controls, \
qml6-module-qtquick-templates, qml6-module-qtquick-layouts, qml6-module-qtquick-shapes, \
qml6-module-qtquick-window, qml6-module-qtqml-workerscript, qml6-module-qtqml-models, \
qt6-qpa-plugins, fonts-dejavu-core | fonts-liberation2")
  if(VARNEL_DEB_QT_ABI_DEPENDS)
    string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", ${VARNEL_DEB_QT_ABI_DEPENDS}")
  endif()
endif()

include(CPack)
