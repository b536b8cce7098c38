/*
 * Compiles small shaders in a temporary folder and checks three things of each run: the exit code,
 * the printed text and the file left behind. The fixture writes a valid vertex shader, a fragment
 * shader and their varying definitions before every test, and a test overwrites or adds sources as
 * its case needs. Tests then take a ready argument vector, change single entries by position or
 * insert options, and hand it to runCompiler. Successful binaries are read back with
 * kit::readShaderBinary, so the compiler and that reader are checked against each other. The exit
 * codes expected are 0 for success, 1 for a problem with the source and 2 for a bad argument
 * vector.
 */
#include <gtest/gtest.h>

#include "kit/ShaderBinary.h"
#include "support/ShaderTestSupport.h"
#include "support/TempDir.h"

namespace {

using namespace testsupport;
namespace fs = std::filesystem;

// GoogleTest builds a new fixture object for each test, so each test gets its own folder and
// sources, and what one overwrites or compiles is not seen by the next.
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
        // Tests patch this vector by index, so the order is part of the contract: 11 is the
        // platform's value and 13 the profile's. Adding or moving an entry here means changing
        // those indices, and also the `end() - 6` in DefinesReachThePreprocessor.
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
    // The first byte tells the stage: 'V' here, 'F' for the fragment binary below.
    EXPECT_EQ(bytes[0], 'V');
    const auto binary = kit::readShaderBinary(bytes.data(), bytes.size());
    ASSERT_TRUE(binary);
    EXPECT_EQ(binary->stage, kit::ShaderStage::Vertex);
    std::map<std::string, uint8_t> uniforms;
    for (const auto& u : binary->uniforms) uniforms[u.name] = u.type;
    // Only what the shader uses: its own vec4 and the built-in matrix, not the other built-ins.
    EXPECT_EQ(uniforms.size(), 2u);
    // The size is checked before these lookups because operator[] on a map adds a missing name
    // with type 0, which would change the count.
    EXPECT_EQ(uniforms["u_color"], 1);          // vec4
    EXPECT_EQ(uniforms["u_modelViewProj"], 3);  // mat4
    EXPECT_EQ(binary->inputs, std::vector<std::string>{"a_position"});
    // The arguments ask for profile 120, yet the code written is GLSL 3.30, which is why the input
    // is declared with `in`.
    EXPECT_NE(binary->code.find("#version 330"), std::string::npos);
    EXPECT_NE(binary->code.find("in vec3 a_position;"), std::string::npos);

    const std::string fragment = readText(path("fs_test.bin"));
    // No check for emptiness is needed first: element 0 of an empty const string is the null
    // character, which fails the comparison as well.
    EXPECT_EQ(fragment[0], 'F');
}

TEST_F(ShaderCompiler, ACompileErrorExitsNonZeroPrintsWhereAndWritesNothing) {
    // Replaces the valid source from SetUp, so that the undefined name is what the compiler has to
    // report.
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

// A source the compiler must refuse. `message` is searched for as a part of the printed text, so
// it need not be the whole line; `name` only labels a failed check.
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
        {"undeclared instance data past i_data4",
         "$input a_position, i_data5\n#include <bgfx_shader.sh>\nvoid main() { gl_Position = i_data5; }\n",
         "'i_data5' is not declared"},
    };
    for (const BadSource& c : cases) {
        // The cases share one source and one output name. That works because none may write the
        // output: a file left by one case would fail the existence check of that case and of those
        // after it.
        writeText(dir_.path() / "vs_case.sc", c.source);
        const CompilerRun run = runCompiler(arguments("vs_case.sc", "vs_case.bin", "vertex"));
        EXPECT_EQ(run.exitCode, 1) << c.name << "\n" << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << c.name << "\n" << run.output;
        EXPECT_FALSE(fs::exists(path("vs_case.bin"))) << c.name;
    }
    // This source was never written. An input that cannot be found counts as a source problem (1),
    // not as a usage error (2), since the argument vector itself is well formed.
    const CompilerRun missing = runCompiler(arguments("vs_absent.sc", "vs_absent.bin", "vertex"));
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_FALSE(fs::exists(path("vs_absent.bin")));
}

