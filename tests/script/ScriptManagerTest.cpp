/*
 * Exercises the life of a script file as an AngelScript module: found in a search folder, built,
 * shared, reloaded or refused. The usual path is a fixture, addSearchPath(), loaded(), then a
 * script call whose effect is read back from a global variable. With a scheduler, loads and
 * reloadAll() are queued work, so tests settle before they check the outcome; without one, the
 * load is done when get() returns. Further down, malformed and deeply nested sources go through
 * the same path, the nesting count is checked by itself, and builds are overlapped with calls and
 * with other builds from several threads.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "halvo/script/ScriptManager.h"
#include "orvel/core/Log.h"
#include "orvel/core/TaskScheduler.h"
#include "script/ScriptTestSupport.h"

namespace halvo {
namespace {

using testsupport::globalVariable;
using testsupport::makeScriptEngine;

const std::filesystem::path kMissions = std::filesystem::path(ORVEL_TEST_DATA_DIR) / "scripts" / "missions";

// Owns one engine and one manager for a test. Passing false leaves the scheduler null, so work is
// done on the calling thread and the test needs no waiting. Members are destroyed in reverse order
// of declaration: resources first, then the manager, the engine and the scheduler.
struct ScriptManagerFixture {
    explicit ScriptManagerFixture(bool withScheduler = true)
        : scheduler(withScheduler ? std::make_shared<orvel::TaskScheduler>(1) : nullptr),
          engine(makeScriptEngine()),
          manager(std::make_shared<ScriptManager>(scheduler, engine)) {}
    // Queued jobs must end before the members go. Tests declare their temporary folder ahead of
    // the fixture, so the script files also outlast these last jobs.
    ~ScriptManagerFixture() { settle(); }

    // Blocks until the queued jobs have run; without a scheduler there is nothing to wait for and
    // it returns at once.
    void settle() const {
        if (scheduler) {
            scheduler->wait();
        }
    }

    // Requests a script, waits for the load and returns the module, which is null when the build
    // failed. Each call appends to resources, even for a repeated name, so resources[0] is the
    // first request of the test.
    std::shared_ptr<ScriptingModule> loaded(std::string_view name) {
        resources.push_back(manager->get(name));
        settle();
        return resources.back()->value();
    }

    std::shared_ptr<orvel::TaskScheduler> scheduler;
    std::shared_ptr<ScriptEngine> engine;
    std::shared_ptr<ScriptManager> manager;
    // Keeps the requested resources alive for the whole test, so that reloadAll() still has them
    // to rebuild.
    std::vector<ScriptManager::ResourcePtr> resources;
};

TEST(ScriptManager, LoadsTheMissionFromItsSearchFolder) {
    ScriptManagerFixture f;
    f.manager->addSearchPath(kMissions);
    std::shared_ptr<ScriptingModule> module = f.loaded("default");
    ASSERT_NE(module, nullptr);
    // The request had no extension; the module is named after the file, with ".as" added.
    EXPECT_EQ(module->name(), "default.as");
    // This flag makes GetModule return null rather than create a module, so the check can't pass
    // by making what it looks for.
    EXPECT_EQ(f.engine->engine()->GetModule("default.as", AngelScript::asGM_ONLY_IF_EXISTS), module->module());
    // The stored path stays relative to the search folders; it does not carry the folder the file
    // was found in.
    EXPECT_EQ(f.manager->loadDataOf(f.resources[0]->handle).path, std::filesystem::path("default.as"));

    module->callFunction("LoadMission");
    EXPECT_EQ(*globalVariable<int>(*module, "loads"), 1);
    EXPECT_EQ(*globalVariable<glm::vec3>(*module, "origin"), glm::vec3(1.5f, 2, 3));
}

TEST(ScriptManager, ASecondRequestReturnsTheSameModuleWithoutRebuilding) {
    ScriptManagerFixture f;
    f.manager->addSearchPath(kMissions);
    std::shared_ptr<ScriptingModule> first = f.loaded("default");
    ASSERT_NE(first, nullptr);
    // Moves loads from 0 to 1, which gives the test a mark that a rebuild would wipe out.
    first->callFunction("LoadMission");
    std::shared_ptr<ScriptingModule> second = f.loaded("default");
    // Equality of the two pointers shows that the manager handed back the same resource, not an
    // equal copy.
    EXPECT_EQ(f.resources[0], f.resources[1]);
    EXPECT_EQ(first, second);
    // A rebuild would have reset the module's variables.
    EXPECT_EQ(*globalVariable<int>(*second, "loads"), 1);
    EXPECT_EQ(f.engine->engine()->GetModuleCount(), 1u);
}

// Resources are keyed by the requested name, not by the file it leads to, so "default" and
// "default.as" are two keys and two builds of default.as.
TEST(ScriptManager, NamesThatMapToOneFileGiveTwoIndependentModules) {
    ScriptManagerFixture f;
    f.manager->addSearchPath(kMissions);
    std::shared_ptr<ScriptingModule> plain = f.loaded("default");
    std::shared_ptr<ScriptingModule> withExtension = f.loaded("default.as");
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(withExtension, nullptr);
    EXPECT_NE(plain->module(), withExtension->module());
    // Letting one go leaves the other working.
    f.resources.erase(f.resources.begin());
    // The resource was one owner of the module and this pointer is the other; both have to go
    // before the first module can be destroyed.
    plain.reset();
    withExtension->callFunction("LoadMission");
    EXPECT_EQ(*globalVariable<int>(*withExtension, "loads"), 1);
}

// Everything in the log file that matches `pattern`, one entry per line.
std::vector<std::string> logLinesMatching(const std::filesystem::path& path, const std::string& pattern) {
    std::ifstream in(path);
    std::vector<std::string> found;
    const std::regex expression(pattern);
    for (std::string line; std::getline(in, line);) {
        // Searches within the line, so a pattern can start at the level and ignore the time stamp
        // in front of it.
        if (std::regex_search(line, expression)) found.push_back(line);
    }
    return found;
}

// The log file of a test, in a folder of its own; standard error is kept quiet meanwhile.
struct TestLog {
    // The member initialisers have run by now, so path already points into the new folder. Google
    // Test allows one capture of standard error at a time, so a test holding a TestLog can't start
    // another.
    TestLog() {
        EXPECT_TRUE(orvel::openLogFile(path));
        ::testing::internal::CaptureStderr();
    }
    // The file is closed here, before the members are destroyed and the folder with them. Fetching
    // the captured text ends the capture, and the text is dropped.
    ~TestLog() {
        orvel::closeLogFile();
        ::testing::internal::GetCapturedStderr();
    }
    // Must stay declared before path, whose initialiser calls folder.path().
    testsupport::TemporaryDirectory folder;
    std::filesystem::path path = folder.path() / orvel::kLogFileName;
};

TEST(ScriptManager, ASyntaxErrorYieldsNoModuleAndLogsWhere) {
    ScriptManagerFixture f;
    f.manager->addSearchPath(kMissions);
    // Opened before the load, since the compiler's messages are written while the build runs.
    TestLog log;
    ::testing::internal::CaptureStdout();
    std::shared_ptr<ScriptingModule> module = f.loaded("broken");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(module, nullptr);
    // A failed build must also take its half-made module out of the engine.
    EXPECT_EQ(f.engine->engine()->GetModuleCount(), 0u);
    // The mission author reads the file, line, column and the compiler's message.
    const std::vector<std::string> errors = logLinesMatching(log.path, R"(error +broken\.as:3:[0-9]+: \S)");
    EXPECT_FALSE(errors.empty());
    // The failed resource keeps its key: asking again does not retry.
    EXPECT_EQ(f.manager->get("broken"), f.resources[0]);
}

TEST(ScriptManager, AScriptExceptionIsLoggedWithItsPlace) {
    testsupport::TemporaryDirectory folder;
    // The array has two elements, so index 5 is out of bounds. The write stands on the fourth line
    // of the text, which is the line the log pattern below expects.
    folder.write("mission.as", "void LoadMission()\n{\n    array<int> squad(2);\n    squad[5] = 1;\n}\n");
    ScriptManagerFixture f(false);
    f.manager->addSearchPath(folder.path());
    std::shared_ptr<ScriptingModule> module = f.loaded("mission");
    ASSERT_NE(module, nullptr);
    // Opened after the load, so the file covers the call and not the build.
    TestLog log;
    module->callFunction("LoadMission");
    EXPECT_EQ(logLinesMatching(log.path, R"(error +mission\.as:4:[0-9]+: script exception in void LoadMission\(\): .+)")
                  .size(),
              1u);
}

TEST(ScriptManager, AMissingFileIsLoggedAndBuildsEmpty) {
    ScriptManagerFixture f;
    f.manager->addSearchPath(kMissions);
    TestLog log;
    // A missing file is a warning and not a failed load: the caller gets a module with nothing in
    // it, unlike a syntax error, which gives null.
    ASSERT_NE(f.loaded("no-such-mission"), nullptr);
    const std::string expected = R"(warning +Script no-such-mission\.as is in none of the search folders)";
    EXPECT_EQ(logLinesMatching(log.path, expected).size(), 1u);
}

TEST(ScriptManager, AMissingOrEmptyFileBuildsAnEmptyModule) {
    ScriptManagerFixture f;
    f.manager->addSearchPath(kMissions);
    for (const char* name : {"no-such-mission", "empty"}) {
        SCOPED_TRACE(name);
        std::shared_ptr<ScriptingModule> module = f.loaded(name);
        ASSERT_NE(module, nullptr);
        EXPECT_EQ(module->module()->GetFunctionCount(), 0u);
        // Calling a function the module does not have must be harmless, because a mission file may
        // leave it out.
        module->callFunction("LoadMission");
    }
}

TEST(ScriptManager, TheFirstSearchFolderHoldingTheFileWins) {
    testsupport::TemporaryDirectory first, second;
    first.write("mission.as", "int which = 1;");
    second.write("mission.as", "int which = 2;");
    second.write("only-second.as", "int which = 3;");
    // No scheduler, so the load and the initialisation of globals both happen on this thread.
    ScriptManagerFixture f(false);
    f.manager->addSearchPath(first.path());
    f.manager->addSearchPath(second.path());
    // The manager's modules initialise their globals on the thread that first runs them: here.
    auto which = [&](const char* name) {
        std::shared_ptr<ScriptingModule> module = f.loaded(name);
        EXPECT_TRUE(module->initialiseGlobals());
        return *globalVariable<int>(*module, "which");
    };
    EXPECT_EQ(which("mission"), 1);
    // The first folder lacks this file, so the search has to go on to the second one.
    EXPECT_EQ(which("only-second"), 3);
}

// A reload that does not compile leaves the running build as it was, globals and all, and says where
// it failed until a build succeeds.
TEST(ScriptManager, ABrokenReloadKeepsTheRunningBuildUntilAFixedOneCompiles) {
    testsupport::TemporaryDirectory folder;
    const char* good = "int loads = 0; void LoadMission() { loads += 1; }";
    const char* better = "int loads = 100; void LoadMission() { loads += 2; } void Extra() {}";
    folder.write("mission.as", good);
    ScriptManagerFixture f;
    f.manager->addSearchPath(folder.path());
    std::shared_ptr<ScriptingModule> module = f.loaded("mission");
    ASSERT_NE(module, nullptr);
    module->callFunction("LoadMission");
    EXPECT_EQ(*globalVariable<int>(*module, "loads"), 1);
    // An empty string means no error is remembered; the build that just succeeded is the starting
    // point for the checks below.
    EXPECT_EQ(f.engine->output().latestError(), "");

    folder.write("mission.as", "int loads = 0;\nvoid LoadMission() { this does not compile }");
    // Fails twice in a row, to show that one refused build does not disturb the running module or
    // the next attempt.
    for (int reload = 0; reload < 2; ++reload) {
        f.manager->reloadAll();
        f.settle();
        EXPECT_EQ(f.resources[0]->value(), module);
        EXPECT_EQ(module->module()->GetName(), std::string("mission.as"));
        EXPECT_EQ(module->module()->GetFunctionCount(), 1u);
        module->callFunction("LoadMission");
        // Starting from 1, the call after the first failed reload gives 2 and the one after the
        // second gives 3. Globals that had been reset would give 1 each time.
        EXPECT_EQ(*globalVariable<int>(*module, "loads"), 2 + reload) << "the running build kept its globals";
        const std::string error = f.engine->output().latestError();
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix.
        EXPECT_EQ(error.rfind("mission.as:2:", 0), 0u) << error;
    }

    folder.write("mission.as", better);
    f.manager->reloadAll();
    f.settle();
    // The new build goes into the same ScriptingModule object, so code that already holds the
    // pointer sees it without asking again.
    EXPECT_EQ(f.resources[0]->value(), module);
    EXPECT_EQ(module->module()->GetFunctionCount(), 2u);
    module->callFunction("LoadMission");
    // The new source starts at 100 and adds 2. Had the old value of 3 survived the reload, this
    // would be 5.
    EXPECT_EQ(*globalVariable<int>(*module, "loads"), 102);
    EXPECT_EQ(f.engine->output().latestError(), "") << "a build that compiles forgets the errors";
    EXPECT_EQ(f.engine->engine()->GetModuleCount(), 1u) << "no module of a failed build is left";
}

TEST(ScriptManager, ReloadOfAFailedLoadBuildsTheFixedFile) {
    testsupport::TemporaryDirectory folder;
    folder.write("mission.as", "void LoadMission() {");
    ScriptManagerFixture f;
    f.manager->addSearchPath(folder.path());
    EXPECT_EQ(f.loaded("mission"), nullptr);
    folder.write("mission.as", "int loads = 0; void LoadMission() { loads += 1; }");
    // A plain get() hands back the failed resource without another try; reloading is what builds
    // it again once the file is fixed.
    f.manager->reloadAll();
    f.settle();
    std::shared_ptr<ScriptingModule> module = f.resources[0]->value();
    ASSERT_NE(module, nullptr);
    module->callFunction("LoadMission");
    EXPECT_EQ(*globalVariable<int>(*module, "loads"), 1);
}

// Bad input: every file builds or fails quietly; nothing crashes.
struct BadInput {
    // Becomes part of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char* name;
    // A std::string and not a C string, because some inputs contain NUL bytes that would cut the
    // text short.
    std::string text;
    // Whether a module is expected, both after the first load and after the reload of the same
    // file.
    bool builds;
};

std::string repeat(std::string_view text, size_t count) {
    std::string out;
    out.reserve(text.size() * count);
    for (size_t i = 0; i < count; ++i) {
        out += text;
    }
    return out;
}

// Pseudo-random bytes, NULs included. The standard fixes the sequence mt19937 gives for a seed, so
// a failing input is the same in the next run.
std::string garbage(size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string out(size, '\0');
    for (char& c : out) {
        c = char(random());
    }
    return out;
}

// Writes count small functions that use vectors and floats, then a LoadMission that calls f0;
// count must be at least 1 or that call has no target.
std::string manyFunctions(size_t count) {
    std::string out;
    for (size_t i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        out += "float f" + n + "(float x) { fvec3 v(x, " + n + ", 1); v += v; return v.length() + x * " + n + "; }\n";
    }
    out += "void LoadMission() { f0(1); }\n";
    return out;
}

// Built on the first call and kept. Nested inputs come in pairs around the limit: 500 parentheses
// build and 100000 are refused before they can exhaust the stack. The padding line in
// OverSizeLimit is 75 bytes long, so dividing the limit by 75 rounds down by less than one line,
// and the ten extra lines take the text past the limit for whatever value kMaxSourceBytes has.
const std::vector<BadInput>& badInputs() {
    static const std::vector<BadInput> inputs = {
        {"Empty", "", true},
        {"WhitespaceAndComments", "  \n\t// nothing\n/* here */\n", true},
        {"NulBytes", std::string(100, '\0'), false},
        {"Garbage", garbage(64 << 10, 1), false},
        {"GarbageAfterCode", "void LoadMission() {}\n" + garbage(4096, 2), false},
        {"UnterminatedString", "void LoadMission() { string s = \"never ends", false},
        // The nesting check must not lose the code that follows an unterminated quote.
        {"UnterminatedQuoteThenDeepNesting", "int a = 'x;\nint b = " + repeat("(", 100000) + "1;", false},
        {"UnterminatedDoubleQuoteThenDeepNesting", "int a = \"x;\nint b = " + repeat("(", 100000) + "1;", false},
        {"UnterminatedHeredocThenDeepNesting", "string a = \"\"\"x;\nint b = " + repeat("(", 100000) + "1;", false},
        {"UnterminatedComment", "void LoadMission() {} /* never ends", true},
        {"HugeButFine", manyFunctions(4000), true},
        {"OverSizeLimit",
         repeat("// padding padding padding padding padding padding padding padding padding\n",
                (ScriptingModule::kMaxSourceBytes / 75) + 10),
         false},
        {"ModerateNesting", "int a = " + repeat("(", 100) + "1" + repeat(")", 100) + ";", true},
        {"DeepParentheses", "int a = " + repeat("(", 100000) + "1" + repeat(")", 100000) + ";", false},
        {"DeepBlocks", "void f() { " + repeat("{", 100000) + repeat("}", 100000) + " }", false},
        {"UnclosedBlocks", "void f() { " + repeat("{", 100000), false},
        {"IfChain", "void f() { " + repeat("if (true) ", 100000) + "; }", false},
        {"ElseIfChain", "void f() { int a = 0; " + repeat("if (a == 1) a = 2; else ", 100000) + "a = 3; }", false},
        {"AssignmentChain", "void f() { int a = 0; " + repeat("a = ", 100000) + "1; }", false},
        {"ConditionalChain", "int a = " + repeat("true ? 1 : ", 100000) + "1;", false},
        {"NamespaceNesting", repeat("namespace a { ", 100000) + repeat("}", 100000), false},
        // Missions hold else-if chains of a few hundred branches; the compiler takes them as nested ifs.
        {"ElseIfChainOf255Branches", "void f() { int a = 0; " + repeat("if (a == 1) a = 2; else ", 255) + "a = 3; }",
         true},
        {"ElseIfChainOf500BlockBranches",
         "void f() { int a = 0; " + repeat("if (a == 1) { a = 2; } else ", 500) + "{ a = 3; } }", true},
        {"LongElseIfChainWithinLimits",
         "void f() { int a = 0; " + repeat("if (a == 1) { a = 2; } else ", 200) + "{ a = 3; } }", true},
        // Just below the limit every construct still compiles, without exhausting the stack.
        {"ParenthesesAtTheLimit", "int a = " + repeat("(", 500) + "1" + repeat(")", 500) + ";", true},
        {"BlocksAtTheLimit", "void f() { " + repeat("{", 500) + repeat("}", 500) + " }", true},
        {"IfChainAtTheLimit", "void f() { int a = 0; " + repeat("if (true) ", 250) + "a++; }", true},
        {"ConditionalChainAtTheLimit", "int a = " + repeat("true ? 1 : ", 500) + "1;", true},
        {"ManySequentialIfs", "void f() { int a = 0; " + repeat("if (a == 1) { a = 2; } ", 5000) + "}", true},
        {"BracketsInStringsAndComments",
         "string s = \"" + repeat("(", 5000) + "\"; // " + repeat("{", 5000) + "\n/* " + repeat("[", 5000) + " */",
         true},
    };
    return inputs;
}

