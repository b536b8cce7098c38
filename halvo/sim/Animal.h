#pragma once

// Scenery: a tree drawn with the "CartoonTree1Blend" mesh, drawn into the picking target but never
// picked, with no physics body.

#include <memory>

#include "halvo/ecs/MeshRendererComponentManager.h"
#include "halvo/ecs/MeshSelectableComponentManager.h"
#include "halvo/sim/GameObject.h"

namespace halvo {

class Animal final : public GameObject {
public:
    explicit Animal(GameWorld* world);
    ~Animal() override;

protected:
    void releaseComponents() override;

private:
    std::shared_ptr<MeshRendererImpl> meshRenderer_;
    std::shared_ptr<MeshSelectableImpl> meshSelectable_;
};

}  // namespace halvo
