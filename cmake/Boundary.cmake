# orvel_include_boundary(<target> DIR <dir> RULE <text> FORBIDDEN <prefix>...)
#
# A target, built with everything, that fails while a file below <dir> includes a path starting with
# one of the prefixes (cmake/BoundaryScan.cmake); it runs again when a file there changes.
function(orvel_include_boundary target)
    cmake_parse_arguments(PARSE_ARGV 1 _arg "" "DIR;RULE" "FORBIDDEN")
    file(GLOB_RECURSE _files CONFIGURE_DEPENDS ${_arg_DIR}/*.h ${_arg_DIR}/*.hpp ${_arg_DIR}/*.inl ${_arg_DIR}/*.cpp)
    set(_stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}.stamp)
    string(REPLACE ";" "," _forbidden "${_arg_FORBIDDEN}")
    add_custom_command(OUTPUT ${_stamp}
        COMMAND ${CMAKE_COMMAND} -DSCAN_DIR=${_arg_DIR} "-DFORBIDDEN=${_forbidden}" "-DRULE=${_arg_RULE}"
                -DSTAMP=${_stamp} -P ${PROJECT_SOURCE_DIR}/cmake/BoundaryScan.cmake
        DEPENDS ${_files} ${PROJECT_SOURCE_DIR}/cmake/BoundaryScan.cmake
        COMMENT "Checking that ${_arg_DIR} includes nothing of ${_forbidden}"
        VERBATIM)
    add_custom_target(${target} ALL DEPENDS ${_stamp})
endfunction()

# What each side of a boundary must not include, by the start of the included path. The engine
# includes nothing of the game; the simulation (halvo/sim) nothing of what only shows or takes input,
# nor of saving, which reads the simulation, nor of the glue that builds a game (it gets its services
# as halvo/sim/SimServices.h).
set(ORVEL_ENGINE_FORBIDDEN halvo/)
set(HALVO_SIM_FORBIDDEN imgui SDL AL/ kit/ orvel/audio/ orvel/platform/ orvel/render/ halvo/view/ halvo/save/ halvo/game/)
