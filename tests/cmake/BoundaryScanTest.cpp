#include <gtest/gtest.h>

#include <string>

#include "orvel/assets/ShaderProcessRunner.h"
#include "orvel/core/FileIO.h"
#include "support/TempDir.h"

namespace {

// The build's scan of the engine for includes of the game: it fails, naming the file and the line, on
// either form of include, and passes on a game folder mentioned any other way.
TEST(BoundaryScan, FailsOnAnEngineFileThatIncludesTheGameAndNamesIt) {
    struct Case {
        const char* file;
        const char* text;
        bool clean;
    };
    const Case cases[] = {
        {"core/Clean.cpp", "#include \"orvel/core/Log.h\"\n// halvo/sim/Unit.h is the game's\n", true},
        {"render/Quoted.h", "#pragma once\n#include \"halvo/sim/Unit.h\"\n", false},
        {"render/Angled.cpp", "  #  include <halvo/ecs/EntityManager.h>\n", false},
    };
    for (const Case& c : cases) {
        testsupport::TempDir engine;
        const std::filesystem::path file = engine.path() / c.file;
        std::filesystem::create_directories(file.parent_path());
        ASSERT_TRUE(orvel::writeFile(file, c.text, std::char_traits<char>::length(c.text)));
        std::string output;
        const int exitCode = orvel::runProcess(ORVEL_CMAKE_COMMAND,
                                               {"-DENGINE_DIR=" + engine.path().string(), "-DGAME_FOLDER=halvo", "-P",
                                                std::string(ORVEL_SOURCE_DIR) + "/cmake/BoundaryScan.cmake"},
                                               output);
        EXPECT_EQ(exitCode == 0, c.clean) << c.file << ": " << output;
        if (!c.clean) {
            EXPECT_NE(output.find(file.string()), std::string::npos) << output;
        }
    }
}

}  // namespace
