#include <gtest/gtest.h>

#include "kit/ShaderBinary.h"
#include "support/ShaderTestSupport.h"
#include "support/TempDir.h"

namespace {

using namespace testsupport;
namespace fs = std::filesystem;

class ShaderCompiler : public testing::Test {
protected:
    void SetUp() override {
        writeText(dir_.path() / "varying.def.sc", kVaryingDef);
        writeText(dir_.path() / "vs_test.sc", vertexSource());
        writeText(dir_.path() / "fs_test.sc", fragmentSource());
    }

    std::string path(const char* name) const { return (dir_.path() / name).string(); }

    // The argument vector the shader program manager hands over.
    std::vector<std::string> arguments(const char* source, const char* output, const char* type) const {
        return {"-f",     path(source), "-i",           kCommonDir.string(),
                "-o",     path(output), "--varyingdef", path("varying.def.sc"),
                "--type", type,         "--platform",   "linux",
                "-p",     "120"};
    }

    testsupport::TempDir dir_;
};

TEST_F(ShaderCompiler, WritesABinaryWithStageUniformsInputsAndGlsl) {
    const CompilerRun vs = runCompiler(arguments("vs_test.sc", "vs_test.bin", "vertex"));
    ASSERT_EQ(vs.exitCode, 0) << vs.output;
    const CompilerRun fs = runCompiler(arguments("fs_test.sc", "fs_test.bin", "fragment"));
    ASSERT_EQ(fs.exitCode, 0) << fs.output;

    const std::string bytes = readText(path("vs_test.bin"));
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes[0], 'V');
    const auto binary = kit::readShaderBinary(bytes.data(), bytes.size());
    ASSERT_TRUE(binary);
    EXPECT_EQ(binary->stage, kit::ShaderStage::Vertex);
    std::map<std::string, uint8_t> uniforms;
    for (const auto& u : binary->uniforms) uniforms[u.name] = u.type;
    // Only what the shader uses: its own vec4 and the built-in matrix, not the other built-ins.
    EXPECT_EQ(uniforms.size(), 2u);
    EXPECT_EQ(uniforms["u_color"], 1);          // vec4
    EXPECT_EQ(uniforms["u_modelViewProj"], 3);  // mat4
    EXPECT_EQ(binary->inputs, std::vector<std::string>{"a_position"});
    EXPECT_NE(binary->code.find("#version 330"), std::string::npos);
    EXPECT_NE(binary->code.find("in vec3 a_position;"), std::string::npos);

    const std::string fragment = readText(path("fs_test.bin"));
    EXPECT_EQ(fragment[0], 'F');
}