class BadInputTest : public ::testing::TestWithParam<BadInput> {};

// Runs one input through a load, a call and a reload. Both streams are captured for that whole
// stretch and read only after the last settle(), since the worker may still be writing until then.
TEST_P(BadInputTest, BuildsOrFailsWithNothingButLogLines) {
    const BadInput& input = GetParam();
    testsupport::TemporaryDirectory folder;
    folder.write("mission.as", input.text);
    ScriptManagerFixture f;
    f.manager->addSearchPath(folder.path());
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    std::shared_ptr<ScriptingModule> module = f.loaded("mission");
    // Inputs without a LoadMission come through here too, such as the empty file.
    if (module) {
        module->callFunction("LoadMission");
    }
    // A reload of the same file ends the same way and keeps whatever module there is.
    f.manager->reloadAll();
    f.settle();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    // Standard error carries the compiler's messages as log lines, and nothing else.
    std::istringstream standardError(::testing::internal::GetCapturedStderr());
    // A time in seconds with three decimals, a level, then the message. The whole line has to
    // match, so stray output or an empty line fails the test.
    const std::regex logLine(R"( *[0-9]+\.[0-9]{3} (debug|info|warning|error) +.*)");
    for (std::string line; std::getline(standardError, line);) {
        EXPECT_TRUE(std::regex_match(line, logLine)) << line;
    }
    EXPECT_EQ(module != nullptr, input.builds);
    // Checks the resource again after the reload: a refused file still has no module, and a good
    // one has not lost its own.
    EXPECT_EQ(f.resources[0]->value() != nullptr, input.builds);
}

