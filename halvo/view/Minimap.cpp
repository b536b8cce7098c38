/*
 * Maps window pixels to ground points and back through one square layout, which the clicks, the
 * dots, the camera's outline and the terrain picture all share. Each frame update renews that
 * layout and acts on mouse presses, then draw paints with it, so update has to come first for the
 * map to fit the current window. The camera's outline is made by meeting four corner rays with a
 * level plane and clipping the result to the map's square. The terrain picture is computed texel
 * by texel and kept until the terrain's revision changes.
 */
#include "halvo/view/Minimap.h"
#include "halvo/view/MinimapDots.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>

#include "halvo/game/GameContext.h"
#include "halvo/sim/GameWorld.h"
#include "halvo/sim/Terrain.h"
#include "halvo/sim/Unit.h"
#include "halvo/view/CameraFreeMove.h"
#include "halvo/view/DeveloperMenu.h"
#include "halvo/view/FactionColours.h"
#include "orvel/platform/Platform.h"
#include "orvel/render/UiContext.h"

namespace halvo {

namespace {

// The frame around the map, in pixels.
constexpr float kFrameWidth = 2.0f;
constexpr float kViewOutlineThickness = 1.5f;
// The light the shading takes, from the upper left of the map, and how much steeper than they are
// the slopes are shaded: the terrain's two units of height over 45 would hardly show otherwise.
constexpr glm::vec3 kLightDirection{-0.5f, 0.7f, 0.5f};
constexpr float kReliefExaggeration = 6.0f;
// The share of brightness left on a slope turned away from the light. Flat ground, whose normal
// meets the light at a cosine of about 0.70, comes out at 0.45 + 0.55 * 0.70, about 0.84.
constexpr float kAmbientShade = 0.45f;
// A ray must come down at least this steeply to meet the ground in the view's footprint.
constexpr float kDownward = 1e-4f;

// Red sits in the lowest byte: 0xFF327846 gives (70, 120, 50). Alpha is dropped.
glm::vec3 channels(uint32_t abgr) {
    return {float(abgr & 0xFF), float((abgr >> 8) & 0xFF), float((abgr >> 16) & 0xFF)};
}

}  // namespace

// Pixels count downwards while z grows upwards on the map, hence the 1 - ... for the second
// coordinate. With left 1068, top 508, size 200 and a ground square of 100 units, a point 25 units
// in from both minimums lands on (1118, 658). Points off the square are not clamped and give
// pixels off the map.
glm::vec2 MinimapLayout::pixelAt(float x, float z) const {
    return {left + (x - worldMinX) / worldSize * size, top + (1.0f - (z - worldMinZ) / worldSize) * size};
}

// The exact inverse of pixelAt; the two must be changed together or clicks no longer hit what is
// drawn.
glm::vec2 MinimapLayout::groundAt(glm::vec2 pixel) const {
    return {worldMinX + (pixel.x - left) / size * worldSize, worldMinZ + (1.0f - (pixel.y - top) / size) * worldSize};
}

// The right and bottom edges are excluded, so a 200 pixel map starting at 1068 ends with pixel
// 1267.
bool MinimapLayout::contains(glm::vec2 pixel) const {
    return pixel.x >= left && pixel.x < left + size && pixel.y >= top && pixel.y < top + size;
}

MinimapLayout minimapLayout(uint32_t width, uint32_t height, const std::array<float, 6>& terrainBounds) {
    MinimapLayout layout;
    const float room = std::min(float(width), float(height)) - 2.0f * kMinimapMargin;
    // In a very small window the room can be negative; the floor of one pixel keeps groundAt from
    // dividing by zero. A window of 1280 by 720 gives size 200, left 1068 and top 508.
    layout.size = std::max(std::min(kMinimapSize, room), 1.0f);
    layout.left = float(width) - kMinimapMargin - layout.size;
    layout.top = float(height) - kMinimapMargin - layout.size;
    const float spanX = terrainBounds[3] - terrainBounds[0], spanZ = terrainBounds[5] - terrainBounds[2];
    layout.worldSize = std::max({spanX, spanZ, 1.0f});
    // The longer side fills the map, the shorter one is centred.
    layout.worldMinX = terrainBounds[0] - 0.5f * (layout.worldSize - spanX);
    // Terrain from 0 to 100 in x and 0 to 60 in z gives a worldSize of 100 and a worldMinZ of -20,
    // leaving a strip 20 units wide above and below it.
    layout.worldMinZ = terrainBounds[2] - 0.5f * (layout.worldSize - spanZ);
    return layout;
}

std::array<glm::vec3, 4> viewFootprint(const std::array<glm::vec3, 4>& cornerRayStarts,
                                       const std::array<glm::vec3, 4>& cornerRayDirections, float groundLevel,
                                       float reach) {
    std::array<glm::vec3, 4> footprint{};
    for (size_t i = 0; i < footprint.size(); ++i) {
        const glm::vec3 start = cornerRayStarts[i], direction = cornerRayDirections[i];
        if (direction.y < -kDownward) {
            // The distance is counted in lengths of the direction, so it compares with reach in
            // world units only for directions of unit length. From a height of 10 above the plane
            // with direction.y at -0.5 it is 20. It is negative when the start lies below the
            // plane.
            const float distance = (groundLevel - start.y) / direction.y;
            if (distance >= 0.0f && distance <= reach) {
                footprint[i] = start + direction * distance;
                continue;
            }
        }
        glm::vec3 level(direction.x, 0.0f, direction.z);
        const float length = glm::length(level);
        // A vertical ray has no level direction; instead of dividing by zero, its corner becomes
        // the point level with the plane directly under or over the start.
        level = length > 0.0f ? level / length : glm::vec3(0.0f);
        footprint[i] = glm::vec3(start.x, groundLevel, start.z) + level * reach;
    }
    return footprint;
}

std::vector<glm::vec2> clipToSquare(const std::vector<glm::vec2>& polygon, glm::vec2 minimum, float size) {
    // One half-plane of the square after another: an axis, a bound and which side of it is kept.
    struct Edge {
        int axis;
        float bound;
        bool keepAbove;
    };
    const glm::vec2 maximum = minimum + glm::vec2(size);
    const std::array<Edge, 4> edges{{
        {0, minimum.x, true},
        {0, maximum.x, false},
        {1, minimum.y, true},
        {1, maximum.y, false},
    }};
    // Each pass cuts the outline left by the previous one along a single edge, and the order of
    // the corners is kept throughout.
    std::vector<glm::vec2> kept = polygon, next;
    for (const Edge& edge : edges) {
        if (kept.empty()) break;
        next.clear();
        auto inside = [&](glm::vec2 p) {
            return edge.keepAbove ? p[edge.axis] >= edge.bound : p[edge.axis] <= edge.bound;
        };
        for (size_t i = 0; i < kept.size(); ++i) {
            // The modulo pairs the last corner with the first, so the closing side is cut as well.
            const glm::vec2 from = kept[i], to = kept[(i + 1) % kept.size()];
            const bool fromInside = inside(from), toInside = inside(to);
            if (fromInside) next.push_back(from);
            if (fromInside != toInside) {
                // One end is inside and the other is not, so the two coordinates differ and the
                // divisor is not zero. For the bound x = 0, the side from (-2, 0) to (6, 4) gives
                // 0.25 and the crossing (0, 1).
                const float along = (edge.bound - from[edge.axis]) / (to[edge.axis] - from[edge.axis]);
                glm::vec2 crossing = from + (to - from) * along;
                // Exactly on the bound, whatever the rounding of the line's other coordinate.
                crossing[edge.axis] = edge.bound;
                next.push_back(crossing);
            }
        }
        std::swap(kept, next);
    }
    return kept;
}

Minimap::Minimap(GameContext& game) : game_(game) {
    // Laid out for the window's start size until the first update.
    const orvel::AppState window;
    layout_ = minimapLayout(window.width, window.height, game_.world().terrain().bounds());
}

Minimap::~Minimap() {
    if (kit::isValid(shading_)) kit::destroy(shading_);
}

bool Minimap::contains(PixelPosition pixel) const {
    return layout_.contains(glm::vec2(float(pixel.x), float(pixel.y)));
}

glm::vec3 Minimap::groundPointAt(PixelPosition pixel) const {
    const glm::vec2 ground = layout_.groundAt(glm::vec2(float(pixel.x), float(pixel.y)));
    // The vec2 holds x and z, so ground.y is the world's z here.
    return {ground.x, game_.world().terrain().heightAt(ground.x, ground.y), ground.y};
}

bool Minimap::update(const orvel::AppState& input) {
    // Done before the presses are read, so that they are tested against the map's place in the
    // current window.
    layout_ = minimapLayout(input.width, input.height, game_.world().terrain().bounds());
    if (!input.mouse) return false;
    const orvel::Mouse& mouse = *input.mouse;
    // Each press where it happened, so that a click shorter than a frame counts too.
    for (const orvel::Mouse::ButtonTransition& transition : mouse.transitions()) {
        const bool button =
            transition.button == orvel::MouseButton::Left || transition.button == orvel::MouseButton::Right;
        const PixelPosition at{transition.x, transition.y};
        // Behind the pause menu the map takes no click either.
        if (!transition.down || !button || holding_ || !contains(at) || developerWindowWantsMouse() ||
            game_.inputBlocked()) {
            continue;
        }
        // Set before the current button state is looked at, so a press already released by now
        // still makes this frame the map's; the flag then drops at the end of this call. While it
        // is set, further presses are ignored.
        holding_ = true;
        if (transition.button == orvel::MouseButton::Right) {
            game_.orderSelectionTo(groundPointAt(at));
        } else {
            game_.camera().centreOn(groundPointAt(at));
        }
    }
    const bool left = mouse.button(orvel::MouseButton::Left);
    // While the left button stays down the camera follows the pointer, kept to the map's edges.
    if (holding_ && left) {
        const orvel::Mouse::Position position = mouse.position();
        // One pixel short of the size, because contains excludes the far edges.
        const float last = layout_.size - 1.0f;
        const PixelPosition clamped{
            int32_t(std::clamp(float(position.x), layout_.left, layout_.left + last)),
            int32_t(std::clamp(float(position.y), layout_.top, layout_.top + last)),
        };
        game_.camera().centreOn(groundPointAt(clamped));
    }
    // Taken before the flag is cleared, so the frame in which the button is released still belongs
    // to the map and the world does not act on that release.
    const bool mine = holding_;
    if (!left && !mouse.button(orvel::MouseButton::Right)) holding_ = false;
    return mine;
}

std::vector<glm::vec3> Minimap::viewOutline() const {
    // The corners go round the window in order; any other order would make the outline cross
    // itself.
    static constexpr std::array<glm::vec2, 4> kCorners{{{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}}};
    std::array<glm::vec3, 4> starts{}, directions{};
    for (size_t i = 0; i < kCorners.size(); ++i) {
        const Ray ray = game_.camera().renderCamera().screenRay(kCorners[i], 1.0f);
        starts[i] = ray.start;
        directions[i] = ray.end - ray.start;
    }
    const std::array<float, 6> bounds = game_.world().terrain().bounds();
    // The bounds hold the minimum y at 1 and the maximum y at 4. A single middle level stands in
    // for the real relief, so the outline is approximate on hilly ground.
    const float level = 0.5f * (bounds[1] + bounds[4]);
    const std::array<glm::vec3, 4> footprint = viewFootprint(starts, directions, level, kViewOutlineReach);
    std::vector<glm::vec2> ground;
    for (const glm::vec3& corner : footprint) ground.emplace_back(corner.x, corner.z);
    std::vector<glm::vec3> outline;
    for (const glm::vec2& corner :
         clipToSquare(ground, glm::vec2(layout_.worldMinX, layout_.worldMinZ), layout_.worldSize)) {
        outline.emplace_back(corner.x, level, corner.y);
    }
    return outline;
}

std::vector<Minimap::Dot> Minimap::dots() const {
    std::vector<Dot> found;
    const GameWorld& world = game_.world();
    const uint16_t* slots = world.denseSlots();
    for (uint16_t i = 0; i < world.objectCount(); ++i) {
        const auto* unit = dynamic_cast<const Unit*>(world.objectAt(slots[i]));
        // The transform is checked before the position is asked for. Units beyond the map's square
        // are still listed; draw clips their dots.
        if (unit == nullptr || !unit->alive() || unit->transform() == nullptr) continue;
        const glm::vec3 position = unit->position();
        found.push_back(Dot{layout_.pixelAt(position.x, position.z), factionColour(unit->faction())});
    }
    return found;
}

void Minimap::refreshShading() {
    const Terrain& terrain = game_.world().terrain();
    // The validity test also brings the work back on a later frame when kit was not yet
    // initialised, even though the revision has been recorded by then.
    if (terrain.revision() == shadedRevision_ && kit::isValid(shading_)) return;
    shadedRevision_ = terrain.revision();
    if (!kit::isInitialized()) return;
    if (kit::isValid(shading_)) kit::destroy(shading_);

    const float texel = layout_.worldSize / float(kShadingTexels);
    // Flat terrain has no height range; the small minimum avoids a division by zero and gives it
    // the low ground's colour.
    const float heightRange = std::max(terrain.maxHeight() - terrain.minHeight(), 1e-3f);
    const glm::vec3 light = glm::normalize(kLightDirection);
    const glm::vec3 low = channels(kLowGroundColour), high = channels(kHighGroundColour);
    std::vector<uint8_t> pixels(size_t(kShadingTexels) * kShadingTexels * 4);
    for (uint16_t row = 0; row < kShadingTexels; ++row) {
        for (uint16_t column = 0; column < kShadingTexels; ++column) {
            // Row 0 is the map's top, the far +z side.
            const float x = layout_.worldMinX + (float(column) + 0.5f) * texel;
            const float z = layout_.worldMinZ + layout_.worldSize - (float(row) + 0.5f) * texel;
            const float height = terrain.heightAt(x, z);
            // The slope is the height difference between the neighbours one texel away on either
            // side, divided by the two texels between them.
            const float slopeX = (terrain.heightAt(x + texel, z) - terrain.heightAt(x - texel, z)) / (2.0f * texel);
            const float slopeZ = (terrain.heightAt(x, z + texel) - terrain.heightAt(x, z - texel)) / (2.0f * texel);
            // For a height field the normal is (-slopeX, 1, -slopeZ); scaling only the slopes
            // tilts it further without altering level ground.
            const glm::vec3 normal =
                glm::normalize(glm::vec3(-slopeX * kReliefExaggeration, 1.0f, -slopeZ * kReliefExaggeration));
            const float shade = kAmbientShade + (1.0f - kAmbientShade) * std::max(glm::dot(normal, light), 0.0f);
            const float along = std::clamp((height - terrain.minHeight()) / heightRange, 0.0f, 1.0f);
            const glm::vec3 colour = glm::clamp((low + (high - low) * along) * shade, 0.0f, 255.0f);
            uint8_t* texelBytes = &pixels[(size_t(row) * kShadingTexels + column) * 4];
            texelBytes[0] = uint8_t(colour.r);
            texelBytes[1] = uint8_t(colour.g);
            texelBytes[2] = uint8_t(colour.b);
            texelBytes[3] = 0xFF;
        }
    }
    shading_ = kit::createTexture2D(kShadingTexels, kShadingTexels, false, 1, kit::TextureFormat::RGBA8,
                                    kit::kSamplerUClamp | kit::kSamplerVClamp,
                                    kit::copy(pixels.data(), uint32_t(pixels.size())));
}

void Minimap::draw() {
    refreshShading();
    ImDrawList* list = ImGui::GetBackgroundDrawList();
    const ImVec2 topLeft(layout_.left, layout_.top);
    const ImVec2 bottomRight(layout_.left + layout_.size, layout_.top + layout_.size);
    // Filled under the whole map and kFrameWidth beyond it; what is painted next leaves only the
    // rim visible.
    list->AddRectFilled(ImVec2(topLeft.x - kFrameWidth, topLeft.y - kFrameWidth),
                        ImVec2(bottomRight.x + kFrameWidth, bottomRight.y + kFrameWidth), ImU32(kFrameColour));
    if (kit::isValid(shading_)) {
        list->AddImage(reinterpret_cast<ImTextureID>(uintptr_t(shading_.idx) | orvel::kUiImageOpaque), topLeft,
                       bottomRight);
    } else {
        list->AddRectFilled(topLeft, bottomRight, ImU32(kLowGroundColour));
    }
    // Keeps dots near the edge, and the outer half of an outline that runs along it, from spilling
    // over the frame.
    list->PushClipRect(topLeft, bottomRight, true);
    std::vector<ImVec2> outline;
    for (const glm::vec3& corner : viewOutline()) {
        const glm::vec2 pixel = layout_.pixelAt(corner.x, corner.z);
        outline.emplace_back(pixel.x, pixel.y);
    }
    // Clipping can leave nothing at all, and fewer than three corners enclose no area.
    if (outline.size() >= 3) {
        list->AddPolyline(outline.data(), int(outline.size()), ImU32(kViewOutlineColour), ImDrawFlags_Closed,
                          kViewOutlineThickness);
    }
    // Added after the outline, so that the dots lie on top of it.
    appendMinimapDots(*list, dots());
    list->PopClipRect();
}

}  // namespace halvo
