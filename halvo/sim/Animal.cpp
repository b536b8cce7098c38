/*
 * Hands its world to GameObject and adds no state or behaviour.
 */
#include "halvo/sim/Animal.h"

namespace halvo {

Animal::Animal(GameWorld* world) : GameObject(world) {}

Animal::~Animal() = default;

}  // namespace halvo
