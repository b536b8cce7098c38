// The minimap's dots in a UI frame: each a small square of its side's colour inside the outline's, on
// whole pixels, eight vertices a soldier, all in the draw the list already makes.
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <vector>

#include <glm/common.hpp>

#include "halvo/view/MinimapDots.h"

using namespace halvo;

namespace {

TEST(MinimapDots, EachIsTwoSquaresOfEightVerticesInTheListsOneDraw) {
    ImGuiContext* context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(1280.0f, 720.0f);
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    ImGui::NewFrame();
    ImDrawList& list = *ImGui::GetBackgroundDrawList();

    // As many dots as two armies of 5,000 have.
    std::vector<Minimap::Dot> dots;
    for (int i = 0; i < 10000; ++i) {
        dots.push_back({glm::vec2(1000.3f + float(i % 100) * 2.1f, 500.6f + float(i / 100) * 2.1f),
                        i % 2 == 0 ? 0xFFFF0000u : 0xFF0000FFu});
    }
    const int vertices = list.VtxBuffer.Size, draws = list.CmdBuffer.Size;
    appendMinimapDots(list, dots);
    ASSERT_EQ(list.VtxBuffer.Size - vertices, kMinimapDotVertices * int(dots.size()));
    EXPECT_EQ(list.CmdBuffer.Size, draws) << "no draw of their own";

    for (size_t i = 0; i < dots.size(); i += 997) {
        const ImDrawVert* corners = &list.VtxBuffer[vertices + int(i) * kMinimapDotVertices];
        // Edges on whole pixels, which a multisampled and a single-sampled image cover alike.
        const glm::vec2 centre = glm::floor(dots[i].pixel + 0.5f);
        struct Square {
            float halfSide;
            uint32_t colour;
        };
        const Square squares[] = {{Minimap::kDotRadius + 1.0f, Minimap::kDotOutlineColour},
                                  {Minimap::kDotRadius, dots[i].colour}};
        for (int s = 0; s < 2; ++s) {
            float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
            for (int k = 0; k < 4; ++k) {
                const ImDrawVert& v = corners[s * 4 + k];
                EXPECT_EQ(v.col, squares[s].colour) << "dot " << i;
                minX = std::min(minX, v.pos.x), maxX = std::max(maxX, v.pos.x);
                minY = std::min(minY, v.pos.y), maxY = std::max(maxY, v.pos.y);
            }
            EXPECT_FLOAT_EQ(minX, centre.x - squares[s].halfSide) << "dot " << i;
            EXPECT_FLOAT_EQ(maxX, centre.x + squares[s].halfSide) << "dot " << i;
            EXPECT_FLOAT_EQ(minY, centre.y - squares[s].halfSide) << "dot " << i;
            EXPECT_FLOAT_EQ(maxY, centre.y + squares[s].halfSide) << "dot " << i;
        }
    }
    ImGui::EndFrame();
    ImGui::DestroyContext(context);
}

}  // namespace
