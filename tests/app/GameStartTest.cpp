// The real game started as a player starts it from a shell: the command line's exit codes, from any
// folder, and the one clear line when its data or a display is missing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "GameRun.h"
#include "app/GameData.h"
#include "support/FolderSnapshot.h"
#include "support/GameSandbox.h"
#include "support/TempDir.h"
#include "support/Xvfb.h"

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

// No window system at all, as in a plain ssh session.
const EnvironmentChanges kNoDisplay{{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}};

// Counts line breaks, not pieces of text: "a\nb" gives 1, as does "a\n". A message that must be
// one line therefore has to end in its line break.
int lineCount(const std::string& text) { return int(std::count(text.begin(), text.end(), '\n')); }

// A command line the game answers and then exits. `says` is a part of the text on the chosen
// stream; the other stream must stay empty.
struct ExitCase {
    std::vector<std::string> arguments;
    int exitCode;
    bool onStandardOutput;  // else on standard error
    const char* says;
};

class GameCommandLine : public testing::TestWithParam<ExitCase> {};

// With no display variables set, the expected answer can come only if the game gives it before it
// needs a window. This covers the mission cases too: a mission that does not exist is reported
// ahead of a missing display.
TEST_P(GameCommandLine, AnswersBeforeLookingForADisplay) {
    TempDir elsewhere;
    const ExitCase& c = GetParam();
    const ProgramResult run = runProgram(builtGame(), c.arguments, elsewhere.path(), kNoDisplay);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.error;
    const std::string& shown = c.onStandardOutput ? run.out : run.error;
    const std::string& silent = c.onStandardOutput ? run.error : run.out;
    EXPECT_NE(shown.find(c.says), std::string::npos) << shown;
    EXPECT_TRUE(silent.empty()) << silent;
    EXPECT_FALSE(fs::exists(elsewhere.path() / "halvo.log")) << "nothing is written where it was started";
}

// Exit code 2 stands for a bad command line, including a mission that cannot be found; missing
// data or a missing display gives 1 in the tests below. A bare mission name is reported as the
// file looked for, so no-such-mission becomes missions/no-such-mission.as, while a path is
// reported as it was given.
INSTANTIATE_TEST_SUITE_P(
    ExitCodes, GameCommandLine,
    testing::Values(ExitCase{{"--help"}, 0, true, "--msaa"}, ExitCase{{"--version"}, 0, true, "halvo "},
                    ExitCase{{"--bogus"}, 2, false, "--bogus"}, ExitCase{{"--msaa", "3"}, 2, false, "--msaa"},
                    ExitCase{{"--size", "big"}, 2, false, "WIDTHxHEIGHT"},
                    ExitCase{{"--mission", "no-such-mission"}, 2, false, "missions/no-such-mission.as"},
                    ExitCase{{"--mission", "/no/such/raid.as"}, 2, false, "/no/such/raid.as"}));

TEST(GameStart, WithoutItsDataSaysWhereItLookedInOneLineAndExitsWithOne) {
    TempDir empty;
    // The folder named by --data is empty, and the message must name it so that a mistyped path
    // can be recognised.
    const ProgramResult named = runProgram(builtGame(), {"--data", empty.path().string()}, empty.path(), kNoDisplay);
    EXPECT_EQ(named.exitCode, 1);
    EXPECT_EQ(lineCount(named.error), 1) << named.error;
    EXPECT_NE(named.error.find(empty.path().string()), std::string::npos) << named.error;

    // A copy of the executable with no data beside it, started from yet another folder.
    TempDir copy;
    // The executable goes into a folder called bin so that share/halvo next to it, as in an
    // installed tree, is one of the places it can look in.
    fs::create_directories(copy.path() / "bin");
    fs::copy_file(builtGame(), copy.path() / "bin" / "halvo");
    const ProgramResult alone = runProgram(copy.path() / "bin" / "halvo", {}, empty.path(), kNoDisplay);
    EXPECT_EQ(alone.exitCode, 1);
    EXPECT_EQ(lineCount(alone.error), 1) << alone.error;
    // The three places are the working directory, the executable's own folder and the share folder
    // beside bin. All must appear in the message, which still has to fit in one line.
    for (const fs::path& folder : {empty.path(), copy.path() / "bin", copy.path() / "share" / "halvo"}) {
        EXPECT_NE(alone.error.find(folder.string()), std::string::npos) << folder << " in " << alone.error;
    }
}

// An X display no server answers on: far above the numbers the tests' own Xvfb servers take, and with
// no XDG_RUNTIME_DIR, as under su or in a bare container, where Wayland's library complains when probed.
const EnvironmentChanges kDeadXDisplay{
    {"DISPLAY", ":4095"}, {"WAYLAND_DISPLAY", std::nullopt}, {"XDG_RUNTIME_DIR", std::nullopt}};

class GameWithoutADisplay : public testing::TestWithParam<EnvironmentChanges> {};

