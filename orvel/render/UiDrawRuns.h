#pragma once

// A Dear ImGui draw command cut into runs of triangles by whether they sample the font atlas: the
// window backgrounds, frames and panels are one colour (their texture coordinates name the atlas's
// white texels, whose sample is 1), and drawn with a program that samples nothing they cost a software
// rasteriser far less; text and images keep the textured program. The runs keep the command's order.

#include <cstdint>
#include <vector>

struct ImDrawCmd;
struct ImDrawList;
struct ImVec2;

namespace orvel {

struct UiDrawRun {
    uint32_t first = 0;  // the run's first index in the draw list's index buffer
    uint32_t count = 0;  // its indices, three a triangle
    bool solid = false;  // every triangle on the white texels: drawn without the texture
};

// The runs of `command` of `list`, covering its indices in order: the runs of triangles wholly on
// `whiteUv` that cover at least `leastSolidArea` pixels (before clipping) are solid; smaller ones join
// the textured runs around them, where a draw of their own would cost more than it saves.
std::vector<UiDrawRun> uiDrawRuns(const ImDrawList& list, const ImDrawCmd& command, const ImVec2& whiteUv,
                                  float leastSolidArea);

}  // namespace orvel
