/*
 * Cuts a draw command in two passes. The first groups neighbouring triangles by whether they lie
 * wholly on white and sums their areas; the second turns small solid groups into textured ones and
 * merges equal neighbours.
 */
#include "orvel/render/UiDrawRuns.h"

#include <imgui.h>

#include <cmath>

namespace orvel {

namespace {

constexpr uint32_t kTriangle = 3;

// Exact comparison is deliberate: a near miss merely stays textured.
bool onWhite(const ImDrawVert& vertex, const ImVec2& whiteUv) {
    return vertex.uv.x == whiteUv.x && vertex.uv.y == whiteUv.y;
}

// Half the cross product's magnitude, so winding does not matter.
float area(const ImDrawVert& a, const ImDrawVert& b, const ImDrawVert& c) {
    return 0.5f * std::abs((b.pos.x - a.pos.x) * (c.pos.y - a.pos.y) - (c.pos.x - a.pos.x) * (b.pos.y - a.pos.y));
}

}  // namespace

std::vector<UiDrawRun> uiDrawRuns(const ImDrawList& list, const ImDrawCmd& command, const ImVec2& whiteUv,
                                  float leastSolidArea) {
    struct Found {
        UiDrawRun run;
        float area = 0.0f;
    };
    std::vector<Found> found;
    const ImDrawIdx* indices = list.IdxBuffer.Data + command.IdxOffset;
    const ImDrawVert* vertices = list.VtxBuffer.Data + command.VtxOffset;
    uint32_t i = 0;
    for (; i + kTriangle <= command.ElemCount; i += kTriangle) {
        const ImDrawVert& a = vertices[indices[i]];
        const ImDrawVert& b = vertices[indices[i + 1]];
        const ImDrawVert& c = vertices[indices[i + 2]];
        const bool solid = onWhite(a, whiteUv) && onWhite(b, whiteUv) && onWhite(c, whiteUv);
        if (found.empty() || found.back().run.solid != solid) {
            // `first` counts from the start of the list's index buffer, hence the added
            // `IdxOffset`.
            found.push_back(Found{UiDrawRun{command.IdxOffset + i, 0, solid}, 0.0f});
        }
        found.back().run.count += kTriangle;
        found.back().area += area(a, b, c);
    }
    std::vector<UiDrawRun> runs;
    for (const Found& f : found) {
        // With a least area of 4096, textured 30, solid 6 covering 100 pixels and textured 12
        // become one textured run of 48 indices.
        const bool solid = f.run.solid && f.area >= leastSolidArea;
        if (!runs.empty() && runs.back().solid == solid) {
            runs.back().count += f.run.count;
        } else {
            runs.push_back(UiDrawRun{f.run.first, f.run.count, solid});
        }
    }
    // Indices past the last whole triangle, which no list of triangles has, go as the command had them.
    if (i < command.ElemCount) {
        // Leftovers never join a solid run, whose count stays a multiple of three.
        if (runs.empty() || runs.back().solid) runs.push_back(UiDrawRun{command.IdxOffset + i, 0, false});
        runs.back().count += command.ElemCount - i;
    }
    return runs;
}

}  // namespace orvel
