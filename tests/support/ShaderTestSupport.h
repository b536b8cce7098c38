/*
 * Builds small shader sources, puts them on disk and runs the shader compiler on them, handing
 * back its exit code and output for a test to check. The varying definitions and both sources
 * share the names a_position and v_color0, so renaming one means changing all three.
 */
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "orvel/assets/ShaderProcessRunner.h"

namespace testsupport {

inline const std::filesystem::path kCompiler = std::filesystem::path(HALVO_GAME_DIR) / "tools" / "shaderc";
inline const std::filesystem::path kCommonDir =
    std::filesystem::path(ORVEL_SOURCE_DIR) / "assets" / "shaders" / "common";

inline void writeText(const std::filesystem::path& path, const std::string& text) {
    // A bare file name has no parent folder to create.
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    // The temporary stream closes at the end of this statement, so the text can be read or
    // compiled right after.
    std::ofstream(path, std::ios::binary) << text;
}

// A file that cannot be opened reads as an empty string, just like an empty file.
inline std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct CompilerRun {
    int exitCode;
    std::string output;
};

inline CompilerRun runCompiler(const std::vector<std::string>& arguments) {
    CompilerRun run{0, {}};
    run.exitCode = orvel::runProcess(kCompiler, arguments, run.output);
    return run;
}

constexpr const char* kVaryingDef =
    "// test program\n"
    "vec3 a_position : POSITION;\n"
    "vec4 v_color0 : COLOR0 = vec4(1.0, 0.0, 0.0, 1.0); /* with a default */\n";

// `extra` continues the colour expression: " * 0.5" gives "v_color0 = u_color * 0.5;".
inline std::string vertexSource(const std::string& extra = "") {
    return "$input a_position\n"
           "$output v_color0\n"
           "#include <bgfx_shader.sh>\n"
           "uniform vec4 u_color;\n"
           "void main()\n"
           "{\n"
           "    gl_Position = mul(u_modelViewProj, vec4(a_position, 1.0));\n"
           "    v_color0 = u_color" +
           extra +
           ";\n"
           "}\n";
}

inline std::string fragmentSource(const std::string& color = "v_color0") {
    return "$input v_color0\n"
           "#include <bgfx_shader.sh>\n"
           "void main()\n"
           "{\n"
           "    gl_FragColor = " +
           color +
           ";\n"
           "}\n";
}

}  // namespace testsupport
