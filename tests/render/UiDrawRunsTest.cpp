// Dear ImGui's commands cut into one-colour and textured runs: the runs cover each command's triangles
// once and in order, a solid run holds only triangles on the atlas's white texels, and small one-colour
// shapes stay in the textured draw around them.
#include <gtest/gtest.h>

#include <imgui.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "DeveloperWindow.h"
#include "kit/KitTestSupport.h"
#include "kit/Recording.h"
#include "orvel/platform/Platform.h"
#include "orvel/render/Renderer.h"
#include "orvel/render/UiContext.h"
#include "orvel/render/UiDrawRuns.h"
#include "support/AppStateSupport.h"
#include "support/PrivateUserFolder.h"

using namespace orvel;
using testsupport::drawDeveloperWindow;
using testsupport::makeAppState;
using testsupport::NullKit;

namespace {

// The areas are 40,000 and 36 square pixels. The tests count on `kLeastSolidRunArea` lying between
// them, so that a big panel gets a run of its own and the small square does not.
constexpr float kBigSide = 200.0f, kSmallSide = 6.0f;

// Two big panels with text between them and a small square after the text, in the window's list.
void panelsAndText() {
    // This is the list of the window being built, so the function has to run between `Begin` and
    // `End`, as the `content` of `drawDeveloperWindow` does.
    ImDrawList* list = ImGui::GetWindowDrawList();
    list->AddRectFilled(ImVec2(10, 10), ImVec2(10 + kBigSide, 10 + kBigSide), IM_COL32(40, 40, 40, 240));
    ImGui::Text("Reload shaders");
    // The list keeps the order of the calls, so the square's triangles lie between those of two
    // texts, where a run of its own would split the textured draw.
    list->AddRectFilled(ImVec2(300, 300), ImVec2(300 + kSmallSide, 300 + kSmallSide), IM_COL32(255, 0, 0, 255));
    ImGui::Text("Rebuild navigation mesh");
    list->AddRectFilled(ImVec2(400, 10), ImVec2(400 + kBigSide, 10 + kBigSide), IM_COL32(40, 40, 40, 240));
}

// `index` is a place in the index buffer, not a vertex number. The value found there counts from
// the command's `VtxOffset`, which has to be added. Comparing floats exactly works because Dear
// ImGui copies the white texel's coordinates unchanged into plain filled shapes.
bool onWhite(const ImDrawList& list, const ImDrawCmd& cmd, uint32_t index, const ImVec2& white) {
    const ImDrawVert& v = list.VtxBuffer[int(cmd.VtxOffset + list.IdxBuffer[int(index)])];
    return v.uv.x == white.x && v.uv.y == white.y;
}

}  // namespace

TEST(UiDrawRuns, CoverEachCommandInOrderWithOnlyWhiteTrianglesInTheSolidRuns) {
    NullKit nullKit;
    ASSERT_TRUE(nullKit.ok);
    testsupport::PrivateUserFolder user;
    Renderer renderer;
    AppState state = makeAppState(1280, 720);
    ASSERT_NE(drawDeveloperWindow(renderer, state, panelsAndText), nullptr);
    // The draw data of the last frame stays valid until the next one begins, so the runs can be
    // worked out again here from the lists that were just drawn.
    const ImDrawData* data = ImGui::GetDrawData();
    ASSERT_NE(data, nullptr);
    const ImVec2 white = ImGui::GetIO().Fonts->TexUvWhitePixel;

    uint32_t solidRuns = 0, whiteTrianglesInTexturedRuns = 0, texturedTriangles = 0;
    for (int n = 0; n < data->CmdListsCount; ++n) {
        const ImDrawList& list = *data->CmdLists[n];
        for (const ImDrawCmd& cmd : list.CmdBuffer) {
            // Callback commands and empty ones hold no triangles to cut into runs.
            if (cmd.UserCallback != nullptr || cmd.ElemCount == 0) continue;
            const std::vector<UiDrawRun> runs = uiDrawRuns(list, cmd, white, UiContext::kLeastSolidRunArea);
            // Where the next run has to start. For a command at index 30 with 12 indices, the
            // first run starts at 30 and the last must end at 42, with no gap or overlap between.
            uint32_t next = cmd.IdxOffset;
            for (const UiDrawRun& run : runs) {
                ASSERT_EQ(run.first, next) << "the runs follow each other";
                ASSERT_GT(run.count, 0u);
                for (uint32_t i = run.first; i < run.first + run.count; i += 3) {
                    const bool white3 = onWhite(list, cmd, i, white) && onWhite(list, cmd, i + 1, white) &&
                                        onWhite(list, cmd, i + 2, white);
                    if (run.solid) {
                        ASSERT_TRUE(white3) << "a solid run's triangle samples the atlas off its white texels";
                    } else {
                        ++texturedTriangles;
                        if (white3) ++whiteTrianglesInTexturedRuns;
                    }
                }
                next = run.first + run.count;
                if (run.solid) ++solidRuns;
            }
            // This also catches a command that got no runs at all, since `next` would still be at
            // its start.
            EXPECT_EQ(next, cmd.IdxOffset + cmd.ElemCount) << "the runs end where the command does";
        }
    }
    EXPECT_GE(solidRuns, 2u) << "the window's background and the two big panels";
    EXPECT_GT(texturedTriangles, 0u) << "the text";
    // Two is the number of triangles in the one small square.
    EXPECT_GE(whiteTrianglesInTexturedRuns, 2u) << "the small square stays with the text around it";
}

TEST(UiDrawRuns, TheWindowDrawsEveryTriangleOnceWithTheirRunsApartOrNot) {
    NullKit nullKit;
    ASSERT_TRUE(nullKit.ok);
    testsupport::PrivateUserFolder user;
    const auto drawn = [](bool apart) {
        // The switch is static and so shared by every `UiContext`; it is put back to true below so
        // that later tests do not inherit the setting.
        UiContext::solidRunsApart = apart;
        Renderer renderer;
        AppState state = makeAppState(1280, 720);
        const kit::RecordedView* ui = drawDeveloperWindow(renderer, state, panelsAndText);
        std::vector<kit::ProgramHandle> programs;
        uint32_t indices = 0;
        if (ui != nullptr) {
            for (const kit::RecordedDraw& draw : ui->draws) {
                if (draw.touchOnly) continue;
                indices += draw.indexBuffer.num;
                // Each program is kept once, so the size of the list is the number of different
                // programs used.
                if (std::find(programs.begin(), programs.end(), draw.program) == programs.end()) {
                    programs.push_back(draw.program);
                }
            }
        }
        UiContext::solidRunsApart = true;
        return std::make_pair(indices, programs.size());
    };
    const auto whole = drawn(false);
    const auto apart = drawn(true);
    // A missing view gives zero indices in both runs, which the comparison below alone would
    // accept.
    EXPECT_GT(whole.first, 0u);
    EXPECT_EQ(apart.first, whole.first) << "every triangle drawn once";
    EXPECT_EQ(whole.second, 1u) << "every command with the textured program";
    EXPECT_EQ(apart.second, 2u) << "the one-colour runs with a program of their own";
}
