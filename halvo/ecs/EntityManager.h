#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace halvo {

class EntityManager;
class ComponentManagerBase;

// Entity id: bits 0-22 index, bits 23-30 generation, bit 31 always set (so 0 is never an entity).
using EntityId = uint32_t;

constexpr EntityId kEntityIdFlag = 0x80000000u;
constexpr uint32_t kEntityIndexMask = 0x7FFFFFu;
constexpr uint32_t kEntityGenerationShift = 23;
constexpr uint32_t kMaxEntityIndices = 1u << 23;
// Freed indices wait in a queue until more than this many are free, so an index is reused at the
// earliest after this many further destructions.
constexpr size_t kMinFreeIndicesBeforeReuse = 1024;
// The index arrays grow linearly in steps of this many entries.
constexpr size_t kEntityGrowStep = 512;

constexpr uint32_t entityIndex(EntityId id) { return id & kEntityIndexMask; }
constexpr uint8_t entityGeneration(EntityId id) { return uint8_t((id >> kEntityGenerationShift) & 0xFF); }
constexpr EntityId makeEntityId(uint32_t index, uint8_t generation) {
    return kEntityIdFlag | (uint32_t(generation) << kEntityGenerationShift) | index;
}

// The entity record. It has no content but its id; components live in the component managers.
struct EntityImpl {
    EntityId id = 0;
    std::shared_ptr<EntityManager> manager;
};

using Entity = std::shared_ptr<EntityImpl>;

// Hands out entities with generational ids and keeps the registry of component managers.
// Used on the application thread only.
class EntityManager : public std::enable_shared_from_this<EntityManager> {
public:
    // `indexLimit` caps the number of indices (2^23 by the id layout; smaller only in tests).
    explicit EntityManager(uint32_t indexLimit = kMaxEntityIndices);
    ~EntityManager();
    EntityManager(const EntityManager&) = delete;
    EntityManager& operator=(const EntityManager&) = delete;

    // A new entity, destroyed when its last reference goes. Throws std::runtime_error when every
    // index is in use.
    Entity createEntity();
    // The live entity with this id, or empty when it is dead or never existed.
    Entity findEntity(EntityId id) const;
    // The deleter of every Entity; never called directly.
    void destroyEntity(EntityImpl* entity);

    void registerComponentManager(std::type_index type, std::shared_ptr<ComponentManagerBase> manager);
    std::shared_ptr<ComponentManagerBase> getComponentManager(std::type_index type) const;

    template <class Manager>
    std::shared_ptr<Manager> getComponentManager() const {
        return std::static_pointer_cast<Manager>(getComponentManager(std::type_index(typeid(Manager))));
    }
    size_t componentManagerCount() const { return componentManagers_.size(); }

    size_t indexCount() const { return generations_.size(); }
    size_t indexCapacity() const { return generations_.capacity(); }
    size_t freeIndexCount() const { return freeIndices_.size(); }
    uint8_t generationOf(uint32_t index) const { return generations_[index]; }

private:
    uint32_t allocateIndex();

    uint32_t indexLimit_;
    std::deque<uint32_t> freeIndices_;
    std::vector<uint8_t> generations_;
    // The record of each index's current generation (expired once it dies). Indexed by entity index:
    // with the generation check in front, this is the same as a map from id.
    std::vector<std::weak_ptr<EntityImpl>> entities_;
    std::unordered_map<std::type_index, std::shared_ptr<ComponentManagerBase>> componentManagers_;
};

}  // namespace halvo
