// The developer window's layout file: whatever a damaged file holds, the UI loads what it can and still
// draws; games and tests saving and loading one file at once each read a whole layout every time.
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "DeveloperWindow.h"
#include "kit/KitTestSupport.h"
#include "orvel/core/GameFolders.h"
#include "orvel/render/Renderer.h"
#include "orvel/render/UiContext.h"
#include "orvel/render/UiLayoutFile.h"
#include "support/AppStateSupport.h"
#include "support/CapturedLog.h"
#include "support/ChildProcesses.h"
#include "support/PrivateUserFolder.h"

namespace fs = std::filesystem;
using namespace std::string_literals;
using testsupport::drawCount;
using testsupport::drawDeveloperWindow;
using testsupport::makeAppState;
using testsupport::NullKit;

namespace {

constexpr uint32_t kWidth = 1280, kHeight = 720;
// Dear ImGui's place for a window its layout does not know.
const ImVec2 kUnplacedWindow(60.0f, 60.0f);
// A saving rate below the shortest frame: a layout marked changed is saved in the next frame.
constexpr float kSaveInTheNextFrame = 1e-9f;

// Asked anew at each call, because the user folder changes from test to test: call it only after
// the test's `PrivateUserFolder` is made.
fs::path layoutPath() { return orvel::gameFolders().user / orvel::UiContext::kLayoutFileName; }

// Binary mode keeps line ends and NUL bytes as given. The temporary stream is closed at the end of
// the statement, so the file is complete when the UI loads it.
void writeBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

// A file that cannot be opened reads as an empty string, so a search in it fails rather than the
// read itself.
std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Bytes no layout writer made, the same every run.
std::string garbage(size_t size) {
    // The fixed seed makes the bytes repeatable, as the standard lays down the generator's output.
    std::mt19937 random(7);
    std::string bytes(size, '\0');
    for (char& byte : bytes) byte = char(random() & 0xFF);
    return bytes;
}

// `name` becomes part of the test's name, so it has to be unique and made of letters, digits or
// underscores. `bytes` is a string with a length, as some cases contain NUL bytes.
struct DamagedLayout {
    const char* name;
    std::string bytes;
};

class DamagedLayoutFile : public testing::TestWithParam<DamagedLayout> {};

TEST_P(DamagedLayoutFile, LoadsWhatItCanTheWindowStillDrawsAndAWholeLayoutReplacesIt) {
    NullKit nullKit;
    ASSERT_TRUE(nullKit.ok);
    testsupport::PrivateUserFolder user;
    writeBytes(layoutPath(), GetParam().bytes);
    {
        // The renderer lives in this inner block because its end saves the layout; the file is
        // read back only after the block.
        orvel::Renderer renderer;
        orvel::AppState state = makeAppState(kWidth, kHeight);
        const kit::RecordedView* ui = drawDeveloperWindow(renderer, state);
        ASSERT_NE(ui, nullptr);
        EXPECT_GT(drawCount(*ui), 0u);
        // Dear ImGui's library is not instrumented: its writes past a table's storage show only when the
        // settings it made there are read back here.
        ImChunkStream<ImGuiTableSettings>& tables = ImGui::GetCurrentContext()->SettingsTables;
        for (ImGuiTableSettings* table = tables.begin(); table != nullptr; table = tables.next_chunk(table)) {
            EXPECT_GE(table->ColumnsCountMax, 0);
            EXPECT_LE(table->ColumnsCountMax, IMGUI_TABLE_MAX_COLUMNS);
        }
    }
    // Whatever the file held before, the window drawn above has to have its full header line in
    // the new one.
    EXPECT_NE(readBytes(layoutPath()).find("[Window][Developer]\n"), std::string::npos) << "saved at exit";
}

// The last argument names each case after its `name`. The case with a NUL byte needs the `s`
// suffix: a plain literal would be cut at the NUL, leaving just `[Table`.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedLayoutFile,
    testing::Values(DamagedLayout{"Empty", ""}, DamagedLayout{"CutInAHeader", "[Window][Devel"},
                    DamagedLayout{"CutMidLine", "[Window][Developer]\nPos=60,60\nSize=40"},
                    DamagedLayout{"LineBreaksOnly", "\r\n\n\r\r\n"}, DamagedLayout{"Garbage", garbage(4096)},
                    // What a power cut can leave of a file whose blocks were not yet written.
                    DamagedLayout{"Zeros", std::string(4096, '\0')},
                    DamagedLayout{"HugeLine", std::string(size_t(4) << 20, 'x')},
                    DamagedLayout{"HugeWindowName", "[Window][" + std::string(size_t(1) << 20, 'w') + "]\nPos=9,9\n"},
                    DamagedLayout{"TableOfNegativeColumnCount", "[Table][0x00000001,-1]\nColumn 0 Width=10\n"},
                    DamagedLayout{"TableOfHugeColumnCount", "[Table][0x00000001,2000000000]\n"},
                    // Dear ImGui reads the section's type up to the NUL byte: "Table".
                    DamagedLayout{"TableTypeEndedByANulByte", "[Table\0][0x00000001,2000000000]\n"s}),
    [](const testing::TestParamInfo<DamagedLayout>& caseInfo) { return std::string(caseInfo.param.name); });

