#pragma once

// The player's control groups and the timing of double presses. Ctrl + a digit stores the selection as
// that digit's group; the digit alone selects the group again, and the same digit twice in quick
// succession centres the camera on it. A double click selects every soldier of the clicked one's side
// on the screen. Members are held by entity id: a unit that has died or left the world drops out of
// its group when the group is next recalled. Application thread only.

#include <array>
#include <functional>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <span>
#include <vector>

#include "halvo/ecs/EntityManager.h"
#include "halvo/view/ScreenOverlay.h"

namespace halvo {

class GameWorld;

class ControlGroups {
public:
    // Groups 1 … 9 (the digit keys); 0 is not a group.
    static constexpr int kFirstGroup = 1;
    static constexpr int kLastGroup = 9;

    static bool isGroup(int digit) { return digit >= kFirstGroup && digit <= kLastGroup; }
    // Replaces the group with the living units among `units`.
    void store(int digit, std::span<const EntityId> units, const GameWorld& world);
    // The group's members that are still living units of `world`; the others leave the group.
    std::vector<EntityId> recall(int digit, const GameWorld& world);
    const std::vector<EntityId>& members(int digit) const;
    // Every member by the id `renamed` gives it (the same units made again, with new ids); a member
    // it gives 0 leaves its group.
    void rename(const std::function<EntityId(EntityId)>& renamed);

private:
    std::array<std::vector<EntityId>, kLastGroup + 1> groups_;
};

// Tells a second press from a first: the same key or button, soon after and (for the mouse) near where
// the first one was. Each double press ends its sequence, so a third press starts a new one.
class DoublePress {
public:
    static constexpr float kSeconds = 0.4f;
    static constexpr int32_t kPixels = 6;

    // True when this press of `what` at `at`, at `seconds` on the game's clock, repeats the last one.
    bool press(int what, float seconds, PixelPosition at = {});

private:
    static constexpr int kNothing = -1;
    int last_ = kNothing;
    float lastSeconds_ = 0.0f;
    PixelPosition lastAt_;
};

// The game's living units of `world`, on the screen of the camera with `viewProjection` (a window
// `width` by `height`), that are on the side `of` is on. Empty when `of` is no living unit.
std::vector<EntityId> sideOnScreen(const GameWorld& world, EntityId of, const glm::mat4& viewProjection, uint32_t width,
                                   uint32_t height);

// The centre of the members' feet that are still units of `world`; false when none is.
bool groupCentre(const GameWorld& world, std::span<const EntityId> members, glm::vec3& centre);

}  // namespace halvo
