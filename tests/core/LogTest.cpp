/*
 * Checks that log lines reach the open file and standard error whole, in order and with their
 * level, also when several threads or two processes write at once. The log's file and threshold
 * belong to the process, so a test that opens a log or lowers the threshold has to undo it, which
 * LogFile does for the tests that use it. Standard error is captured for the same stretch, and
 * linesOf reads the file back for comparison. Several tests read it while the log is still open,
 * so they rely on lines being written out without waiting for closeLogFile.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kit/kit.h"
#include "orvel/core/Log.h"
#include "support/ChildProcesses.h"
#include "support/TempDir.h"

using namespace orvel;

namespace {

std::vector<std::string> linesOf(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Opens a log file in a fresh folder for the test's lifetime and keeps standard error quiet.
struct LogFile {
    LogFile() {
        EXPECT_TRUE(openLogFile(path));
        ::testing::internal::CaptureStderr();
    }
    // The log is closed before the members are destroyed, so the folder is removed after its file
    // is no longer in use. A capture that was not collected must be ended here, since googletest
    // allows one at a time. Info is the threshold the other tests count on.
    ~LogFile() {
        closeLogFile();
        if (capturing) ::testing::internal::GetCapturedStderr();
        setLogThreshold(LogLevel::Info);
    }
    // Ends the capture and hands over its text; call it at most once per object. Clearing the flag
    // keeps the destructor from collecting a second time.
    std::string standardError() {
        capturing = false;
        return ::testing::internal::GetCapturedStderr();
    }

    bool capturing = true;

    // Declared before `path`, whose initializer uses it: members are initialized in the order of
    // declaration.
    testsupport::TempDir folder;
    std::filesystem::path path = folder.path() / kLogFileName;
};

}  // namespace

TEST(Log, LinesGoToTheFileAndStandardErrorWithTheirLevel) {
    std::vector<std::string> lines;
    std::string standardError;
    {
        LogFile file;
        // The message brings its own newline. The count of four lines and the check for a final
        // 'e' show that it leaves neither a blank line nor a stray character.
        log(LogLevel::Info, "first line\n");
        logf(LogLevel::Warning, "%d soldiers at %s", 16, "the ridge");
        log(LogLevel::Debug, "dropped below the threshold");
        setLogThreshold(LogLevel::Debug);
        log(LogLevel::Debug, "kept once the threshold is lowered");
        log(LogLevel::Error, "last line");
        lines = linesOf(file.path);
        standardError = file.standardError();
    }
    const std::regex format(R"( *[0-9]+\.[0-9]{3} (debug|info|warning|error) +.*)");
    ASSERT_EQ(lines.size(), 4u);
    for (const std::string& line : lines) EXPECT_TRUE(std::regex_match(line, format)) << line;
    EXPECT_NE(lines[0].find("info    first line"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[0].back(), 'e');
    EXPECT_NE(lines[1].find("warning 16 soldiers at the ridge"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("debug   kept once the threshold is lowered"), std::string::npos) << lines[2];
    EXPECT_NE(lines[3].find("error   last line"), std::string::npos) << lines[3];
    // Standard error must hold the same bytes as the file, times included, so a line cannot be
    // stamped separately for each.
    std::string expected;
    for (const std::string& line : lines) expected += line + "\n";
    EXPECT_EQ(standardError, expected);
}

TEST(Log, AFileThatCannotBeOpenedIsReportedAndTheLogGoesOn) {
    testsupport::TempDir folder;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(openLogFile(folder.path() / "no-such-folder" / kLogFileName));
    log(LogLevel::Info, "still written");
    const std::string standardError = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(standardError.find("Cannot open the log file"), std::string::npos) << standardError;
    EXPECT_NE(standardError.find("still written"), std::string::npos) << standardError;
}

// Two games started from one folder write one log: neither cuts the other's lines, and the lines of the
// one that joined carry its process id.
TEST(Log, AGameThatJoinsALogKeepsTheFirstGamesLinesAndALoneStartEmptiesIt) {
    testsupport::TempDir folder;
    const std::filesystem::path path = folder.path() / kLogFileName;
    // Two pipes keep the processes in step: `started` tells the parent that the first line is
    // written, `resume` lets the child go on.
    int started[2], resume[2];
    ASSERT_EQ(pipe(started), 0);
    ASSERT_EQ(pipe(resume), 0);
    ::testing::internal::CaptureStderr();
    // The first game: opens the log, writes, waits while the second one joins, writes again.
    const pid_t first = fork();
    if (first == 0) {
        char byte = 0;
        openLogFile(path);
        log(LogLevel::Info, "first game's first line, a long one that the second game must not cut");
        const bool paused = write(started[1], &byte, 1) == 1 && read(resume[0], &byte, 1) == 1;
        log(LogLevel::Info, "first game's second line");
        closeLogFile();
        // _exit skips destructors and exit handlers, so the child does not delete the folder the
        // parent still uses or finish the test run a second time. The code tells the parent
        // whether both pipe steps worked.
        _exit(paused ? 0 : 1);
    }
    char byte = 0;
    // Blocks until the child has the log open and its first line written; without this the parent
    // might open the log first and be the one that is joined.
    ASSERT_EQ(read(started[0], &byte, 1), 1);
    openLogFile(path);
    log(LogLevel::Info, "second game's line");
    // Sent only after the parent's line is logged, which fixes the order of the lines checked
    // below.
    ASSERT_EQ(write(resume[1], &byte, 1), 1);
    EXPECT_EQ(testsupport::waitForChild(first), 0);
    log(LogLevel::Info, "second game's last line");
    closeLogFile();
    for (int fd : {started[0], started[1], resume[0], resume[1]}) close(fd);

    std::ostringstream text;
    text << std::ifstream(path, std::ios::binary).rdbuf();
    EXPECT_EQ(text.str().find('\0'), std::string::npos) << "no hole where a cut file was written past its end";
    const std::vector<std::string> lines = linesOf(path);
    // Two lines from the child, two from the parent, and the one the log adds when the parent
    // joins.
    ASSERT_EQ(lines.size(), 5u) << text.str();
    EXPECT_NE(lines[0].find("info    first game's first line"), std::string::npos) << lines[0];
    const std::string tag = "[" + std::to_string(getpid()) + "] ";
    EXPECT_NE(lines[1].find(tag + "joins the log of another game writing to it"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("info    " + tag + "second game's line"), std::string::npos) << lines[2];
    EXPECT_NE(lines[3].find("info    first game's second line"), std::string::npos) << lines[3];
    EXPECT_NE(lines[4].find(tag + "second game's last line"), std::string::npos) << lines[4];

    // Alone again, a game starts the log afresh, untagged.
    openLogFile(path);
    log(LogLevel::Info, "a later game's line");
    closeLogFile();
    ::testing::internal::GetCapturedStderr();
    const std::vector<std::string> later = linesOf(path);
    ASSERT_EQ(later.size(), 1u);
    EXPECT_NE(later[0].find("info    a later game's line"), std::string::npos) << later[0];
}

TEST(Log, KitMessagesReachTheLog) {
    LogFile file;
    kit::Init init;
    init.type = kit::RendererType::Null;
    ASSERT_TRUE(kit::init(init));
    // Views run from 0 to kMaxViews - 1, so this is the first number past the end, 16, and draws
    // one warning.
    kit::setViewRect(kit::kMaxViews, 0, 0, 10, 10);
    kit::shutdown();
    const std::vector<std::string> lines = linesOf(file.path);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("warning kit: setViewRect: view 16 is past the last view (15)"), std::string::npos)
        << lines[0];
}

TEST(ConcurrentLog, LinesOfManyThreadsStayWhole) {
    constexpr int kThreads = 4;
    constexpr int kLines = 400;
    LogFile file;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i)
                logf(LogLevel::Info, "thread %d line %d %s", t, i, std::string(60, 'x').c_str());
        });
    }
    for (std::thread& thread : threads) thread.join();
    const std::vector<std::string> lines = linesOf(file.path);
    ASSERT_EQ(lines.size(), size_t(kThreads * kLines));
    const std::regex format(R"( *[0-9]+\.[0-9]{3} info    thread ([0-9]) line ([0-9]+) x{60})");
    // next[t] is the line number expected next from thread t. Threads may interleave in any way,
    // but each must count 0, 1, 2 and so on up to 399.
    std::vector<int> next(kThreads, 0);
    for (const std::string& line : lines) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(line, match, format)) << line;
        // Each thread's lines keep their order.
        const int thread = std::stoi(match[1]);
        EXPECT_EQ(std::stoi(match[2]), next[thread]++);
    }
}

// EXPECT_DEATH runs the assertion in a child process and matches what that writes to standard
// error, so the test itself lives on. The logged text shows the condition as written in the
// source, not the value 3.
TEST(LogDeathTest, AFailedAssertionLogsWhereAndAborts) {
    const int soldiers = 3;
    EXPECT_DEATH(ORVEL_ASSERT(soldiers == 4, "a squad has four soldiers"),
                 R"(error +.*LogTest\.cpp:[0-9]+: assertion failed: soldiers == 4: a squad has four soldiers)");
    ORVEL_ASSERT(soldiers == 3, "holds: nothing happens");
}
