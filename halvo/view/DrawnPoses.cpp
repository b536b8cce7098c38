/*
 * Turns the jumps between ticks into in-between poses, held in arrays indexed by transform handle.
 * Ending a tick shifts each moved entity's last pose back and records its new one; blending then
 * fills the drawn poses that readers pick up wherever a handle is marked as blending. After each
 * tick a blend has to run before poses are read, or a marked handle still yields an older drawn
 * pose.
 */
#include "halvo/view/DrawnPoses.h"

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

namespace halvo {

namespace {
// blending_: not blending, blending, blending from the tick before (while a tick sorts them).
constexpr uint8_t kStill = 0, kBlending = 1, kBlendedBefore = 2;
}  // namespace

void DrawnPoses::grow(size_t size) {
    // The arrays grow together and never shrink, so the size of one stands for all. New slots have
    // owner 0, which sends an entity's first move down the new-owner path in endTick.
    if (size <= before_.size()) return;
    before_.resize(size, glm::mat4(1.0f));
    after_.resize(size, glm::mat4(1.0f));
    owners_.resize(size, 0);
    blending_.resize(size, kStill);
    drawn_.resize(size, glm::mat4(1.0f));
}

void DrawnPoses::endTick(const TransformComponentManager& transforms, const ChangedEntitySet& moved) {
    grow(transforms.arraySize());
    for (uint16_t handle : moving_) blending_[handle] = kBlendedBefore;
    std::vector<uint16_t> wasMoving;
    wasMoving.swap(moving_);
    for (EntityId id : moved) {
        const uint16_t handle = transforms.handleOf(id);
        if (handle == orvel::kInvalidHandle) continue;
        const glm::mat4& world = *transforms.worldMatrix(handle);
        // With both poses equal and the handle still, nothing slides from the former owner's
        // place. Queuing the id makes the next blend report it once.
        if (owners_[handle] != id) {
            owners_[handle] = id;
            before_[handle] = after_[handle] = world;
            blending_[handle] = kStill;
            stopped_.push_back(id);
            continue;
        }
        // An entity at x = 0, 1 and 3 after successive ticks now has 1 before and 3 after, so a
        // blend of 0.5 draws it at 2.
        before_[handle] = after_[handle];
        after_[handle] = world;
        blending_[handle] = kBlending;
        moving_.push_back(handle);
    }
    for (uint16_t handle : wasMoving) {
        // A handle that still has this mark moved in the tick before but not in this one; those
        // that moved again or changed owner were re-marked above.
        if (blending_[handle] != kBlendedBefore) continue;
        blending_[handle] = kStill;
        before_[handle] = after_[handle];
        stopped_.push_back(owners_[handle]);
    }
}

const ChangedEntitySet& DrawnPoses::blend(const TransformComponentManager& transforms, float blend,
                                          const ChangedEntitySet& changed) {
    std::vector<EntityId> redraw(changed.begin(), changed.end());
    redraw.insert(redraw.end(), stopped_.begin(), stopped_.end());
    stopped_.clear();
    // This must precede the loop below, which would otherwise draw and report an entity that no
    // longer holds the handle.
    std::erase_if(moving_, [&](uint16_t handle) {
        // The entity went, and maybe another took its transform, since the tick.
        if (transforms.handleOf(owners_[handle]) == handle) return false;
        blending_[handle] = kStill;
        owners_[handle] = 0;
        return true;
    });
    for (uint16_t handle : moving_) {
        drawn_[handle] = interpolate(before_[handle], after_[handle], blend);
        redraw.push_back(owners_[handle]);
    }
    redraw_.assign(std::move(redraw));
    return redraw_;
}

void DrawnPoses::reset() {
    // Between calls only handles in moving_ have a mark set, so clearing those clears them all.
    // The old matrices may stay, because owner 0 makes endTick overwrite them before use.
    for (uint16_t handle : moving_) blending_[handle] = kStill;
    moving_.clear();
    stopped_.clear();
    std::fill(owners_.begin(), owners_.end(), 0);
}

glm::mat4 DrawnPoses::interpolate(const glm::mat4& from, const glm::mat4& to, float t) {
    const glm::vec3 fromScale(glm::length(glm::vec3(from[0])), glm::length(glm::vec3(from[1])),
                              glm::length(glm::vec3(from[2])));
    const glm::vec3 toScale(glm::length(glm::vec3(to[0])), glm::length(glm::vec3(to[1])),
                            glm::length(glm::vec3(to[2])));
    if (fromScale.x == 0.0f || fromScale.y == 0.0f || fromScale.z == 0.0f || toScale.x == 0.0f || toScale.y == 0.0f ||
        toScale.z == 0.0f) {
        // A zero-length axis has no direction to divide out, so the pose holds at `from` and
        // switches to `to` once t reaches 1.
        return t < 1.0f ? from : to;
    }
    const glm::mat3 fromRotation(glm::vec3(from[0]) / fromScale.x, glm::vec3(from[1]) / fromScale.y,
                                 glm::vec3(from[2]) / fromScale.z);
    const glm::mat3 toRotation(glm::vec3(to[0]) / toScale.x, glm::vec3(to[1]) / toScale.y,
                               glm::vec3(to[2]) / toScale.z);
    // Blending matrix elements directly would shrink a turning object: halfway through a quarter
    // turn its axes would be about 0.71 long. Hence scale is divided out first and multiplied back
    // in below.
    const glm::quat rotation = glm::slerp(glm::quat_cast(fromRotation), glm::quat_cast(toRotation), t);
    const glm::mat3 turned = glm::mat3_cast(rotation);
    const glm::vec3 scale = glm::mix(fromScale, toScale, t);
    glm::mat4 result(1.0f);
    result[0] = glm::vec4(turned[0] * scale.x, 0.0f);
    result[1] = glm::vec4(turned[1] * scale.y, 0.0f);
    result[2] = glm::vec4(turned[2] * scale.z, 0.0f);
    result[3] = glm::mix(from[3], to[3], t);
    return result;
}

}  // namespace halvo
