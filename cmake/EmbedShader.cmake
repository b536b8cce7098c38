# orvel_embed_shader(<target> SOURCE <file.sc> TYPE vertex|fragment|compute
#                    [NAME <array name>] [VARYINGDEF <file>] [INCLUDES <dir>...] [PROFILE <n>])
#
# Compiles a shader source with the project's shader compiler at build time and makes the compiled
# binary available to <target> as the header "<NAME>.bin.h", which defines
# `static const uint8_t <NAME>[]` (NAME defaults to the source's file name without extension). The
# standard header folder assets/shaders/common is always searched.
set(ORVEL_SHADER_COMMON_DIR "${CMAKE_CURRENT_LIST_DIR}/../assets/shaders/common" CACHE INTERNAL "")

function(orvel_embed_shader target)
    cmake_parse_arguments(ARG "" "SOURCE;TYPE;NAME;VARYINGDEF;PROFILE" "INCLUDES" ${ARGN})
    if(NOT ARG_SOURCE OR NOT ARG_TYPE)
        message(FATAL_ERROR "orvel_embed_shader: SOURCE and TYPE are required")
    endif()
    get_filename_component(_source "${ARG_SOURCE}" ABSOLUTE)
    get_filename_component(_dir "${_source}" DIRECTORY)
    if(NOT ARG_NAME)
        get_filename_component(ARG_NAME "${_source}" NAME_WE)
    endif()
    if(NOT ARG_VARYINGDEF)
        set(ARG_VARYINGDEF "${_dir}/varying.def.sc")
    endif()
    get_filename_component(_varying "${ARG_VARYINGDEF}" ABSOLUTE)
    if(NOT ARG_PROFILE)
        set(ARG_PROFILE 120)
    endif()
    set(_outdir "${CMAKE_CURRENT_BINARY_DIR}/embedded_shaders")
    set(_out "${_outdir}/${ARG_NAME}.bin.h")
    set(_includes -i "${ORVEL_SHADER_COMMON_DIR}")
    foreach(_inc ${ARG_INCLUDES})
        get_filename_component(_inc "${_inc}" ABSOLUTE)
        list(APPEND _includes -i "${_inc}")
    endforeach()
    file(GLOB _common CONFIGURE_DEPENDS "${ORVEL_SHADER_COMMON_DIR}/*.sh")
    add_custom_command(
        OUTPUT "${_out}"
        COMMAND ${CMAKE_COMMAND} -E make_directory "${_outdir}"
        COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
                $<TARGET_FILE:shaderc> -f "${_source}" ${_includes} -o "${_out}" --varyingdef "${_varying}"
                --type ${ARG_TYPE} --platform linux -p ${ARG_PROFILE} --bin2c ${ARG_NAME}
        DEPENDS shaderc "${_source}" "${_varying}" ${_common}
        COMMENT "Embedding shader ${ARG_NAME}"
        VERBATIM)
    # A custom target in this directory carries the rule, so that <target> may live in another one.
    add_custom_target(embed_${target}_${ARG_NAME} DEPENDS "${_out}")
    add_dependencies(${target} embed_${target}_${ARG_NAME})
    target_include_directories(${target} PRIVATE "${_outdir}")
endfunction()
