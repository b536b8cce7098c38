# cmake -DSCAN_DIR=<dir> -DFORBIDDEN=<prefix,...> -DRULE=<text> [-DSTAMP=<file>] -P BoundaryScan.cmake
#
# Fails when a source or header below SCAN_DIR includes a file whose path starts with one of the
# FORBIDDEN prefixes (#include "prefix..." or <prefix...>), naming each file and line after RULE (what
# the folder must not include, said for a reader of the build's output); writes STAMP when clean.
if(NOT SCAN_DIR OR NOT FORBIDDEN OR NOT RULE)
    message(FATAL_ERROR "BoundaryScan.cmake: SCAN_DIR, FORBIDDEN and RULE are required")
endif()
file(GLOB_RECURSE _files ${SCAN_DIR}/*.h ${SCAN_DIR}/*.hpp ${SCAN_DIR}/*.inl ${SCAN_DIR}/*.cpp)
set(_found "")
# Commas separate the prefixes: a list's semicolons would not survive a build tool's command line.
string(REPLACE "," ";" _prefixes "${FORBIDDEN}")
foreach(_prefix ${_prefixes})
    string(REGEX REPLACE "([][+.*?()^$|\\\\])" "\\\\\\1" _pattern "${_prefix}")
    foreach(_file ${_files})
        file(STRINGS ${_file} _lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]${_pattern}")
        foreach(_line ${_lines})
            string(STRIP "${_line}" _line)
            string(APPEND _found "\n  ${_file}: ${_line}")
        endforeach()
    endforeach()
endforeach()
if(_found)
    message(FATAL_ERROR "${RULE}:${_found}")
endif()
if(STAMP)
    file(TOUCH ${STAMP})
endif()
