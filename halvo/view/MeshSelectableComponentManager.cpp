#include "halvo/view/MeshSelectableComponentManager.h"

#include "orvel/assets/Mesh.h"
#include "orvel/render/SelectionBuffer.h"

namespace halvo {

const char MeshSelectableComponentName[] = "MeshSelectable";

MeshSelectableComponentManager::MeshSelectableComponentManager(std::shared_ptr<orvel::TaskScheduler> scheduler,
                                                               orvel::Renderer* renderer,
                                                               std::shared_ptr<orvel::SelectionBuffer> selectionBuffer)
    : selectionBuffer_(std::move(selectionBuffer)),
      instancing_(std::move(scheduler), orvel::SelectionBuffer::instanceLayout()),
      renderCallback_(renderer, this) {}

std::shared_ptr<MeshSelectableImpl> MeshSelectableComponentManager::create(EntityImpl* entity, MeshResource mesh,
                                                                           bool selectable) {
    instancing_.findTransforms(entity);
    return createWith(entity, [&](uint16_t handle) {
        SelectableInstance instance;
        if (selectable) instance.colour = orvel::SelectionBuffer::idColour(entity->id);
        instancing_.add(handle, mesh, nullptr, instance);
    });
}

void MeshSelectableComponentManager::onCreate(uint16_t handle, EntityImpl*) { instancing_.grow(handle); }

void MeshSelectableComponentManager::onDestroy(uint16_t handle) { instancing_.remove(handle); }

uint32_t MeshSelectableComponentManager::pickedEntity(uint32_t frameNumber) {
    return selectionBuffer_ ? selectionBuffer_->update(frameNumber) : 0;
}

uint64_t MeshSelectableComponentManager::pickReadsStarted() const {
    return selectionBuffer_ ? selectionBuffer_->readsStarted() : 0;
}

uint64_t MeshSelectableComponentManager::pickReadsCompleted() const {
    return selectionBuffer_ ? selectionBuffer_->readsCompleted() : 0;
}

void MeshSelectableComponentManager::update(const ChangedEntitySet& changed, const DrawnPoses* poses) {
    if (count() == 0 || changed.empty()) return;
    instancing_.update(
        changed, [this](EntityId id) { return handleOf(id); }, poses);
}

void MeshSelectableComponentManager::render(orvel::RenderPass pass, const glm::mat4& view,
                                            const glm::mat4& projection) {
    if (pass != orvel::RenderPass::Selection || !selectionBuffer_) return;
    selectionBuffer_->setPickingView(pickPosition_, view, projection);
    instancing_.forEachGroup([&](InstanceGroup& group) {
        instancing_.upload(group);
        if (const std::shared_ptr<orvel::Mesh> mesh = group.mesh->value()) {
            selectionBuffer_->drawMesh(*mesh, group.instanceBuffer, 0, group.size());
        }
    });
}

}  // namespace halvo
