# cmake -DENGINE_DIR=<dir> -DGAME_FOLDER=<name> [-DSTAMP=<file>] -P BoundaryScan.cmake
#
# Fails when a source or header below ENGINE_DIR includes a file of the game's folder
# (#include "GAME_FOLDER/..." or <GAME_FOLDER/...>), naming each file and line; writes STAMP when clean.
if(NOT ENGINE_DIR OR NOT GAME_FOLDER)
    message(FATAL_ERROR "BoundaryScan.cmake: ENGINE_DIR and GAME_FOLDER are required")
endif()
file(GLOB_RECURSE _files ${ENGINE_DIR}/*.h ${ENGINE_DIR}/*.hpp ${ENGINE_DIR}/*.inl ${ENGINE_DIR}/*.cpp)
set(_found "")
foreach(_file ${_files})
    file(STRINGS ${_file} _lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]${GAME_FOLDER}/")
    foreach(_line ${_lines})
        string(STRIP "${_line}" _line)
        string(APPEND _found "\n  ${_file}: ${_line}")
    endforeach()
endforeach()
if(_found)
    message(FATAL_ERROR "The engine must not include the game (${GAME_FOLDER}/):${_found}")
endif()
if(STAMP)
    file(TOUCH ${STAMP})
endif()
