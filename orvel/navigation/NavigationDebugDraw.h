#pragma once

#include <cstdint>
#include <vector>

#include "kit/kit.h"
#include "orvel/render/DebugLineRenderer.h"

class dtNavMesh;

namespace orvel {

class NavigationMeshData;
class NavigationMeshGeometry;
struct NavigationPath;

// Debug colours (the debug line renderer's packed format).
inline constexpr uint32_t kNavigationTriangleColor = 0x40ffc000;
inline constexpr uint32_t kNavigationSharedEdgeColor = 0x20403000;
inline constexpr uint32_t kNavigationOuterEdgeColor = 0xdc403000;
inline constexpr uint32_t kNavigationPathColor = 0xff00afaf;
// Write RGB, blend source alpha / inverse source alpha, no depth test: triangles, then lines.
inline constexpr uint64_t kNavigationTriangleState = kit::kStateWriteRgb | kit::kStateBlendAlpha;
inline constexpr uint64_t kNavigationLineState = kNavigationTriangleState | kit::kStatePtLines;
static_assert(kNavigationTriangleState == 0x6565007ull && kNavigationLineState == 0x2000006565007ull);

// The vertices of a navigation mesh's debug drawing, in the debug line renderer's layout: every detail
// triangle of every ground polygon, and every boundary edge of those triangles, once, in the colour of
// the polygon edge it lies on (faint where the polygon has a neighbour across it, strong where not).
struct NavigationDebugVertices {
    std::vector<DebugLineRenderer::Vertex> triangles;
    std::vector<DebugLineRenderer::Vertex> lines;
};
NavigationDebugVertices buildNavigationDebugVertices(const dtNavMesh& mesh);

// One cached draw: its render state and its static vertex buffer (invalid when not built).
struct NavigationDebugBatch {
    uint64_t state = 0;
    kit::VertexBufferHandle buffer;
    uint32_t vertexCount = 0;
};

// The two cached batches of a navigation mesh's debug drawing.
//
// Threading: application thread only, for drawing and for the accessors. The batches remember the
// generation of the mesh bundle they were built from and are rebuilt by the first draw that sees
// another one; a load or build on the loader worker never touches them, so the buffers a frame draws
// stay alive until the application thread itself replaces them (the kit destroys them after that
// frame's draws). Destruction may happen on any thread; it only queues the buffers' destruction.
class NavigationDebugBatches {
public:
    NavigationDebugBatches();
    ~NavigationDebugBatches();
    NavigationDebugBatches(const NavigationDebugBatches&) = delete;
    NavigationDebugBatches& operator=(const NavigationDebugBatches&) = delete;

    // Draws `data`'s mesh into `view` with the debug line renderer's program, building the batches
    // first when they belong to another mesh.
    void draw(const NavigationMeshData& data, const DebugLineRenderer& lines, kit::ViewId view);

    const NavigationDebugBatch& triangles() const { return triangles_; }
    const NavigationDebugBatch& lines() const { return lines_; }
    // The generation of the bundle the batches were built from; 0 before the first build.
    uint64_t generation() const { return generation_; }

private:
    void rebuild(const NavigationMeshData& data);
    void release();

    NavigationDebugBatch triangles_;
    NavigationDebugBatch lines_;
    uint64_t generation_ = 0;
};

// Draws the geometry's current mesh, if it has one, as translucent triangles with their edges.
// Application thread.
void drawNavigationMesh(NavigationMeshGeometry& geometry, const DebugLineRenderer& lines, kit::ViewId view);

// Adds the path's points as one line strip in the path colour, when it has more than one point. The
// caller opens and closes the batch.
void drawNavigationPath(const NavigationPath& path, DebugLineRenderer& lines);

}  // namespace orvel
