#include "halvo/sim/RandomBindings.h"

#include "halvo/script/ScriptEngine.h"
#include "halvo/sim/GameObjectBindings.h"
#include "halvo/sim/GameWorld.h"

namespace halvo {

namespace {

using namespace AngelScript;

// The script engine's user data slot that holds the world scripts draw from. The library calls global
// functions natively with no object of their own, so the world comes from the calling engine.
constexpr asPWORD kRandomWorldUserData = 0x52414E44;  // "RAND"

// The world's generator, or null with the script exception raised.
SimRandom* generator(bool validRange) {
    asIScriptContext* context = asGetActiveContext();
    if (context == nullptr) return nullptr;
    auto* world = static_cast<GameWorld*>(context->GetEngine()->GetUserData(kRandomWorldUserData));
    if (world == nullptr) return nullptr;
    if (!world->onApplicationThread()) {
        context->SetException(kGameObjectThreadMessage);
        return nullptr;
    }
    if (!validRange) {
        context->SetException(kRandomRangeMessage);
        return nullptr;
    }
    return &world->random();
}

float drawFloat(float low, float high) {
    SimRandom* random = generator(SimRandom::validFloatRange(low, high));
    return random != nullptr ? random->uniform(low, high) : 0.0f;
}

int drawInt(int low, int high) {
    SimRandom* random = generator(SimRandom::validIntRange(low, high));
    return random != nullptr ? random->uniformInt(low, high) : 0;
}

}  // namespace

void setRandomWorld(asIScriptEngine& engine, GameWorld* world) { engine.SetUserData(world, kRandomWorldUserData); }

void registerRandomFunctions(asIScriptEngine& engine, GameWorld* world) {
    setRandomWorld(engine, world);
    requireRegistered(
        engine.RegisterGlobalFunction("float Random(float low, float high)", asFUNCTION(drawFloat), asCALL_CDECL),
        "Random");
    requireRegistered(
        engine.RegisterGlobalFunction("int RandomInt(int low, int high)", asFUNCTION(drawInt), asCALL_CDECL),
        "RandomInt");
}

}  // namespace halvo
