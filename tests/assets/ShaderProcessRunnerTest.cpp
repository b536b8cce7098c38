// The shader compiler's process runner: output, exit codes and the time limit.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "orvel/assets/ShaderProcessRunner.h"

TEST(ShaderProcess, CollectsBothStreamsAndTheExitCode) {
    std::string output;
    EXPECT_EQ(orvel::runProcess("/bin/sh", {"-c", "echo out; echo err >&2; exit 7"}, output), 7);
    EXPECT_NE(output.find("out"), std::string::npos);
    EXPECT_NE(output.find("err"), std::string::npos);
    // Arguments are passed as they are, with no shell in between.
    output.clear();
    EXPECT_EQ(orvel::runProcess("/bin/echo", {"a b", "$HOME", "\"q\""}, output), 0);
    EXPECT_EQ(output, "a b $HOME \"q\"\n");
    EXPECT_EQ(orvel::runProcess("/nonexistent/program", {}, output), orvel::kProcessStartFailed);
}

// A hung child is killed at the time limit, also one that has closed its output first.
TEST(ShaderProcess, AChildPastTheTimeLimitIsKilled) {
    const std::vector<std::vector<std::string>> hangs = {{"-c", "echo started; sleep 30"},
                                                         {"-c", "exec >&- 2>&-; sleep 30"}};
    for (const auto& arguments : hangs) {
        SCOPED_TRACE(arguments[1]);
        std::string output;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(orvel::runProcess("/bin/sh", arguments, output, std::chrono::milliseconds(300)),
                  orvel::kProcessTimedOut);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    }
    std::string output;
    EXPECT_EQ(orvel::runProcess("/bin/sh", {"-c", "sleep 0.1; exit 3"}, output, std::chrono::seconds(20)), 3);
}
