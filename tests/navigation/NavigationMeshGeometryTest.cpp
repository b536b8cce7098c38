/*
 * Builds navigation meshes from small generated triangle soups and checks what comes out: where
 * polygons exist, how slopes, edges and obstacles limit them, and how paths run across them. The
 * build tests probe a mesh with a nearest-polygon search that uses the same search box as the
 * engine, so a reference of 0 means no ground within reach. The path tests call findPath and check
 * the points against the geometry of the soup. Failed builds must leave the geometry as it was,
 * whether it held a mesh or not.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include <glm/geometric.hpp>

#include "tests/navigation/NavigationTestSupport.h"

using namespace orvel;
using testsupport::build;
using testsupport::flatSquare;
using testsupport::heightGridSoup;
using testsupport::tileBytes;
using testsupport::TriangleSoup;

namespace {

// Turns degrees into radians: 15 * kDegrees is about 0.262.
constexpr float kDegrees = 3.14159265f / 180.0f;

// A polygon reference under `point`, or 0.
dtPolyRef polygonAt(const NavigationMeshGeometry& geometry, const glm::vec3& point, glm::vec3* nearest = nullptr) {
    auto data = geometry.data();
    if (!data) {
        return 0;
    }
    // Held in a local until the return, so the query stays valid through the search.
    auto query = data->lockQuery();
    // A default Detour filter accepts polygons with at least one flag set, so a polygon built
    // without its walkable flag would not be found here.
    dtQueryFilter filter;
    dtPolyRef ref = 0;
    // Zeroed because a search that finds nothing may leave it alone. Use `nearest` only with a
    // nonzero reference; without a mesh it is not written at all.
    float found[3] = {};
    query->findNearestPoly(&point[0], kNavigationSearchExtents, &filter, &ref, found);
    if (nearest) {
        *nearest = glm::vec3(found[0], found[1], found[2]);
    }
    return ref;
}

// Leaves height out, since the mesh surface can sit slightly above the triangles it was built
// from.
float horizontalDistance(const glm::vec3& a, const glm::vec3& b) { return std::hypot(a.x - b.x, a.z - b.z); }

TEST(NavigationMeshBuild, FlatSquareIsWalkableUpToOneAgentRadiusFromItsEdge) {
    NavigationMeshGeometry geometry;
    ASSERT_TRUE(build(geometry, flatSquare(21)));  // spans -10..10
    auto data = geometry.data();
    ASSERT_NE(data, nullptr);
    const dtMeshTile* tile = data->navigationMesh().getTile(0);
    ASSERT_NE(tile, nullptr);
    ASSERT_GT(tile->header->polyCount, 0);
    EXPECT_FLOAT_EQ(tile->header->walkableHeight, 2.0f);
    EXPECT_FLOAT_EQ(tile->header->walkableRadius, 1.0f);
    EXPECT_FLOAT_EQ(tile->header->walkableClimb, 0.5f);
    EXPECT_GT(tile->header->bvNodeCount, 0);

    // Starts from reversed extremes so that the first vertex replaces them.
    float minX = 1e9f, maxX = -1e9f, minZ = 1e9f, maxZ = -1e9f;
    for (int i = 0; i < tile->header->vertCount; ++i) {
        minX = std::min(minX, tile->verts[i * 3]);
        maxX = std::max(maxX, tile->verts[i * 3]);
        minZ = std::min(minZ, tile->verts[i * 3 + 2]);
        maxZ = std::max(maxZ, tile->verts[i * 3 + 2]);
        EXPECT_NEAR(tile->verts[i * 3 + 1], 0.0f, 0.2f);
    }
    // Eroded by the agent radius of 1 unit (3 cells) on every side.
    EXPECT_NEAR(minX, -9.0f, 0.34f);
    // The square ends at 10 and the agent's radius is 1, so the edge belongs at 9. The tolerance
    // is just over one cell of a third of a unit, as the edge can land on either side of a cell.
    EXPECT_NEAR(maxX, 9.0f, 0.34f);
    EXPECT_NEAR(minZ, -9.0f, 0.34f);
    EXPECT_NEAR(maxZ, 9.0f, 0.34f);
    for (int i = 0; i < tile->header->polyCount; ++i) {
        EXPECT_EQ(tile->polys[i].getArea(), kNavigationWalkableArea);
        EXPECT_EQ(tile->polys[i].flags, kNavigationWalkableFlag);
    }
    EXPECT_NE(polygonAt(geometry, {0, 0, 0}), 0u);
    // Half a unit inside the eroded corner at (9, -9), so this also shows that the corner was not
    // cut away.
    EXPECT_NE(polygonAt(geometry, {8.5f, 0, -8.5f}), 0u);
}

// A ramp angle and whether an agent limited to 10 degrees may walk on it.
struct RampCase {
    float degrees;
    bool walkable;
};

class NavigationMeshRamp : public ::testing::TestWithParam<RampCase> {};

// A flat strip (x below 0) next to a ramp rising along +x: the ramp's middle has a polygon only when
// its slope is below the 10 degree limit.
TEST_P(NavigationMeshRamp, RampIsWalkableOnlyBelowTheSlopeLimit) {
    // Height gained per unit of x: 9 degrees gives about 0.158 and 11 degrees about 0.194. The 31
    // samples put one exactly at x = 0, so the ramp has its full slope from its first cell on.
    const float rise = std::tan(GetParam().degrees * kDegrees);
    auto soup = heightGridSoup(31, [rise](float x, float) { return x > 0.0f ? x * rise : 0.0f; });
    NavigationMeshGeometry geometry;
    ASSERT_TRUE(build(geometry, soup));
    EXPECT_NE(polygonAt(geometry, {-8.0f, 0.0f, 0.0f}), 0u);
    // Eight units up the ramp, well beyond the search box's reach of the flat strip, so a polygon
    // found here must belong to the ramp.
    const glm::vec3 onRamp(8.0f, 8.0f * rise, 0.0f);
    glm::vec3 nearest;
    const dtPolyRef ref = polygonAt(geometry, onRamp, &nearest);
    if (GetParam().walkable) {
        EXPECT_NE(ref, 0u);
        EXPECT_NEAR(nearest.y, onRamp.y, 0.3f);
    } else {
        EXPECT_EQ(ref, 0u);
    }
}

// 9 and 11 degrees sit on either side of the limit; the other angles show that the result does not
// change further away from it.
INSTANTIATE_TEST_SUITE_P(Slopes, NavigationMeshRamp,
                         ::testing::Values(RampCase{0.0f, true}, RampCase{5.0f, true}, RampCase{9.0f, true},
                                           RampCase{11.0f, false}, RampCase{20.0f, false}, RampCase{45.0f, false}));

TEST(NavigationMeshBuild, NoPolygonsReportsFailureAndKeepsTheCurrentMesh) {
    NavigationMeshGeometry geometry;
    ASSERT_TRUE(build(geometry, flatSquare()));
    const auto before = geometry.data();
    const auto bytesBefore = tileBytes(geometry);

    // 15 degrees is over the limit across the whole soup, so no flat part is left to give a
    // polygon.
    const float rise = std::tan(15.0f * kDegrees);
    EXPECT_FALSE(build(geometry, heightGridSoup(21, [rise](float x, float) { return x * rise; })));
    // A soup whose triangles face down is not walkable either.
    EXPECT_FALSE(build(geometry, heightGridSoup(
                                     21, [](float, float) { return 0.0f; }, true)));

    // The same handle shows that the mesh was not swapped, and the same bytes show that it was not
    // altered in place.
    EXPECT_EQ(geometry.data(), before);
    EXPECT_EQ(tileBytes(geometry), bytesBefore);
}

TEST(NavigationMeshBuild, NoPolygonsOnAnEmptyGeometryLeavesItEmpty) {
    NavigationMeshGeometry geometry;
    const float rise = std::tan(30.0f * kDegrees);
    EXPECT_FALSE(build(geometry, heightGridSoup(21, [rise](float, float z) { return z * rise; })));
    EXPECT_FALSE(geometry.hasMesh());
    // With no mesh to write, the save has to fail even though the directory can be written to.
    EXPECT_FALSE(geometry.save(std::filesystem::temp_directory_path() / "orvel-never-written.navmesh"));
}

TEST(NavigationMeshBuild, MalformedSoupFails) {
    auto soup = flatSquare();
    NavigationMeshGeometry geometry;
    const float* v = soup.vertices.data();
    const uint16_t* i = soup.indices.data();
    const auto& p = testsupport::kAgent;
    auto badIndices = soup.indices;
    // Valid indices end at vertexCount() - 1, so this is the smallest one out of range. Position 5
    // is the last corner of the second triangle.
    badIndices[5] = uint16_t(soup.vertexCount());
    float badBounds[6];
    std::memcpy(badBounds, soup.bounds, sizeof(badBounds));
    // The bounds are the minimum corner followed by the maximum corner, so element 3 is the
    // largest x.
    badBounds[3] = NAN;
    // Finite and in the right order, but 200,000 units across. At three cells per unit that is
    // 600,000 cells on a side, so the build has to refuse the grid.
    float hugeBounds[6] = {-1e5f, 0, -1e5f, 1e5f, 1, 1e5f};

    EXPECT_FALSE(geometry.build(p, soup.bounds, v, soup.vertexCount(), badIndices.data(), soup.indexCount()));
    // One index short leaves the last triangle incomplete.
    EXPECT_FALSE(geometry.build(p, soup.bounds, v, soup.vertexCount(), i, soup.indexCount() - 1));
    EXPECT_FALSE(geometry.build(p, badBounds, v, soup.vertexCount(), i, soup.indexCount()));
    EXPECT_FALSE(geometry.build(p, hugeBounds, v, soup.vertexCount(), i, soup.indexCount()));
    // Same values as the usual agent except for the radius, which is zero.
    EXPECT_FALSE(geometry.build({0.0f, 2.0f, 0.5f, 10.0f}, soup.bounds, v, soup.vertexCount(), i, soup.indexCount()));
    EXPECT_FALSE(geometry.hasMesh());
    // The unaltered input succeeds on the same object, so each failure above came from the one
    // argument that was changed, and failing left the geometry usable.
    EXPECT_TRUE(geometry.build(p, soup.bounds, v, soup.vertexCount(), i, soup.indexCount()));
}

// A wall across a flat square along x = 0 with a gap 3 units wide at its middle: the wall's footprint
// and the agent's radius round it have no polygon, and a path from one side to the other goes through
// the gap.
TEST(NavigationMeshBuild, ObstacleBoxesAreCutOutWithTheAgentsRadiusAndAPathGoesThroughTheGapBetween) {
    const TriangleSoup soup = flatSquare(21);  // spans -10..10
    // The gap is 3 units wide and the agent's radius takes 1 from each side, which leaves a
    // passage about 1 unit, or three cells, wide. A much narrower gap would close at this cell
    // size and the path could not get through.
    constexpr float kHalfGap = 1.5f, kHalfThickness = 0.25f;
    // Both boxes reach from below the ground to 2 units above it and run out to the edge of the
    // square, so there is no way round the outer ends.
    const NavigationObstacleBox wall[] = {
        {{-kHalfThickness, -1.0f, -10.0f}, {kHalfThickness, 2.0f, -kHalfGap}},
        {{-kHalfThickness, -1.0f, kHalfGap}, {kHalfThickness, 2.0f, 10.0f}},
    };
    NavigationMeshGeometry geometry;
    ASSERT_TRUE(geometry.build(testsupport::kAgent, soup.bounds, soup.vertices.data(), soup.vertexCount(),
                               soup.indices.data(), soup.indexCount(), wall));
    for (const glm::vec3& inWall : {glm::vec3(0.0f, 0.0f, -5.0f), glm::vec3(0.0f, 0.0f, 5.0f)}) {
        glm::vec3 nearest(0.0f);
        // The search box can still touch ground beside the wall, so a found polygon is accepted if
        // its nearest point is at least 0.25 + 1 - 0.34 = 0.91 units away.
        const dtPolyRef ref = polygonAt(geometry, inWall, &nearest);
        EXPECT_TRUE(ref == 0 ||
                    horizontalDistance(nearest, inWall) >= kHalfThickness + testsupport::kAgent.agentRadius - 0.34f)
            << "no ground within the agent's radius of the wall";
    }

    // The straight line between these points meets the wall at z = -5, so a path that ignored the
    // obstacle would fail the gap check below.
    const glm::vec3 from(-5.0f, 0.0f, -5.0f), to(5.0f, 0.0f, -5.0f);
    NavigationPath path;
    findPath(path, geometry, from, to);
    ASSERT_GT(path.pointCount, 1);
    // Without this check a partial path that stopped in front of the wall would pass the loop
    // below.
    EXPECT_LE(horizontalDistance(path.points[size_t(path.pointCount - 1)], to), 0.1f) << "the path reaches the end";
    for (int i = 0; i < path.pointCount; ++i) {
        const glm::vec3& p = path.points[size_t(i)];
        // The wall is 0.5 units thick and the path has a point about each 0.05 units, so a path
        // going across cannot step over this band unnoticed.
        if (std::abs(p.x) <= kHalfThickness) {
            EXPECT_LE(std::abs(p.z), kHalfGap) << "it crosses the wall's line through the gap, at point " << i;
        }
    }

    // An obstacle with a corner that is not a number, or turned inside out, is malformed.
    for (const NavigationObstacleBox& bad :
         {NavigationObstacleBox{{NAN, 0, 0}, {1, 1, 1}}, NavigationObstacleBox{{1, 0, 0}, {0, 1, 1}}}) {
        // The geometry already holds a good mesh here; what is checked is that the build reports
        // failure for a single bad box.
        EXPECT_FALSE(geometry.build(testsupport::kAgent, soup.bounds, soup.vertices.data(), soup.vertexCount(),
                                    soup.indices.data(), soup.indexCount(), std::span(&bad, 1)));
    }
}

// Gives the path tests a flat square from -10 to 10, walkable to about 9, and a path object to
// fill.
class NavigationPathQuery : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(build(geometry, flatSquare())); }

    NavigationMeshGeometry geometry;
    NavigationPath path;
};

TEST_F(NavigationPathQuery, WithinOnePolygonGivesStartStepsOfTheStepLengthAndEnd) {
    // Two points well inside the polygon under the centre.
    const dtPolyRef ref = polygonAt(geometry, {0, 0, 0});
    // The rest of the test reads this polygon's vertices, so it cannot go on without one.
    ASSERT_NE(ref, 0u);
    auto data = geometry.data();
    const dtMeshTile* tile = nullptr;
    const dtPoly* poly = nullptr;
    ASSERT_TRUE(dtStatusSucceed(data->navigationMesh().getTileAndPolyByRef(ref, &tile, &poly)));
    // Detour polygons are convex, so the average of the corners lies inside, and so does a point
    // 40% of the way from there to a corner.
    glm::vec3 centroid(0.0f);
    for (int j = 0; j < poly->vertCount; ++j) {
        const float* v = &tile->verts[poly->verts[j] * 3];
        centroid += glm::vec3(v[0], v[1], v[2]) / float(poly->vertCount);
    }
    // Corners 0 and 2 both exist in any ground polygon, as it has at least three vertices. Using
    // two different corners keeps start and end apart.
    const float* v0 = &tile->verts[poly->verts[0] * 3];
    const float* v2 = &tile->verts[poly->verts[2] * 3];
    // Height is zeroed in both terms so that the shift is purely horizontal and the start keeps
    // the centroid's height.
    const glm::vec3 start = centroid + 0.4f * (glm::vec3(v0[0], 0, v0[2]) - glm::vec3(centroid.x, 0, centroid.z));
    const glm::vec3 end = centroid + 0.4f * (glm::vec3(v2[0], 0, v2[2]) - glm::vec3(centroid.x, 0, centroid.z));
    // If either point belonged to another polygon, the corridor would be longer than one and the
    // checks on it would mean nothing.
    ASSERT_EQ(polygonAt(geometry, start), ref);
    ASSERT_EQ(polygonAt(geometry, end), ref);
    const float distance = horizontalDistance(start, end);
    ASSERT_GT(distance, 0.5f);

    findPath(path, geometry, start, end);
    EXPECT_EQ(path.corridorCount, 1);
    EXPECT_EQ(path.corridor[0], ref);
    ASSERT_GE(path.pointCount, 3);
    // The bounds leave room for how the last short step is handled. A distance of 1.02 with steps
    // of 0.05 is 20.4 steps, so between 21 and 23 points are accepted.
    EXPECT_GE(path.pointCount, int(std::floor(distance / kNavigationPathStep)) + 1);
    EXPECT_LE(path.pointCount, int(std::ceil(distance / kNavigationPathStep)) + 2);

    EXPECT_NEAR(path.points[0].x, start.x, 1e-5f);
    EXPECT_NEAR(path.points[0].z, start.z, 1e-5f);
    const glm::vec3 last = path.points[size_t(path.pointCount - 1)];
    EXPECT_NEAR(last.x, end.x, 1e-5f);
    EXPECT_NEAR(last.z, end.z, 1e-5f);
    const glm::vec3 direction = glm::normalize(glm::vec3(end.x - start.x, 0, end.z - start.z));
    for (int i = 1; i < path.pointCount; ++i) {
        const glm::vec3 a = path.points[size_t(i - 1)];
        const glm::vec3 b = path.points[size_t(i)];
        const float step = horizontalDistance(a, b);
        if (i + 1 < path.pointCount) {
            EXPECT_NEAR(step, kNavigationPathStep, 1e-4f) << "step " << i;
        } else {
            // The walk ends once it is within 0.01 of the end, and then puts the end itself.
            EXPECT_LE(step, kNavigationPathStep + 0.01f + 1e-4f);
        }
        // On the straight line from start to end, on the surface.
        const glm::vec3 offset(b.x - start.x, 0, b.z - start.z);
        // Subtracts the part of the offset along the line and measures what is left, the sideways
        // error. An offset of (3, 0, 4) against the direction (1, 0, 0) would leave a length of 4.
        EXPECT_NEAR(glm::length(offset - glm::dot(offset, direction) * direction), 0.0f, 1e-3f);
        EXPECT_NEAR(b.y, 0.0f, 0.2f);
    }
}

TEST_F(NavigationPathQuery, EndWithoutPolygonWithinSearchBoxGivesEmptyPath) {
    const glm::vec3 start(-5.0f, 0.0f, -5.0f);
    struct Case {
        glm::vec3 end;
        bool found;
    };
    // Detour picks candidate polygons by bounding boxes quantised to a third of a unit, rounded
    // outwards by up to two steps, so only points clearly outside the box are checked for misses.
    const Case cases[] = {
        {{5.0f, 1.9f, 5.0f}, true},     // within 2 units above the mesh
        {{5.0f, -1.5f, 5.0f}, true},    // and below it
        {{5.0f, 3.5f, 5.0f}, false},    // too high above it
        {{5.0f, -3.5f, 5.0f}, false},   // too far below it
        {{9.5f, 0.0f, 0.0f}, true},     // just beyond the mesh's edge at 9
        {{11.5f, 0.0f, 0.0f}, false},   // more than 1 unit beyond it
        {{40.0f, 0.0f, 40.0f}, false},  // far outside
        {{NAN, 0.0f, 0.0f}, false},
    };
    for (const Case& c : cases) {
        // Stale counts from an earlier use, so a miss passes only if findPath clears them.
        path.pointCount = 99;
        path.corridorCount = 99;
        findPath(path, geometry, start, c.end);
        if (c.found) {
            EXPECT_GT(path.pointCount, 1) << c.end.x << "," << c.end.y;
            EXPECT_GT(path.corridorCount, 0);
        } else {
            EXPECT_EQ(path.pointCount, 0) << c.end.x << "," << c.end.y;
            EXPECT_EQ(path.corridorCount, 0);
        }
    }
    // The same holds for the start.
    findPath(path, geometry, {0.0f, 3.0f, 0.0f}, start);
    EXPECT_EQ(path.pointCount, 0);
}

TEST_F(NavigationPathQuery, WithoutMeshThePathIsEmpty) {
    NavigationMeshGeometry empty;
    // A leftover count, to show that findPath resets the path even when there is no mesh to
    // search.
    path.pointCount = 5;
    findPath(path, empty, {0, 0, 0}, {1, 0, 1});
    EXPECT_EQ(path.pointCount, 0);
    EXPECT_EQ(path.corridorCount, 0);
}

TEST(NavigationPathHills, CornerToCornerFollowsTheSurfaceToTheEnd) {
    NavigationMeshGeometry geometry;
    auto soup = testsupport::gentleHills();
    ASSERT_TRUE(build(geometry, soup));
    // Ground height of the soup at any x and z. Its 46 samples a side are one unit apart and start
    // at -22.5, so x = -20 becomes 2.5: column 2, halfway to column 3. Clamping to 44.999 keeps
    // column + 1 at 45 or less, the last sample.
    auto heightAt = [&soup](float x, float z) {
        // Bilinear over the soup's samples; the triangles differ from it by far less than the tolerance.
        const float fx = std::clamp(x + 22.5f, 0.0f, 44.999f);
        const float fz = std::clamp(z + 22.5f, 0.0f, 44.999f);
        const int column = int(fx);
        const int row = int(fz);
        const float tx = fx - float(column);
        const float tz = fz - float(row);
        // Vertices are stored row by row with three floats each, and the 1 picks the height.
        // Column 2 of row 1 is vertex 48, so its height is element 145. The 46 must match the side
        // length of the hills soup.
        auto sample = [&soup](int c, int r) { return soup.vertices[size_t(r * 46 + c) * 3 + 1]; };
        return (sample(column, row) * (1 - tx) + sample(column + 1, row) * tx) * (1 - tz) +
               (sample(column, row + 1) * (1 - tx) + sample(column + 1, row + 1) * tx) * tz;
    };
    const glm::vec3 start(-20.0f, heightAt(-20, -20), -20.0f);
    const glm::vec3 end(20.0f, heightAt(20, 20), 20.0f);
    NavigationPath path;
    findPath(path, geometry, start, end);
    // More than one polygon in the corridor, so the route really crosses polygon borders, unlike
    // the single-polygon test above.
    ASSERT_GT(path.corridorCount, 1);
    ASSERT_GT(path.pointCount, 2);
    // A full point buffer would mean the path was cut short, and the end checks below would then
    // fail for the wrong reason.
    ASSERT_LT(path.pointCount, NavigationPath::kDefaultPoints);
    const glm::vec3 last = path.points[size_t(path.pointCount - 1)];
    EXPECT_NEAR(last.x, end.x, 1e-3f);
    EXPECT_NEAR(last.z, end.z, 1e-3f);
    // About one point per 0.05 units of the ~56.6-unit diagonal.
    EXPECT_NEAR(float(path.pointCount), 56.57f / kNavigationPathStep, 60.0f);
    for (int i = 0; i < path.pointCount; ++i) {
        const glm::vec3 p = path.points[size_t(i)];
        // Recast's surface sits up to about two cell heights above the triangles.
        EXPECT_NEAR(p.y, heightAt(p.x, p.z) + 0.15f, 0.3f) << "point " << i << " at " << p.x << "," << p.z;
        if (i > 0) {
            EXPECT_LE(horizontalDistance(path.points[size_t(i - 1)], p), kNavigationPathStep + 0.01f + 1e-4f);
        }
    }
}

TEST(NavigationPathHills, LongPathStopsAtThePointLimit) {
    NavigationMeshGeometry geometry;
    ASSERT_TRUE(build(geometry, testsupport::gentleHills()));
    // The second argument caps the points at 100. The full route needs over a thousand, so the
    // walk stops about 99 * 0.05 = 5 units from the start, and the count must equal the cap
    // without going past it.
    NavigationPath path(256, 100);
    findPath(path, geometry, {-20, 1, -20}, {20, 1, 20});
    EXPECT_EQ(path.pointCount, 100);
}

}  // namespace
