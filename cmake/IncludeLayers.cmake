# The layering, checked at build time from the link lists.
#
# A target's link list is the one statement of what a module may use (the
# engine links only Swiss Ephemeris and the time-zone library, so a call from
# the engine into the store fails the link of engine_tests). A header included
# without calling anything would slip past the linker, so the build also reads
# every `#include "<module>/…"` in src/<module>/ and fails when <module> names a
# folder that none of the folder's targets links, directly or through its links:
# the shell and the receipt pages cannot include a feature's header, the money
# rules nothing above them.
#
# sl_check_include_layers(<dir>...) at the end of the top-level CMakeLists.txt,
# after every target exists. The check itself runs as the target
# `include_layers` (part of `all`), again whenever a checked file changes.

# The folder (under src/) a target was declared in, or "" for other targets.
function(_sl_target_folder target out)
  set(folder "")
  if(TARGET ${target})
    get_target_property(_imported ${target} IMPORTED)
    if(NOT _imported)
      get_target_property(_dir ${target} SOURCE_DIR)
      file(RELATIVE_PATH _rel ${PROJECT_SOURCE_DIR}/src ${_dir})
      if(NOT _rel MATCHES "^\\.\\.")
        set(folder ${_rel})
      endif()
    endif()
  endif()
  set(${out} ${folder} PARENT_SCOPE)
endfunction()

function(sl_check_include_layers)
  set(_script_lines "")
  set(_checked_files "")
  foreach(dir IN LISTS ARGN)
    get_property(_targets DIRECTORY ${PROJECT_SOURCE_DIR}/src/${dir} PROPERTY BUILDSYSTEM_TARGETS)
    # Folders reachable through the link lists of this folder's targets.
    set(_allowed ${dir})
    set(_queue ${_targets})
    set(_seen "")
    while(_queue)
      list(POP_FRONT _queue _t)
      if(_t IN_LIST _seen OR NOT TARGET ${_t})
        continue()
      endif()
      list(APPEND _seen ${_t})
      _sl_target_folder(${_t} _folder)
      if(_folder STREQUAL "")
        continue()
      endif()
      list(APPEND _allowed ${_folder})
      get_target_property(_links ${_t} LINK_LIBRARIES)
      if(_links)
        list(APPEND _queue ${_links})
      endif()
    endwhile()
    list(REMOVE_DUPLICATES _allowed)
    file(GLOB _files ${PROJECT_SOURCE_DIR}/src/${dir}/*.cpp ${PROJECT_SOURCE_DIR}/src/${dir}/*.hpp)
    list(APPEND _checked_files ${_files})
    string(APPEND _script_lines "set(SL_ALLOWED_${dir} \"${_allowed}\")\nset(SL_FILES_${dir} \"${_files}\")\n")
  endforeach()
  set(_map ${CMAKE_BINARY_DIR}/include_layers_map.cmake)
  file(CONFIGURE OUTPUT ${_map} CONTENT "set(SL_DIRS \"${ARGN}\")\n${_script_lines}" @ONLY)
  set(_stamp ${CMAKE_BINARY_DIR}/include_layers.stamp)
  add_custom_command(
    OUTPUT ${_stamp}
    COMMAND ${CMAKE_COMMAND} -DSL_MAP=${_map} -DSL_SRC=${PROJECT_SOURCE_DIR}/src
            -P ${PROJECT_SOURCE_DIR}/cmake/CheckIncludeLayers.cmake
    COMMAND ${CMAKE_COMMAND} -E touch ${_stamp}
    DEPENDS ${_checked_files} ${_map} ${PROJECT_SOURCE_DIR}/cmake/CheckIncludeLayers.cmake
    COMMENT "Checking that every module includes only what it links"
    VERBATIM)
  add_custom_target(include_layers ALL DEPENDS ${_stamp})
endfunction()
