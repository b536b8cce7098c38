#pragma once

#include <array>
#include <cstdint>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "kit/State.h"

namespace kit {
class VertexLayout;
}

namespace orvel {

// Batches coloured 3D line segments and submits them to one render view as GPU lines. Drawing works
// like a pen: moveTo starts a polyline, lineTo extends it, close returns to its start. Vertices are
// cached and flushed in batches of at most 1024. Application thread only.
class DebugLineRenderer {
public:
    static constexpr uint16_t kMaxVertices = 1024;
    static constexpr uint16_t kMaxIndices = 2048;
    // Write RGB, depth test less, alpha blending, cull clockwise, lines, line anti-aliasing.
    static constexpr uint64_t kRenderState = kit::kStateWriteRgb | kit::kStateDepthTestLess | kit::kStateBlendAlpha |
                                             kit::kStateCullCw | kit::kStatePtLines | kit::kStateLineAa;
    static_assert(kRenderState == 0x0202001006565017ull);

    struct Vertex {
        float x, y, z;
        uint32_t abgr;
    };
    static_assert(sizeof(Vertex) == 16);

    enum State : int32_t { Idle = 0, Moved = 1, Drawing = 2, OutsideBatch = 3 };

    explicit DebugLineRenderer(uint16_t viewId);
    virtual ~DebugLineRenderer();
    DebugLineRenderer(const DebugLineRenderer&) = delete;
    DebugLineRenderer& operator=(const DebugLineRenderer&) = delete;

    void begin();
    void end();

    void setColor(uint32_t abgr) { color_ = abgr; }
    uint32_t getColor() const { return color_; }

    void moveTo(const glm::vec3& point);
    void lineTo(const glm::vec3& point);
    void close();

    void drawPolyline(const glm::vec3* points, uint32_t count);
    void drawSegment(const glm::vec3& from, const glm::vec3& to);
    void drawTriangle(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c);
    void drawAabb(const glm::vec3& min, const glm::vec3& max);
    // The cube from −1 to 1 transformed by `matrix`.
    void drawObb(const glm::mat4& matrix);

    void flush();

    uint16_t viewId() const { return viewId_; }
    // The program and vertex layout (position, packed colour) of the lines, for other debug drawing
    // that shares them.
    uint16_t program() const { return program_; }
    static const kit::VertexLayout& vertexLayout();
    int32_t state() const { return state_; }
    uint16_t cachedVertices() const { return position_; }
    uint16_t cachedIndices() const { return indexCount_; }

protected:
    // Hands one batch to the GPU. Returns false when the batch was dropped for lack of transient
    // memory. Overridden by tests to record batches.
    virtual bool submitBatch(const Vertex* vertices, uint16_t vertexCount, const uint16_t* indices,
                             uint16_t indexCount);

private:
    void writeVertex(uint16_t at, const glm::vec3& point);
    void drawBox(const glm::vec3 (&corners)[8]);
    void createProgram();

    std::array<Vertex, kMaxVertices> vertices_{};
    std::array<uint16_t, kMaxIndices> indices_{};
    uint16_t program_ = 0xFFFF;
    int32_t state_ = OutsideBatch;
    uint32_t color_ = 0xFFFFFFFF;
    uint16_t position_ = 0;
    uint16_t strokeStart_ = 0;
    uint16_t indexCount_ = 0;
    uint16_t viewId_;
};

}  // namespace orvel