// A game that ran on without a window would be killed after the 60 seconds and give −2, so the
// exit code tells that case from a proper refusal.
TEST_P(GameWithoutADisplay, SaysSoInOneLineAndExitsWithOne) {
    TempDir elsewhere;
    const ProgramResult run = runProgram(builtGame(), {}, elsewhere.path(), GetParam(), std::chrono::seconds(60));
    EXPECT_EQ(run.exitCode, 1) << "it must not run on invisibly: " << run.error;
    EXPECT_EQ(lineCount(run.error), 1) << run.error;
    EXPECT_NE(run.error.find("no display could be opened"), std::string::npos) << run.error;
}

// The first environment names no display at all; the second names one that does not answer, so the
// game finds out only when it tries to connect. Both must end in the same message.
INSTANTIATE_TEST_SUITE_P(NoneNamedOrNoneAnswering, GameWithoutADisplay, testing::Values(kNoDisplay, kDeadXDisplay));

// GoogleTest makes a new fixture for each test, so each has an X server of its own. The
// environments passed to the game here do not mention DISPLAY, so it inherits this process's
// value.
class GameOnDisplay : public testing::Test {
protected:
    // A fatal failure in SetUp skips the test's body, so a server that did not start is reported
    // as such and not as a fault of the game.
    void SetUp() override { ASSERT_TRUE(xvfb_.running()); }
    Xvfb xvfb_{1280, 720};
};

TEST_F(GameOnDisplay, StartedFromAnotherFolderPlaysTheDefaultMissionFromItsData) {
    TempDir elsewhere, user;
    // XDG_DATA_HOME leads to a temporary folder, which keeps the run away from the files of
    // whoever runs the tests. With the startup report set to exit, the game is expected to end by
    // itself; otherwise runProgram would kill it after its default 120 seconds and return −2.
    const ProgramResult run = runProgram(builtGame(), {}, elsewhere.path(),
                                         {{"HALVO_STARTUP_REPORT", "exit"}, {"XDG_DATA_HOME", user.path().string()}});
    EXPECT_EQ(run.exitCode, 0) << run.error;
    EXPECT_NE(run.error.find("LoadMission ran"), std::string::npos) << run.error;
    EXPECT_NE(run.error.find("first frame with everything the mission created drawn"), std::string::npos) << run.error;
    // The spaces on both sides make this match the word standing alone, not a part of a longer
    // word or a path.
    EXPECT_EQ(run.error.find(" warning "), std::string::npos) << run.error;
    EXPECT_EQ(run.error.find(" error "), std::string::npos) << run.error;
    EXPECT_TRUE(fs::is_empty(elsewhere.path())) << "nothing is written where it was started";
}

// Xvfb's GL is Mesa's llvmpipe: the game draws without multisampling there unless the player asks.
TEST_F(GameOnDisplay, OnASoftwareRendererDrawsWithoutMultisamplingUnlessAskedAndSaysWhy) {
    constexpr const char* kWhy = "is a software renderer, so the game draws without multisampling";
    for (const bool asked : {false, true}) {
        // New folders for each round, so that nothing the first run saved can influence the
        // second.
        TempDir elsewhere, user;
        const std::vector<std::string> arguments =
            asked ? std::vector<std::string>{"--msaa", "2"} : std::vector<std::string>{};
        const ProgramResult run =
            runProgram(builtGame(), arguments, elsewhere.path(),
                       {{"HALVO_STARTUP_REPORT", "exit"}, {"XDG_DATA_HOME", user.path().string()}});
        EXPECT_EQ(run.exitCode, 0) << run.error;
        // One comparison covers both rounds: the explanation must be there when --msaa was not
        // given and must be missing when it was.
        EXPECT_EQ(run.error.find(kWhy) != std::string::npos, !asked) << (asked ? "--msaa 2\n" : "") << run.error;
        if (!asked) {
            EXPECT_NE(run.error.find("llvmpipe"), std::string::npos) << "names the renderer: " << run.error;
        }
    }
}

// A data folder outside the game's layouts, its compiled shaders gone: the game cannot draw, and says
// so before any window opens, also when shader sources happen to lie three levels above it.
TEST_F(GameOnDisplay, WithoutItsCompiledShadersOrTheirSourcesSaysSoInOneLineAndExitsWithOne) {
    for (const bool sourcesThreeLevelsUp : {false, true}) {
        SCOPED_TRACE(sourcesThreeLevelsUp ? "sources three levels up" : "no sources anywhere");
        TempDir top, elsewhere, user;
        // Three levels up from this folder, past b and a, is `top`, so the link made below puts
        // the shader sources exactly where a search relative to the data folder would meet them.
        const fs::path data = top.path() / "a" / "b" / "data";
        fs::create_directories(data / "missions");
        fs::create_directories(data / "shaders" / "glsl");
        // The mission is supplied so that the shaders are the only thing missing and the message
        // has to be about them.
        fs::copy_file(fs::path(HALVO_GAME_DIR) / "missions" / "default.as", data / "missions" / "default.as");
        if (sourcesThreeLevelsUp)
            fs::create_directory_symlink(fs::path(ORVEL_SOURCE_DIR) / "assets", top.path() / "assets");
        const ProgramResult run = runProgram(builtGame(), {"--data", data.string()}, elsewhere.path(),
                                             {{"XDG_DATA_HOME", user.path().string()}}, std::chrono::seconds(60));
        EXPECT_EQ(run.exitCode, 1) << run.error;
        EXPECT_EQ(lineCount(run.error), 1) << run.error;
        EXPECT_NE(run.error.find("vs_terrain.bin"), std::string::npos) << run.error;
        EXPECT_NE(run.error.find((data / "shaders" / "glsl").string()), std::string::npos) << run.error;
        // Had the game compiled the sources it could reach, the results would lie here.
        EXPECT_TRUE(fs::is_empty(data / "shaders" / "glsl")) << "no compiler ran";
    }
}

