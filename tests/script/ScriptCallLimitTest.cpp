// The time limit of a call into a script: an endless loop ends its call with one log line that says
// where it was, and the module and the thread's context serve the next call as before.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "script/ScriptTestSupport.h"
#include "support/CapturedLog.h"

namespace halvo {
namespace {

using testsupport::CapturedLog;
using testsupport::globalVariable;
using testsupport::makeScriptEngine;

// The 1-based line of `source` that holds `text`.
int lineOf(const std::string& source, const std::string& text) {
    const size_t at = source.find(text);
    return at == std::string::npos ? 0 : 1 + int(std::count(source.begin(), source.begin() + long(at), '\n'));
}

std::shared_ptr<ScriptingModule> build(const std::shared_ptr<ScriptEngine>& engine, const std::string& source,
                                       ScriptingModule::GlobalsInitialisation globals, const std::string& name) {
    auto module = std::make_shared<ScriptingModule>(engine, name, globals);
    module->addSection(name, source);
    return module->build() ? module : nullptr;
}

struct EndlessCase {
    const char* name;
    // Counts its calls in "calls" and its loop's turns in "spins"; only the first call loops forever.
    const char* source;
    std::function<void(ScriptingModule&)> call;
    // What the log line names: the function the call started with, and the one that looped.
    const char* called;
    const char* loopingIn;
};

// Only the first call of each of these loops forever.
const EndlessCase kEndlessCases[] = {
    {"in the called function",
     "int calls = 0; int spins = 0;\n"
     "void UpdateMission(float seconds) {\n"
     "    calls += 1;\n"
     "    while (calls == 1) { spins += 1; }\n"
     "}\n",
     [](ScriptingModule& m) { m.callFunction("void UpdateMission(float)", 0.25f); }, "void UpdateMission(float)",
     nullptr},
    {"in a function it calls",
     "int calls = 0; int spins = 0;\n"
     "void Spin() {\n"
     "    for (;;) { if (calls > 1) return; spins += 1; }\n"
     "}\n"
     "void LoadMission() { calls += 1; Spin(); }\n",
     [](ScriptingModule& m) { m.callFunction("LoadMission"); }, "void LoadMission()", "void Spin()"},
    {"with two handles",
     "int calls = 0; int spins = 0;\n"
     "class Unit {}\n"
     "void OnUnitKilled(Unit@ victim, Unit@ killer) {\n"
     "    calls += 1;\n"
     "    do { spins += 1; } while (calls == 1);\n"
     "}\n",
     [](ScriptingModule& m) { m.callFunction("void OnUnitKilled(Unit@, Unit@)", nullptr, nullptr); },
     "void OnUnitKilled(Unit@, Unit@)", nullptr},
};

class EndlessCall : public testing::TestWithParam<EndlessCase> {};

TEST_P(EndlessCall, IsAbortedWithOneLineSayingWhereAndTheNextCallRuns) {
    const EndlessCase& c = GetParam();
    auto engine = makeScriptEngine();
    for (const auto globals :
         {ScriptingModule::GlobalsInitialisation::AtBuild, ScriptingModule::GlobalsInitialisation::BeforeFirstCall}) {
        auto module = build(engine, c.source, globals, "endless.as");
        ASSERT_NE(module, nullptr);
        CapturedLog log;
        c.call(*module);
        EXPECT_GT(*globalVariable<int>(*module, "spins"), 0);
        c.call(*module);
        EXPECT_EQ(*globalVariable<int>(*module, "calls"), 2) << "the next call runs, to its end";
        const std::string where = "endless.as:" + std::to_string(lineOf(c.source, "spins += 1")) + ":";
        std::vector<std::string> parts{where, std::string("script call of ") + c.called + " aborted", "0.5 s"};
        if (c.loopingIn != nullptr) parts.push_back(std::string("in ") + c.loopingIn);
        const std::vector<std::string> lines = log.lines();
        ASSERT_EQ(lines.size(), 1u) << log.text();
        for (const std::string& part : parts) EXPECT_NE(lines[0].find(part), std::string::npos) << part << log.text();
        EXPECT_NE(lines[0].find(" error "), std::string::npos) << lines[0];
    }
}

INSTANTIATE_TEST_SUITE_P(Calls, EndlessCall, testing::ValuesIn(kEndlessCases));

TEST(ScriptCallLimit, AnEndlessGlobalInitialiserFailsItsModuleAndLeavesTheThreadsContextWorking) {
    const std::string source =
        "int spins = 0;\n"
        "int Spin() { while (true) { spins += 1; } return 0; }\n"
        "int stuck = Spin();\n"
        "int calls = 0;\n"
        "void LoadMission() { calls += 1; }\n";
    auto engine = makeScriptEngine();
    auto healthy = build(engine, "int calls = 0; void LoadMission() { calls += 1; }",
                         ScriptingModule::GlobalsInitialisation::AtBuild, "healthy.as");
    ASSERT_NE(healthy, nullptr);
    {
        CapturedLog log;
        EXPECT_EQ(build(engine, source, ScriptingModule::GlobalsInitialisation::AtBuild, "at-build.as"), nullptr);
        EXPECT_EQ(log.linesWith({"at-build.as:2:", "script call of int Spin() aborted"}).size(), 1u) << log.text();
    }
    {
        auto module = build(engine, source, ScriptingModule::GlobalsInitialisation::BeforeFirstCall, "first-call.as");
        ASSERT_NE(module, nullptr);
        CapturedLog log;
        module->callFunction("LoadMission");
        EXPECT_EQ(*globalVariable<int>(*module, "calls"), 0) << "a module whose globals failed runs nothing";
        EXPECT_EQ(log.linesWith({"first-call.as:2:", "script call of int Spin() aborted"}).size(), 1u) << log.text();
    }
    healthy->callFunction("LoadMission");
    EXPECT_EQ(*globalVariable<int>(*healthy, "calls"), 1);
}

// A native function called from a script runs a call into another module whose globals still wait:
// their initialisers nest on the running call's context, and the running call keeps its limit.
TEST(ScriptCallLimit, GlobalsInitialisedInsideARunningCallLeaveItItsLimit) {
    static ScriptingModule* inner = nullptr;
    auto engine = makeScriptEngine();
    engine->registerTypes([](asIScriptEngine& raw) {
        using namespace AngelScript;
        raw.RegisterGlobalFunction("void callInner()", asFUNCTIONPR([] { inner->callFunction("Inner"); }, (), void),
                                   AngelScript::asCALL_CDECL);
    });
    auto waiting = build(engine, "int initialised = 1; void Inner() {}",
                         ScriptingModule::GlobalsInitialisation::BeforeFirstCall, "inner.as");
    auto outer = build(engine, "int spins = 0; void LoadMission() { callInner(); while (true) { spins += 1; } }",
                       ScriptingModule::GlobalsInitialisation::AtBuild, "outer.as");
    ASSERT_NE(waiting, nullptr);
    ASSERT_NE(outer, nullptr);
    inner = waiting.get();
    CapturedLog log;
    outer->callFunction("LoadMission");
    inner = nullptr;
    EXPECT_GT(*globalVariable<int>(*outer, "spins"), 0);
    EXPECT_EQ(log.linesWith({"outer.as:1:", "script call of void LoadMission() aborted"}).size(), 1u) << log.text();
}

}  // namespace
}  // namespace halvo
