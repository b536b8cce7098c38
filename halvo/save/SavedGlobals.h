#pragma once

// A mission script's global variables as saved values (SaveGame.h), and back. Saved are the globals of
// these types, as values or handles: bool, the integer and floating-point types, enums, string, fvec3,
// fmat4x4, arrays of any of them, and handles to game objects (by the saving game's entity id). A
// global of any other type (a dictionary, a script class) is not saved and keeps its initial value.
//
// Restoring writes a saved value into the module's global of the same name and the same type
// declaration, and only when the whole value fits that type; a global the module no longer has is
// dropped, and a global the save does not hold keeps its value.
//
// Threading: application thread only, like the game objects the handles reach.

#include <functional>
#include <memory>
#include <vector>

#include "halvo/save/SaveGame.h"
#include "halvo/script/AngelScript.h"
#include "halvo/script/ScriptEngine.h"

namespace halvo {

class GameObject;
class GameWorld;

// The id a handle to `object` is saved with; 0 saves the handle as null.
using SavedObjectId = std::function<uint32_t(const GameObject& object)>;

// `idOf` names the objects the handles hold (a save on the application thread names the retired ones
// too, see GameSave.cpp); without it a handle is saved with its object's entity id, which never
// changes, so that capturing may run on any thread that may read the module.
std::vector<SavedGlobal> captureGlobals(asIScriptModule& module, const SavedObjectId& idOf = {});
// `objectOf` maps a saved entity id to the object that stands for it now (null: none; the handle is
// then null).
void restoreGlobals(asIScriptModule& module, const std::vector<SavedGlobal>& globals,
                    const std::function<GameObject*(uint32_t)>& objectOf);

// Carries a mission's globals across "Reload scripts": handles to game objects point at the same
// objects afterwards, when they are still in `world`. Restores on the application thread only (the
// thread that initialises a mission's globals); elsewhere it restores nothing.
class GameGlobalsCarrier final : public GlobalsCarrier {
public:
    explicit GameGlobalsCarrier(GameWorld* world) : world_(world) {}
    std::shared_ptr<void> keep(asIScriptModule& built) override;
    void restore(asIScriptModule& rebuilt, const std::shared_ptr<void>& kept) override;

private:
    GameWorld* world_;
};

}  // namespace halvo