// Uses the input's name in place of the default running number, so a failure names its case.
INSTANTIATE_TEST_SUITE_P(Files, BadInputTest, ::testing::ValuesIn(badInputs()),
                         [](const auto& test) { return std::string(test.param.name); });

// Depth is the deepest stack of open constructs, not their number: two functions side by side give
// 1. An else-if does add up, as each one sits inside the one before it: three ifs and the
// parentheses of the last condition give 4. In the fourth case the block, the if, the inner block,
// the assignment and the conditional make 5. Brackets in strings and comments add nothing.
TEST(ScriptingModuleNesting, CountsWhatTheCompilerDescendsInto) {
    struct Case {
        const char* code;
        size_t depth;
    };
    const Case cases[] = {
        {"", 0},
        {"int a = 1;", 1},
        {"int a = (1);", 2},
        {"void f() { if (a) { b = c ? d : e; } }", 5},
        {"void f() { x; } void g() { y; }", 1},
        {"if (a) x; else if (b) y; else if (c) z;", 4},
        {"if (a == 1) a = 2; else if (a == 1) a = 2; else a = 3;", 3},
        {"if (a) { x = 1; } else if (b) { y = 2; }", 4},
        {"if (a) { } if (b) { } if (c) { }", 2},
        {"string s = \"((((\"; // ((((\n/* (((( */ int b = ')';", 1},
        {"string s = \"\\\"((((\";", 1},
        {"string s = \"\"\"((( \" (((\"\"\";", 1},
        {"a == b; c <= d;", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ScriptingModule::nestingDepth(c.code), c.depth) << c.code;
    }
}

