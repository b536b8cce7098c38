/*
 * Checks when the navigation mesh's debug batches are built, what a draw submits, and which
 * vertices and colours go into them. The fixture's tests run drawNavigationMesh against a null
 * kit, finish a frame and then read the recorded draws and the live vertex buffer count, so each
 * draw has to come before the kit::frame() whose results are examined. The outline test needs no
 * kit, as it inspects the generated vertices directly, and the path test records line segments
 * instead of submitting them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kit/Recording.h"
#include "orvel/navigation/NavigationDebugDraw.h"
#include "orvel/navigation/NavigationMeshGeometry.h"
#include "support/RecordingLines.h"
#include "tests/kit/KitTestSupport.h"
#include "tests/navigation/NavigationTestSupport.h"

using namespace orvel;

namespace {

constexpr kit::ViewId kNavigationView = 1;

using testsupport::RecordingLines;

// Collects the first vertex stream's handle from each draw in the navigation view, in submission
// order. A null frame, or one where nothing went to that view, gives an empty list, so a test can
// compare the result without checking for the view first.
std::vector<uint16_t> navigationDrawBuffers(const kit::RecordedFrame* frame) {
    std::vector<uint16_t> handles;
    const kit::RecordedView* view = frame ? frame->findView(kNavigationView) : nullptr;
    if (view == nullptr) return handles;
    for (const kit::RecordedDraw& draw : view->draws) {
        if (!draw.vertexStreams.empty()) handles.push_back(draw.vertexStreams[0].handle);
    }
    return handles;
}

class NavigationDebugDraw : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(kit.ok); }
    // Declared first, so it is constructed before the line renderer and the geometry and destroyed
    // after them, while the geometry's batches own buffers in it. The member shares its name with
    // the namespace, but kit:: still finds the namespace because lookup before :: ignores
    // variables.
    testsupport::NullKit kit;
    DebugLineRenderer lines{3};
    NavigationMeshGeometry geometry;
};

TEST_F(NavigationDebugDraw, LoadsAndBuildsAloneCreateNoBuffers) {
    ASSERT_TRUE(testsupport::build(geometry, testsupport::flatSquare()));
    ASSERT_TRUE(geometry.loadFromMemory(geometry.saveToMemory()));
    kit::frame();
    // The line renderer already exists here, so zero also shows that it adds nothing to this
    // count; the two buffers expected in the next test are the batches' alone.
    EXPECT_EQ(kit::getStats()->numVertexBuffers, 0);
    EXPECT_TRUE(navigationDrawBuffers(kit::lastRecordedFrame()).empty());

    // No mesh: a draw draws nothing and builds nothing.
    NavigationMeshGeometry empty;
    drawNavigationMesh(empty, lines, kNavigationView);
    kit::frame();
    EXPECT_EQ(kit::getStats()->numVertexBuffers, 0);
    EXPECT_TRUE(navigationDrawBuffers(kit::lastRecordedFrame()).empty());
}

TEST_F(NavigationDebugDraw, BatchesAreBuiltOnceAfterEachBuildAndReusedAfter) {
    ASSERT_TRUE(testsupport::build(geometry, testsupport::flatSquare()));
    drawNavigationMesh(geometry, lines, kNavigationView);
    kit::frame();
    const kit::RecordedView* view = kit::lastRecordedFrame()->findView(kNavigationView);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->draws.size(), 2u);
    EXPECT_EQ(view->draws[0].state, kNavigationTriangleState);
    EXPECT_EQ(view->draws[1].state, kNavigationLineState);
    for (const kit::RecordedDraw& draw : view->draws) {
        EXPECT_EQ(draw.program.idx, lines.program());
        ASSERT_EQ(draw.vertexStreams.size(), 1u);
        EXPECT_EQ(draw.vertexStreams[0].kind, kit::RecordedStream::Kind::Static);
    }
    const std::vector<uint16_t> first = navigationDrawBuffers(kit::lastRecordedFrame());
    // The order matters: the filled triangles are submitted first and the edges second, matching
    // draws[0] and draws[1] above.
    EXPECT_EQ(first, (std::vector<uint16_t>{geometry.debugBatches().triangles().buffer.idx,
                                            geometry.debugBatches().lines().buffer.idx}));
    EXPECT_EQ(kit::getStats()->numVertexBuffers, 2);

    // Later frames draw the same buffers.
    for (int frame = 0; frame < 3; ++frame) {
        drawNavigationMesh(geometry, lines, kNavigationView);
        kit::frame();
        EXPECT_EQ(navigationDrawBuffers(kit::lastRecordedFrame()), first);
        EXPECT_EQ(kit::getStats()->numVertexBuffers, 2);
    }

    // A rebuild: the next draw builds new batches and the old buffers go.
    ASSERT_TRUE(testsupport::build(geometry, testsupport::gentleHills()));
    drawNavigationMesh(geometry, lines, kNavigationView);
    kit::frame();
    const std::vector<uint16_t> second = navigationDrawBuffers(kit::lastRecordedFrame());
    ASSERT_EQ(second.size(), 2u);
    // The vectors differ as soon as one handle does. The count of two below, rather than four, is
    // what shows the earlier pair was released.
    EXPECT_NE(second, first);
    EXPECT_EQ(kit::getStats()->numVertexBuffers, 2);
    drawNavigationMesh(geometry, lines, kNavigationView);
    kit::frame();
    EXPECT_EQ(navigationDrawBuffers(kit::lastRecordedFrame()), second);
}

TEST(NavigationDebugVerticesTest, SharedEdgesAreFaintAndOuterEdgesStrong) {
    // A wide flat square: several polygons, and an outline that is the walkable area's rectangle.
    NavigationMeshGeometry geometry;
    ASSERT_TRUE(testsupport::build(geometry, testsupport::flatSquare(31)));
    const NavigationDebugVertices vertices = buildNavigationDebugVertices(geometry.data()->navigationMesh());
    ASSERT_FALSE(vertices.triangles.empty());
    ASSERT_EQ(vertices.triangles.size() % 3, 0u);
    // The ranges start inverted, minimum at the largest float and maximum at its negative, so the
    // first vertex sets both ends.
    float minX = std::numeric_limits<float>::max(), maxX = -minX, minZ = minX, maxZ = -minX;
    for (const DebugLineRenderer::Vertex& v : vertices.triangles) {
        EXPECT_EQ(v.abgr, kNavigationTriangleColor);
        minX = std::min(minX, v.x);
        maxX = std::max(maxX, v.x);
        minZ = std::min(minZ, v.z);
        maxZ = std::max(maxZ, v.z);
    }
    ASSERT_FALSE(vertices.lines.empty());
    ASSERT_EQ(vertices.lines.size() % 2, 0u);
    auto near = [](float a, float b) { return std::fabs(a - b) < 1e-3f; };
    int outer = 0, shared = 0;
    for (size_t i = 0; i < vertices.lines.size(); i += 2) {
        const DebugLineRenderer::Vertex& a = vertices.lines[i];
        const DebugLineRenderer::Vertex& b = vertices.lines[i + 1];
        EXPECT_EQ(a.abgr, b.abgr);
        // Both ends must lie on the same side of the rectangle. An edge from the minX side to the
        // maxZ side touches the outline twice but crosses the interior, so it counts as shared.
        const bool onOutline = (near(a.x, minX) && near(b.x, minX)) || (near(a.x, maxX) && near(b.x, maxX)) ||
                               (near(a.z, minZ) && near(b.z, minZ)) || (near(a.z, maxZ) && near(b.z, maxZ));
        if (onOutline) {
            ++outer;
            EXPECT_EQ(a.abgr, kNavigationOuterEdgeColor) << a.x << "," << a.z << " - " << b.x << "," << b.z;
        } else {
            ++shared;
            EXPECT_EQ(a.abgr, kNavigationSharedEdgeColor) << a.x << "," << a.z << " - " << b.x << "," << b.z;
        }
    }
    EXPECT_GT(outer, 0);
    EXPECT_GT(shared, 0) << "the square should be split into several polygons";
    // Every edge once.
    for (size_t i = 0; i < vertices.lines.size(); i += 2) {
        // Starting at i + 2 compares each pair of segments once and never a segment with itself.
        // Heights are left out, as the square is flat.
        for (size_t j = i + 2; j < vertices.lines.size(); j += 2) {
            const bool same = near(vertices.lines[i].x, vertices.lines[j].x) &&
                              near(vertices.lines[i].z, vertices.lines[j].z) &&
                              near(vertices.lines[i + 1].x, vertices.lines[j + 1].x) &&
                              near(vertices.lines[i + 1].z, vertices.lines[j + 1].z);
            EXPECT_FALSE(same) << "segment " << i / 2 << " drawn twice";
        }
    }
}

TEST(NavigationPathDrawing, OnlyPathsOfMoreThanOnePointAreDrawn) {
    testsupport::NullKit kit;
    ASSERT_TRUE(kit.ok);
    struct Case {
        int points;
        size_t segments;
    };
    for (const Case& c : {Case{0, 0}, Case{1, 0}, Case{2, 1}, Case{4, 3}}) {
        RecordingLines lines;
        // A colour other than the path's is set first, so the check below passes only if
        // drawNavigationPath sets its own.
        lines.setColor(0xFFFFFFFF);
        NavigationPath path(4, 8);
        for (int i = 0; i < c.points; ++i) path.points[size_t(i)] = glm::vec3(float(i), 0.5f, 0.0f);
        path.pointCount = c.points;
        lines.begin();
        drawNavigationPath(path, lines);
        lines.end();
        // Each segment is recorded as two vertices: four points give three segments and six
        // entries. The points lie one unit apart along x, so the segment at i = 4 runs from x = 2
        // to x = 3.
        ASSERT_EQ(lines.segments.size(), c.segments * 2) << c.points << " points";
        for (size_t i = 0; i < lines.segments.size(); i += 2) {
            EXPECT_EQ(lines.segments[i].abgr, kNavigationPathColor);
            EXPECT_FLOAT_EQ(lines.segments[i].x, float(i / 2));
            EXPECT_FLOAT_EQ(lines.segments[i + 1].x, float(i / 2 + 1));
        }
    }
}

}  // namespace
