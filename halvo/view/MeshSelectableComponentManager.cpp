/*
 * Draws the meshes of pickable components into the selection buffer, each in its entity's id
 * colour, so that a read-back can tell what is under the pointer. The events that make the last
 * picture stale do not draw anything themselves: they raise passWanted_, and render adds camera
 * changes and newly loaded meshes to it. When the flag is up and no read is pending, render clears
 * it, draws one pass and starts the read whose result pickedEntity later returns. A change that
 * comes while a read is pending keeps the flag raised and is drawn afterwards.
 */
#include "halvo/view/MeshSelectableComponentManager.h"

#include <algorithm>
#include <glm/geometric.hpp>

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
        // A component that is not selectable still gets an instance; its colour stays at zero,
        // which matches the 0 that pickedEntity returns for no entity.
        SelectableInstance instance;
        if (selectable) instance.colour = orvel::SelectionBuffer::idColour(entity->id);
        instancing_.add(handle, mesh, nullptr, instance);
    });
}

void MeshSelectableComponentManager::onCreate(uint16_t handle, EntityImpl*) {
    instancing_.grow(handle);
    passWanted_ = true;
}

void MeshSelectableComponentManager::onDestroy(uint16_t handle) {
    instancing_.remove(handle);
    passWanted_ = true;
}

void MeshSelectableComponentManager::setPickPosition(float x, float y) {
    const glm::vec2 position(x, y);
    if (position != pickPosition_) passWanted_ = true;
    pickPosition_ = position;
}

uint32_t MeshSelectableComponentManager::pickedEntity(uint32_t frameNumber) {
    return selectionBuffer_ ? selectionBuffer_->update(frameNumber) : 0;
}

uint64_t MeshSelectableComponentManager::pickReadsStarted() const {
    return selectionBuffer_ ? selectionBuffer_->readsStarted() : 0;
}

uint64_t MeshSelectableComponentManager::pickReadsCompleted() const {
    return selectionBuffer_ ? selectionBuffer_->readsCompleted() : 0;
}

// Reads the matrices stored in the groups, so the answer depends on whether it is called before or
// after instancing_.update. It uses selectionBuffer_ unchecked; the caller has to make sure there
// is one.
bool MeshSelectableComponentManager::movedUnderThePick(const ChangedEntitySet& changed) const {
    for (EntityId id : changed) {
        const uint16_t handle = handleOf(id);
        const InstanceGroup* group = instancing_.groupOf(handle);
        if (group == nullptr) continue;
        // A mesh still loading draws nothing; its arrival is noticed by the pass itself.
        const std::shared_ptr<orvel::Mesh> mesh = group->mesh->value();
        if (!mesh) continue;
        const orvel::MeshBounds bounds = mesh->bounds();
        const glm::vec3 low(bounds[0], bounds[1], bounds[2]), high(bounds[3], bounds[4], bounds[5]);
        const glm::mat4& world = group->instances[size_t(instancing_.instanceIndex(handle))].matrix;
        // The box is tested as a sphere, its radius stretched by the longest matrix axis so that
        // uneven scaling does not make it too small. A box from -1 to 1 has a half diagonal of
        // about 1.73; scaled by (1, 3, 1) it gets a radius of about 5.2.
        const float scale = std::max(
            {glm::length(glm::vec3(world[0])), glm::length(glm::vec3(world[1])), glm::length(glm::vec3(world[2]))});
        const glm::vec3 centre(world * glm::vec4((low + high) * 0.5f, 1.0f));
        if (selectionBuffer_->mayShowInPickingView(centre, glm::length(high - low) * 0.5f * scale)) return true;
    }
    return false;
}

void MeshSelectableComponentManager::update(const ChangedEntitySet& changed, const DrawnPoses* poses) {
    if (count() == 0 || changed.empty()) return;
    // Where they stood and where they stand now: either may be under the pointer.
    const bool watch = selectionBuffer_ && !passWanted_;
    // This call must stay ahead of instancing_.update, which overwrites the old matrices. Once a
    // pass is wanted, neither test is needed.
    if (watch && movedUnderThePick(changed)) passWanted_ = true;
    instancing_.update(
        changed, [this](EntityId id) { return handleOf(id); }, poses);
    if (watch && !passWanted_ && movedUnderThePick(changed)) passWanted_ = true;
}

void MeshSelectableComponentManager::render(orvel::RenderPass pass, const glm::mat4& view,
                                            const glm::mat4& projection) {
    if (pass != orvel::RenderPass::Selection || !selectionBuffer_) return;
    // A mesh that has finished loading since the last pass changes what is under the pointer too.
    size_t loadedGroups = 0;
    instancing_.forEachGroup([&](InstanceGroup& group) { loadedGroups += group.mesh->value() != nullptr; });
    if (loadedGroups != lastLoadedGroups_ || view != lastView_ || projection != lastProjection_ || passEveryFrame_) {
        passWanted_ = true;
    }
    // While a read is on its way the wish waits for it: a pass drawn now would be read by nobody.
    if (!passWanted_ || selectionBuffer_->readPending()) return;
    passWanted_ = false;
    ++passesDrawn_;
    // The camera and the mesh count are remembered only when a pass is drawn. A change seen while
    // a read was pending therefore still differs from them on later frames.
    lastLoadedGroups_ = loadedGroups;
    lastView_ = view;
    lastProjection_ = projection;
    selectionBuffer_->setPickingView(pickPosition_, view, projection);
    instancing_.forEachGroup([&](InstanceGroup& group) {
        instancing_.upload(group);
        if (const std::shared_ptr<orvel::Mesh> mesh = group.mesh->value()) {
            selectionBuffer_->drawMesh(*mesh, group.instanceBuffer, 0, group.size());
        }
    });
    // Started after the groups are drawn, so that the read belongs to this pass.
    selectionBuffer_->startRead();
}

}  // namespace halvo
