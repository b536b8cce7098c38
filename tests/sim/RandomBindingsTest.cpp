// Scripts draw the simulation's random numbers from the world's generator: the same seed gives a
// script the same numbers, and a bad range is a script exception that draws nothing.
#include "halvo/sim/RandomBindings.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "halvo/script/ScriptingModule.h"
#include "halvo/sim/GameWorld.h"
#include "support/GameOnNullKit.h"

using namespace halvo;

namespace {

// Each test seeds the world's generator, builds a small script, calls its `run` and reads the
// script's globals back by name. The expected numbers come from a separate SimRandom with the same
// seed. Comparing the two generators' states at the end also shows how much was drawn, which the
// returned values alone would not.
constexpr uint64_t kSeed = 20261215;

class RandomBindings : public testing::Test {
protected:
    testsupport::GameOnNullKit game_{"void LoadMission() {}\n"};

    GameWorld& world() { return game_.game().world(); }

    std::unique_ptr<ScriptingModule> module(const char* code) {
        auto m = std::make_unique<ScriptingModule>(game_.engine().scriptEngine(), "test");
        m->addSection("test", code);
        EXPECT_TRUE(m->build());
        return m;
    }

    // T must match the variable's type in the script, because the address is cast unchecked. A
    // name the module lacks gives -1, which cannot pass for a count of raised exceptions.
    template <class T>
    static T global(const ScriptingModule& m, const char* name) {
        const int index = m.module()->GetGlobalVarIndexByName(name);
        return index < 0 ? T(-1) : *static_cast<const T*>(m.module()->GetAddressOfGlobalVar(index));
    }
};

// The test repeats these four draws in the same order. The range 0.5 to 0.5 has only one result
// yet is drawn on both sides, so the states still agree.
constexpr const char* kDraws = R"(
    float a = 0, b = 0;
    int c = 0, d = 0;
    void run() {
        a = Random(-5, 5);
        b = Random(0.5, 0.5);
        c = RandomInt(1, 6);
        d = RandomInt(-2147483648, 2147483647);
    })";

TEST_F(RandomBindings, ScriptsDrawTheWorldsSequence) {
    world().setSeed(kSeed);
    auto m = module(kDraws);
    m->callFunction("run");
    SimRandom expected(kSeed);
    EXPECT_EQ(global<float>(*m, "a"), expected.uniform(-5.0f, 5.0f));
    EXPECT_EQ(global<float>(*m, "b"), expected.uniform(0.5f, 0.5f));
    EXPECT_EQ(global<int>(*m, "c"), expected.uniformInt(1, 6));
    EXPECT_EQ(global<int>(*m, "d"), expected.uniformInt(INT32_MIN, INT32_MAX));
    EXPECT_EQ(world().random().state(), expected.state()) << "each call drew once and only from the world";

    // A mission started again draws from its seed again.
    world().clear();
    EXPECT_EQ(world().random().state(), SimRandom(kSeed).state());
}

TEST_F(RandomBindings, ABadRangeRaisesAScriptExceptionAndDrawsNothing) {
    world().setSeed(kSeed);
    // 3.0e38 * 10 exceeds the largest float, about 3.4e38, and becomes infinity; infinity minus
    // itself is NaN. Each of the four calls must throw for `raised` to reach 4.
    auto m = module(R"(
        int raised = 0;
        void run() {
            float big = 3.0e38;
            float infinite = big * 10;
            try { Random(2, 1); } catch { raised += 1; }
            try { Random(0, infinite); } catch { raised += 1; }
            try { RandomInt(1, 0); } catch { raised += 1; }
            try { Random(infinite - infinite, 1); } catch { raised += 1; }
        })");
    m->callFunction("run");
    EXPECT_EQ(global<int>(*m, "raised"), 4);
    EXPECT_EQ(world().random().state(), SimRandom(kSeed).state());
}

TEST_F(RandomBindings, OffTheApplicationThreadADrawRaisesAScriptException) {
    world().setSeed(kSeed);
    auto m = module(R"(
        int raised = 0;
        void run() {
            try { Random(0, 1); } catch { raised += 1; }
            try { RandomInt(0, 1); } catch { raised += 1; }
        })");
    // The join comes before the globals are read, so the script has finished by then.
    std::thread([&] { m->callFunction("run"); }).join();
    EXPECT_EQ(global<int>(*m, "raised"), 2);
    EXPECT_EQ(world().random().state(), SimRandom(kSeed).state());
}

}  // namespace
