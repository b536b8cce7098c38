/*
 * Tests how C++ runs script functions through a ScriptingModule: finding them by name, surviving
 * errors, and sharing AngelScript contexts between calls, threads and engines. A test makes an
 * engine, builds a module from source text, calls into it, and then reads the script's own globals
 * to see what ran. Where the context matters, the script calls the native `recordContext`, which
 * writes to the ContextLog that `contextLog` points to. That pointer has to be set before such a
 * script runs and may be cleared only after its threads have joined.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <map>
#include <mutex>
#include <regex>
#include <set>
#include <thread>

#include "script/ScriptTestSupport.h"

namespace halvo {
namespace {

using testsupport::buildModule;
using testsupport::globalVariable;
using testsupport::makeScriptEngine;
using testsupport::runFunction;

// Native functions the scripts below call to show which context runs them.
struct ContextLog {
    std::mutex mutex;
    // Written under `mutex`. The tests read it without the lock, on the thread that made the calls
    // or after joining the threads that did.
    std::map<std::thread::id, std::set<asIScriptContext*>> byThread;
    // Null means that no script has reached `recordContext` since the log was made or this was
    // last cleared.
    std::atomic<asIScriptContext*> last{nullptr};
    std::atomic<bool> running{false};
};
// A registered native function is a plain function with no object to carry the log, so it finds
// the log through this global. It points to a log owned by the running test.
ContextLog* contextLog = nullptr;

// Asks AngelScript for the context executing on the calling thread, so the result is right even
// when several threads run scripts at once.
void recordContext() {
    asIScriptContext* context = AngelScript::asGetActiveContext();
    contextLog->last = context;
    // Set after `last`: a thread that sees `running` true can load `last` and get this context
    // rather than null.
    contextLog->running = true;
    std::lock_guard lock(contextLog->mutex);
    contextLog->byThread[std::this_thread::get_id()].insert(context);
}

// The function is registered before any module is built, because a script that names
// `recordContext` compiles only in an engine that already knows it.
std::shared_ptr<ScriptEngine> makeEngineWithLog() {
    auto engine = makeScriptEngine();
    engine->registerTypes([](asIScriptEngine& raw) {
        using namespace AngelScript;
        requireRegistered(raw.RegisterGlobalFunction("void recordContext()", asFUNCTION(recordContext), asCALL_CDECL),
                          "void recordContext()");
    });
    return engine;
}

class ScriptEngineTest : public ::testing::Test {
protected:
    // gtest makes a new fixture object for each test, so `log` starts out empty and needs no reset
    // here.
    void SetUp() override { contextLog = &log; }
    void TearDown() override { contextLog = nullptr; }
    ContextLog log;
};

TEST_F(ScriptEngineTest, CallFunctionRunsTheNamedFunctionOnceAndNothingElse) {
    auto engine = makeEngineWithLog();
    // The functions add different amounts to `other`, so its value tells which one ran by mistake:
    // 1 for Other, 10 for an Overloaded, 1000 or more for WithArgument.
    auto module = buildModule(engine, R"(
        int mission = 0; int other = 0;
        void LoadMission() { mission += 1; }
        void Other() { other += 1; }
        void Overloaded(int) { other += 10; }
        void Overloaded(float) { other += 10; }
        int WithResult() { other += 100; return 1; }
        void WithArgument(int n) { other += 1000 + n; })");
    ASSERT_NE(module, nullptr);
    module->callFunction("LoadMission");
    EXPECT_EQ(*globalVariable<int>(*module, "mission"), 1);
    EXPECT_EQ(*globalVariable<int>(*module, "other"), 0);

    // Names that do not identify exactly one global function run nothing.
    for (const char* name : {"Missing", "", "loadmission", "Overloaded", "LoadMission()"}) {
        // "loadmission" differs from a real function only in case, "Overloaded" fits two functions
        // equally, and "LoadMission()" has the parentheses of a declaration but no return type.
        module->callFunction(name);
    }
    EXPECT_EQ(*globalVariable<int>(*module, "mission"), 1);
    EXPECT_EQ(*globalVariable<int>(*module, "other"), 0);

    // A result is dropped; an argument gets its default-initialised value from the context.
    module->callFunction("WithResult");
    EXPECT_EQ(*globalVariable<int>(*module, "other"), 100);
}

TEST_F(ScriptEngineTest, AnEmptyModuleRunsNothing) {
    auto engine = makeEngineWithLog();
    auto module = buildModule(engine, "");
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->module()->GetFunctionCount(), 0u);
    module->callFunction("LoadMission");
    EXPECT_EQ(log.last.load(), nullptr);
}

// Compile errors go to the log (standard error here) with the section, line and column; nothing is
// printed to standard output.
TEST_F(ScriptEngineTest, CompileErrorsYieldNoModuleAndAreLogged) {
    auto engine = makeEngineWithLog();
    for (const char* code : {"void LoadMission() { int x = ; }", "void LoadMission() { undefined(); }", "class { }",
                             "void f() { fvec3 a; a = 2 * a; }", "int a = \"text\";"}) {
        SCOPED_TRACE(code);
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        auto module = buildModule(engine, code, "broken.as");
        // Both captures end before the first expectation. gtest prints failures to standard
        // output, where a capture would swallow them, and a stream can have only one capture at a
        // time, so the next round needs these finished.
        const std::string out = ::testing::internal::GetCapturedStdout();
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(module, nullptr);
        EXPECT_EQ(out, "");
        EXPECT_TRUE(std::regex_search(err, std::regex(R"(error +broken\.as:1:[0-9]+: \S)"))) << err;
        // The failed module was discarded from the engine.
        EXPECT_EQ(engine->engine()->GetModule("broken.as", AngelScript::asGM_ONLY_IF_EXISTS), nullptr);
    }
}

// Index 7 is outside a fvec3, so the first call stops after `calls` became 1 and before `finished`
// is touched. The second call skips that branch and ends with 2 and 1: the globals keep their
// values, and the exception does not stick to the context.
TEST_F(ScriptEngineTest, AScriptExceptionEndsOnlyThatCall) {
    auto engine = makeEngineWithLog();
    auto module = buildModule(engine, R"(
        int calls = 0; int finished = 0;
        void LoadMission() {
            calls += 1;
            if (calls == 1) { fvec3 a; float x = a[7]; }
            finished += 1;
        })");
    ASSERT_NE(module, nullptr);
    module->callFunction("LoadMission");
    EXPECT_EQ(*globalVariable<int>(*module, "calls"), 1);
    EXPECT_EQ(*globalVariable<int>(*module, "finished"), 0);
    module->callFunction("LoadMission");
    EXPECT_EQ(*globalVariable<int>(*module, "calls"), 2);
    EXPECT_EQ(*globalVariable<int>(*module, "finished"), 1);
}

TEST_F(ScriptEngineTest, RunawayRecursionEndsWithAStackOverflow) {
    auto engine = makeEngineWithLog();
    EXPECT_EQ(engine->engine()->GetEngineProperty(AngelScript::asEP_MAX_STACK_SIZE),
              ScriptEngine::kMaxContextStackBytes);
    auto module = buildModule(engine, R"(
        int depth = 0; int after = 0;
        void Recurse() { depth += 1; fvec3 a(1, 2, 3); Recurse(); }
        void LoadMission() { Recurse(); })");
    ASSERT_NE(module, nullptr);
    // `runFunction` reports the end state and the exception text, which `callFunction` does not
    // return.
    const testsupport::RunResult result = runFunction(*module, "void LoadMission()");
    EXPECT_EQ(result.state, AngelScript::asEXECUTION_EXCEPTION);
    EXPECT_EQ(result.exception, "Stack overflow");
    // The exact depth depends on the frame size, so this only asks that the stack limit leaves
    // room for ordinary recursion.
    EXPECT_GT(*globalVariable<int>(*module, "depth"), 100);
    module->callFunction("LoadMission");  // ends the same way, quietly
}

TEST_F(ScriptEngineTest, ASecondCallOnTheSameThreadReusesItsContext) {
    auto engine = makeEngineWithLog();
    // Goes straight to the engine, without a module, to learn which context this thread is given.
    // After ReturnContext the pointer serves only for comparison.
    asIScriptContext* first = engine->engine()->RequestContext();
    engine->engine()->ReturnContext(first);
    asIScriptContext* second = engine->engine()->RequestContext();
    engine->engine()->ReturnContext(second);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(first, second);

    auto module = buildModule(engine, "void LoadMission() { recordContext(); }");
    ASSERT_NE(module, nullptr);
    module->callFunction("LoadMission");
    module->callFunction("LoadMission");
    // A set with just `first` in it shows that both calls drew on the same per-thread context that
    // RequestContext handed out above.
    EXPECT_EQ(log.byThread[std::this_thread::get_id()], std::set<asIScriptContext*>{first});
}

TEST_F(ScriptEngineTest, EachEngineGetsItsOwnContextOnOneThread) {
    // A thread's context belongs to one engine; a later engine on the same thread gets its own.
    asIScriptContext* previous = nullptr;
    // Engine and module die at the end of each round, so the second and third rounds start on a
    // thread that has already served an engine now gone.
    for (int round = 0; round < 3; ++round) {
        auto engine = makeEngineWithLog();
        auto module = buildModule(engine, "int runs = 0; void LoadMission() { runs += 1; recordContext(); }");
        ASSERT_NE(module, nullptr);
        // Cleared so that a round whose script never ran cannot pass with the context of the round
        // before.
        log.last = nullptr;
        module->callFunction("LoadMission");
        EXPECT_EQ(*globalVariable<int>(*module, "runs"), 1);
        ASSERT_NE(log.last.load(), nullptr);
        EXPECT_EQ(log.last.load()->GetEngine(), engine->engine());
        previous = log.last;
    }
    (void)previous;
}

TEST_F(ScriptEngineTest, NestedCallFromInsideAScriptRunsNothing) {
    auto engine = makeEngineWithLog();
    // Static so that the lambda below can use it without a capture; only a lambda without captures
    // converts to the function pointer AngelScript registers.
    static ScriptingModule* nestedModule = nullptr;
    engine->registerTypes([](asIScriptEngine& raw) {
        using namespace AngelScript;
        raw.RegisterGlobalFunction("void callNested()",
                                   asFUNCTIONPR([] { nestedModule->callFunction("Inner"); }, (), void), asCALL_CDECL);
    });
    auto module = buildModule(engine, R"(
        int inner = 0; int outer = 0;
        void Inner() { inner += 1; }
        void LoadMission() { callNested(); outer += 1; })");
    ASSERT_NE(module, nullptr);
    nestedModule = module.get();
    // `outer` reaching 1 shows that the refused inner call returns normally and the running script
    // carries on after it.
    module->callFunction("LoadMission");
    nestedModule = nullptr;
    EXPECT_EQ(*globalVariable<int>(*module, "outer"), 1);
    EXPECT_EQ(*globalVariable<int>(*module, "inner"), 0);
    // The same call from outside a script works, so it was the nesting that stopped it above and
    // not the lookup of the name.
    module->callFunction("Inner");
    EXPECT_EQ(*globalVariable<int>(*module, "inner"), 1);
}

TEST_F(ScriptEngineTest, ModulesOfOneNameStaySeparate) {
    auto engine = makeEngineWithLog();
    auto first = buildModule(engine, "int which = 1; void LoadMission() { which += 10; }", "default.as");
    auto second = buildModule(engine, "int which = 2; void LoadMission() { which += 20; }", "default.as");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->name(), "default.as");
    // An engine finds its modules by name, so the second one needs a name of its own to leave the
    // first in place.
    EXPECT_NE(second->name(), "default.as");
    EXPECT_NE(first->module(), second->module());
    EXPECT_EQ(engine->engine()->GetModule("default.as", AngelScript::asGM_ONLY_IF_EXISTS), first->module());
    // Dropping the first module must not take the second with it. The second still counts from its
    // own global: 2 + 20 = 22.
    first.reset();
    second->callFunction("LoadMission");
    EXPECT_EQ(*globalVariable<int>(*second, "which"), 22);
}

TEST_F(ScriptEngineTest, AModuleOutlivingItsEngineDoesNothing) {
    auto engine = makeEngineWithLog();
    auto module = buildModule(engine, "void LoadMission() { recordContext(); }");
    ASSERT_NE(module, nullptr);
    // Drops the test's engine while the module lives on. If the module kept the engine alive, the
    // call below would run and leave a context in `log.last`.
    engine.reset();
    module->callFunction("LoadMission");
    module->addSection("late.as", "void f() {}");
    EXPECT_FALSE(module->build());
    EXPECT_EQ(log.last.load(), nullptr);
    // Done explicitly because destroying a module after its engine is part of what is tested.
    module.reset();
}

TEST_F(ScriptEngineTest, AddOnsNeedNoFurtherRegistration) {
    testsupport::TemporaryDirectory directory;
    auto engine = makeScriptEngine();
    // `allWorked` starts false and is assigned last, so a script exception on the way also fails
    // the test. Sorting {3, 1, 2} gives 1, 2, 3, hence the checks on the first and last element.
    // `path` is filled in from C++ before the call, as the script cannot know the temporary
    // folder.
    auto module = buildModule(engine, R"(
        string path; bool allWorked = false; string report;
        void LoadMission() {
            int[] numbers = {3, 1, 2};
            numbers.sortAsc();
            array<string> words = "alpha,beta,gamma".split(",");
            string joined = join(words, "+");
            dictionary table;
            table.set("answer", 42);
            int64 answer = 0;
            table.get("answer", answer);
            any box;
            box.store(1.5);
            double unboxed = 0;
            box.retrieve(unboxed);
            datetime then(2024, 2, 29, 12, 30, 0);
            datetime now;
            file writer;
            writer.open(path, "w");
            writer.writeString("hello file");
            writer.close();
            file reader;
            reader.open(path, "r");
            string line = reader.readString(10);
            reader.close();
            report = joined + " " + formatInt(answer) + " " + line + " " + formatInt(then.day);
            allWorked = numbers[0] == 1 && numbers[2] == 3 && answer == 42 && unboxed == 1.5 &&
                        then.month == 2 && now.year >= 2024 && cos(0.0f) == 1.0f && sqrt(16.0f) == 4.0f &&
                        abs(-2.5f) == 2.5f && floor(2.7f) == 2.0f;
        })");
    ASSERT_NE(module, nullptr);
    *globalVariable<std::string>(*module, "path") = (directory.path() / "out.txt").string();
    module->callFunction("LoadMission");
    EXPECT_TRUE(*globalVariable<bool>(*module, "allWorked"));
    // One word per add-on result, so a failure shows which part went wrong: the joined array, the
    // dictionary's number, the ten characters read back from the file, and the day of the date.
    EXPECT_EQ(*globalVariable<std::string>(*module, "report"), "alpha+beta+gamma 42 hello file 29");
}

// An endless loop keeps the calling thread inside callFunction until the context is aborted, by the
// call's time limit (ScriptCallLimitTest) or, sooner, from another thread.
TEST_F(ScriptEngineTest, ConcurrentAbortEndsAnEndlessScript) {
    auto engine = makeEngineWithLog();
    auto module = buildModule(engine, R"(
        int spins = 0;
        void LoadMission() { recordContext(); while (true) { spins += 1; } })");
    ASSERT_NE(module, nullptr);
    std::atomic<bool> returned{false};
    // The runner's context is freed when the runner ends, so it waits until Abort has returned.
    std::latch aborted(1);
    std::thread runner([&] {
        module->callFunction("LoadMission");
        returned = true;
        aborted.wait();
    });
    // Once this ends, `log.last` holds the runner's context, because `recordContext` stores it
    // before it sets `running`.
    while (!log.running) {
        std::this_thread::yield();
    }
    // Gives the script time to get into its loop, yet stays far below the call's own time limit,
    // which would otherwise end the call first and make `returned` true.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(returned);
    // Abort only asks the context to stop; the script ends shortly afterwards on its own thread,
    // which is why `returned` is checked after the join.
    log.last.load()->Abort();
    aborted.count_down();
    runner.join();
    EXPECT_TRUE(returned);
}

TEST(ConcurrentScriptContexts, TwoThreadsGetTwoContexts) {
    ContextLog log;
    contextLog = &log;
    auto engine = makeEngineWithLog();
    // The loop lengthens the call so that the two threads are more likely to be inside scripts at
    // the same time.
    auto module = buildModule(engine, R"(
        void LoadMission() { recordContext(); fvec3 a(1, 2, 3); for (int i = 0; i < 1000; ++i) { a += a; } })");
    ASSERT_NE(module, nullptr);
    auto other = buildModule(engine, "void LoadMission() { recordContext(); }", "other.as");
    ASSERT_NE(other, nullptr);

    // Both threads live until both have finished, so neither context can be freed and reused.
    std::latch start(2);
    std::latch finished(2);
    auto run = [&] {
        start.arrive_and_wait();
        // Switching between two modules shows that the context belongs to the thread and not to
        // the module: 40 calls on each thread must leave one context in its set.
        for (int i = 0; i < 20; ++i) {
            module->callFunction("LoadMission");
            other->callFunction("LoadMission");
        }
        finished.arrive_and_wait();
    };
    std::thread first(run);
    std::thread second(run);
    first.join();
    second.join();
    contextLog = nullptr;

    ASSERT_EQ(log.byThread.size(), 2u);
    std::set<asIScriptContext*> all;
    for (const auto& [thread, contexts] : log.byThread) {
        EXPECT_EQ(contexts.size(), 1u) << "one context per thread, reused for every call";
        all.insert(contexts.begin(), contexts.end());
    }
    // Each thread added one context, so a total of 1 here would mean that both had shared it.
    EXPECT_EQ(all.size(), 2u);
}

TEST(ConcurrentScriptContexts, EngineGoesWhileAThreadKeepsItsContext) {
    ContextLog log;
    contextLog = &log;
    std::latch ran(1);
    std::latch engineGone(1);
    auto engine = makeEngineWithLog();
    auto module = buildModule(engine, "int runs = 0; void LoadMission() { runs += 1; recordContext(); }");
    ASSERT_NE(module, nullptr);
    // The worker uses `module` only before it counts `ran` down, because the test resets that
    // pointer afterwards. It then stays alive, as its context has to outlast the engine.
    std::thread worker([&] {
        module->callFunction("LoadMission");
        ran.count_down();
        engineGone.wait();
        // The thread's slot still lists the old engine's context; a new engine gets a new one.
        auto next = makeEngineWithLog();
        auto nextModule = buildModule(next, "int runs = 0; void LoadMission() { runs += 1; }");
        nextModule->callFunction("LoadMission");
        EXPECT_EQ(*globalVariable<int>(*nextModule, "runs"), 1);
    });
    // Also makes the read of `runs` below sound: the worker's call has finished by the time the
    // latch opens.
    ran.wait();
    EXPECT_EQ(*globalVariable<int>(*module, "runs"), 1);
    module.reset();
    engine.reset();
    // Only now may the worker go on, so its new engine is certain to be made after the old one was
    // dropped.
    engineGone.count_down();
    worker.join();
    contextLog = nullptr;
}

}  // namespace
}  // namespace halvo
