#include "halvo/view/MinimapDots.h"

#include <cmath>

namespace halvo {

namespace {

constexpr int kSquareIndices = 6;

}  // namespace

void appendMinimapDots(ImDrawList& list, std::span<const Minimap::Dot> dots) {
    constexpr float kOutline = Minimap::kDotRadius + 1.0f;
    constexpr float kInside = Minimap::kDotRadius;
    for (const Minimap::Dot& dot : dots) {
        // Reserved dot by dot, so that a list of 16-bit indices moves on to a new vertex offset where
        // thousands of dots need it.
        list.PrimReserve(2 * kSquareIndices, kMinimapDotVertices);
        // On whole pixels: an unsmoothed edge across a pixel would be covered by some of a multisampled
        // pixel's samples and not others, and the dot would look otherwise drawn on the resolved image.
        const float x = std::floor(dot.pixel.x + 0.5f), y = std::floor(dot.pixel.y + 0.5f);
        list.PrimRect(ImVec2(x - kOutline, y - kOutline), ImVec2(x + kOutline, y + kOutline),
                      ImU32(Minimap::kDotOutlineColour));
        list.PrimRect(ImVec2(x - kInside, y - kInside), ImVec2(x + kInside, y + kInside), ImU32(dot.colour));
    }
}

}  // namespace halvo
