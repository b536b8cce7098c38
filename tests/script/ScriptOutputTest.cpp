// What scripts tell their author: a script exception raised on every call is logged once and then
// with its count, the latest error stays until a build succeeds, and print reaches the log and the
// output's latest print with the file and line it came from.
#include <gtest/gtest.h>

#include <string>

#include "script/ScriptTestSupport.h"
#include "support/CapturedLog.h"

namespace halvo {
namespace {

using testsupport::buildModule;
using testsupport::makeScriptEngine;

constexpr const char* kThrowsEveryCall =
    "int calls = 0;\n"
    "void Tick(float s) {\n"
    "    calls += 1;\n"
    "    array<int> none;\n"
    "    none[calls] = 1;\n"
    "}\n";

// 101 calls in a row, as a mission's UpdateMission raises them in 3.4 s of ticks.
TEST(ScriptOutput, AnExceptionRaisedOnEveryCallIsLoggedOnceAndThenWithItsCount) {
    auto engine = makeScriptEngine();
    auto module = buildModule(engine, kThrowsEveryCall, "mission.as");
    ASSERT_NE(module, nullptr);
    testsupport::CapturedLog log;
    constexpr int kCalls = 101;
    for (int call = 0; call < kCalls; ++call) module->callFunction("void Tick(float)", 0.0f);
    engine->output().forgetErrors();
    const auto lines = log.linesWith({"mission.as:5:", "script exception", "Index out of bounds"});
    ASSERT_EQ(lines.size(), 4u) << log.text();
    EXPECT_EQ(lines[0].find("times"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("(10 times so far)"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("(100 times so far)"), std::string::npos) << lines[2];
    EXPECT_NE(lines[3].find("(101 times in all)"), std::string::npos) << lines[3];
}

TEST(ScriptOutput, TheLatestErrorNamesItsFileAndLineUntilABuildSucceeds) {
    auto engine = makeScriptEngine();
    auto module = buildModule(engine, kThrowsEveryCall, "mission.as");
    ASSERT_NE(module, nullptr);
    testsupport::CapturedLog log;
    module->callFunction("void Tick(float)", 0.0f);
    const std::string error = engine->output().latestError();
    EXPECT_EQ(error.rfind("mission.as:5:", 0), 0u) << error;
    EXPECT_NE(error.find("Index out of bounds"), std::string::npos) << error;

    EXPECT_TRUE(module->rebuild("mission.as", "void Tick(float s) {}"));
    EXPECT_EQ(engine->output().latestError(), "");
}

TEST(ScriptOutput, PrintGoesToTheLogAndTheLatestPrintWithItsFileAndLine) {
    auto engine = makeScriptEngine();
    auto module = buildModule(engine, "void Say() {\n    print(\"reinforcements in \" + 3);\n}\n", "mission.as");
    ASSERT_NE(module, nullptr);
    uint64_t number = 0;
    EXPECT_EQ(engine->output().latestPrint(number), "");
    EXPECT_EQ(number, 0u);
    testsupport::CapturedLog log;
    module->callFunction("Say");
    module->callFunction("Say");
    EXPECT_EQ(engine->output().latestPrint(number), "mission.as:2: reinforcements in 3");
    EXPECT_EQ(number, 2u) << "each print is a new one, even when it says the same";
    EXPECT_EQ(log.linesWith({"info", "mission.as:2: reinforcements in 3"}).size(), 2u) << log.text();
}

}  // namespace
}  // namespace halvo
