#pragma once

// The game's own mouse cursor and the selection rectangle: screen-space overlays drawn into the
// overlay view, in window pixels (y down). Both draw nothing until their program (and the cursor its
// texture) has loaded.

#include <cstdint>
#include <string>

#include "halvo/resources/ShaderProgramManager.h"
#include "halvo/resources/TextureManager.h"
#include "kit/State.h"
#include "kit/kit.h"

namespace halvo {

// A window position in pixels, as the platform layer reports the mouse.
struct PixelPosition {
    int32_t x = 0, y = 0;
};

// Colour and alpha written, alpha blended, a triangle strip, no depth test or write, no culling.
inline constexpr uint64_t kOverlayState =
    kit::kStateWriteRgb | kit::kStateWriteA | kit::kStateBlendAlpha | kit::kStatePtTriStrip;
static_assert(kOverlayState == 0x000100000656500Full);

class MouseCursor {
public:
    // The side of the cursor square, in pixels.
    static constexpr float kSizePixels = 32.0f;
    static constexpr uint32_t kSamplerFlags = uint32_t(kit::kSamplerUClamp | kit::kSamplerVClamp);

    // `hotSpot`: the texel of the texture that points, from its top-left corner.
    MouseCursor(ShaderProgramManager& programs, TextureManager& textures, const std::string& textureName,
                PixelPosition hotSpot = {});
    ~MouseCursor();
    MouseCursor(const MouseCursor&) = delete;
    MouseCursor& operator=(const MouseCursor&) = delete;

    // The cursor square with its hot spot at `position`.
    void draw(PixelPosition position, kit::ViewId view);

private:
    ShaderProgramManager::ResourcePtr program_;
    TextureManager::ResourcePtr texture_;
    kit::VertexBufferHandle vertexBuffer_;
    kit::UniformHandle params_;
    kit::UniformHandle sampler_;
    PixelPosition hotSpot_;
};

class SelectionRectangle {
public:
    explicit SelectionRectangle(ShaderProgramManager& programs);
    ~SelectionRectangle();
    SelectionRectangle(const SelectionRectangle&) = delete;
    SelectionRectangle& operator=(const SelectionRectangle&) = delete;

    // The rectangle from the drag's start to the mouse, filled green at half alpha.
    void draw(PixelPosition start, PixelPosition current, kit::ViewId view);

private:
    ShaderProgramManager::ResourcePtr program_;
    kit::VertexBufferHandle vertexBuffer_;
    kit::UniformHandle params_;
    kit::UniformHandle colorAndFillAlpha_;
};

}  // namespace halvo
