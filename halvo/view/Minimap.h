#pragma once

// The minimap in the window's bottom-right corner (the developer window holds the left side and the
// rendering statistics the top right): the terrain seen from above in its shading, every
// living soldier a dot in its side's colour, and the ground the camera shows as an outline. A left
// click on it centres the camera on that point (dragging keeps following the pointer), a right click
// orders the selection there. Drawn through the developer window's background draw list, behind its
// windows. Application thread only.

#include <array>
#include <cstdint>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <vector>

#include "halvo/view/ScreenOverlay.h"
#include "kit/kit.h"

namespace orvel {
struct AppState;
}  // namespace orvel

namespace halvo {

class GameContext;
class Terrain;

// Where the map sits in the window and how it shows the ground: a square of `size` pixels whose
// top-left corner is (left, top), showing the square of the ground from (worldMinX, worldMinZ) that
// is `worldSize` units wide, +x to the right and +z up.
struct MinimapLayout {
    float left = 0.0f, top = 0.0f, size = 1.0f;
    float worldMinX = 0.0f, worldMinZ = 0.0f, worldSize = 1.0f;

    glm::vec2 pixelAt(float x, float z) const;
    // The ground's (x, z) under a pixel.
    glm::vec2 groundAt(glm::vec2 pixel) const;
    bool contains(glm::vec2 pixel) const;
};

// The map's place in a window `width` × `height` showing the ground in `terrainBounds` (minimum x, y,
// z, then maximum x, y, z): kMinimapSize pixels (less in a window too small for it), kMinimapMargin
// from the right and bottom edges.
inline constexpr float kMinimapSize = 200.0f;
inline constexpr float kMinimapMargin = 12.0f;
MinimapLayout minimapLayout(uint32_t width, uint32_t height, const std::array<float, 6>& terrainBounds);

// The ground the camera shows: where the rays through the window's four corners (top left, top right,
// bottom right, bottom left) meet the level plane at `groundLevel`; a ray that does not come down to
// it within `reach` counts as reaching `reach` along its level direction.
std::array<glm::vec3, 4> viewFootprint(const std::array<glm::vec3, 4>& cornerRayStarts,
                                       const std::array<glm::vec3, 4>& cornerRayDirections, float groundLevel,
                                       float reach);

// The part of `polygon` (ground x, z) that lies on the map's square, `size` units from `minimum`, as
// the outline of that part: empty when they do not meet. The outline is drawn clipped this way rather
// than cut at the map's frame, so that a view larger than the map reads as the map's own edges and not as
// the stray pieces of far edges crossing it.
std::vector<glm::vec2> clipToSquare(const std::vector<glm::vec2>& polygon, glm::vec2 minimum, float size);

class Minimap {
public:
    // The shading texture's size in texels a side.
    static constexpr uint16_t kShadingTexels = 64;
    static constexpr float kDotRadius = 3.0f;
    static constexpr uint32_t kDotOutlineColour = 0xFF000000;   // ABGR
    static constexpr uint32_t kFrameColour = 0xFF202020;        // ABGR
    static constexpr uint32_t kViewOutlineColour = 0xFFFFFFFF;  // ABGR
    static constexpr uint32_t kLowGroundColour = 0xFF327846;    // ABGR: green
    static constexpr uint32_t kHighGroundColour = 0xFF3C6482;   // ABGR: brown
    static constexpr float kViewOutlineReach = 200.0f;

    explicit Minimap(GameContext& game);
    ~Minimap();
    Minimap(const Minimap&) = delete;
    Minimap& operator=(const Minimap&) = delete;

    // Whether a window pixel lies on the map (as laid out by the last update).
    bool contains(PixelPosition pixel) const;
    // The ground point a pixel of the map shows.
    glm::vec3 groundPointAt(PixelPosition pixel) const;
    const MinimapLayout& layout() const { return layout_; }

    // Once a frame, before the world reads the mouse: lays the map out for the window and carries out
    // a click on it. Returns whether the mouse is the map's this frame (a button pressed on it is still
    // held), in which case the world must not take the buttons as its own.
    bool update(const orvel::AppState& input);
    // Draws the map; between the UI frame's start and its render.
    void draw();

    // The ground the camera shows on the map, as the outline draws it: its corners at the level of the
    // terrain's middle height; empty when the view shows none of the map.
    std::vector<glm::vec3> viewOutline() const;
    // The map's dots: a pixel and an ABGR colour for every living soldier.
    struct Dot {
        glm::vec2 pixel;
        uint32_t colour;
    };
    std::vector<Dot> dots() const;

private:
    // Makes the shading texture again when the terrain has loaded other heights since it was made.
    void refreshShading();

    GameContext& game_;
    MinimapLayout layout_;
    kit::TextureHandle shading_;
    // The terrain's revision the shading was made from.
    uint64_t shadedRevision_ = 0;
    // A button pressed on the map is held.
    bool holding_ = false;
};

}  // namespace halvo
