# The MSVC build's tests run in the build folder, not from a deployed one:
# vcpkg copies Qt's DLLs beside each test program but neither its plugins
# nor its QML modules, and Qt then takes the program's folder as its prefix.
# This writes the environment that points them at the Qt they were built
# with, and at Windows' fonts for Qt's offscreen platform (which on Windows
# reads only a fonts folder of its own). The workflow and the Windows steps
# of docs/building.md load it before ctest.
if(WIN32 AND NOT CMAKE_CROSSCOMPILING)
  file(WRITE "${PROJECT_BINARY_DIR}/test-environment.txt"
    "QT_PLUGIN_PATH=${QT6_INSTALL_PREFIX}/${QT6_INSTALL_PLUGINS}\n"
    "QML_IMPORT_PATH=${QT6_INSTALL_PREFIX}/${QT6_INSTALL_QML}\n"
    "QT_QPA_FONTDIR=C:/Windows/Fonts\n"
    "QT_QPA_PLATFORM=offscreen\n")
endif()