// Only a build tree, which says so by the marker the build puts there, is written beside its data, and
// only when it may be written.
struct DataFolder {
    // `name` becomes the end of the test's name, so it may hold only letters, digits and
    // underscores.
    const char* name;
    bool buildTree;
    bool readOnly;
};

class GameOnDisplayWithData : public testing::TestWithParam<DataFolder> {
protected:
    void SetUp() override { ASSERT_TRUE(xvfb_.running()); }
    Xvfb xvfb_{1280, 720};
};

// Runs the game on a data folder it must not write to and checks both sides: the log and the
// window layout appear in the user's folder, and the data folder is the same afterwards.
TEST_P(GameOnDisplayWithData, WritesToTheUsersFolderUnlessItsDataIsAWritableBuildTree) {
    GameSandbox sandbox;
    sandbox.useDefaultMission();
    sandbox.useBuiltShaders();
    TempDir elsewhere, user;
    const fs::path data = sandbox.gameDir();
    // Without the marker the same files count as ordinary data, even though the folder can be
    // written.
    if (!GetParam().buildTree) fs::remove(data / kBuildTreeMarker);
    if (GetParam().readOnly) {
        // Only the folder's own write bits are removed, which stops files from being created or
        // deleted directly in it; the permissions of what lies inside stay as they were.
        fs::permissions(data, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
    }
    // Taken after the marker and the permissions were changed, so that the test's own preparation
    // does not show up as something the game wrote.
    const FolderSnapshot before = snapshotOf(data);
    const ProgramResult run = runProgram(builtGame(), {"--data", data.string()}, elsewhere.path(),
                                         {{"HALVO_STARTUP_REPORT", "exit"}, {"XDG_DATA_HOME", user.path().string()}});
    // Given back before the checks, since deleting a folder's entries needs write permission on it
    // and the cleanup has to work even when a check fails.
    fs::permissions(data, fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(run.exitCode, 0) << run.error;
    EXPECT_TRUE(fs::exists(user.path() / "halvo" / "halvo.log"));
    EXPECT_TRUE(fs::exists(user.path() / "halvo" / "imgui.ini"));
    EXPECT_EQ(writtenBetween(before, snapshotOf(data)), "") << "nothing in the data folder was written";
    EXPECT_TRUE(fs::is_empty(elsewhere.path()));
}

// Each case fails one of the two conditions for writing beside the data: the first has the marker
// but cannot be written, the second can be written but has no marker.
INSTANTIATE_TEST_SUITE_P(Folders, GameOnDisplayWithData,
                         testing::Values(DataFolder{"ReadOnlyBuildTree", true, true},
                                         DataFolder{"WritableButNoBuildTree", false, false}),
                         [](const testing::TestParamInfo<DataFolder>& folder) {
                             return std::string(folder.param.name);
                         });

// The script's only effect is to create ran.txt, so finding that file proves that LoadMission of
// this very script ran. The file's full path is written into the script, which makes it
// independent of the folder scripts open files in.
TEST_F(GameOnDisplay, RunsTheMissionFileNamedByItsPath) {
    TempDir elsewhere, user;
    // The stream is a temporary, closed at the end of this statement, so the script is complete on
    // disk before the game starts.
    std::ofstream(elsewhere.path() / "raid.as") << "void LoadMission() {\n"
                                                   "    file f;\n"
                                                   "    if (f.open(\""
                                                << (elsewhere.path() / "ran.txt").string()
                                                << "\", \"w\") >= 0) { f.close(); }\n"
                                                   "}\n";
    // raid.as has no folder, so its extension makes it a path, and it is found from the working
    // directory, not among the game's own missions.
    const ProgramResult run = runProgram(builtGame(), {"--mission", "raid.as"}, elsewhere.path(),
                                         {{"HALVO_STARTUP_REPORT", "exit"}, {"XDG_DATA_HOME", user.path().string()}});
    EXPECT_EQ(run.exitCode, 0) << run.error;
    EXPECT_TRUE(fs::exists(elsewhere.path() / "ran.txt")) << run.error;
}

}  // namespace
