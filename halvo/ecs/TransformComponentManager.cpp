/*
 * Stores local and world matrices in arrays indexed by component handle and records which
 * entities' world matrices changed. Creating a transform or setting either matrix ends in
 * markChanged, which lists the entity unless its handle is already flagged. changedEntities puts
 * that list in order when it is read, and clearChanged empties it and resets the flags so that the
 * next round of changes is recorded.
 */
#include "halvo/ecs/TransformComponentManager.h"

#include <algorithm>

namespace halvo {

const char TransformComponentName[] = "Transform";

const glm::mat4* TransformImpl::getLocalMatrix() const { return manager->localMatrix(handle); }
// Points into the manager's array, so a later create that grows the arrays can leave it dangling.
const glm::mat4* TransformImpl::getWorldMatrix() const { return manager->worldMatrix(handle); }
void TransformImpl::setLocalMatrix(const glm::mat4& matrix) { manager->setLocalMatrix(handle, matrix); }
void TransformImpl::setWorldMatrix(const glm::mat4& matrix) { manager->setWorldMatrix(handle, matrix); }

// The binary search relies on sorted ids, which hold after assign or after the manager's
// changedEntities.
bool ChangedEntitySet::contains(EntityId id) const { return std::binary_search(ids_.begin(), ids_.end(), id); }

void ChangedEntitySet::assign(std::vector<EntityId> ids) {
    ids_ = std::move(ids);
    std::sort(ids_.begin(), ids_.end());
    ids_.erase(std::unique(ids_.begin(), ids_.end()), ids_.end());
}

std::shared_ptr<TransformImpl> TransformComponentManager::create(EntityImpl* entity, const glm::mat4& local) {
    // onCreate must have run for the handle by now: it makes room in the arrays and sets the owner
    // that markChanged reads.
    return createWith(entity, [&](uint16_t handle) {
        localMatrices_[handle] = local;
        worldMatrices_[handle] = local;
        markChanged(handle);
    });
}

void TransformComponentManager::onCreate(uint16_t handle, EntityImpl* entity) {
    if (handle >= localMatrices_.size()) {
        const size_t size = localMatrices_.size() + kGrowStep;
        localMatrices_.resize(size, glm::mat4(0.0f));
        worldMatrices_.resize(size, glm::mat4(0.0f));
        parents_.resize(size, orvel::kInvalidHandle);
        firstChildren_.resize(size, orvel::kInvalidHandle);
        nextSiblings_.resize(size, orvel::kInvalidHandle);
        owners_.resize(size, 0);
        changedFlags_.resize(size, 0);
    }
    owners_[handle] = entity->id;
}

void TransformComponentManager::onDestroy(uint16_t handle) {
    localMatrices_[handle] = glm::mat4(0.0f);
    worldMatrices_[handle] = glm::mat4(0.0f);
    parents_[handle] = orvel::kInvalidHandle;
    firstChildren_[handle] = orvel::kInvalidHandle;
    nextSiblings_[handle] = orvel::kInvalidHandle;
    owners_[handle] = 0;
    // The id stays in this frame's set; the handle's next owner is tracked afresh.
    changedFlags_[handle] = 0;
}

void TransformComponentManager::setLocalMatrix(uint16_t handle, const glm::mat4& matrix) {
    localMatrices_[handle] = matrix;
    const uint16_t parent = parents_[handle];
    updateWorld(handle, parent == orvel::kInvalidHandle ? glm::mat4(1.0f) : worldMatrices_[parent]);
}

// The local matrix keeps its value, so the next setLocalMatrix on this handle replaces the world
// matrix set here.
void TransformComponentManager::setWorldMatrix(uint16_t handle, const glm::mat4& matrix) {
    worldMatrices_[handle] = matrix;
    propagate(handle);
}

void TransformComponentManager::updateWorld(uint16_t handle, const glm::mat4& parentWorld) {
    worldMatrices_[handle] = localMatrices_[handle] * parentWorld;
    propagate(handle);
}

// Goes depth first through updateWorld, so a handle's world matrix is final before its children
// read it, and the whole subtree enters the changed set.
void TransformComponentManager::propagate(uint16_t handle) {
    markChanged(handle);
    for (uint16_t child = firstChildren_[handle]; child != orvel::kInvalidHandle; child = nextSiblings_[child]) {
        updateWorld(child, worldMatrices_[handle]);
    }
}

void TransformComponentManager::markChanged(uint16_t handle) {
    if (changedFlags_[handle] != 0) {
        return;
    }
    changedFlags_[handle] = 1;
    changedHandles_.push_back(handle);
    const EntityId id = owners_[handle];
    // An entity whose transform is destroyed and made again before a clear is listed twice, as
    // onDestroy resets the flag. After 5, 9 a second 9 meets this test, and the sort and unique in
    // changedEntities bring the list back to 5, 9.
    if (!changed_.ids_.empty() && changed_.ids_.back() >= id) {
        changedSorted_ = false;
    }
    changed_.ids_.push_back(id);
}

const ChangedEntitySet& TransformComponentManager::changedEntities() {
    if (!changedSorted_) {
        auto& ids = changed_.ids_;
        std::sort(ids.begin(), ids.end());
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        changedSorted_ = true;
    }
    return changed_;
}

void TransformComponentManager::clearChanged() {
    // Resets only the flags that were set instead of the whole array. A handle destroyed since is
    // harmless here, as its flag is already 0.
    for (uint16_t handle : changedHandles_) {
        changedFlags_[handle] = 0;
    }
    changedHandles_.clear();
    changed_.ids_.clear();
    changedSorted_ = true;
}

}  // namespace halvo
