// The profiler's trace: every closed scope with its thread, start and duration, threads named, frames
// marked, and a JSON file that trace viewers read.
#include "orvel/core/ProfilerTrace.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "TraceSupport.h"
#include "orvel/core/Profiler.h"
#include "support/AllocationPeak.h"
#include "support/TempDir.h"

namespace profiler = orvel::profiler;
using testsupport::readTrace;

namespace {

// Each test runs with a profiler created just before it and destroyed after it, so scopes closed
// in one test do not appear in the trace of the next.
class ProfilerTrace : public testing::Test {
protected:
    void SetUp() override { profiler::create(); }
    void TearDown() override { profiler::destroy(); }
};

// The volatile sink keeps the compiler from dropping the loop, so a scope around it lasts long
// enough for the test to expect a duration above zero.
void busy() {
    volatile int sink = 0;
    for (int i = 0; i < 10000; ++i) sink = sink + i;
}

TEST_F(ProfilerTrace, HoldsNestedScopesOfEveryThreadUnderTheThreadsNames) {
    profiler::setThreadName("Main");
    profiler::markFrame();
    {
        profiler::ScopedCpuSample outer("Outer");
        busy();
        {
            profiler::ScopedCpuSample inner("Inner");
            busy();
        }
        // Runs while Outer is still open on the main thread, so Elsewhere lies within Outer in
        // time and must still be listed under its own thread. The join makes sure that scope has
        // closed before the trace is read.
        std::thread other([] {
            profiler::setThreadName("Other");
            profiler::ScopedCpuSample work("Elsewhere");
            busy();
        });
        other.join();
    }
    profiler::markFrame();

    const testsupport::ReadTrace trace = readTrace(profiler::chromeTrace());
    const std::vector<testsupport::TraceScope> main = trace.scopesOf("Main");
    ASSERT_EQ(main.size(), 2u);
    // Inner starts later but closes first, so a trace may list the two by start or by close.
    // Either order is accepted here.
    const auto& outer = main[0].name == "Outer" ? main[0] : main[1];
    const auto& inner = main[0].name == "Outer" ? main[1] : main[0];
    EXPECT_EQ(outer.name, "Outer");
    EXPECT_EQ(inner.name, "Inner");
    EXPECT_GT(inner.duration, 0.0);
    EXPECT_LE(outer.start, inner.start);
    EXPECT_GE(outer.start + outer.duration, inner.start + inner.duration);
    EXPECT_GE(outer.start, 0.0) << "times count from the start of the recording";

    const std::vector<testsupport::TraceScope> other = trace.scopesOf("Other");
    ASSERT_EQ(other.size(), 1u);
    EXPECT_EQ(other[0].name, "Elsewhere");
    EXPECT_EQ(trace.frameMarks, 2);
    EXPECT_EQ(testsupport::nestingFault(trace), "");
}

TEST_F(ProfilerTrace, KeepsTheLatestScopesWhenMoreCloseThanItKeeps) {
    static constexpr const char* kNames[] = {"Early", "Late"};
    // Ten scopes more than the ring holds: of the 20 Early ones the first 10 are overwritten, the
    // other 10 stay at indices 0 to 9, and index 10 is the first Late one.
    for (size_t i = 0; i < profiler::kMaxTraceEvents + 10; ++i) {
        profiler::ScopedCpuSample sample(kNames[i < 20 ? 0 : 1]);
    }
    const std::vector<profiler::TraceEvent> events = profiler::traceEvents();
    ASSERT_EQ(events.size(), profiler::kMaxTraceEvents);
    for (size_t i = 0; i < 10; ++i) EXPECT_STREQ(events[i].name, "Early") << i;
    EXPECT_STREQ(events[10].name, "Late");
    for (size_t i = 1; i < events.size(); ++i) {
        // Equal starts are allowed, as the clock need not advance between two scopes this short.
        ASSERT_LE(events[i - 1].start, events[i].start) << "oldest first, at " << i;
    }
}

// The ring of the latest samples is the profiler's largest part: made whole when recording starts, so
// that a long run's memory does not climb for the minutes the ring takes to fill.
TEST_F(ProfilerTrace, HoldsItsWholeRingFromTheStart) {
    if (!testsupport::AllocationPeak::available()) GTEST_SKIP() << "allocations are counted under ASan only";
    { profiler::ScopedCpuSample first("First"); }
    // Counting begins after one scope has closed, so whatever the first sample allocates is left
    // out.
    const testsupport::AllocationPeak filling;
    for (size_t i = 0; i < profiler::kMaxTraceEvents + 10; ++i) {
        profiler::ScopedCpuSample sample("Filler");
    }
    const size_t recording = profiler::kMaxTraceEvents * sizeof(profiler::TraceEvent);
    // A ring that grew as it filled would take at least its own size here, a hundred times this
    // limit.
    EXPECT_LT(filling.bytes(), recording / 100) << "bytes taken while the ring filled";
}

// The developer window writes a trace whenever asked, in a game that runs for hours: the write may
// hold little more than a copy of the recording, or the allocator keeps the rest of its height.
TEST_F(ProfilerTrace, WritingAFullRecordingHoldsLittleMoreThanACopyOfIt) {
    if (!testsupport::AllocationPeak::available()) GTEST_SKIP() << "allocations are counted under ASan only";
    // The quotes must be escaped in the JSON. Finding the scopes under the same name after parsing
    // shows that they were.
    profiler::setThreadName("Main \"quoted\"");
    for (size_t i = 0; i < profiler::kMaxTraceEvents + 10; ++i) {
        profiler::ScopedCpuSample sample("Filler");
    }
    testsupport::TempDir folder;
    const std::filesystem::path file = folder.path() / "full.json";
    const size_t recording = profiler::kMaxTraceEvents * sizeof(profiler::TraceEvent);
    {
        // Covers the write alone: the figure is taken before the file is read back and parsed,
        // which needs memory of its own.
        const testsupport::AllocationPeak writing;
        ASSERT_TRUE(profiler::writeChromeTrace(file));
        EXPECT_LT(writing.bytes(), 2 * recording)
            << "held at most while writing a recording of " << recording << " bytes";
    }

    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    const testsupport::ReadTrace trace = readTrace(text.str());
    EXPECT_EQ(trace.scopesOf("Main \"quoted\"").size(), profiler::kMaxTraceEvents);
}

TEST_F(ProfilerTrace, IsWrittenToAFileAndForgottenWhenTheProfilerStops) {
    { profiler::ScopedCpuSample sample("Written"); }
    testsupport::TempDir folder;
    // The folder "traces" does not exist yet, so the write has to create it.
    const std::filesystem::path file = folder.path() / "traces" / "run.json";
    ASSERT_TRUE(profiler::writeChromeTrace(file));
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    // No scope closes between the write and this call, so both texts come from the same recording.
    EXPECT_EQ(text.str(), profiler::chromeTrace());
    EXPECT_FALSE(readTrace(text.str()).scopes.empty());

    // run.json is a file by now and cannot serve as a folder, so the write has to report failure.
    EXPECT_FALSE(profiler::writeChromeTrace(folder.path() / "traces" / "run.json" / "inside-a-file.json"));

    // Recreated at once, both to show that the old scopes are gone and to leave TearDown a
    // profiler to destroy.
    profiler::destroy();
    profiler::create();
    EXPECT_TRUE(readTrace(profiler::chromeTrace()).scopes.empty());
}

}  // namespace
