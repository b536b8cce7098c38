/*
 * Keeps unit ids rather than pointers and looks each one up in the world again at use, through one
 * shared test for a living unit. Storing and recalling filter a group by that test, while reading
 * its members or renaming them does not consult the world. The double-press timing stands apart
 * and remembers only the last press.
 */
#include "halvo/view/ControlGroups.h"

#include <algorithm>
#include <cstdlib>

#include "halvo/sim/GameWorld.h"
#include "halvo/sim/Squad.h"
#include "halvo/sim/Unit.h"
#include "halvo/view/SquadSelection.h"

namespace halvo {

namespace {
const Unit* livingUnit(const GameWorld& world, EntityId id) {
    // The cast gives null both for a null lookup and for an entity that is not a Unit, so callers
    // need a single check.
    const auto* unit = dynamic_cast<const Unit*>(world.find(id));
    return unit != nullptr && unit->alive() && !unit->retired() ? unit : nullptr;
}
}  // namespace

void ControlGroups::store(int digit, std::span<const EntityId> units, const GameWorld& world) {
    if (!isGroup(digit)) return;
    std::vector<EntityId>& group = groups_[size_t(digit)];
    // Clearing comes before `units` is read, so the span must not view this same group.
    group.clear();
    for (EntityId id : units) {
        // The first occurrence wins and order is kept: ids 4, 7, 4 are stored as 4, 7.
        if (livingUnit(world, id) != nullptr && std::find(group.begin(), group.end(), id) == group.end()) {
            group.push_back(id);
        }
    }
}

std::vector<EntityId> ControlGroups::recall(int digit, const GameWorld& world) {
    if (!isGroup(digit)) return {};
    std::vector<EntityId>& group = groups_[size_t(digit)];
    // The pruning is done on the stored group, so members() also stops listing the dropped ids.
    std::erase_if(group, [&](EntityId id) { return livingUnit(world, id) == nullptr; });
    return group;
}

void ControlGroups::rename(const std::function<EntityId(EntityId)>& renamed) {
    for (std::vector<EntityId>& group : groups_) {
        for (EntityId& id : group) id = renamed(id);
        std::erase(group, EntityId(0));
    }
}

const std::vector<EntityId>& ControlGroups::members(int digit) const {
    static const std::vector<EntityId> kNone;
    return isGroup(digit) ? groups_[size_t(digit)] : kNone;
}

bool DoublePress::press(int what, float seconds, PixelPosition at) {
    const bool repeats = what == last_ && seconds - lastSeconds_ <= kSeconds && std::abs(at.x - lastAt_.x) <= kPixels &&
                         std::abs(at.y - lastAt_.y) <= kPixels;
    // With presses of one key at 1.0, 1.3 and 1.5 seconds, the second returns true and leaves
    // kNothing here, so the third returns false.
    last_ = repeats ? kNothing : what;
    lastSeconds_ = seconds;
    lastAt_ = at;
    return repeats;
}

std::vector<EntityId> sideOnScreen(const GameWorld& world, EntityId of, const glm::mat4& viewProjection, uint32_t width,
                                   uint32_t height) {
    const Unit* clicked = livingUnit(world, of);
    if (clicked == nullptr) return {};
    std::vector<EntityId> side =
        unitsInRectangle(world, viewProjection, {0, 0}, {int32_t(width), int32_t(height)}, width, height);
    std::erase_if(side, [&](EntityId id) {
        const Unit* unit = livingUnit(world, id);
        return unit == nullptr || unit->faction() != clicked->faction();
    });
    return side;
}

bool groupCentre(const GameWorld& world, std::span<const EntityId> members, glm::vec3& centre) {
    glm::vec3 sum(0.0f);
    size_t count = 0;
    for (EntityId id : members) {
        if (const Unit* unit = livingUnit(world, id)) {
            sum += unit->position();
            ++count;
        }
    }
    // `centre` is left untouched here, and the division below never sees a zero count.
    if (count == 0) return false;
    centre = sum / float(count);
    return true;
}

}  // namespace halvo
