# Compiler warnings, set per target by one function. The test command builds with
# ORVEL_WARNINGS_AS_ERRORS=ON, so a new warning fails it.
option(ORVEL_WARNINGS_AS_ERRORS "Treat compiler warnings as errors" OFF)

function(orvel_target_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Wno-unused-parameter)
    if(ORVEL_WARNINGS_AS_ERRORS)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()

# Applies orvel_target_warnings to every compiled target defined in `directory` and the folders below
# it (libraries, the game, tools, tests, benchmarks, fuzz targets).
function(orvel_warnings_for_directory directory)
    get_property(_targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(_target ${_targets})
        get_target_property(_type ${_target} TYPE)
        if(_type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
            orvel_target_warnings(${_target})
        endif()
    endforeach()
    get_property(_subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
    foreach(_subdirectory ${_subdirectories})
        orvel_warnings_for_directory(${_subdirectory})
    endforeach()
endfunction()
