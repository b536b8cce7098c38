if(ORVEL_SANITIZE STREQUAL "address")
    # No alignment check: AngelScript keeps script value objects (std::string) in 4-byte script stack
    # slots, and every std::string call on them would be reported, wherever the call is instantiated.
    add_compile_options(-fsanitize=address,undefined -fno-sanitize=alignment -fno-omit-frame-pointer
                        -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
    # The sanitizer's default options for this build, linked into every target made after this. Not
    # instrumented itself, so that targets built without the sanitizers link it too.
    add_library(orvel_asan_defaults OBJECT ${CMAKE_CURRENT_LIST_DIR}/AsanDefaults.cpp)
    target_compile_options(orvel_asan_defaults PRIVATE -fno-sanitize=all)
    link_libraries(orvel_asan_defaults)
elseif(ORVEL_SANITIZE STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
elseif(NOT ORVEL_SANITIZE STREQUAL "")
    message(FATAL_ERROR "ORVEL_SANITIZE must be empty, address or thread")
endif()
