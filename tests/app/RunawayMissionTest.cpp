// A mission function that never returns, in the real game on a virtual display: the game aborts that
// call, says where in one line and plays on; SIGTERM and SIGINT end the game as closing its window
// does, even while a mission function spins in every frame.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "GameRun.h"
#include "support/GameSandbox.h"
#include "support/TempDir.h"
#include "support/X11Client.h"
#include "support/Xvfb.h"

using namespace testsupport;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Generous: the sanitized game's start on a busy machine, shaders compiled in the sandbox.
constexpr auto kStartLimit = 120s;
// Looked for as a substring, so the log line may carry anything before and after it; the severity
// and script position are checked separately below.
constexpr const char* kAbortText = "script call of void UpdateMission(float) aborted";
constexpr const char* kEndedLine = "The game ended with exit code 0";

// A file that does not exist reads as no lines, because the first getline fails at once. The tests
// therefore assert that the list is not empty before they take its last line.
std::vector<std::string> linesOf(const fs::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> linesWith(const std::vector<std::string>& lines, const std::string& text) {
    std::vector<std::string> found;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(found),
                 [&](const std::string& line) { return line.find(text) != std::string::npos; });
    return found;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// The running game is a local of each test body, so it is gone before the fixture's display and
// directories are. Keep it that way: the game needs both for as long as it runs.
class RunawayMission : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(xvfb_.running()); }

    // Writes the script under the same name that --mission passes, then launches the built game
    // with a temporary XDG_DATA_HOME, which keeps the user's own data directory out of the test.
    // The caller must check started() and hold on to the returned object while the game is needed.
    std::unique_ptr<RunningProgram> start(const std::string& mission) {
        sandbox_.writeMission("runaway", mission);
        return std::make_unique<RunningProgram>(
            builtGame(), std::vector<std::string>{"--data", sandbox_.gameDir().string(), "--mission", "runaway"},
            elsewhere_.path(), EnvironmentChanges{{"XDG_DATA_HOME", user_.path().string()}});
    }
    fs::path log() const { return sandbox_.gameDir() / "halvo.log"; }
    // Waits until the mission has written `file`, at most the start's limit.
    static bool waitForFile(const fs::path& file) {
        // A steady clock keeps the limit right when the system time is changed during the wait.
        // Only the file's existence is polled, so it may still be empty when this returns true.
        const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
        while (!fs::exists(file)) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            std::this_thread::sleep_for(100ms);
        }
        return true;
    }

    Xvfb xvfb_{1280, 720};
    GameSandbox sandbox_;
    TempDir elsewhere_, user_;
};

TEST_F(RunawayMission, AnEndlessUpdateIsAbortedWithOneLineSayingWhereAndTheGamePlaysOn) {
    // The third update never returns; the twentieth says that updates went on.
    const std::string mission =
        "int updates = 0;\n"
        "void UpdateMission(float seconds) {\n"
        "    updates += 1;\n"
        "    while (updates == 3) {}\n"
        "    if (updates == 20) {\n"
        "        file f;\n"
        "        if (f.open(\"later-update.txt\", \"w\") >= 0) { f.writeString(\"20\"); f.close(); }\n"
        "    }\n"
        "}\n";
    // Updates 1 and 2 return. Update 3 raises the counter before it spins, so after the abort the
    // counter stays at 3, the next call makes it 4 and the loop is passed. Without that order each
    // later update would spin as well.
    const std::unique_ptr<RunningProgram> game = start(mission);
    ASSERT_TRUE(game->started());
    ASSERT_TRUE(waitForFile(sandbox_.gameDir() / "later-update.txt")) << "updates go on after the aborted one\n"
                                                                      << joined(linesOf(log()));

    const std::vector<std::string> aborted = linesWith(linesOf(log()), kAbortText);
    // Exactly one line: neither a repeated report of the same abort nor a second abort among the
    // later updates is accepted.
    ASSERT_EQ(aborted.size(), 1u) << joined(linesOf(log()));
    // The while loop is the fourth line of the script above. The colon after the 4 keeps a line
    // such as 40 from matching.
    EXPECT_NE(aborted[0].find("runaway.as:4:"), std::string::npos) << aborted[0];
    EXPECT_NE(aborted[0].find(" error "), std::string::npos) << aborted[0];

    X11Client x11;
    ASSERT_TRUE(x11.connected());
    const Window window = x11.waitForWindow("halvo", 30s);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(x11.requestClose(window));
    EXPECT_EQ(game->wait(60s), 0) << game->error();
    const std::vector<std::string> lines = linesOf(log());
    ASSERT_FALSE(lines.empty());
    // The end line must be the last one, so nothing may be logged after it.
    EXPECT_NE(lines.back().find(kEndedLine), std::string::npos) << joined(lines);
}

// The parameter is the number of the signal to send.
class EndSignal : public RunawayMission, public testing::WithParamInterface<int> {};

TEST_P(EndSignal, EndsTheGameAsClosingItsWindowDoesWhileEveryUpdateSpins) {
    // The script creates its file before it spins, so once the file exists the mission function
    // has been entered. There is no counter here: after an abort the next update spins again, and
    // the signal has to get through regardless.
    const std::unique_ptr<RunningProgram> game = start(
        "void UpdateMission(float seconds) {\n"
        "    file f;\n"
        "    if (f.open(\"spinning.txt\", \"w\") >= 0) { f.close(); }\n"
        "    while (true) {}\n"
        "}\n");
    ASSERT_TRUE(game->started());
    ASSERT_TRUE(waitForFile(sandbox_.gameDir() / "spinning.txt")) << joined(linesOf(log()));
    ASSERT_TRUE(game->signal(GetParam()));
    EXPECT_EQ(game->wait(60s), 0) << game->error();
    const std::vector<std::string> lines = linesOf(log());
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find(kEndedLine), std::string::npos) << joined(lines);
}

INSTANTIATE_TEST_SUITE_P(Signals, EndSignal, testing::Values(SIGTERM, SIGINT));

}  // namespace