// A source that must compile, with the value to put after "-p" for it. `inputs` is compared as a
// vector, so the order counts too.
struct PortableSource {
    const char* name;
    std::string source;
    const char* profile;
    std::vector<std::string> inputs;  // what the binary lists
};

// Forms that shaders written for other compilers of this dialect use.
TEST_F(ShaderCompiler, CompilesTheFormsOfShadersWrittenForOtherCompilers) {
    std::string instanceDef = kVaryingDef;
    std::string instanceInputs = "a_position";
    std::string instanceSum = "vec4(a_position, 1.0)";
    std::vector<std::string> instanceNames = {"a_position"};
    // Builds the definitions, the $input list, an expression using every attribute and the
    // expected names together, so that they agree. The semantics count down and wrap: i = 0 gives
    // TEXCOORD7, i = 7 gives TEXCOORD0, i = 8 gives TEXCOORD7 again and i = 11 gives TEXCOORD4, so
    // the compiler must accept semantics that repeat.
    for (int i = 0; i < 12; ++i) {
        const std::string name = "i_data" + std::to_string(i);
        instanceDef += "vec4 " + name + " : TEXCOORD" + std::to_string(7 - i % 8) + ";\n";
        instanceInputs += ", " + name;
        instanceSum += " + " + name;
        instanceNames.push_back(name);
    }
    // Takes the place of SetUp's definitions for all the cases, as arguments() names this file.
    // The cases that take only a_position therefore also show that definitions a shader does not
    // list stay out of its inputs.
    writeText(dir_.path() / "varying.def.sc", instanceDef);
    const std::string body = "#include <bgfx_shader.sh>\nvoid main()\n{\n";
    const PortableSource cases[] = {
        {"comments closing the directive lines",
         "$input a_position // the mesh's position\n$output v_color0 /* lit colour */\n" + body +
             "    gl_Position = vec4(a_position, 1.0);\n    v_color0 = vec4_splat(1.0);\n}\n",
         "120",
         {"a_position"}},
        {"instance data up to i_data11",
         "$input " + instanceInputs + "\n$output v_color0\n" + body + "    gl_Position = " + instanceSum +
             ";\n    v_color0 = i_data11;\n}\n",
         "120", instanceNames},
        {"M_PI",
         "$input a_position\n$output v_color0\n" + body +
             "    gl_Position = vec4(a_position * M_PI, 1.0);\n    v_color0 = vec4_splat(sin(M_PI));\n}\n",
         "120",
         {"a_position"}},
        {"a shader's own M_PI",
         "$input a_position\n$output v_color0\n#define M_PI 3.14159\n" + body +
             "    gl_Position = vec4(a_position * M_PI, 1.0);\n    v_color0 = vec4_splat(1.0);\n}\n",
         "120",
         {"a_position"}},
        {"gl_Layer in a vertex shader",
         "$input a_position\n$output v_color0\n" + body +
             "    gl_Position = vec4(a_position, 1.0);\n    gl_Layer = 1;\n    v_color0 = vec4_splat(1.0);\n}\n",
         "430",
         {"a_position"}},
    };
    for (const PortableSource& c : cases) {
        SCOPED_TRACE(c.name);
        writeText(dir_.path() / "vs_case.sc", c.source);
        std::vector<std::string> args = arguments("vs_case.sc", "vs_case.bin", "vertex");
        args[13] = c.profile;
        const CompilerRun run = runCompiler(args);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        // Without a binary there is nothing to read back; going on lets the remaining cases still
        // run.
        if (run.exitCode != 0) continue;
        const std::string bytes = readText(path("vs_case.bin"));
        const auto binary = kit::readShaderBinary(bytes.data(), bytes.size());
        ASSERT_TRUE(binary);
        EXPECT_EQ(binary->inputs, c.inputs);
        // Removed so that a later case cannot pass on the binary of an earlier one.
        fs::remove(path("vs_case.bin"));
    }
}

