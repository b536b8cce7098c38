/*
 * Gives the names used as template arguments one program-wide address each.
 */
#include "halvo/ecs/LogicComponentManager.h"

namespace halvo {

const char PrePhysicsLogicComponentName[] = "PrePhysicsLogic";
const char PreRenderLogicComponentName[] = "PreRenderLogic";

}  // namespace halvo
