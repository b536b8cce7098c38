#pragma once

#include <cstdint>
#include <memory>
#include <typeindex>
#include <vector>

#include "halvo/ecs/EntityManager.h"
#include "orvel/core/Handles.h"

namespace halvo {

// The interface every component manager implements. Registered by type in the entity manager.
class ComponentManagerBase {
public:
    virtual ~ComponentManagerBase() = default;
    virtual void onCreate(uint16_t handle, EntityImpl* entity) = 0;
    virtual void onDestroy(uint16_t handle) = 0;
};

// Creator interfaces: game code reaches a manager through the registry and creates components
// through these. An empty result means the component could not be created (manager full, or the
// entity already has one here).
template <class Impl, class... Args>
class ComponentCreator {
public:
    virtual ~ComponentCreator() = default;
    virtual std::shared_ptr<Impl> create(EntityImpl* entity, Args... args) = 0;
};

template <class Impl>
class ComponentCreator<Impl> {
public:
    virtual ~ComponentCreator() = default;
    virtual std::shared_ptr<Impl> create(EntityImpl* entity) = 0;
};

// The record game code holds for a component: manager, handle and entity (not owned: the entity may
// go before the component).
template <class Manager>
struct ComponentImpl {
    std::shared_ptr<Manager> manager;
    uint16_t handle = orvel::kInvalidHandle;
    EntityImpl* entity = nullptr;
};

// Storage shared by all component managers: the entity → handle index, the handle allocator and
// weak references to the live records. Concrete managers keep their data in arrays indexed by
// handle.
template <class Derived, class Impl, const char* Name, uint16_t Capacity>
class ComponentManager : public ComponentManagerBase,
                         public ComponentCreator<Impl>,
                         public std::enable_shared_from_this<Derived> {
public:
    static constexpr const char* kName = Name;
    static constexpr uint16_t kCapacity = Capacity;
    static constexpr uint32_t kIndexSlots = uint32_t(Capacity) * 3 / 2;

    ComponentManager() : storage_(std::make_unique<Storage>()) {}

    std::shared_ptr<Impl> create(EntityImpl* entity) override {
        return createWith(entity, [](uint16_t) {});
    }

    // The deleter of every component reference; never called directly.
    void destroyComponent(Impl* impl) {
        const uint16_t handle = impl->handle;
        static_cast<Derived*>(this)->onDestroy(handle);
        // The entity may already be gone (a game object may release both together): use the id kept
        // with the handle, never the record's entity pointer.
        storage_->index.removeIfMapped(storage_->entityIds[handle], handle);
        storage_->entityIds[handle] = 0;
        storage_->handles.free(handle);
        storage_->refs[handle].reset();
        // Dropping the record's reference may destroy this manager: nothing may follow.
        delete impl;
    }

    uint16_t handleOf(EntityId id) const { return storage_->index.find(id); }

    std::shared_ptr<Impl> componentOf(uint16_t handle) const {
        const std::weak_ptr<Impl>* ref = storage_->refs.find(handle);
        return ref != nullptr ? ref->lock() : nullptr;
    }

    // The component of `entity` in another manager, found through the entity manager's registry.
    template <class Manager>
    static auto getComponent(const EntityImpl* entity) {
        using OtherImpl = typename decltype(std::declval<Manager>().componentOf(0))::element_type;
        if (entity == nullptr || !entity->manager) {
            return std::shared_ptr<OtherImpl>();
        }
        std::shared_ptr<Manager> manager = entity->manager->template getComponentManager<Manager>();
        if (!manager) {
            return std::shared_ptr<OtherImpl>();
        }
        return manager->componentOf(manager->handleOf(entity->id));
    }

    // Live handles in dense order: positions 0 … count − 1.
    uint16_t count() const { return storage_->handles.count(); }
    const uint16_t* denseHandles() const { return storage_->handles.handles(); }
    uint16_t handleAt(uint16_t position) const { return storage_->handles.handleAt(position); }

protected:
    // Allocates the handle and index entry, runs onCreate, lets `init` store the initial values and
    // makes the record. Returns empty without touching any array when the manager is full or the
    // entity already has a component here.
    template <class Init>
    std::shared_ptr<Impl> createWith(EntityImpl* entity, Init&& init) {
        if (entity == nullptr) {
            return nullptr;
        }
        std::shared_ptr<Derived> self = this->shared_from_this();
        const uint16_t handle = storage_->handles.alloc();
        if (handle == orvel::kInvalidHandle) {
            return nullptr;
        }
        if (!storage_->index.insert(entity->id, handle)) {
            storage_->handles.free(handle);
            return nullptr;
        }
        storage_->entityIds[handle] = entity->id;
        static_cast<Derived*>(this)->onCreate(handle, entity);
        init(handle);
        auto* record = new Impl();
        record->manager = std::move(self);
        record->handle = handle;
        record->entity = entity;
        std::shared_ptr<Impl> component(
            record, [](Impl* impl) { static_cast<ComponentManager*>(impl->manager.get())->destroyComponent(impl); });
        storage_->refs[handle] = component;
        return component;
    }

    // Grows a per-handle array by `step` entries of `fill` when `handle` lies beyond its end.
    template <class T>
    static void growFor(std::vector<T>& array, uint16_t handle, size_t step, const T& fill) {
        if (handle >= array.size()) {
            array.resize(array.size() + step, fill);
        }
    }

private:
    // A per-handle array made of blocks that come into being with the first handle in them and never
    // move: a manager costs little memory until it holds components, and an element stays where it is
    // while other handles are created.
    template <class T>
    class BlockArray {
    public:
        static constexpr uint32_t kBlockSize = 256;

        T& operator[](uint16_t handle) {
            std::unique_ptr<T[]>& block = blocks_[handle / kBlockSize];
            if (!block) block = std::make_unique<T[]>(kBlockSize);
            return block[handle % kBlockSize];
        }
        const T* find(uint16_t handle) const {
            if (handle >= Capacity) return nullptr;
            const std::unique_ptr<T[]>& block = blocks_[handle / kBlockSize];
            return block ? &block[handle % kBlockSize] : nullptr;
        }

    private:
        std::unique_ptr<T[]> blocks_[(uint32_t(Capacity) + kBlockSize - 1) / kBlockSize];
    };

    struct Storage {
        Storage() {}  // not value-initialised: the allocator touches its tables only as it hands out handles
        orvel::HandleHashMap<kIndexSlots, uint32_t> index;
        orvel::HandleAlloc<Capacity> handles;
        BlockArray<std::weak_ptr<Impl>> refs;
        BlockArray<EntityId> entityIds;
    };
    std::unique_ptr<Storage> storage_;
};

}  // namespace halvo
