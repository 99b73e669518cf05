# Run by `cmake --install` (see windows_deploy.cmake, which sets the VARNEL_*
# variables): copies the QML modules, plugins and DLLs that varnel.exe needs
# into its folder. Install scripts run with CMake's old policies, so
# `if(IN_LIST)` is not used here.

# The DLL names that `file` imports, as the import lister prints them.
function(varnel_dll_imports file out)
  execute_process(COMMAND "${VARNEL_IMPORT_LISTER}" ${ARGN} "${file}"
    OUTPUT_VARIABLE listing RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "Cannot list the imports of ${file}")
  endif()
  # objdump -p: "\tDLL Name: Qt6Core.dll"; dumpbin /dependents: "    Qt6Core.dll"
  string(REGEX MATCHALL "[^ \t\r\n:]+\\.[dD][lL][lL]" names "${listing}")
  set(${out} ${names} PARENT_SCOPE)
endfunction()

function(varnel_copy_file file destination)
  file(COPY "${file}" DESTINATION "${destination}")
  get_filename_component(name "${file}" NAME)
  if(CMAKE_INSTALL_DO_STRIP AND VARNEL_STRIP AND name MATCHES "\\.[dD][lL][lL]$")
    execute_process(COMMAND "${VARNEL_STRIP}" --strip-unneeded "${destination}/${name}")
  endif()
endfunction()

if(VARNEL_IMPORT_LISTER MATCHES "dumpbin")
  set(lister_args /nologo /dependents)
else()
  set(lister_args -p)
endif()

# 1. The QML modules the app's QML files import, and the modules those import.
get_filename_component(VARNEL_QT_QML_DIR "${VARNEL_QT_QML_DIR}" ABSOLUTE)
get_filename_component(VARNEL_QT_PLUGINS_DIR "${VARNEL_QT_PLUGINS_DIR}" ABSOLUTE)
execute_process(
  COMMAND "${VARNEL_QMLIMPORTSCANNER}" -rootPath "${VARNEL_QML_SOURCE_DIR}" -importPath "${VARNEL_QT_QML_DIR}"
  OUTPUT_VARIABLE imports_json RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "qmlimportscanner failed on ${VARNEL_QML_SOURCE_DIR}")
endif()
set(binaries "${VARNEL_EXE}")
string(JSON import_count LENGTH "${imports_json}")
math(EXPR last "${import_count} - 1")
foreach(i RANGE ${last})
  string(JSON module_path ERROR_VARIABLE no_path GET "${imports_json}" ${i} path)
  # Modules without a path are the app's own, built into the executable.
  if(no_path)
    continue()
  endif()
  get_filename_component(module_path "${module_path}" ABSOLUTE)
  string(FIND "${module_path}" "${VARNEL_QT_QML_DIR}/" at)
  if(NOT at EQUAL 0)
    continue()
  endif()
  file(RELATIVE_PATH relative "${VARNEL_QT_QML_DIR}" "${module_path}")
  # A module folder's own files only: nested folders are modules of their
  # own and come only when something imports them.
  file(GLOB module_files LIST_DIRECTORIES false "${module_path}/*")
  foreach(module_file ${module_files})
    # Link-time and debugging files are not needed to run.
    if(module_file MATCHES "\\.(a|lib|prl|pdb|debug)$")
      continue()
    endif()
    varnel_copy_file("${module_file}" "${VARNEL_BIN_DIR}/qml/${relative}")
    if(module_file MATCHES "\\.dll$")
      get_filename_component(name "${module_file}" NAME)
      list(APPEND binaries "${VARNEL_BIN_DIR}/qml/${relative}/${name}")
    endif()
  endforeach()
endforeach()

# 2. The plugins Qt loads by name.
foreach(plugin ${VARNEL_PLUGINS})
  set(plugin_file "${VARNEL_QT_PLUGINS_DIR}/${plugin}.dll")
  if(NOT EXISTS "${plugin_file}")
    message(FATAL_ERROR "Qt has no plugin ${plugin_file}")
  endif()
  get_filename_component(plugin_dir "${plugin}" DIRECTORY)
  varnel_copy_file("${plugin_file}" "${VARNEL_BIN_DIR}/${plugin_dir}")
  get_filename_component(name "${plugin_file}" NAME)
  list(APPEND binaries "${VARNEL_BIN_DIR}/${plugin_dir}/${name}")
endforeach()

# 3. Every DLL that those import, followed recursively. Names found in none of
# the search folders are Windows' own (KERNEL32.dll, msvcrt.dll) and stay out.
set(seen "")
while(binaries)
  list(POP_FRONT binaries binary)
  varnel_dll_imports("${binary}" imports ${lister_args})
  foreach(import ${imports})
    string(TOLOWER "${import}" key)
    list(FIND seen "${key}" known)
    if(NOT known EQUAL -1)
      continue()
    endif()
    list(APPEND seen "${key}")
    foreach(dir ${VARNEL_DLL_DIRS})
      if(EXISTS "${dir}/${import}")
        varnel_copy_file("${dir}/${import}" "${VARNEL_BIN_DIR}")
        list(APPEND binaries "${VARNEL_BIN_DIR}/${import}")
        break()
      endif()
    endforeach()
  endforeach()
endwhile()
message(STATUS "Deployed Qt's modules, plugins and DLLs beside ${VARNEL_EXE}")
