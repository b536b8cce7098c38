#pragma once

// Anything placed in the game world: an entity with a transform, created by mission scripts through
// the factories of the script interface and owned by the world.
//
// Lifetime: the world "deletes" an object when it is cleared or destroyed (`GameWorld::destroy`): the
// object leaves the world and its entity and components go at once, whatever its reference count.
// Script handles count references; the object's memory stays until the last of them lets go, so a
// handle kept across a clear never points to freed memory, and the bindings refuse to use a retired
// object with a script exception. An object enters the world only once it is fully built (`create`),
// so a constructor that throws leaves nothing behind in the world.
//
// Threading. Objects are created, changed, retired and destroyed on the application thread only.
// References may be counted on any thread: a script module rebuilt or discarded on the loader thread
// lets go of the handles its globals held. Whoever lets go of the last reference deletes the object,
// and by then the object is retired and owns nothing but its memory: the world's reference holds an
// object in the world, and a retirement holds one of its own until it is done.

#include <atomic>
#include <cstdint>
#include <glm/mat4x4.hpp>
#include <memory>
#include <utility>

#include "halvo/ecs/EntityManager.h"
#include "halvo/ecs/TransformComponentManager.h"
#include "orvel/core/Handles.h"

namespace halvo {

class GameWorld;

class GameObject {
public:
    // Builds a T (a kind of game object) for `world` and then places it there; the world's reference
    // is the only one. An object the world has no room for is retired at once, with no reference: the
    // caller lets it go (`destroy`), as the script factories do before they raise "the world is full".
    template <class T, class... Arguments>
    static T* create(GameWorld* world, Arguments&&... arguments) {
        auto object = std::make_unique<T>(world, std::forward<Arguments>(arguments)...);
        object->enterWorld();
        return object.release();
    }

    // Makes the entity and its transform; the object is not in the world yet (see `create`).
    explicit GameObject(GameWorld* world);
    virtual ~GameObject();
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;

    void addRef() { refCount_.fetch_add(1, std::memory_order_relaxed); }
    // Never deletes an object that is in the world; frees a retired one (or one the world never took)
    // when the last reference goes.
    void release();
    int32_t refCount() const { return refCount_.load(std::memory_order_relaxed); }
    // The world letting go of its reference; never deletes (the world's deletion is `destroy`).
    void dropWorldReference() { refCount_.fetch_sub(1, std::memory_order_acq_rel); }

    // The world's deletion: releases the components and the entity and leaves the world. The memory
    // goes now when nothing refers to the object any more, otherwise with the last script handle.
    static void destroy(GameObject* object);
    bool retired() const { return retired_; }

    GameWorld* world() const { return world_; }
    uint16_t slot() const { return slot_; }
    void setSlot(uint16_t slot) { slot_ = slot; }
    EntityImpl* entity() const { return entity_.get(); }
    EntityId entityId() const { return entityId_; }
    // Null when the transform manager had no room for the object.
    TransformImpl* transform() const { return transform_.get(); }
    // Whether the object is a Unit (see `asUnit` in Unit.h): a tick asks it of every object, where a
    // dynamic_cast would cost more than the work it picks the units for.
    bool isUnit() const { return isUnit_; }

protected:
    void markUnit() { isUnit_ = true; }
    // What a kind of object releases when it is retired, before its entity goes; overrides release
    // their own components, then call this.
    virtual void releaseComponents();

private:
    void enterWorld();
    void retire();

    uint16_t slot_ = orvel::kInvalidHandle;
    std::atomic<int32_t> refCount_{0};
    GameWorld* world_;
    Entity entity_;
    EntityId entityId_ = 0;
    std::shared_ptr<TransformImpl> transform_;
    bool retired_ = false;
    bool isUnit_ = false;
};

}  // namespace halvo
