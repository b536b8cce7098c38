#pragma once

// What the mesh renderers draw for each entity between two ticks of the simulation: an entity that
// moved in the last tick is drawn between where it stood after the tick before and where it stands
// now (positions interpolated, rotations spherically), so that motion is smooth at any frame rate
// however the frames fall between the ticks. Drawing never writes the simulation's transforms: the
// blended poses live here and reach only the instance data.
//
// Application thread; `poseOf` is read by the renderers' workers between `blend` and the next tick.

#include <cstdint>
#include <glm/mat4x4.hpp>
#include <vector>

#include "halvo/ecs/TransformComponentManager.h"

namespace halvo {

class DrawnPoses {
public:
    // After a tick: `moved` holds every entity whose world matrix changed in it (and since the tick
    // before). An entity made in the tick, or whose transform handle came to it from another, is drawn
    // where it is, not slid from somewhere.
    void endTick(const TransformComponentManager& transforms, const ChangedEntitySet& moved);
    // Before drawing, `blend` of the way from the last tick towards the next: the poses of the entities
    // that moved in the last tick. Returns the entities whose drawn pose may differ from the last frame's:
    // those, the ones that stopped in the last tick, and `changed` (what changed since the last tick,
    // outside it).
    const ChangedEntitySet& blend(const TransformComponentManager& transforms, float blend,
                                  const ChangedEntitySet& changed);
    // The pose to draw for transform `handle`, whose world matrix is `world`.
    const glm::mat4& poseOf(uint16_t handle, const glm::mat4& world) const {
        return handle < blending_.size() && blending_[handle] != 0 ? drawn_[handle] : world;
    }
    // Forgets every pose: the next tick draws everything where it stands (a world cleared or loaded).
    void reset();

    // The matrix a fraction `t` of the way from `from` to `to`: translation and scale linear, the
    // rotation along the shorter arc.
    static glm::mat4 interpolate(const glm::mat4& from, const glm::mat4& to, float t);

private:
    void grow(size_t size);

    // Per transform handle: the pose after the tick before the last and after the last, the entity they
    // belong to, whether the handle blends now, and its pose drawn this frame.
    std::vector<glm::mat4> before_, after_;
    std::vector<EntityId> owners_;
    std::vector<uint8_t> blending_;
    std::vector<glm::mat4> drawn_;
    // The handles that blend (moved in the last tick) and those that stopped in it, with their entities.
    std::vector<uint16_t> moving_;
    std::vector<EntityId> stopped_;
    ChangedEntitySet redraw_;
};

}  // namespace halvo
