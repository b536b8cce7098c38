#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orvel/assets/ShaderProcessRunner.h"
#include "orvel/core/FileIO.h"
#include "support/TempDir.h"

namespace {

struct ScanResult {
    int exitCode = -1;
    std::string output;
};

// Runs the build's include scan on `folder` with a rule's forbidden prefixes (separated by commas, as
// the build hands them over).
ScanResult scan(const std::filesystem::path& folder, const std::string& forbidden) {
    ScanResult result;
    result.exitCode =
        orvel::runProcess(ORVEL_CMAKE_COMMAND,
                          {"-DSCAN_DIR=" + folder.string(), "-DFORBIDDEN=" + forbidden, "-DRULE=Forbidden includes",
                           "-P", std::string(ORVEL_SOURCE_DIR) + "/cmake/BoundaryScan.cmake"},
                          result.output);
    return result;
}

std::vector<std::string> split(const std::string& list) {
    std::vector<std::string> items;
    size_t start = 0;
    for (size_t comma = list.find(','); start <= list.size(); comma = list.find(',', start)) {
        if (comma == std::string::npos) comma = list.size();
        if (comma > start) items.push_back(list.substr(start, comma - start));
        start = comma + 1;
    }
    return items;
}

struct Case {
    std::string file;
    std::string text;
    bool clean;
};

void expectScan(const std::vector<Case>& cases, const std::string& forbidden) {
    for (const Case& c : cases) {
        testsupport::TempDir folder;
        const std::filesystem::path file = folder.path() / c.file;
        std::filesystem::create_directories(file.parent_path());
        ASSERT_TRUE(orvel::writeFile(file, c.text.data(), c.text.size()));
        const ScanResult result = scan(folder.path(), forbidden);
        EXPECT_EQ(result.exitCode == 0, c.clean) << c.file << ": " << c.text << result.output;
        if (!c.clean) {
            EXPECT_NE(result.output.find(file.string()), std::string::npos) << result.output;
        }
    }
}

// The build's scan of the engine for includes of the game: it fails, naming the file and the line, on
// either form of include, and passes on a game folder mentioned any other way.
TEST(BoundaryScan, FailsOnAnEngineFileThatIncludesTheGameAndNamesIt) {
    expectScan({{"core/Clean.cpp", "#include \"orvel/core/Log.h\"\n// halvo/game/Unit.h is the game's\n", true},
                {"render/Quoted.h", "#pragma once\n#include \"halvo/game/Unit.h\"\n", false},
                {"render/Angled.cpp", "  #  include <halvo/ecs/EntityManager.h>\n", false}},
               ORVEL_ENGINE_FORBIDDEN);
}

// The simulation's rule as the build holds it: what the tick may include passes, and an include of
// each forbidden prefix, in either form, fails.
TEST(BoundaryScan, FailsOnASimulationFileThatIncludesWhatItMustNot) {
    std::vector<Case> cases = {
        {"Clean.cpp",
         "#include \"halvo/sim/Unit.h\"\n#include \"halvo/ecs/TransformComponentManager.h\"\n"
         "#include \"orvel/physics/PhysicsWorld.h\"\n#include \"orvel/navigation/NavigationCrowd.h\"\n"
         "#include <btBulletDynamicsCommon.h>\n#include <glm/vec3.hpp>\n#include <vector>\n",
         true},
    };
    const std::vector<std::string> forbidden = split(HALVO_SIM_FORBIDDEN);
    ASSERT_FALSE(forbidden.empty());
    for (const std::string& prefix : forbidden) {
        cases.push_back({"Quoted.h", "#pragma once\n#include \"" + prefix + "Probe.h\"\n", false});
        cases.push_back({"Angled.cpp", "#include <" + prefix + "Probe.h>\n", false});
    }
    expectScan(cases, HALVO_SIM_FORBIDDEN);
}

// A prefix is matched as written, not as a pattern: a dot in it stands for a dot.
TEST(BoundaryScan, MatchesAPrefixLiterally) {
    expectScan({{"Near.cpp", "#include \"kitXh\"\n", true}, {"Exact.cpp", "#include \"kit.h\"\n", false}}, "kit.h");
}

}  // namespace
