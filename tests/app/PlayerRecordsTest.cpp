// What a player or developer takes away from a run: F12's screenshot and --trace's profiler trace.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "GameRun.h"
#include "core/TraceSupport.h"
#include "orvel/assets/Image.h"
#include "orvel/core/FileIO.h"
#include "support/GameSandbox.h"
#include "support/TempDir.h"
#include "support/X11Client.h"
#include "support/Xvfb.h"

using namespace testsupport;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Runs the built game on a virtual display and checks the files it leaves behind. One test presses
// F12 in a still scene, captures the window over X11 and compares the capture with the decoded PNG
// pixel by pixel. The other waits for a short run to exit, then looks through its trace for named
// scopes and frame marks. Each test starts its own display before the game.
constexpr int kWidth = 1280, kHeight = 720;

// Nothing moves: the terrain under the still camera, the developer window and the cursor.
constexpr const char* kStillMission = "void LoadMission() {}\n";

// With the error code overload a folder that does not exist yet gives an empty list instead of an
// exception, so the F12 test can poll before there is one.
std::vector<fs::path> filesIn(const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) files.push_back(entry.path());
    return files;
}

TEST(PlayerRecords, F12SavesAPngOfTheWindowThatMatchesWhatTheWindowShows) {
    Xvfb xvfb{kWidth, kHeight};
    ASSERT_TRUE(xvfb.running());
    X11Client x11;
    ASSERT_TRUE(x11.connected());
    GameSandbox sandbox;
    sandbox.writeMission("default", kStillMission);
    Process game(builtGame().string(), {}, sandbox.gameDir().string());
    ASSERT_TRUE(game.started());
    const Window window = x11.waitForWindow("halvo", 30s);
    ASSERT_NE(window, 0u);
    // Let the start-up's loads land so that the frame stays the same.
    std::this_thread::sleep_for(3s);
    ASSERT_TRUE(X11Client::xdotool({"mousemove", "900", "600"}));
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(X11Client::xdotool({"key", "F12"}));

    const fs::path folder = sandbox.gameDir() / "screenshots";
    // Looks up to 300 times, 100 ms apart, so about 30 seconds; if nothing appears, the size check
    // below fails instead of the test hanging.
    for (int i = 0; i < 300 && filesIn(folder).empty(); ++i) std::this_thread::sleep_for(100ms);
    const std::vector<fs::path> files = filesIn(folder);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].extension(), ".png");
    std::this_thread::sleep_for(500ms);  // the file is written whole before the frame is shown
    int width = 0, height = 0;
    const std::vector<Rgb> shown = x11.capture(window, width, height);
    // The capture needs the window, so the close comes after it; waiting for the exit then lets
    // the log be read once the game is done.
    ASSERT_TRUE(x11.requestClose(window));
    EXPECT_EQ(game.wait(60s), 0);

    const std::optional<std::vector<uint8_t>> bytes = orvel::readFile(files[0]);
    ASSERT_TRUE(bytes.has_value());
    const std::unique_ptr<orvel::Image> png = orvel::decodePngOrJpeg(bytes->data(), bytes->size());
    ASSERT_NE(png, nullptr);
    // These size checks are fatal because the loop below uses one index for both pictures, which
    // only match pixel for pixel at equal widths and heights.
    ASSERT_EQ(png->width, kWidth);
    ASSERT_EQ(png->height, kHeight);
    ASSERT_EQ(width, kWidth);
    ASSERT_EQ(height, kHeight);
    int differing = 0;
    for (size_t i = 0; i < shown.size(); ++i) {
        // The PNG's data holds four bytes a pixel and the fourth is not compared. Index 1281, the
        // second pixel of the second row, starts at byte 5124. A channel may be off by 2; at 3 the
        // pixel counts as differing.
        const uint8_t* p = &png->data[i * 4];
        const bool same = std::abs(int(p[0]) - shown[i].r) <= 2 && std::abs(int(p[1]) - shown[i].g) <= 2 &&
                          std::abs(int(p[2]) - shown[i].b) <= 2;
        differing += same ? 0 : 1;
    }
    // The developer window's frame-time text may change between the two; nothing else does.
    EXPECT_LT(differing, kWidth * kHeight / 100) << differing << " pixels differ; upside down would be most";

    std::ifstream log(sandbox.gameDir() / "halvo.log");
    std::stringstream text;
    text << log.rdbuf();
    EXPECT_NE(text.str().find("Screenshot saved to " + files[0].string()), std::string::npos) << text.str();
}

TEST(PlayerRecords, TraceOfAShortRunHoldsNestedScopesOfTheApplicationAndLoaderThreads) {
    Xvfb xvfb{kWidth, kHeight};
    ASSERT_TRUE(xvfb.running());
    TempDir elsewhere, user;
    // The trace's relative name resolves against the working folder, which is why it is looked for
    // in `elsewhere` and not among the user's data.
    const ProgramResult run = runProgram(builtGame(), {"--trace", "run.json"}, elsewhere.path(),
                                         {{"HALVO_STARTUP_REPORT", "exit"}, {"XDG_DATA_HOME", user.path().string()}});
    ASSERT_EQ(run.exitCode, 0) << run.error;
    std::ifstream in(elsewhere.path() / "run.json");
    ASSERT_TRUE(in.good()) << "the trace is written where the player named it";
    std::stringstream text;
    text << in.rdbuf();
    const ReadTrace trace = readTrace(text.str());
    const std::vector<TraceScope> application = trace.scopesOf("Application thread");
    const std::vector<TraceScope> loader = trace.scopesOf("Loader thread 1");
    EXPECT_FALSE(application.empty());
    EXPECT_TRUE(std::any_of(application.begin(), application.end(),
                            [](const TraceScope& s) { return s.name == "Game frame"; }));
    EXPECT_TRUE(std::any_of(loader.begin(), loader.end(), [](const TraceScope& s) { return s.name == "Mesh"; }));
    EXPECT_TRUE(
        std::any_of(loader.begin(), loader.end(), [](const TraceScope& s) { return s.name == "Shader compile"; }));
    EXPECT_GT(trace.frameMarks, 0);
    // The fault comes back as text, so a failure prints what is wrong with the nesting.
    EXPECT_EQ(nestingFault(trace), "");
}

}  // namespace
