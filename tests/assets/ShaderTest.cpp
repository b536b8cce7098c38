// A shader's compiler arguments and its binary folder for each renderer, processes that compile one
// program into one folder at once, and a game that does not write into its data folder and so never
// compiles.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "kit/kit.h"
#include "orvel/assets/Program.h"
#include "orvel/assets/Shader.h"
#include "orvel/core/GameFolders.h"
#include "support/ChildProcesses.h"
#include "support/ShaderTestSupport.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

// Compiles shaders in a temporary folder with kit on its Null renderer, and judges the result by
// the argument list, by return values and handles, and by the files left behind. What stands under
// tools decides how a compile goes: nothing, a link to the game's own tools, or a script that
// leaves a trace when run. Source and binary paths are relative, so the temporary folder must
// exist before a shader is made. Shaders and programs live in inner blocks, because they must be
// gone before kit::shutdown().
TEST(ShaderArguments, StageWordsProfilesAndDefines) {
    kit::Init init;
    init.type = kit::RendererType::Null;
    ASSERT_TRUE(kit::init(init));
    testsupport::TempDir game(true);  // no compiler here: the constructor's compile fails quietly
    {
        orvel::Shader compute("cs_test", kit::ShaderStage::Compute, "src/cs_test.sc", "src/varying.def.sc", {},
                              {"A", "B=2"});
        // The whole list is compared, so order counts too. Each define is followed by its own
        // semicolon, which turns A and B=2 into "A;B=2;", and the empty list of include folders
        // adds no argument.
        const std::vector<std::string> expected = {"-f",           "src/cs_test.sc",
                                                   "-o",           "cs_test.out",
                                                   "--varyingdef", "src/varying.def.sc",
                                                   "--define",     "A;B=2;",
                                                   "--type",       "compute",
                                                   "--platform",   "linux",
                                                   "-p",           "430"};
        EXPECT_EQ(compute.compilerArguments("cs_test.out"), expected);
        // The folder holds neither a source nor an earlier binary, so there is nothing to fall
        // back on.
        EXPECT_FALSE(compute.reload());
    }
    kit::shutdown();
    EXPECT_EQ(orvel::Shader::binaryFolder(kit::RendererType::OpenGL), fs::path("shaders/glsl/"));
    EXPECT_EQ(orvel::Shader::binaryFolder(kit::RendererType::OpenGLES), fs::path("shaders/essl/"));
    EXPECT_EQ(orvel::Shader::binaryFolder(kit::RendererType::Metal), fs::path("shaders/metal/"));
    // With an empty folder the Null renderer's binaries land in the data folder itself, which is
    // why the tests below look for a plain vs_test.bin.
    EXPECT_EQ(orvel::Shader::binaryFolder(kit::RendererType::Null), fs::path());
}

// Games started together from one data folder, and tests sharing one build folder, compile the same
// shaders at the same moment; each must end up with binaries it can load.
TEST(ShaderCompile, ProcessesCompilingOneProgramIntoOneFolderAtOnceEachGetAWorkingProgram) {
    // Six processes of four rounds make the program 24 times, and so 48 shaders, over the same two
    // binaries.
    constexpr int kProcesses = 6;
    constexpr int kRounds = 4;
    constexpr int kAllWorked = 0, kSomeFailed = 1;
    testsupport::TempDir game(true);
    // The link brings the real compiler into the temporary folder.
    fs::create_directory_symlink(fs::path(HALVO_GAME_DIR) / "tools", "tools");
    testsupport::writeText("src/varying.def.sc", testsupport::kVaryingDef);
    testsupport::writeText("src/vs_test.sc", testsupport::vertexSource());
    testsupport::writeText("src/fs_test.sc", testsupport::fragmentSource());
    // A gtest failure inside a child would not reach the parent, so each child reports through its
    // return code.
    const std::vector<int> codes = testsupport::runTogether(kProcesses, [](int) {
        kit::Init init;
        init.type = kit::RendererType::Null;
        if (!kit::init(init)) return testsupport::kChildCannotStart;
        int failed = 0;
        for (int round = 0; round < kRounds; ++round) {
            auto compile = [](const char* name, kit::ShaderStage stage) {
                return std::make_shared<orvel::Shader>(
                    name, stage, std::string("src/") + name + ".sc", "src/varying.def.sc",
                    std::vector<fs::path>{testsupport::kCommonDir}, std::vector<std::string>{});
            };
            const orvel::Program program(compile("vs_test", kit::ShaderStage::Vertex),
                                         compile("fs_test", kit::ShaderStage::Fragment));
            // Failures are counted instead of returned at once, so that every round runs and kit
            // is shut down.
            if (!kit::isValid(program.handle())) ++failed;
        }
        kit::shutdown();
        return failed == 0 ? kAllWorked : kSomeFailed;
    });
    for (int i = 0; i < kProcesses; ++i) EXPECT_EQ(codes[size_t(i)], kAllWorked) << "process " << i;
    EXPECT_TRUE(fs::exists("vs_test.bin"));
    EXPECT_TRUE(fs::exists("fs_test.bin"));
}

TEST(ShaderCompile, AGameThatDoesNotWriteIntoItsDataFolderRunsNoCompilerAndKeepsTheShippedBinary) {
    kit::Init init;
    init.type = kit::RendererType::Null;
    ASSERT_TRUE(kit::init(init));
    testsupport::TempDir game(true), user;
    testsupport::writeText("tools/shaderc", "#!/bin/sh\ntouch compiler-ran\nexit 1\n");
    // Without the execute permission the script could not start, and the missing trace file would
    // prove nothing.
    chmod("tools/shaderc", 0755);
    testsupport::writeText("src/vs_test.sc", testsupport::vertexSource());
    testsupport::writeText("vs_test.bin", "as shipped");
    orvel::setGameFolders({game.path(), user.path()});
    {
        orvel::Shader shader("vs_test", kit::ShaderStage::Vertex, "src/vs_test.sc", "src/varying.def.sc", {}, {});
        EXPECT_FALSE(shader.compile());
    }
    // The folders are a setting of the whole process, so they are put back for the tests that
    // follow.
    orvel::setGameFolders({});
    kit::shutdown();
    EXPECT_FALSE(fs::exists("compiler-ran"));
    EXPECT_EQ(testsupport::readText("vs_test.bin"), "as shipped");
    EXPECT_EQ(std::distance(fs::directory_iterator(game.path()), {}), 3) << "tools, src and the binary alone";
}