// As in the public examples: a shader takes the instance data it needs, and the varying definitions list
// only the mesh's attributes and the varyings (here none of i_data0 to i_data4).
TEST_F(ShaderCompiler, TakesTheFirstFiveInstanceAttributesWithoutADeclaration) {
    writeText(dir_.path() / "vs_case.sc",
              "$input a_position, i_data0, i_data1, i_data2, i_data3, i_data4\n$output v_color0\n"
              "#include <bgfx_shader.sh>\nvoid main()\n{\n"
              "    mat4 model = mtxFromCols(i_data0, i_data1, i_data2, i_data3);\n"
              "    gl_Position = mul(model, vec4(a_position, 1.0));\n    v_color0 = i_data4;\n}\n");
    const CompilerRun run = runCompiler(arguments("vs_case.sc", "vs_case.bin", "vertex"));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::string bytes = readText(path("vs_case.bin"));
    const auto binary = kit::readShaderBinary(bytes.data(), bytes.size());
    ASSERT_TRUE(binary);
    EXPECT_EQ(binary->inputs,
              (std::vector<std::string>{"a_position", "i_data0", "i_data1", "i_data2", "i_data3", "i_data4"}));
    // With no definition to take a type from, the attribute still has to come out as a vec4.
    EXPECT_NE(binary->code.find("in vec4 i_data4;"), std::string::npos) << binary->code;
}

TEST_F(ShaderCompiler, GlLayerInAVertexShaderNeedsAProfileWithTheExtension) {
    writeText(dir_.path() / "vs_layer.sc",
              "$input a_position\n#include <bgfx_shader.sh>\n"
              "void main() { gl_Position = vec4(a_position, 1.0); gl_Layer = 2; }\n");
    std::vector<std::string> args = arguments("vs_layer.sc", "vs_layer.bin", "vertex");
    const CompilerRun old = runCompiler(args);
    EXPECT_EQ(old.exitCode, 1) << "GLSL 3.30 has no extension for it\n" << old.output;
    EXPECT_NE(old.output.find("gl_Layer"), std::string::npos) << old.output;
    // Only the profile differs from the failed run, so the success that follows is due to it.
    args[13] = "430";
    const CompilerRun run = runCompiler(args);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::string bytes = readText(path("vs_layer.bin"));
    const auto binary = kit::readShaderBinary(bytes.data(), bytes.size());
    ASSERT_TRUE(binary);
    // rfind with position 0 can match only at the start, so this asks whether the code begins with
    // these two lines: the extension has to follow the version directly, ahead of all other code.
    EXPECT_EQ(binary->code.rfind("#version 430\n#extension GL_ARB_shader_viewport_layer_array : require\n", 0), 0u)
        << binary->code;
    // A shader that does not choose its layer asks for no extension.
    writeText(dir_.path() / "vs_plain.sc", vertexSource());
    args = arguments("vs_plain.sc", "vs_plain.bin", "vertex");
    args[13] = "430";
    ASSERT_EQ(runCompiler(args).exitCode, 0);
    EXPECT_EQ(readText(path("vs_plain.bin")).find("#extension"), std::string::npos);
}

TEST_F(ShaderCompiler, BadArgumentVectorsAreUsageErrors) {
    // The source is the valid one from SetUp, so each case can fail only through its arguments.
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
        // `out` is shared by all cases, and no run may get as far as writing it, even where source
        // and output are both given.
        EXPECT_FALSE(fs::exists(out));
    }
}

TEST_F(ShaderCompiler, AcceptsOtherPlatformNamesAndProfiles) {
    for (const char* platform : {"linux", "windows", "osx", "android", "ios", "asm.js"}) {
        std::vector<std::string> args = arguments("vs_test.sc", "vs_p.bin", "vertex");
        // Replaces "linux", the value after "--platform". The output is overwritten each round, as
        // only the exit code matters here.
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
    // Without the defines the source must fail at its #error; otherwise the success below would
    // prove nothing.
    EXPECT_EQ(runCompiler(args).exitCode, 1);
    // Six from the end is index 8, just before "--type", so the new pair does not split an option
    // from its value. One argument carries two definitions, FLAG without a value and VALUE as 2,
    // and the semicolon at its end must do no harm.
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
    // The array holds the bytes of the binary itself, so the stage letter of a fragment shader
    // appears in it as hexadecimal.
    EXPECT_NE(header.find("0x46,"), std::string::npos);  // 'F'
}

}  // namespace
