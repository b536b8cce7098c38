// scripts/run.sh as a player starts it, with cmake and the X server replaced by stand-ins that write down
// how they were called: it builds what the game needs to run, not the tests and benchmarks.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/GameRun.h"
#include "support/TempDir.h"

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

void writeProgram(const fs::path& path, const std::string& text) {
    std::ofstream(path) << text;
    fs::permissions(path, fs::perms::owner_all);
}

std::string slurp(const fs::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(RunScript, BuildsTheGameAndItsDataAlone) {
    // A repository of the script alone, whose packages are all installed.
    TempDir root, bin;
    fs::create_directories(root.path() / "scripts");
    fs::copy_file(fs::path(ORVEL_SOURCE_DIR) / "scripts" / "run.sh", root.path() / "scripts" / "run.sh");
    writeProgram(root.path() / "scripts" / "install-deps.sh", "exit 0\n");
    const fs::path calls = bin.path() / "calls";
    // The stand-in cmake makes the game's folder, as the configure step does.
    writeProgram(bin.path() / "cmake", "#!/bin/sh\necho \"cmake $*\" >> '" + calls.string() + "'\nmkdir -p '" +
                                           (root.path() / "build" / "game" / "halvo").string() + "'\n");
    writeProgram(bin.path() / "xvfb-run", "#!/bin/sh\necho \"xvfb-run $*\" >> '" + calls.string() + "'\n");
    const std::string path = bin.path().string() + ":/usr/bin:/bin";
    const ProgramResult run = runProgram("/bin/bash", {(root.path() / "scripts" / "run.sh").string()}, root.path(),
                                         {{"PATH", path}, {"DISPLAY", std::nullopt}});
    ASSERT_EQ(run.exitCode, 0) << run.error;
    const std::string called = slurp(calls);
    const std::string build = "cmake --build " + (root.path() / "build").string();
    const size_t at = called.find(build);
    ASSERT_NE(at, std::string::npos) << called;
    const std::string line = called.substr(at, called.find('\n', at) - at);
    EXPECT_NE(line.find("--target halvo_app"), std::string::npos) << "not every test and benchmark: " << line;
    EXPECT_NE(called.find("xvfb-run"), std::string::npos) << "the game runs after the build: " << called;
}

}  // namespace
