cmake_minimum_required(VERSION 3.25)
# cmake -DSL_MAP=<include_layers_map.cmake> -DSL_SRC=<src> -P CheckIncludeLayers.cmake
# Fails when a file of src/<dir>/ includes "<other>/…" and <other> is not a
# folder that <dir>'s targets link (IncludeLayers.cmake writes the map).
include(${SL_MAP})
set(_faults "")
foreach(dir IN LISTS SL_DIRS)
  foreach(f IN LISTS SL_FILES_${dir})
    file(STRINGS ${f} _includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[a-z_0-9]+/")
    foreach(line IN LISTS _includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([a-z_0-9]+)/([^\"]*)\".*" "\\1;\\2" _parts "${line}")
      list(GET _parts 0 _module)
      list(GET _parts 1 _header)
      # Only folders that are modules of the program (not generated/ or the like).
      if(NOT EXISTS ${SL_SRC}/${_module}/CMakeLists.txt)
        continue()
      endif()
      if(NOT _module IN_LIST SL_ALLOWED_${dir})
        file(RELATIVE_PATH _rel ${SL_SRC} ${f})
        string(APPEND _faults "  src/${_rel} includes ${_module}/${_header}, but ${dir} does not link ${_module}\n")
      endif()
    endforeach()
  endforeach()
endforeach()
if(_faults)
  message(FATAL_ERROR "A module includes a header of a module it does not link "
                      "(docs/architecture.md, link graph):\n${_faults}")
endif()
