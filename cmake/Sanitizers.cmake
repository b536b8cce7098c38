if(ORVEL_SANITIZE STREQUAL "address")
    # No alignment check: AngelScript keeps script value objects (std::string) in 4-byte script stack
    # slots, and every std::string call on them would be reported, wherever the call is instantiated.
    add_compile_options(-fsanitize=address,undefined -fno-sanitize=alignment -fno-omit-frame-pointer
                        -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
elseif(ORVEL_SANITIZE STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
elseif(NOT ORVEL_SANITIZE STREQUAL "")
    message(FATAL_ERROR "ORVEL_SANITIZE must be empty, address or thread")
endif()
