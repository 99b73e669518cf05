# Puts what varnel.exe needs beside it at install time, where Qt's own
# deployment is not available: a Qt cross-built on Linux (no windeployqt, a
# Windows program) and Qt before 6.5 (no deployment API). The work is done by
# windows_deploy_script.cmake at `cmake --install` time: the QML modules the
# app imports (found by Qt's qmlimportscanner), the plugins Qt loads, and every
# DLL that the executable, those plugins and those modules import, followed
# recursively.

# The plugins Qt loads by name: the Windows platform (the app has no widgets
# on Windows, so no widget style).
set(VARNEL_DEPLOY_PLUGINS platforms/qwindows)

# Where imported DLLs are searched: Qt's own, then the compiler's runtime.
set(varnel_dll_dirs "$<TARGET_FILE_DIR:Qt6::Core>")
if(MINGW)
  foreach(runtime libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    execute_process(COMMAND "${CMAKE_CXX_COMPILER}" -print-file-name=${runtime}
      OUTPUT_VARIABLE runtime_path OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(IS_ABSOLUTE "${runtime_path}" AND EXISTS "${runtime_path}")
      get_filename_component(runtime_dir "${runtime_path}" DIRECTORY)
      list(APPEND varnel_dll_dirs "${runtime_dir}")
    endif()
  endforeach()
  # libwinpthread lives in the target's own library folder.
  foreach(root ${CMAKE_FIND_ROOT_PATH})
    if(EXISTS "${root}/lib/libwinpthread-1.dll")
      list(APPEND varnel_dll_dirs "${root}/lib")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES varnel_dll_dirs)
endif()

# What lists a DLL's imports: binutils' objdump for MinGW, dumpbin for MSVC.
if(MINGW)
  set(varnel_import_lister "${CMAKE_OBJDUMP}")
else()
  find_program(VARNEL_DUMPBIN dumpbin REQUIRED)
  set(varnel_import_lister "${VARNEL_DUMPBIN}")
endif()

install(CODE "
  set(VARNEL_EXE \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:varnel>\")
  set(VARNEL_BIN_DIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  set(VARNEL_QML_SOURCE_DIR \"${PROJECT_SOURCE_DIR}/src/ui\")
  set(VARNEL_QMLIMPORTSCANNER \"$<TARGET_FILE:Qt6::qmlimportscanner>\")
  set(VARNEL_QT_QML_DIR \"${QT6_INSTALL_PREFIX}/${QT6_INSTALL_QML}\")
  set(VARNEL_QT_PLUGINS_DIR \"${QT6_INSTALL_PREFIX}/${QT6_INSTALL_PLUGINS}\")
  set(VARNEL_PLUGINS \"${VARNEL_DEPLOY_PLUGINS}\")
  set(VARNEL_DLL_DIRS \"${varnel_dll_dirs}\")
  set(VARNEL_IMPORT_LISTER \"${varnel_import_lister}\")
  set(VARNEL_STRIP \"$<$<BOOL:${MINGW}>:${CMAKE_STRIP}>\")
")
install(SCRIPT "${CMAKE_CURRENT_LIST_DIR}/windows_deploy_script.cmake")
