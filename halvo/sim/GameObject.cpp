#include "halvo/sim/GameObject.h"

#include "halvo/sim/GameWorld.h"

namespace halvo {

GameObject::GameObject(GameWorld* world) : world_(world) {
    const SimServices& services = world_->services();
    entity_ = services.entities->createEntity();
    entityId_ = entity_->id;
    transform_ = services.transforms->create(entity_.get(), glm::mat4(1.0f));
}

void GameObject::enterWorld() {
    world_->add(this);
    if (slot_ == orvel::kInvalidHandle) retire();
}

GameObject::~GameObject() = default;

void GameObject::release() {
    const int32_t left = refCount_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0 && (retired_ || slot_ == orvel::kInvalidHandle)) {
        if (!retired_) retire();
        delete this;
    }
}

void GameObject::destroy(GameObject* object) {
    if (object == nullptr) return;
    // Held across the retirement: a script handle let go on another thread meanwhile then never deletes
    // the object while it is being retired, and whichever side lets go last deletes it, once.
    object->addRef();
    if (!object->retired_) object->retire();
    object->release();
}

void GameObject::retire() {
    retired_ = true;
    releaseComponents();
}

void GameObject::releaseComponents() {
    if (slot_ != orvel::kInvalidHandle) world_->remove(this);
    transform_.reset();
    entity_.reset();
}

}  // namespace halvo
