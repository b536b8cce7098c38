/*
 * Turns pen strokes into an indexed line list, collected in fixed arrays and handed to the GPU one
 * batch at a time. The shape functions all end up in moveTo and lineTo, which write vertices and
 * index pairs; flush passes the filled part of the arrays to submitBatch and empties them. Drawing
 * belongs between begin and end, since end sends whatever is still cached.
 */
#include "orvel/render/DebugLineRenderer.h"

#include <cstring>

#include "fs_debug_line.bin.h"
#include "kit/kit.h"
#include "vs_debug_line.bin.h"

namespace orvel {

DebugLineRenderer::DebugLineRenderer(uint16_t viewId) : viewId_(viewId) { createProgram(); }

void DebugLineRenderer::begin() { state_ = Idle; }

void DebugLineRenderer::end() {
    flush();
    state_ = OutsideBatch;
}

void DebugLineRenderer::writeVertex(uint16_t at, const glm::vec3& point) {
    // The colour is stored per vertex, so setColor affects only points written afterwards.
    vertices_[at] = Vertex{point.x, point.y, point.z, color_};
}

// Writes the start point without advancing position_, so a second moveTo in a row overwrites the
// first and a lone one adds nothing to the batch.
void DebugLineRenderer::moveTo(const glm::vec3& point) {
    if (position_ >= kMaxVertices) {
        flush();
    }
    strokeStart_ = position_;
    writeVertex(position_, point);
    state_ = Moved;
}

void DebugLineRenderer::lineTo(const glm::vec3& point) {
    // With no stroke open there is nothing to connect to, so the point becomes the start of a new
    // one.
    if (state_ == Idle || state_ == OutsideBatch) {
        moveTo(point);
        return;
    }
    // A stroke just started needs two free slots, its start and this point. Indices need no check
    // of their own: each segment adds two of them and at least one vertex, so 1024 vertices give
    // at most 2046.
    if (position_ > kMaxVertices - 2) {
        // Continue the polyline in the next batch: carry its start and its last vertex over.
        const uint16_t oldPosition = position_;
        const uint16_t oldStart = strokeStart_;
        const Vertex start = vertices_[oldStart];
        const Vertex last = vertices_[oldPosition - 1];
        flush();
        vertices_[0] = start;
        strokeStart_ = 0;
        // Equal positions mean that only moveTo has run, so the start is also the last vertex and
        // is carried once. Otherwise the new point lands in slot 2 and joins slot 1, while slot 0
        // waits for close.
        if (oldStart == oldPosition) {
            position_ = 1;
        } else {
            vertices_[1] = last;
            position_ = 2;
        }
        state_ = Drawing;
    } else if (state_ == Moved) {
        // Counts the start vertex that moveTo left pending. If it sits at 10, this point goes to
        // 11 with indices 10 and 11, and the next one to 12 with 11 and 12.
        ++position_;
        state_ = Drawing;
    }
    writeVertex(position_, point);
    indices_[indexCount_++] = uint16_t(position_ - 1);
    indices_[indexCount_++] = position_;
    ++position_;
}

void DebugLineRenderer::close() {
    const Vertex& start = vertices_[strokeStart_];
    // Passes a copy of the position, because lineTo may flush and overwrite the slot that start
    // refers to.
    lineTo(glm::vec3(start.x, start.y, start.z));
    state_ = Idle;
}

void DebugLineRenderer::drawPolyline(const glm::vec3* points, uint32_t count) {
    if (count == 0) {
        return;
    }
    moveTo(points[0]);
    for (uint32_t i = 1; i < count; ++i) {
        lineTo(points[i]);
    }
}

void DebugLineRenderer::drawSegment(const glm::vec3& from, const glm::vec3& to) {
    moveTo(from);
    lineTo(to);
}

void DebugLineRenderer::drawTriangle(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c) {
    moveTo(a);
    lineTo(b);
    lineTo(c);
    close();
}

void DebugLineRenderer::drawBox(const glm::vec3 (&c)[8]) {
    moveTo(c[0]);
    lineTo(c[1]);
    lineTo(c[2]);
    lineTo(c[3]);
    close();
    moveTo(c[4]);
    lineTo(c[5]);
    lineTo(c[6]);
    lineTo(c[7]);
    close();
    // The two loops are numbered in opposite directions, so the edges joining them pair 0 with 6,
    // 1 with 5, 2 with 4 and 3 with 7.
    drawSegment(c[0], c[6]);
    drawSegment(c[1], c[5]);
    drawSegment(c[2], c[4]);
    drawSegment(c[3], c[7]);
}

namespace {
// Unit-cube corners in box-edge order.
constexpr float kCubeCorners[8][3] = {{-1, -1, 1}, {-1, 1, 1},  {1, 1, 1},    {1, -1, 1},
                                      {1, 1, -1},  {-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}};
}  // namespace

void DebugLineRenderer::drawAabb(const glm::vec3& min, const glm::vec3& max) {
    glm::vec3 corners[8];
    for (int i = 0; i < 8; ++i) {
        for (int axis = 0; axis < 3; ++axis) {
            // Only the sign of the unit corner counts: (-1, -1, 1) becomes (min.x, min.y, max.z).
            corners[i][axis] = kCubeCorners[i][axis] < 0 ? min[axis] : max[axis];
        }
    }
    drawBox(corners);
}

void DebugLineRenderer::drawObb(const glm::mat4& matrix) {
    glm::vec3 corners[8];
    for (int i = 0; i < 8; ++i) {
        corners[i] = glm::vec3(matrix * glm::vec4(kCubeCorners[i][0], kCubeCorners[i][1], kCubeCorners[i][2], 1.0f));
    }
    drawBox(corners);
}

void DebugLineRenderer::flush() {
    if (position_ != 0 && indexCount_ != 0) {
        submitBatch(vertices_.data(), position_, indices_.data(), indexCount_);
    }
    // The cache is emptied even if the batch was dropped, and the pen is lifted, so a lineTo after
    // an explicit flush starts a new stroke.
    state_ = Idle;
    position_ = 0;
    indexCount_ = 0;
}

DebugLineRenderer::~DebugLineRenderer() {
    if (program_ != kit::kInvalidHandle) {
        kit::destroy(kit::ProgramHandle{program_});
    }
}

const kit::VertexLayout& DebugLineRenderer::vertexLayout() {
    static const kit::VertexLayout layout = [] {
        kit::VertexLayout l;
        // Must match Vertex byte for byte, three floats and then four colour bytes, as submitBatch
        // copies the vertices raw.
        l.begin()
            .add(kit::Attrib::Position, 3, kit::AttribType::Float)
            .add(kit::Attrib::Color0, 4, kit::AttribType::Uint8, true)
            .end();
        return l;
    }();
    return layout;
}

void DebugLineRenderer::createProgram() {
    if (!kit::isInitialized()) {
        return;
    }
    const kit::ShaderHandle vertex = kit::createShader(kit::copy(vs_debug_line, sizeof(vs_debug_line)));
    const kit::ShaderHandle fragment = kit::createShader(kit::copy(fs_debug_line, sizeof(fs_debug_line)));
    // The shaders go with the program once it is linked.
    program_ = kit::createProgram(vertex, fragment, true).idx;
}

bool DebugLineRenderer::submitBatch(const Vertex* vertices, uint16_t vertexCount, const uint16_t* indices,
                                    uint16_t indexCount) {
    const kit::VertexLayout& layout = vertexLayout();
    // Room for both buffers is checked before either is allocated, so a batch that cannot be drawn
    // takes no transient memory here.
    if (kit::getAvailTransientVertexBuffer(vertexCount, layout) != vertexCount ||
        kit::getAvailTransientIndexBuffer(indexCount) != indexCount) {
        return false;
    }
    kit::TransientVertexBuffer vb;
    kit::TransientIndexBuffer ib;
    if (!kit::allocTransientVertexBuffer(&vb, vertexCount, layout) ||
        !kit::allocTransientIndexBuffer(&ib, indexCount)) {
        return false;
    }
    std::memcpy(vb.data, vertices, size_t(vertexCount) * sizeof(Vertex));
    std::memcpy(ib.data, indices, size_t(indexCount) * sizeof(uint16_t));
    kit::setVertexBuffer(0, &vb);
    kit::setIndexBuffer(&ib);
    kit::setState(kRenderState);
    kit::submit(viewId_, kit::ProgramHandle{program_});
    return true;
}

}  // namespace orvel