// Makes 400 calls on this thread while the worker rebuilds the same module 20 times. The value of
// loads is not checked, because each rebuild resets it at a moment that depends on timing.
TEST(ConcurrentScriptManager, CallsOnTheApplicationThreadWhileTheLoaderRebuilds) {
    testsupport::TemporaryDirectory folder;
    folder.write("mission.as", "int loads = 0; void LoadMission() { fvec3 v(1, 2, 3); v *= 2; loads += 1; }");
    ScriptManagerFixture f;
    f.manager->addSearchPath(folder.path());
    std::shared_ptr<ScriptingModule> module = f.loaded("mission");
    ASSERT_NE(module, nullptr);
    for (int round = 0; round < 20; ++round) {
        f.manager->reloadAll();
        for (int call = 0; call < 20; ++call) {
            module->callFunction("LoadMission");
        }
    }
    f.settle();
    EXPECT_EQ(f.resources[0]->value(), module);
    EXPECT_EQ(module->module()->GetFunctionCount(), 1u);
}

// Holds the first compiler message of a build on the thread that reports it, so that a test can
// keep that build inside the library while it starts another one.
struct BuildHold {
    // Set by the first message and never cleared, so it both tells the test that the build has
    // begun and lets later messages through.
    std::atomic<bool> holding{false};
    // Set by the test to let the held build go on.
    std::atomic<bool> released{false};
};

