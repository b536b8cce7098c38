#pragma once

// Scenery: a tree with no physics body (the view draws it with the "CartoonTree1Blend" mesh, into the
// picking target but never picked: halvo/view/ObjectLooks.h).

#include "halvo/sim/GameObject.h"

namespace halvo {

class Animal final : public GameObject {
public:
    explicit Animal(GameWorld* world);
    ~Animal() override;
};

}  // namespace halvo
