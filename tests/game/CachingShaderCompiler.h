#pragma once

// Puts the caching stand-in for the shader compiler (cached_shaderc/) into a game working directory as
// its "tools/shaderc". Every shader load and reload still starts a compiler process and reads its
// output, as the game does; only the repeated compilation of unchanged sources (hundreds of them in the
// reload tests, each a few hundred milliseconds under the sanitizers) is skipped.

#include <filesystem>

namespace testsupport {

// Replaces `gameDir`/tools (a folder or a link to one); call it while no load is running.
inline bool installCachingShaderCompiler(const std::filesystem::path& gameDir) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path tools = gameDir / "tools";
    fs::remove_all(tools, error);
    fs::create_directories(tools, error);
    if (error) return false;
    return fs::copy_file(CACHED_SHADER_COMPILER, tools / "shaderc", error) && !error;
}

}  // namespace testsupport
