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
    void setPickPosition(float x, float y);
    // Draws the next selection pass even when nothing has moved: a click waits for what is under it.
    void requestPick() { passWanted_ = true; }
    // Selection passes drawn so far. The pass is drawn only when the pick position or the camera has
    // moved, something has moved in or out of the picking view, a mesh has arrived or a component come or
    // gone (or a pick was asked for), and only with a read-back of its own: the picture it reads is the
    // same until then, and drawing it costs the frame a good part of its time.
    uint64_t passesDrawn() const { return passesDrawn_; }
    // Draws the pass in every frame that has no read on its way, as the game did before it drew it on
    // demand; for measuring what that costs.
    void setPassEveryFrame(bool every) { passEveryFrame_ = every; }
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
    // Whether one of the changed entities' instances, where it stands in its group now, may show in the
    // picking view last drawn.
    bool movedUnderThePick(const ChangedEntitySet& changed) const;

    std::shared_ptr<orvel::SelectionBuffer> selectionBuffer_;
    glm::vec2 pickPosition_{0.0f};
    bool passWanted_ = true;
    bool passEveryFrame_ = false;
    uint64_t passesDrawn_ = 0;
    glm::mat4 lastView_{0.0f};
    glm::mat4 lastProjection_{0.0f};
    size_t lastLoadedGroups_ = 0;
    Instancing instancing_;
    // Last, so that the renderer no longer reaches the manager while its other members go.
    orvel::RenderCallbackLink<MeshSelectableComponentManager> renderCallback_;
};

}  // namespace halvo
