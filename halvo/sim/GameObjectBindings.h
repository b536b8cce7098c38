#pragma once

// The game's objects as scripts see them: the reference types "GameObject", "Unit", "Human" and
// "Animal" with their transforms, the enum "UnitFaction", the factories of "Human" and "Animal" that
// place new objects into the game world, and the bare type name "GameWorld".
//
// Script handles count references but do not keep an object in the world: a world clear retires every
// object. Using a retired object through a handle kept across the clear raises the script exception
// "Use of a deleted game object".
//
// Game objects are made and used on the application thread only: the factories and members raise a
// script exception on any other thread. A script module built on the loader thread therefore has its
// global variables initialised on the application thread, before its first function runs (see
// ScriptingModule). An object the transform manager had no room for has no transform; its transform
// members raise a script exception.
//
// A factory called when the world holds all the objects it can (GameWorld::kMaxObjects) raises the
// script exception kWorldFullMessage, with the limit, and makes nothing.
//
// A position or matrix with a component that is not finite (infinite or not a number) is refused with
// a script exception by every transform setter and by moveTo: it would put the object nowhere.

#include "halvo/script/AngelScript.h"

namespace halvo {

class GameWorld;

inline constexpr const char* kDeletedGameObjectMessage = "Use of a deleted game object";
inline constexpr const char* kGameObjectThreadMessage = "Game objects are made and used on the application thread only";
inline constexpr const char* kWorldFullMessage = "The game world is full";
inline constexpr const char* kNotFiniteMessage = "A position or transform that is not finite";
inline constexpr const char* kNoTransformMessage = "The game object has no transform (the transform manager is full)";

// "GameWorld": a reference type without counting and without members.
void registerGameWorldType(asIScriptEngine& engine);
// "GameObject", "UnitFaction", "Unit", "Human", "Animal", in that order; the factories create their
// objects in `world`. "Unit" and "Human" have "void moveTo(const fvec3& in)": the unit walks there,
// once the navigation mesh has loaded when it has not yet; then the fighting members: health (set
// clamps, 0 kills), maxHealth, isAlive, attack and stop. The global functions "CountUnits" (living
// units of a side), "EndMission" (the message shown until the next mission load) and "SetObjective"
// (the objective the HUD shows until the next mission load) follow.
void registerGameObjectTypes(asIScriptEngine& engine, GameWorld* world);

}  // namespace halvo
