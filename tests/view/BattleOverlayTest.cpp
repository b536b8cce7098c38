// The mission's end message laid out in the room right of the developer window: wrapped into lines
// that each fit that room, centred on the window where they fit there and in the room otherwise, the
// words all kept and in order.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <string>

#include "halvo/view/BattleOverlay.h"

using namespace halvo;

namespace {

// Runs missionEndLines over a table of messages and window sizes and checks the position, spacing
// and text of the lines it returns. The fixture supplies a real font with no window or renderer,
// made before the test body and freed after it. The expected room is worked out from the same
// margin and narrowest-width constants the layout's header offers, so the limits follow a change
// to them.
class MissionEndLayout : public testing::Test {
protected:
    void SetUp() override {
        context_ = ImGui::CreateContext();
        font_ = ImGui::GetIO().Fonts->AddFontDefault();
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        // The pixels go unused; asking for them builds the atlas, which gives the font the glyph
        // widths that wrapping measures.
        ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    }
    // The context owns the font atlas, so font_ dangles from here on.
    void TearDown() override { ImGui::DestroyContext(context_); }

    ImGuiContext* context_ = nullptr;
    ImFont* font_ = nullptr;
};

TEST_F(MissionEndLayout, ALongMessageIsWrappedToTheRoomRightOfTheDeveloperWindow) {
    const std::string longMessage =
        "Victory! The enemy has been driven from the valley and the bridge is ours again, well fought";
    const std::string longWord(60, 'W');
    struct Case {
        const char* what;
        std::string message;
        float left, width, height;
        // A lower bound, as the exact count depends on the font's widths.
        size_t atLeastLines;
    };
    const Case cases[] = {
        {"a short message on one line, in the window's middle", "Victory!", 260.0f, 1280.0f, 720.0f, 1},
        {"a long message in 1280 px", longMessage, 260.0f, 1280.0f, 720.0f, 2},
        {"a long message in a small window", longMessage, 260.0f, 800.0f, 500.0f, 4},
        {"no developer window", longMessage, 0.0f, 1280.0f, 720.0f, 2},
        {"a developer window leaving too little room", longMessage, 700.0f, 800.0f, 500.0f, 3},
        {"a word longer than a line", longWord, 260.0f, 1280.0f, 720.0f, 2},
    };
    for (const Case& c : cases) {
        const std::vector<MissionEndLine> lines = missionEndLines(*font_, c.message, c.left, c.width, c.height);
        ASSERT_GE(lines.size(), c.atLeastLines) << c.what;
        // With left 700 and width 800, only 100 px less two margins remain; if that is under the
        // narrowest, the room spans the whole window between its margins.
        const bool roomy = c.width - kMissionEndMargin - (c.left + kMissionEndMargin) >= kMissionEndNarrowest;
        const float from = roomy ? c.left + kMissionEndMargin : kMissionEndMargin, to = c.width - kMissionEndMargin;
        std::string joined;
        for (size_t i = 0; i < lines.size(); ++i) {
            const MissionEndLine& line = lines[i];
            EXPECT_GE(line.x, from - 0.5f) << c.what << ", line " << i;
            EXPECT_LE(line.x + line.width, to + 0.5f) << c.what << ", line " << i;
            const float middle = line.x + line.width * 0.5f;
            // For left 260 and width 1280 the two accepted middles are 640 and 770.
            EXPECT_TRUE(std::abs(middle - c.width * 0.5f) < 1.0f || std::abs(middle - (from + to) * 0.5f) < 1.0f)
                << c.what << ": centred on the window or on the room, line " << i;
            EXPECT_GE(line.y, 0.0f) << c.what;
            EXPECT_LE(line.y + kMissionEndTextSize, c.height) << c.what;
            if (i > 0) {
                EXPECT_NEAR(line.y - lines[i - 1].y, kMissionEndTextSize, 1e-3f) << c.what;
            }
            // Wrapping drops the space at a break, so it is put back; the single long word is
            // split inside and joins without one.
            joined += (i > 0 && c.message.find(' ') != std::string::npos ? " " : "") + line.text;
        }
        EXPECT_EQ(joined, c.message) << c.what << ": every word, in order";
    }
}

}  // namespace
