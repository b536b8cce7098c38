#pragma once

#include <cstdint>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec4.hpp>
#include <memory>

#include "halvo/ecs/ComponentManager.h"
#include "halvo/view/MeshInstancing.h"
#include "orvel/render/Renderer.h"

namespace orvel {
class SelectionBuffer;
}

namespace halvo {

class MeshSelectableComponentManager;
extern const char MeshSelectableComponentName[];

struct MeshSelectableImpl : ComponentImpl<MeshSelectableComponentManager> {};

// One picking instance: the world matrix, then the id colour of its entity (0 when not selectable).
struct SelectableInstance {
    glm::mat4 matrix{0.0f};
    glm::vec4 colour{0.0f};
};
static_assert(sizeof(SelectableInstance) == 80);

// Makes entities pickable with the mouse: draws their meshes into the selection buffer, each instance
// in the colour of its entity id, grouped by mesh like the mesh renderer's instances.
//
// Threading: application thread; `update` fans its per-group work out to the main scheduler and waits.
class MeshSelectableComponentManager final
    : public ComponentManager<MeshSelectableComponentManager, MeshSelectableImpl, MeshSelectableComponentName, 65534>,
      public ComponentCreator<MeshSelectableImpl, MeshResource, bool> {
public:
    using Instancing = MeshInstancing<SelectableInstance>;
    using InstanceGroup = Instancing::InstanceGroup;

    // Registers the render callback with `renderer`.
    MeshSelectableComponentManager(std::shared_ptr<orvel::TaskScheduler> scheduler, orvel::Renderer* renderer,
                                   std::shared_ptr<orvel::SelectionBuffer> selectionBuffer);

    using ComponentManager::create;
    // A component that is not selectable is drawn in the background colour and never picked.
    std::shared_ptr<MeshSelectableImpl> create(EntityImpl* entity, MeshResource mesh, bool selectable) override;

    void onCreate(uint16_t handle, EntityImpl* entity) override;
    void onDestroy(uint16_t handle) override;

    // Window-normalised (0 … 1, y down); used by the next selection pass.
    void setPickPosition(float x, float y) { pickPosition_ = glm::vec2(x, y); }
    glm::vec2 pickPosition() const { return pickPosition_; }
    // The entity under the pick position as of the last completed read-back (0 for none). Call once
    // per frame with the number the last frame returned.
    uint32_t pickedEntity(uint32_t frameNumber);
    // Read-backs of the pick started and completed so far (orvel::SelectionBuffer); both stay 0 without
    // a selection buffer.
    bool canPick() const { return selectionBuffer_ != nullptr; }
    uint64_t pickReadsStarted() const;
    uint64_t pickReadsCompleted() const;

    void update(const ChangedEntitySet& changed, const DrawnPoses* poses = nullptr);
    void render(orvel::RenderPass pass, const glm::mat4& view, const glm::mat4& projection);

    const Instancing& instancing() const { return instancing_; }

private:
    std::shared_ptr<orvel::SelectionBuffer> selectionBuffer_;
    glm::vec2 pickPosition_{0.0f};
    Instancing instancing_;
    // Last, so that the renderer no longer reaches the manager while its other members go.
    orvel::RenderCallbackLink<MeshSelectableComponentManager> renderCallback_;
};

}  // namespace halvo