void holdFirstMessage(const AngelScript::asSMessageInfo*, void* parameter) {
    auto* hold = static_cast<BuildHold*>(parameter);
    // exchange() returns the old value, so exactly one caller sees false and waits, even if two
    // builds report at the same time.
    if (!hold->holding.exchange(true)) {
        while (!hold->released.load()) {
            std::this_thread::yield();
        }
    }
}

// A thread that waits on the loader runs queued reloads itself, so two reloads can run at once: one of
// the same module, or of another module of the same engine (the library refuses a second build on one
// engine while one is running). The second must wait for the first and then build its own source.
TEST(ConcurrentScriptManager, TwoReloadsAtOnceEachBuildTheirOwnSource) {
    // The first round reloads one module twice, the second round two modules of one engine.
    for (const bool sameModule : {true, false}) {
        SCOPED_TRACE(sameModule ? "same module" : "two modules");
        testsupport::TemporaryDirectory folder;
        const char* good = "int loads = 0; void LoadMission() { loads += 1; }";
        folder.write("held.as", good);
        folder.write("other.as", good);
        // Without a scheduler, the two threads started below are the only ones that build.
        ScriptManagerFixture f(false);
        f.manager->addSearchPath(folder.path());
        std::shared_ptr<ScriptingModule> held = f.loaded("held");
        std::shared_ptr<ScriptingModule> other = f.loaded("other");
        ASSERT_NE(held, nullptr);
        ASSERT_NE(other, nullptr);

        BuildHold hold;
        // An engine has one message callback, so this takes the place of the one set before it.
        f.engine->engine()->SetMessageCallback(asFUNCTION(holdFirstMessage), &hold, AngelScript::asCALL_CDECL);
        // The source has to be faulty: without a compiler message the callback never runs and the
        // wait below would not end.
        folder.write("held.as", "void LoadMission() { this does not compile }");
        std::thread first([&] { EXPECT_FALSE(f.manager->reload(held, ScriptLoadData{"held.as"})); });
        while (!hold.holding.load()) {
            std::this_thread::yield();
        }
        // The first reload is now inside the library's build.
        folder.write("held.as", good);
        std::shared_ptr<ScriptingModule>& target = sameModule ? held : other;
        const std::filesystem::path path = sameModule ? "held.as" : "other.as";
        // The async policy forces a thread of its own. The default policy may put the call off
        // until get(), and then the two reloads would never overlap.
        std::future<bool> second =
            std::async(std::launch::async, [&] { return f.manager->reload(target, ScriptLoadData{path}); });
        // Room for the second reload to be refused at once if nothing makes it wait.
        second.wait_for(std::chrono::milliseconds(300));
        // Must come before the join, because the first thread spins until it sees this flag.
        hold.released = true;
        first.join();
        EXPECT_TRUE(second.get());
        EXPECT_EQ(target->module()->GetFunctionCount(), 1u);
        // Nothing either build left behind spoils the next one.
        EXPECT_TRUE(f.manager->reload(target, ScriptLoadData{path}));
        EXPECT_EQ(target->module()->GetFunctionCount(), 1u);
    }
}