TEST_F(ShaderCompiler, ACompileErrorExitsNonZeroPrintsWhereAndWritesNothing) {
    writeText(dir_.path() / "vs_test.sc", vertexSource(" + undefinedThing"));
    writeText(dir_.path() / "old.bin", "previous");
    const CompilerRun run = runCompiler(arguments("vs_test.sc", "vs_test.bin", "vertex"));
    EXPECT_NE(run.exitCode, 0);
    // Line 8 of the source file, not of the generated GLSL.
    EXPECT_NE(run.output.find("vs_test.sc:8: error"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("undefinedThing"), std::string::npos) << run.output;
    EXPECT_FALSE(fs::exists(path("vs_test.bin")));
    // An existing output file is left alone.
    const CompilerRun again = runCompiler(arguments("vs_test.sc", "old.bin", "vertex"));
    EXPECT_NE(again.exitCode, 0);
    EXPECT_EQ(readText(path("old.bin")), "previous");
}

struct BadSource {
    const char* name;
    std::string source;
    const char* message;
};

TEST_F(ShaderCompiler, SourceProblemsAreReportedWithExitCodeOne) {
    const BadSource cases[] = {
        {"missing include", "#include \"nowhere.sh\"\nvoid main() {}\n", "cannot find include file 'nowhere.sh'"},
        {"undeclared input", "$input a_missing\n#include <bgfx_shader.sh>\nvoid main() { gl_Position = vec4(0.0); }\n",
         "'a_missing' is not declared"},
        {"unsupported uniform type",
         "#include <bgfx_shader.sh>\nuniform float u_scale;\nvoid main() { gl_Position = vec4(u_scale); }\n",
         "u_scale"},
        {"no main", "#include <bgfx_shader.sh>\n", "error"},
    };
    for (const BadSource& c : cases) {
        writeText(dir_.path() / "vs_case.sc", c.source);
        const CompilerRun run = runCompiler(arguments("vs_case.sc", "vs_case.bin", "vertex"));
        EXPECT_EQ(run.exitCode, 1) << c.name << "\n" << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << c.name << "\n" << run.output;
        EXPECT_FALSE(fs::exists(path("vs_case.bin"))) << c.name;
    }
    const CompilerRun missing = runCompiler(arguments("vs_absent.sc", "vs_absent.bin", "vertex"));
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_FALSE(fs::exists(path("vs_absent.bin")));
}

TEST_F(ShaderCompiler, BadArgumentVectorsAreUsageErrors) {
    const std::string src = path("vs_test.sc"), out = path("vs_test.bin");
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"-o", out, "--type", "vertex"},                                    // no source
        {"-f", src, "--type", "vertex"},                                    // no output
        {"-f", src, "-o", out},                                             // no type
        {"-f", src, "-o", out, "--type", "geometry"},                       // unknown type
        {"-f", src, "-o", out, "--type", "vertex", "--platform", "amiga"},  // unknown platform
        {"-f", src, "-o", out, "--type", "vertex", "-p", "s_5_0"},          // not GLSL
        {"-f", src, "-o", out, "--type", "vertex", "--frobnicate"},         // unknown option
        {"-f", src, "-o", out, "--type"},                                   // value missing
        {"-f", src, "-o", out, "--type", "vertex", "-p", "99999999999"},    // beyond any int
        {"-f", src, "-o", out, "--type", "vertex", "-p", "99"},             // no GLSL version
    };
    for (const auto& args : cases) {
        const CompilerRun run = runCompiler(args);
        std::string joined;
        for (const auto& a : args) joined += a + " ";
        EXPECT_EQ(run.exitCode, 2) << joined << "\n" << run.output;
        EXPECT_NE(run.output.find("usage"), std::string::npos) << joined;
        EXPECT_FALSE(fs::exists(out));
    }
}

TEST_F(ShaderCompiler, AcceptsOtherPlatformNamesAndProfiles) {
    for (const char* platform : {"linux", "windows", "osx", "android", "ios", "asm.js"}) {
        std::vector<std::string> args = arguments("vs_test.sc", "vs_p.bin", "vertex");
        args[11] = platform;
        const CompilerRun run = runCompiler(args);
        EXPECT_EQ(run.exitCode, 0) << platform << "\n" << run.output;
    }
    std::vector<std::string> args = arguments("vs_test.sc", "vs_430.bin", "vertex");
    args[13] = "430";
    ASSERT_EQ(runCompiler(args).exitCode, 0);
    EXPECT_NE(readText(path("vs_430.bin")).find("#version 430"), std::string::npos);
}

TEST_F(ShaderCompiler, DefinesReachThePreprocessor) {
    writeText(
        dir_.path() / "fs_define.sc",
        "$input v_color0\n#include <bgfx_shader.sh>\n#if !defined(FLAG) || VALUE != 2\n#error defines missing\n#endif\n"
        "void main() { gl_FragColor = v_color0; }\n");
    std::vector<std::string> args = arguments("fs_define.sc", "fs_define.bin", "fragment");
    EXPECT_EQ(runCompiler(args).exitCode, 1);
    args.insert(args.end() - 6, {"--define", "FLAG;VALUE=2;"});
    const CompilerRun run = runCompiler(args);
    EXPECT_EQ(run.exitCode, 0) << run.output;
}

TEST_F(ShaderCompiler, Bin2cWritesAHeader) {
    std::vector<std::string> args = arguments("fs_test.sc", "fs_test.h", "fragment");
    args.insert(args.end(), {"--bin2c", "fs_embedded"});
    ASSERT_EQ(runCompiler(args).exitCode, 0);
    const std::string header = readText(path("fs_test.h"));
    EXPECT_NE(header.find("static const uint8_t fs_embedded["), std::string::npos);
    EXPECT_NE(header.find("0x46,"), std::string::npos);  // 'F'
}

}  // namespace
