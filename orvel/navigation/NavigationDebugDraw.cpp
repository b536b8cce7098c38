/*
 * Turns a Detour mesh into coloured triangles and edge lines and draws them from cached vertex
 * buffers. The tile walk collects vertices on the CPU, polygon by polygon, and the batches then
 * upload them as two static buffers. A draw compares the bundle's generation with the one last
 * built and goes through the whole walk again when they differ; otherwise it submits the buffers
 * it already has. Paths skip this cache and go straight to the line renderer as a polyline.
 */
#include "orvel/navigation/NavigationDebugDraw.h"

#include <algorithm>
#include <memory>

#include <DetourNavMesh.h>

#include "orvel/navigation/NavigationMeshGeometry.h"

namespace orvel {

namespace {

// A detail edge lies on a polygon edge when both its ends are this close to it horizontally (squared).
constexpr float kOnEdgeDistanceSquared = 1.0e-4f;
constexpr int kTriangleCorners = 3;

// Squared horizontal distance of `point` from the segment a-b.
float distanceToSegmentSquared2D(const float* point, const float* a, const float* b) {
    const float abx = b[0] - a[0];
    const float abz = b[2] - a[2];
    const float apx = point[0] - a[0];
    const float apz = point[2] - a[2];
    const float length = abx * abx + abz * abz;
    // A segment of zero length keeps t at 0, which avoids the division and measures from a. For a
    // (0, 0), b (4, 0) and a point (5, 1) in x and z, t is 20 / 16 = 1.25, clamped to 1, so the
    // result is 1 + 1 = 2, measured from b.
    float t = length > 0.0f ? (abx * apx + abz * apz) / length : 0.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    const float dx = a[0] + t * abx - point[0];
    const float dz = a[2] + t * abz - point[2];
    return dx * dx + dz * dz;
}

DebugLineRenderer::Vertex vertex(const float* point, uint32_t color) {
    return DebugLineRenderer::Vertex{point[0], point[1], point[2], color};
}

// Corner m of a detail triangle: the polygon's m-th vertex below its vertex count, otherwise a vertex
// of the polygon's detail sub-mesh.
const float* detailCorner(const dtMeshTile& tile, const dtPoly& poly, const dtPolyDetail& detail, unsigned char m) {
    if (m < poly.vertCount) {
        return &tile.verts[size_t(poly.verts[m]) * 3];
    }
    // The sub-mesh stores just the vertices the polygon itself lacks, so its numbering starts
    // after the polygon's. With 5 polygon vertices, m = 7 reads detail vertex vertBase + 2.
    return &tile.detailVerts[size_t(detail.vertBase + (m - poly.vertCount)) * 3];
}

void appendPolygon(const dtMeshTile& tile, const dtPoly& poly, const dtPolyDetail& detail,
                   NavigationDebugVertices& out) {
    for (int j = 0; j < detail.triCount; ++j) {
        // Each detail triangle takes four bytes: three corner numbers, then the flags of its
        // edges.
        const unsigned char* triangle = &tile.detailTris[size_t(detail.triBase + unsigned(j)) * 4];
        for (int k = 0; k < kTriangleCorners; ++k) {
            out.triangles.push_back(vertex(detailCorner(tile, poly, detail, triangle[k]), kNavigationTriangleColor));
        }
    }
    // The lines follow the detail triangles rather than the straight polygon edge, so they bend
    // with the surface height. Each polygon edge searches all the polygon's triangles for the
    // pieces that lie on it, which is how a piece gets its colour.
    for (int e = 0; e < poly.vertCount; ++e) {
        const uint32_t color = poly.neis[e] != 0 ? kNavigationSharedEdgeColor : kNavigationOuterEdgeColor;
        const float* edgeStart = &tile.verts[size_t(poly.verts[e]) * 3];
        // The modulo closes the outline: the last edge ends at vertex 0.
        const float* edgeEnd = &tile.verts[size_t(poly.verts[(e + 1) % poly.vertCount]) * 3];
        for (int j = 0; j < detail.triCount; ++j) {
            const unsigned char* triangle = &tile.detailTris[size_t(detail.triBase + unsigned(j)) * 4];
            // Edges c to a, a to b, b to c; their flags are Detour's edges 2, 0 and 1.
            constexpr int kEdgeOrder[3][3] = {{2, 0, 2}, {0, 1, 0}, {1, 2, 1}};
            for (const auto& [from, to, flagEdge] : kEdgeOrder) {
                if ((dtGetDetailTriEdgeFlags(triangle[3], flagEdge) & DT_DETAIL_EDGE_BOUNDARY) == 0) {
                    continue;
                }
                const float* a = detailCorner(tile, poly, detail, triangle[from]);
                const float* b = detailCorner(tile, poly, detail, triangle[to]);
                // Both ends must lie within 0.01 units of the edge. One end is not enough, because
                // a polygon corner touches two edges and the piece would also be drawn in the
                // colour of the neighbouring one. Height is left out, since detail vertices may
                // stand above or below the straight edge.
                if (distanceToSegmentSquared2D(a, edgeStart, edgeEnd) < kOnEdgeDistanceSquared &&
                    distanceToSegmentSquared2D(b, edgeStart, edgeEnd) < kOnEdgeDistanceSquared) {
                    out.lines.push_back(vertex(a, color));
                    out.lines.push_back(vertex(b, color));
                }
            }
        }
    }
}

kit::VertexBufferHandle createBuffer(const std::vector<DebugLineRenderer::Vertex>& vertices) {
    // No vertices give a default handle, which the draw recognises as invalid and skips.
    if (vertices.empty()) {
        return {};
    }
    return kit::createVertexBuffer(
        kit::copy(vertices.data(), uint32_t(vertices.size() * sizeof(DebugLineRenderer::Vertex))),
        DebugLineRenderer::vertexLayout());
}

}  // namespace

NavigationDebugVertices buildNavigationDebugVertices(const dtNavMesh& mesh) {
    NavigationDebugVertices out;
    for (int i = 0; i < mesh.getMaxTiles(); ++i) {
        const dtMeshTile* tile = mesh.getTile(i);
        // Tile slots without a loaded tile have no header.
        if (tile == nullptr || tile->header == nullptr || tile->header->polyCount == 0) {
            continue;
        }
        for (int p = 0; p < tile->header->polyCount; ++p) {
            const dtPoly& poly = tile->polys[p];
            // Off-mesh connections have no area to draw.
            if (poly.getType() != DT_POLYTYPE_GROUND || p >= tile->header->detailMeshCount) {
                continue;
            }
            // Detail meshes are numbered like the ground polygons, so p indexes both arrays.
            appendPolygon(*tile, poly, tile->detailMeshes[p], out);
        }
    }
    return out;
}

NavigationDebugBatches::NavigationDebugBatches() {
    triangles_.state = kNavigationTriangleState;
    lines_.state = kNavigationLineState;
}

NavigationDebugBatches::~NavigationDebugBatches() { release(); }

void NavigationDebugBatches::release() {
    kit::destroy(lines_.buffer);
    kit::destroy(triangles_.buffer);
    // The handles are cleared so that a later call, such as the destructor's after a rebuild, does
    // not destroy the same buffers again.
    lines_.buffer = {};
    triangles_.buffer = {};
    lines_.vertexCount = 0;
    triangles_.vertexCount = 0;
}

void NavigationDebugBatches::rebuild(const NavigationMeshData& data) {
    const NavigationDebugVertices vertices = buildNavigationDebugVertices(data.navigationMesh());
    release();
    triangles_.buffer = createBuffer(vertices.triangles);
    triangles_.vertexCount = uint32_t(vertices.triangles.size());
    lines_.buffer = createBuffer(vertices.lines);
    lines_.vertexCount = uint32_t(vertices.lines.size());
    // Recorded even when both lists came out empty, so that a mesh with nothing to draw is not
    // walked again each frame.
    generation_ = data.generation();
}

void NavigationDebugBatches::draw(const NavigationMeshData& data, const DebugLineRenderer& lines, kit::ViewId view) {
    if (generation_ != data.generation()) {
        rebuild(data);
    }
    // Without a depth test the later batch blends over the earlier one, so the lines come second
    // to stay visible on the triangles.
    for (const NavigationDebugBatch* batch : {&triangles_, &lines_}) {
        if (!kit::isValid(batch->buffer)) {
            continue;
        }
        kit::setState(batch->state);
        kit::setVertexBuffer(0, batch->buffer);
        kit::submit(view, kit::ProgramHandle{lines.program()});
    }
}

void drawNavigationMesh(NavigationMeshGeometry& geometry, const DebugLineRenderer& lines, kit::ViewId view) {
    // Held for the draw: a load on the loader worker may replace the bundle meanwhile.
    const std::shared_ptr<const NavigationMeshData> data = geometry.data();
    if (!data) {
        return;
    }
    geometry.debugBatches().draw(*data, lines, view);
}

void drawNavigationPath(const NavigationPath& path, DebugLineRenderer& lines) {
    // The smaller of the two counts bounds the read: a count of 5 with 3 stored points draws 3.
    const int count = std::min(path.pointCount, int(path.points.size()));
    if (count <= 1) {
        return;
    }
    lines.setColor(kNavigationPathColor);
    lines.drawPolyline(path.points.data(), uint32_t(count));
}

}  // namespace orvel
