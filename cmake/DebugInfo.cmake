# Debug information is most of what a sanitizer build writes to disk: every test and benchmark program
# links the whole engine and game with it. Compressed sections keep file names and lines for the
# sanitizers' and the debugger's stack traces at about a fifth of the size.
include(CheckCXXSourceCompiles)
set(CMAKE_REQUIRED_FLAGS "-gz")
set(CMAKE_REQUIRED_LINK_OPTIONS "-gz")
check_cxx_source_compiles("int main() { return 0; }" ORVEL_HAVE_COMPRESSED_DEBUG_INFO)
unset(CMAKE_REQUIRED_FLAGS)
unset(CMAKE_REQUIRED_LINK_OPTIONS)
if(ORVEL_HAVE_COMPRESSED_DEBUG_INFO)
    add_compile_options(-gz)
    add_link_options(-gz)
endif()