// The library refuses to rebuild a module while something outside holds one of its functions; the
// refused source must not linger and be compiled again with the next build.
// A module whose function is still held elsewhere cannot be rebuilt in place: the reload builds into a
// fresh module, the held function stays valid, and a later reload builds the file once.
TEST(ScriptManager, AReloadWhileTheModuleIsInUseBuildsAFreshModuleAndLeavesNothingQueued) {
    testsupport::TemporaryDirectory folder;
    folder.write("mission.as", "int loads = 0; void LoadMission() { loads += 1; }");
    ScriptManagerFixture f(false);
    f.manager->addSearchPath(folder.path());
    std::shared_ptr<ScriptingModule> module = f.loaded("mission");
    ASSERT_NE(module, nullptr);
    // GetFunctionByName does not add a reference for the caller, so the test has to take its own
    // to count as a holder.
    asIScriptFunction* inUse = module->module()->GetFunctionByName("LoadMission");
    ASSERT_NE(inUse, nullptr);
    inUse->AddRef();
    EXPECT_TRUE(f.manager->reload(module, ScriptLoadData{"mission.as"}));
    // The pointers can be compared because inUse is still referenced: its memory can't have been
    // reused for the new function.
    EXPECT_NE(module->module()->GetFunctionByName("LoadMission"), inUse) << "built into a fresh module";
    ASSERT_EQ(module->module()->GetFunctionCount(), 1u);
    EXPECT_STREQ(inUse->GetName(), "LoadMission") << "the held function stays valid";
    // Pairs with the AddRef above and lets go of the old function, so the next reload meets a
    // module that nobody else is using.
    inUse->Release();
    EXPECT_TRUE(f.manager->reload(module, ScriptLoadData{"mission.as"}));
    // A source left over from the earlier reload would be compiled along with this one and define
    // LoadMission twice.
    ASSERT_EQ(module->module()->GetFunctionCount(), 1u);
    module->callFunction("LoadMission");
    EXPECT_EQ(*globalVariable<int>(*module, "loads"), 1);
}

TEST(ConcurrentScriptManager, LoadsOnTheWorkerAreSeenByTheApplicationThread) {
    ScriptManagerFixture f;
    f.manager->addSearchPath(kMissions);
    auto resource = f.manager->get("default");
    std::shared_ptr<ScriptingModule> module;
    // Polls without settle() on purpose: waiting on the scheduler would itself synchronise the
    // threads, and here value() alone must make the finished module visible. A load that failed
    // would keep this loop running.
    while (!(module = resource->value())) {
        std::this_thread::yield();
    }
    module->callFunction("LoadMission");
    EXPECT_EQ(*globalVariable<int>(*module, "loads"), 1);
}

}  // namespace
}  // namespace halvo
