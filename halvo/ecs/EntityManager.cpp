#include "halvo/ecs/EntityManager.h"

#include <stdexcept>
#include <string>

namespace halvo {

EntityManager::EntityManager(uint32_t indexLimit)
    : indexLimit_(indexLimit < kMaxEntityIndices ? indexLimit : kMaxEntityIndices) {}

EntityManager::~EntityManager() = default;

uint32_t EntityManager::allocateIndex() {
    if (freeIndices_.size() > kMinFreeIndicesBeforeReuse) {
        const uint32_t index = freeIndices_.front();
        freeIndices_.pop_front();
        return index;
    }
    if (generations_.size() < indexLimit_) {
        if (generations_.size() == generations_.capacity()) {
            generations_.reserve(generations_.size() + kEntityGrowStep);
            entities_.reserve(generations_.size() + kEntityGrowStep);
        }
        const auto index = static_cast<uint32_t>(generations_.size());
        generations_.push_back(0);
        entities_.emplace_back();
        return index;
    }
    // No new index left: reuse a freed one early rather than fail while any is free.
    if (!freeIndices_.empty()) {
        const uint32_t index = freeIndices_.front();
        freeIndices_.pop_front();
        return index;
    }
    throw std::runtime_error("Failed to create entity: all " + std::to_string(indexLimit_) +
                             " entity indices are in use");
}

Entity EntityManager::createEntity() {
    std::shared_ptr<EntityManager> self = shared_from_this();
    const uint32_t index = allocateIndex();
    auto* record = new EntityImpl{makeEntityId(index, generations_[index]), std::move(self)};
    // Should the shared reference fail to allocate, it calls the deleter on the record, which frees
    // the index (once) before the error leaves here.
    Entity entity(record, [](EntityImpl* e) { e->manager->destroyEntity(e); });
    entities_[index] = entity;
    return entity;
}

Entity EntityManager::findEntity(EntityId id) const {
    const uint32_t index = entityIndex(id);
    if ((id & kEntityIdFlag) == 0 || index >= generations_.size() || generations_[index] != entityGeneration(id)) {
        return {};
    }
    return entities_[index].lock();
}

void EntityManager::destroyEntity(EntityImpl* entity) {
    const uint32_t index = entityIndex(entity->id);
    ++generations_[index];
    freeIndices_.push_back(index);
    entities_[index].reset();
    // Dropping the record's reference may destroy this manager: nothing may follow.
    delete entity;
}

void EntityManager::registerComponentManager(std::type_index type, std::shared_ptr<ComponentManagerBase> manager) {
    componentManagers_[type] = std::move(manager);
}

std::shared_ptr<ComponentManagerBase> EntityManager::getComponentManager(std::type_index type) const {
    auto found = componentManagers_.find(type);
    return found == componentManagers_.end() ? nullptr : found->second;
}

}  // namespace halvo
