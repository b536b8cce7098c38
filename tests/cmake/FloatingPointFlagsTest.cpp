#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

namespace {

bool under(const std::string& file, const char* folder) {
    return file.rfind(std::string(ORVEL_SOURCE_DIR) + "/" + folder + "/", 0) == 0;
}

// The last value an option of the form `prefix<value>` takes in `command`, or "" when it is not there.
std::string lastValue(const std::string& command, const std::string& prefix) {
    const size_t at = command.rfind(" " + prefix);
    if (at == std::string::npos) return "";
    const size_t begin = at + 1 + prefix.size();
    return command.substr(begin, command.find(' ', begin) - begin);
}

// Every file the simulation may run is compiled with floating point as written: no multiply-add
// contraction and nothing of -ffast-math (see cmake/FloatingPoint.cmake).
TEST(FloatingPointFlags, EveryEngineAndGameFileIsCompiledWithoutContractionOrFastMath) {
    std::ifstream in(std::filesystem::path(ORVEL_BINARY_DIR) / "compile_commands.json");
    ASSERT_TRUE(in) << "the build writes its compile commands";
    const nlohmann::json commands = nlohmann::json::parse(in);
    size_t checked = 0;
    bool sawFights = false, sawPhysics = false;
    for (const nlohmann::json& entry : commands) {
        const std::string file = entry.at("file").get<std::string>();
        if (!under(file, "orvel") && !under(file, "halvo") && !under(file, "app")) continue;
        const std::string command = entry.at("command").get<std::string>();
        EXPECT_EQ(lastValue(command, "-ffp-contract="), "off") << file;
        for (const char* loose : {" -ffast-math", " -Ofast", " -funsafe-math-optimizations", " -fassociative-math",
                                  " -freciprocal-math", " -ffinite-math-only"}) {
            EXPECT_EQ(command.find(loose), std::string::npos) << file << " has" << loose;
        }
        ++checked;
        sawFights |= file.ends_with("/halvo/sim/Fights.cpp");
        sawPhysics |= file.ends_with("/orvel/physics/PhysicsWorld.cpp");
    }
    EXPECT_GT(checked, 50u);
    EXPECT_TRUE(sawFights && sawPhysics) << "the game's and the engine's simulation files were among them";
}

}  // namespace
