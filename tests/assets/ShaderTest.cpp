// A shader's compiler arguments and its binary folder for each renderer.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kit/kit.h"
#include "orvel/assets/Shader.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

TEST(ShaderArguments, StageWordsProfilesAndDefines) {
    kit::Init init;
    init.type = kit::RendererType::Null;
    ASSERT_TRUE(kit::init(init));
    testsupport::TempDir game(true);  // no compiler here: the constructor's compile fails quietly
    {
        // The shader lives in a block of its own, so it is destroyed before kit::shutdown() ends
        // the kit it was made under.
        orvel::Shader compute("cs_test", kit::ShaderStage::Compute, "src/cs_test.sc", "src/varying.def.sc", {},
                              {"A", "B=2"});
        // The defines travel as one argument, each followed by a semicolon: {"A", "B=2"} becomes
        // "A;B=2;". The output name carries no folder, in line with the empty path that
        // binaryFolder() gives for the Null renderer below.
        const std::vector<std::string> expected = {"-f",           "src/cs_test.sc",
                                                   "-o",           "cs_test.tmp",
                                                   "--varyingdef", "src/varying.def.sc",
                                                   "--define",     "A;B=2;",
                                                   "--type",       "compute",
                                                   "--platform",   "linux",
                                                   "-p",           "430"};
        EXPECT_EQ(compute.compilerArguments(), expected);
        EXPECT_FALSE(compute.reload());
    }
    kit::shutdown();
    // binaryFolder() is static and gets the renderer as its argument, so it can be asked about
    // renderers other than the one that ran, and after shutdown.
    EXPECT_EQ(orvel::Shader::binaryFolder(kit::RendererType::OpenGL), fs::path("shaders/glsl/"));
    EXPECT_EQ(orvel::Shader::binaryFolder(kit::RendererType::OpenGLES), fs::path("shaders/essl/"));
    EXPECT_EQ(orvel::Shader::binaryFolder(kit::RendererType::Metal), fs::path("shaders/metal/"));
    EXPECT_EQ(orvel::Shader::binaryFolder(kit::RendererType::Null), fs::path());
}
