#pragma once

#include <glm/mat4x4.hpp>
#include <vector>

#include "halvo/ecs/ComponentManager.h"

namespace halvo {

class TransformComponentManager;
extern const char TransformComponentName[];

struct TransformImpl : ComponentImpl<TransformComponentManager> {
    const glm::mat4* getLocalMatrix() const;
    const glm::mat4* getWorldMatrix() const;
    void setLocalMatrix(const glm::mat4& matrix);
    void setWorldMatrix(const glm::mat4& matrix);
};

// The ids of entities whose world matrix changed since the last clear, unique and in ascending
// order when read.
class ChangedEntitySet {
public:
    using const_iterator = std::vector<EntityId>::const_iterator;

    const_iterator begin() const { return ids_.begin(); }
    const_iterator end() const { return ids_.end(); }
    size_t size() const { return ids_.size(); }
    bool empty() const { return ids_.empty(); }
    bool contains(EntityId id) const;
    const std::vector<EntityId>& ids() const { return ids_; }
    // Holds `ids` from now on, sorted and unique.
    void assign(std::vector<EntityId> ids);

private:
    friend class TransformComponentManager;
    std::vector<EntityId> ids_;
};

// Local and world matrices per entity, and the set of entities whose world matrix changed this
// frame: the hand-over between game code, physics and the renderers.
class TransformComponentManager final
    : public ComponentManager<TransformComponentManager, TransformImpl, TransformComponentName, 65534>,
      public ComponentCreator<TransformImpl, const glm::mat4&> {
public:
    static constexpr size_t kGrowStep = 512;

    using ComponentManager::create;
    std::shared_ptr<TransformImpl> create(EntityImpl* entity, const glm::mat4& local) override;

    void onCreate(uint16_t handle, EntityImpl* entity) override;
    void onDestroy(uint16_t handle) override;

    const glm::mat4* localMatrix(uint16_t handle) const { return &localMatrices_[handle]; }
    const glm::mat4* worldMatrix(uint16_t handle) const { return &worldMatrices_[handle]; }
    void setLocalMatrix(uint16_t handle, const glm::mat4& matrix);
    void setWorldMatrix(uint16_t handle, const glm::mat4& matrix);

    // Sorted and unique. Read it on the application thread before handing it to workers.
    const ChangedEntitySet& changedEntities();
    void clearChanged();

    size_t arraySize() const { return localMatrices_.size(); }
    uint16_t parentOf(uint16_t handle) const { return parents_[handle]; }

private:
    void updateWorld(uint16_t handle, const glm::mat4& parentWorld);
    void propagate(uint16_t handle);
    void markChanged(uint16_t handle);

    std::vector<glm::mat4> localMatrices_;
    std::vector<glm::mat4> worldMatrices_;
    std::vector<uint16_t> parents_;
    std::vector<uint16_t> firstChildren_;
    std::vector<uint16_t> nextSiblings_;
    // Entity id of each handle, kept so that marking a change needs no lookup.
    std::vector<EntityId> owners_;
    // Whether the handle's current entity is already in the changed set.
    std::vector<uint8_t> changedFlags_;
    std::vector<uint16_t> changedHandles_;
    ChangedEntitySet changed_;
    bool changedSorted_ = true;
};

}  // namespace halvo
