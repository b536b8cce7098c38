#pragma once

// A debug line renderer that keeps every segment it is given, two vertices each, instead of handing
// them to the GPU: what a drawing drew, for a test to look at. Needs a kit (NullKit) for its program.

#include <cstdint>
#include <vector>

#include "orvel/render/DebugLineRenderer.h"

namespace testsupport {

class RecordingLines : public orvel::DebugLineRenderer {
public:
    RecordingLines() : DebugLineRenderer(kViewId) {}
    std::vector<Vertex> segments;

protected:
    bool submitBatch(const Vertex* vertices, uint16_t vertexCount, const uint16_t* indices,
                     uint16_t indexCount) override {
        for (uint16_t i = 0; i < indexCount; ++i) segments.push_back(vertices[indices[i]]);
        return true;
    }

private:
    static constexpr uint16_t kViewId = 3;
};

}  // namespace testsupport
