// The debug line renderer's batches as the kit's recording null backend sees them.
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <utility>
#include <vector>

#include "kit/KitTestSupport.h"
#include "kit/Recording.h"
#include "kit/kit.h"
#include "orvel/render/DebugLineRenderer.h"

using namespace orvel;

namespace {

using testsupport::NullKit;

// Every segment (pair of vertices) the null backend saw in view 3.
std::vector<std::pair<glm::vec3, glm::vec3>> lineSegmentsOf(const kit::RecordedFrame& frame, size_t* draws = nullptr) {
    std::vector<std::pair<glm::vec3, glm::vec3>> segments;
    const kit::RecordedView* view = frame.findView(3);
    // Set before the early return, so the caller reads zero when the view was not recorded.
    if (draws) *draws = 0;
    if (view == nullptr) return segments;
    for (const kit::RecordedDraw& draw : view->draws) {
        // A view that was only touched leaves an entry without geometry.
        if (draw.touchOnly) continue;
        if (draws) ++*draws;
        EXPECT_EQ(draw.state, DebugLineRenderer::kRenderState);
        const auto& vb = draw.vertexStreams.at(0);
        const auto* vertices = reinterpret_cast<const DebugLineRenderer::Vertex*>(vb.transientData.data());
        const auto* indices = reinterpret_cast<const uint16_t*>(draw.indexBuffer.transientData.data());
        // The recorded index data is counted in bytes, so half its size is the number of 16-bit
        // indices. They point into the vertices of the same draw, and each pair makes one segment.
        for (size_t i = 0; i + 1 < draw.indexBuffer.transientData.size() / 2; i += 2) {
            const auto& a = vertices[indices[i]];
            const auto& b = vertices[indices[i + 1]];
            segments.push_back({glm::vec3(a.x, a.y, a.z), glm::vec3(b.x, b.y, b.z)});
        }
    }
    return segments;
}

}  // namespace

TEST(DebugLineRenderer, LongPolylineSplitsAcrossSubmitsWithTheJointIntact) {
    NullKit nullKit;
    ASSERT_TRUE(nullKit.ok);
    DebugLineRenderer lines(3);
    kit::touch(3);
    std::vector<glm::vec3> points;
    // 2000 points joined in a row make 1999 segments, more than the renderer puts into one draw.
    for (int i = 0; i < 2000; ++i) points.push_back({float(i), float(i % 7), 0.0f});
    lines.begin();
    lines.drawPolyline(points.data(), uint32_t(points.size()));
    lines.end();
    kit::frame();
    size_t draws = 0;
    const auto segments = lineSegmentsOf(*kit::lastRecordedFrame(), &draws);
    EXPECT_EQ(draws, 2u);
    ASSERT_EQ(segments.size(), 1999u);
    // Segment i has to run from point i to point i + 1 at the split as well. The second batch must
    // therefore begin by repeating the last point of the first, or the segment between them would
    // be missing.
    for (size_t i = 0; i < segments.size(); ++i) {
        ASSERT_EQ(segments[i].first, points[i]) << i;
        ASSERT_EQ(segments[i].second, points[i + 1]) << i;
    }
}

TEST(DebugLineRenderer, PenRulesAndBoxes) {
    NullKit nullKit;
    ASSERT_TRUE(nullKit.ok);
    DebugLineRenderer lines(3);
    lines.begin();
    lines.lineTo({1, 2, 3});
    EXPECT_EQ(lines.cachedIndices(), 0u) << "lineTo without moveTo only starts the polyline";
    lines.lineTo({4, 5, 6});
    lines.close();
    lines.setColor(0xFF0000FF);
    lines.drawAabb({0, 0, 0}, {1, 2, 3});
    // The second lineTo and the close add two indices each, and the box adds 12 * 2.
    EXPECT_EQ(lines.cachedIndices(), 4u + 24u) << "the box adds 12 segments";
    lines.end();
    EXPECT_EQ(lines.state(), DebugLineRenderer::OutsideBatch);
    kit::touch(3);
    kit::frame();
    const auto segments = lineSegmentsOf(*kit::lastRecordedFrame());
    ASSERT_EQ(segments.size(), 14u);
    EXPECT_EQ(segments[1].second, glm::vec3(1, 2, 3)) << "close returns to the start";
    // The box: twelve distinct edges between its corners, each along one axis.
    std::set<std::pair<std::array<float, 3>, std::array<float, 3>>> edges;
    // Segments 0 and 1 belong to the polyline, so the box starts at 2.
    for (size_t i = 2; i < segments.size(); ++i) {
        const glm::vec3 a = segments[i].first, b = segments[i].second;
        for (const glm::vec3& p : {a, b}) {
            EXPECT_TRUE(p.x == 0 || p.x == 1);
            EXPECT_TRUE(p.y == 0 || p.y == 2);
            EXPECT_TRUE(p.z == 0 || p.z == 3);
        }
        // Exactly one differing coordinate rules out diagonals and segments of zero length.
        EXPECT_EQ(int(a.x != b.x) + int(a.y != b.y) + int(a.z != b.z), 1) << "segment " << i << " is an edge";
        std::array<float, 3> from{a.x, a.y, a.z}, to{b.x, b.y, b.z};
        // Ordering the two ends makes an edge count the same in either direction. An edge drawn
        // twice would then leave fewer than twelve entries in the set.
        if (to < from) std::swap(from, to);
        edges.insert({from, to});
    }
    EXPECT_EQ(edges.size(), 12u);
}

TEST(DebugLineRenderer, BatchIsDroppedWhenTransientMemoryIsShort) {
    // Room for fewer than 100 line vertices.
    NullKit nullKit(100 * sizeof(DebugLineRenderer::Vertex) - 16, 1u << 16);
    ASSERT_TRUE(nullKit.ok);
    DebugLineRenderer lines(3);
    std::vector<glm::vec3> points(200, glm::vec3(0.0f));
    for (int i = 0; i < 200; ++i) points[i].x = float(i);
    lines.begin();
    lines.drawPolyline(points.data(), 200);
    // The 200 points need more vertices than the buffer holds, so this flush cannot submit them.
    // It still has to empty the caches, or the old vertices would stay in front of the next
    // segment and make that batch too large as well.
    lines.flush();
    EXPECT_EQ(lines.cachedVertices(), 0u) << "the caches are empty after a dropped batch";
    EXPECT_EQ(lines.cachedIndices(), 0u);
    // Two vertices fit easily, which shows that the renderer goes on working within the same begin
    // and end after a dropped batch.
    lines.drawSegment({0, 0, 0}, {1, 1, 1});
    lines.end();
    kit::touch(3);
    kit::frame();
    const auto segments = lineSegmentsOf(*kit::lastRecordedFrame());
    ASSERT_EQ(segments.size(), 1u) << "only the small batch was drawn";
    EXPECT_EQ(segments[0].second, glm::vec3(1, 1, 1));
}