TEST(UiLayoutFile, TheLoaderIsGivenLinesItReadsWithinItsBuffersEndingInALineBreak) {
    struct Case {
        const char* name;
        std::string text;
        std::string loadable;
    };
    // The expected texts show the rules. CR LF, a lone CR and a NUL each end a line, empty lines
    // are dropped, and the result ends in a line break even for empty input. A table with a column
    // count below 0 or above 64 goes together with its lines up to the next header the loader can
    // read, so `[Table]` without a name is dropped along with them. A name without a count stays,
    // and so does a window whose name merely looks like a table's.
    const Case cases[] = {
        {"empty", "", "\n"},
        {"cut", "[Window][A]\nPos=1,2", "[Window][A]\nPos=1,2\n"},
        {"every line end", "a\r\nb\rc\0d\n\n"s, "a\nb\nc\nd\n"},
        {"a table of columns below zero", "[Table][0x00000001,-1]\nColumn 0 Width=10\n[Window][A]\nPos=1,2\n",
         "[Window][A]\nPos=1,2\n"},
        {"a table of more columns than Dear ImGui makes", "[Window][A]\n[Table][0x00000001,65]\nColumn 0\n",
         "[Window][A]\n"},
        {"a header the loader cannot read ends no section", "[Table][0x00000001,-1]\n[Table]\nColumn 0\n[Window][A]\n",
         "[Window][A]\n"},
        {"a table of most columns", "[Table][0x00000001,64]\nColumn 0 Width=10\n",
         "[Table][0x00000001,64]\nColumn 0 Width=10\n"},
        {"a table name the handler skips", "[Table][no count]\nColumn 0\n", "[Table][no count]\nColumn 0\n"},
        {"a window named like a table", "[Window][0x00000001,-1]\nPos=1,2\n", "[Window][0x00000001,-1]\nPos=1,2\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(orvel::loadableUiLayout(c.text), c.loadable) << c.name;
}

TEST(UiLayoutFile, TheSavedLayoutPlacesTheWindow) {
    NullKit nullKit;
    ASSERT_TRUE(nullKit.ok);
    testsupport::PrivateUserFolder user;
    // The place differs from the (60, 60) of an unknown window, so a layout that was not loaded
    // cannot pass.
    writeBytes(layoutPath(), "[Window][Developer]\nPos=200,150\nSize=300,200\nCollapsed=0\n");
    orvel::Renderer renderer;
    orvel::AppState state = makeAppState(kWidth, kHeight);
    ImVec2 place;
    // `content` runs in both frames, so `place` ends up with the position in the second.
    drawDeveloperWindow(renderer, state, [&] { place = ImGui::GetWindowPos(); });
    EXPECT_EQ(place.x, 200.0f);
    EXPECT_EQ(place.y, 150.0f);
}

TEST(UiLayoutFile, ALayoutFileTooLargeForOneIsNotLoadedAndTheLogSaysSo) {
    NullKit nullKit;
    ASSERT_TRUE(nullKit.ok);
    testsupport::PrivateUserFolder user;
    // The text is a good layout in itself, so the window can miss (200, 150) only because the
    // file's size kept it from being loaded.
    writeBytes(layoutPath(), "[Window][Developer]\nPos=200,150\n");
    fs::resize_file(layoutPath(), orvel::kMaxUiLayoutBytes + 1);  // sparse: no room taken on the disk
    // Capturing starts before the renderer exists, so that a message logged while it loads the
    // layout is caught.
    testsupport::CapturedLog log;
    orvel::Renderer renderer;
    orvel::AppState state = makeAppState(kWidth, kHeight);
    ImVec2 place;
    drawDeveloperWindow(renderer, state, [&] { place = ImGui::GetWindowPos(); });
    EXPECT_EQ(place.x, kUnplacedWindow.x);
    EXPECT_EQ(place.y, kUnplacedWindow.y);
    EXPECT_EQ(log.linesWith({"UiContext: the layout", "imgui.ini was not loaded: the file is too large"}).size(), 1u)
        << log.text();
}

TEST(UiLayoutFile, ALayoutThatCannotBeSavedIsLoggedOnce) {
    NullKit nullKit;
    ASSERT_TRUE(nullKit.ok);
    testsupport::PrivateUserFolder user;
    // The user folder now points to a directory that does not exist, so no file can be created in
    // it.
    orvel::setGameFolders({orvel::gameFolders().data, user.path() / "missing"});
    testsupport::CapturedLog log;
    {
        // The save at the renderer's end belongs to what is tested, so the block closes before the
        // log is read.
        orvel::Renderer renderer;
        orvel::AppState state = makeAppState(kWidth, kHeight);
        drawDeveloperWindow(renderer, state);
    }
    EXPECT_EQ(log.linesWith({"UiContext: saving the layout", "failed: the file cannot be created there"}).size(), 1u)
        << log.text();
    // Neither the missing folder nor a stray temporary file may have been made.
    EXPECT_TRUE(fs::is_empty(user.path()));
}

TEST(UiLayoutFile, AChangedLayoutIsSavedWhileTheUiRunsAndNoTemporaryStays) {
    NullKit nullKit;
    ASSERT_TRUE(nullKit.ok);
    testsupport::PrivateUserFolder user;
    orvel::Renderer renderer;
    // The setting belongs to the Dear ImGui context, so it can be changed only once the renderer
    // has been made.
    ImGui::GetIO().IniSavingRate = kSaveInTheNextFrame;
    orvel::AppState state = makeAppState(kWidth, kHeight);
    drawDeveloperWindow(renderer, state, [] {
        ImGui::SetWindowPos(ImVec2(321.0f, 123.0f), ImGuiCond_Always);
        ImGui::MarkIniSettingsDirty();
    });
    // The change marked in the last frame above is saved when a further frame runs, so these
    // frames give it the chance.
    drawDeveloperWindow(renderer, state);
    // The renderer is still alive here, so the file cannot come from the save at its end.
    EXPECT_NE(readBytes(layoutPath()).find("[Window][Developer]\nPos=321,123\n"), std::string::npos);
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(user.path())) files.push_back(entry.path());
    // Comparing the whole folder listing makes any leftover temporary file fail the test.
    EXPECT_EQ(files, std::vector<fs::path>{layoutPath()});
}

// Games started from one folder, and tests sharing one, load and save one layout file at the same
// moments: every load must find a whole layout, one of those saved, and none may crash.
TEST(UiLayoutFile, ProcessesSavingAndLoadingOneLayoutFileAtOnceEachReadAWholeLayout) {
    constexpr int kProcesses = 6;
    constexpr int kRounds = 20;
    constexpr int kFrames = 3;
    // Away from the (60, 60) of an unplaced window, so that a layout which failed to load is told
    // apart from every saved one.
    constexpr float kFirstPlace = 100.0f;
    constexpr int kAllWhole = 0, kSomeTorn = 1;
    testsupport::PrivateUserFolder user;
    // The starting file has the place of process 0 in round 0, so a load that comes before any
    // save counts as whole too.
    writeBytes(layoutPath(), "[Window][Developer]\nPos=100,100\nSize=300,200\nCollapsed=0\n");
    const std::vector<int> codes = testsupport::runTogether(kProcesses, [&](int process) {
        NullKit nullKit;
        if (!nullKit.ok) return testsupport::kChildCannotStart;
        // Counted within one process and handed back through the code it returns.
        int torn = 0;
        for (int round = 0; round < kRounds; ++round) {
            // A new renderer each round loads the file again, and its end at the close of the
            // round saves it once more, beside the saves made between frames.
            orvel::Renderer renderer;
            ImGui::GetIO().IniSavingRate = kSaveInTheNextFrame;
            orvel::AppState state = makeAppState(kWidth, kHeight);
            for (int frame = 0; frame < kFrames; ++frame) {
                renderer.beginFrame(state);
                ImGui::Begin("Developer");
                // Only the first frame shows what was loaded; after that the window stands where
                // this process put it.
                if (frame == 0) {
                    // Placed by a layout one of the processes saved: its number and round.
                    const ImVec2 loaded = ImGui::GetWindowPos();
                    // The upper bounds are exclusive: x runs from 100 to 105 for six processes and
                    // y from 100 to 119 for twenty rounds.
                    const bool saved = loaded.x >= kFirstPlace && loaded.x < kFirstPlace + kProcesses &&
                                       loaded.y >= kFirstPlace && loaded.y < kFirstPlace + kRounds;
                    if (!saved) ++torn;
                }
                // The place tells who saved it: process 3 in round 7 puts the window at (103,
                // 107). It is set after the check above, which would otherwise read this process's
                // own place.
                ImGui::SetWindowPos(ImVec2(kFirstPlace + float(process), kFirstPlace + float(round)), ImGuiCond_Always);
                // Marked in every frame, so the saves of the processes keep crossing each other's
                // loads.
                ImGui::MarkIniSettingsDirty();
                ImGui::End();
                renderer.render(glm::mat4(1.0f), glm::mat4(1.0f));
            }
        }
        return torn == 0 ? kAllWhole : kSomeTorn;
    });
    for (int i = 0; i < kProcesses; ++i) EXPECT_EQ(codes[size_t(i)], kAllWhole) << "process " << i;
    // After all the processes are done, the file left behind must still hold the window's header.
    EXPECT_NE(readBytes(layoutPath()).find("[Window][Developer]\n"), std::string::npos);
}

}  // namespace
