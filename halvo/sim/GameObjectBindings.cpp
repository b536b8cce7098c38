#include "halvo/sim/GameObjectBindings.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/type_ptr.hpp>
#include <string>

#include "halvo/script/MathBindings.h"
#include "halvo/script/ScriptEngine.h"
#include "halvo/sim/Animal.h"
#include "halvo/sim/GameObject.h"
#include "halvo/sim/GameWorld.h"
#include "halvo/sim/Unit.h"

namespace halvo {

namespace {

using namespace AngelScript;

// The type user data slot that holds the game world the factories fill.
constexpr asPWORD kWorldUserData = 0;

void raiseScriptException(const char* message) {
    if (asIScriptContext* context = asGetActiveContext()) context->SetException(message);
}

// False, with the script exception raised, when `object` is null or used off the application thread.
// A retired object passes: its stored state stays readable for as long as a handle holds it.
bool readable(const GameObject* object) {
    if (object == nullptr) {
        raiseScriptException(kDeletedGameObjectMessage);
        return false;
    }
    if (!object->world()->onApplicationThread()) {
        raiseScriptException(kGameObjectThreadMessage);
        return false;
    }
    return true;
}

// The same, and `object` has not been retired by a world clear.
bool usable(const GameObject* object) {
    if (!readable(object)) return false;
    if (!object->retired()) return true;
    raiseScriptException(kDeletedGameObjectMessage);
    return false;
}

// The same, and the object has a transform (it has none when the transform manager was full).
bool placed(const GameObject* object) {
    if (!usable(object)) return false;
    if (object->transform() != nullptr) return true;
    raiseScriptException(kNoTransformMessage);
    return false;
}

// False, with the script exception raised, when a component of `values` is not finite: such a place is
// nowhere on the field, and the fights' grid and the physics have no room for it.
template <class Values>
bool finite(const Values& values) {
    const float* component = glm::value_ptr(values);
    if (std::all_of(component, component + sizeof(Values) / sizeof(float), [](float v) { return std::isfinite(v); })) {
        return true;
    }
    raiseScriptException(kNotFiniteMessage);
    return false;
}

glm::mat4* getLocalTransform(GameObject* self) {
    return placed(self) ? newScriptMat4(*self->transform()->getLocalMatrix()) : nullptr;
}

void setLocalTransform(GameObject* self, const glm::mat4& matrix) {
    if (placed(self) && finite(matrix)) self->transform()->setLocalMatrix(matrix);
}

glm::vec3* getLocalPosition(GameObject* self) {
    return placed(self) ? newScriptVec3(glm::vec3((*self->transform()->getLocalMatrix())[3])) : nullptr;
}

// In place: no world matrix is recomputed and the entity is not recorded as changed.
void setLocalPosition(GameObject* self, const glm::vec3& position) {
    if (!placed(self) || !finite(position)) return;
    auto* matrix = const_cast<glm::mat4*>(self->transform()->getLocalMatrix());
    (*matrix)[3] = glm::vec4(position, 1.0f);
}

glm::mat4* getWorldTransform(GameObject* self) {
    return placed(self) ? newScriptMat4(*self->transform()->getWorldMatrix()) : nullptr;
}

void setWorldTransform(GameObject* self, const glm::mat4& matrix) {
    if (placed(self) && finite(matrix)) self->transform()->setWorldMatrix(matrix);
}

glm::vec3* getWorldPosition(GameObject* self) {
    return placed(self) ? newScriptVec3(glm::vec3((*self->transform()->getWorldMatrix())[3])) : nullptr;
}

// In place: descendants are not updated and the entity is not recorded as changed.
void setWorldPosition(GameObject* self, const glm::vec3& position) {
    if (!placed(self) || !finite(position)) return;
    auto* matrix = const_cast<glm::mat4*>(self->transform()->getWorldMatrix());
    (*matrix)[3] = glm::vec4(position, 1.0f);
}

// Whether the unit takes orders: it may be read, is still in the world and alive. Orders to anything
// else do nothing.
bool obeys(const Unit* self) { return readable(self) && !self->retired() && self->alive(); }

UnitFaction getFaction(Unit* self) { return readable(self) ? self->faction() : GoodGuys; }

int getHealth(Unit* self) { return readable(self) ? self->health() : 0; }
int getMaxHealth(Unit* self) { return readable(self) ? self->maxHealth() : 0; }
bool getIsAlive(Unit* self) { return readable(self) && !self->retired() && self->alive(); }

// Clamped to 0 … maxHealth; 0 kills the unit with no killer.
void setHealth(Unit* self, int health) {
    if (obeys(self)) self->setHealth(health);
}

// The handle argument comes with a reference of its own, let go here.
void attack(Unit* self, Unit* target) {
    if (obeys(self) && target != nullptr && !target->retired()) self->attack(target);
    if (target != nullptr) target->release();
}

void stop(Unit* self) {
    if (obeys(self)) self->stop();
}

// The unit walks to `point`; an order given before the navigation mesh has loaded waits for it.
void moveTo(Unit* self, const glm::vec3& point) {
    if (usable(self) && finite(point)) self->orderMoveTo(point);
}

// Every implicit cast: single inheritance, so the same pointer with one more reference.
GameObject* implicitCast(GameObject* self) {
    if (self == nullptr) return nullptr;
    self->addRef();
    return self;
}

// The game world of the type `name`, from the engine of the running script; null outside a script,
// and null with a script exception raised off the application thread (a module's globals initialised
// during a build on the loader thread, for one).
GameWorld* factoryWorld(const char* name) {
    asIScriptContext* context = asGetActiveContext();
    if (context == nullptr) return nullptr;
    asITypeInfo* type = context->GetEngine()->GetTypeInfoByName(name);
    auto* world = type != nullptr ? static_cast<GameWorld*>(type->GetUserData(kWorldUserData)) : nullptr;
    if (world != nullptr && !world->onApplicationThread()) {
        context->SetException(kGameObjectThreadMessage);
        return nullptr;
    }
    return world;
}

// The new object with the script's handle added to the world's; null, with the script exception
// raised, when the world has no room for it: an object that never entered the world is of no use to
// the script, and goes at once.
template <class T, class... Arguments>
T* scriptHandle(GameWorld* world, Arguments... arguments) {
    T* object = GameObject::create<T>(world, arguments...);
    if (object->retired()) {
        GameObject::destroy(object);
        static const std::string full =
            std::string(kWorldFullMessage) + " (" + std::to_string(GameWorld::kMaxObjects) + " objects)";
        raiseScriptException(full.c_str());
        return nullptr;
    }
    object->addRef();
    return object;
}

int countUnits(UnitFaction faction) {
    GameWorld* world = factoryWorld("Unit");
    return world != nullptr ? world->countLivingUnits(faction) : 0;
}

void endMission(const std::string& message) {
    if (GameWorld* world = factoryWorld("Unit")) world->setEndMessage(message);
}

void setTerrain(const std::string& name) {
    GameWorld* world = factoryWorld("Unit");
    if (world != nullptr && !world->chooseTerrain(name)) {
        raiseScriptException(("SetTerrain: \"" + name + "\" is not a terrain's name").c_str());
    }
}

void setObjective(const std::string& text) {
    if (GameWorld* world = factoryWorld("Unit")) world->setObjective(text);
}

Human* humanFactory(UnitFaction faction) {
    GameWorld* world = factoryWorld("Human");
    return world != nullptr ? scriptHandle<Human>(world, faction) : nullptr;
}

Animal* animalFactory() {
    GameWorld* world = factoryWorld("Animal");
    return world != nullptr ? scriptHandle<Animal>(world) : nullptr;
}

class Registrar {
public:
    Registrar(asIScriptEngine& engine, GameWorld* world) : engine_(engine), world_(world) {}

    void type(const char* name) { check(engine_.RegisterObjectType(name, 0, asOBJ_REF), name); }

    void commonMembers(const char* type) {
        behaviour(type, asBEHAVE_ADDREF, "void f()", asMETHOD(GameObject, addRef), asCALL_THISCALL);
        behaviour(type, asBEHAVE_RELEASE, "void f()", asMETHOD(GameObject, release), asCALL_THISCALL);
        method(type, "fmat4x4@ getLocalTransform()", asFUNCTION(getLocalTransform));
        method(type, "void setLocalTransform(const fmat4x4& in)", asFUNCTION(setLocalTransform));
        method(type, "fvec3@ getLocalPosition()", asFUNCTION(getLocalPosition));
        method(type, "void setLocalPosition(const fvec3& in)", asFUNCTION(setLocalPosition));
        method(type, "fmat4x4@ getWorldTransform()", asFUNCTION(getWorldTransform));
        method(type, "void setWorldTransform(const fmat4x4& in)", asFUNCTION(setWorldTransform));
        method(type, "fvec3@ getWorldPosition()", asFUNCTION(getWorldPosition));
        method(type, "void setWorldPosition(const fvec3& in)", asFUNCTION(setWorldPosition));
        asITypeInfo* info = engine_.GetTypeInfoByName(type);
        if (info != nullptr) info->SetUserData(world_, kWorldUserData);
    }

    void castsTo(const char* type, const char* target) {
        const std::string handle = std::string(target) + "@ opImplCast()";
        const std::string constHandle = "const " + std::string(target) + "@ opImplCast() const";
        method(type, handle.c_str(), asFUNCTION(implicitCast));
        method(type, constHandle.c_str(), asFUNCTION(implicitCast));
    }

    void faction(const char* type) { method(type, "UnitFaction get_faction()", asFUNCTION(getFaction)); }
    void orders(const char* type) { method(type, "void moveTo(const fvec3& in)", asFUNCTION(moveTo)); }
    void fighting(const char* type) {
        method(type, "int get_health() const", asFUNCTION(getHealth));
        method(type, "void set_health(int)", asFUNCTION(setHealth));
        method(type, "int get_maxHealth() const", asFUNCTION(getMaxHealth));
        method(type, "bool get_isAlive() const", asFUNCTION(getIsAlive));
        method(type, "void attack(Unit@ target)", asFUNCTION(attack));
        method(type, "void stop()", asFUNCTION(stop));
    }
    void function(const char* declaration, const asSFuncPtr& function) {
        check(engine_.RegisterGlobalFunction(declaration, function, asCALL_CDECL), declaration);
    }

    void factory(const char* type, const char* declaration, const asSFuncPtr& function) {
        behaviour(type, asBEHAVE_FACTORY, declaration, function, asCALL_CDECL);
    }

    void enumeration() {
        check(engine_.RegisterEnum("UnitFaction"), "UnitFaction");
        check(engine_.RegisterEnumValue("UnitFaction", "GoodGuys", GoodGuys), "GoodGuys");
        check(engine_.RegisterEnumValue("UnitFaction", "BadGuys", BadGuys), "BadGuys");
    }

private:
    static void check(int result, const char* what) { requireRegistered(result, what); }

    void behaviour(const char* type, asEBehaviours kind, const char* declaration, const asSFuncPtr& function,
                   asDWORD convention) {
        check(engine_.RegisterObjectBehaviour(type, kind, declaration, function, convention), declaration);
    }
    void method(const char* type, const char* declaration, const asSFuncPtr& function) {
        check(engine_.RegisterObjectMethod(type, declaration, function, asCALL_CDECL_OBJFIRST), declaration);
    }

    asIScriptEngine& engine_;
    GameWorld* world_;
};

}  // namespace

void registerGameWorldType(asIScriptEngine& engine) {
    requireRegistered(engine.RegisterObjectType("GameWorld", 0, asOBJ_REF | asOBJ_NOCOUNT), "GameWorld");
}

void registerGameObjectTypes(asIScriptEngine& engine, GameWorld* world) {
    Registrar r(engine, world);
    r.type("GameObject");
    r.commonMembers("GameObject");

    r.enumeration();

    r.type("Unit");
    r.commonMembers("Unit");
    r.castsTo("Unit", "GameObject");
    r.faction("Unit");
    r.orders("Unit");
    r.fighting("Unit");

    r.type("Human");
    r.factory("Human", "Human@ f(UnitFaction faction = UnitFaction::GoodGuys)", asFUNCTION(humanFactory));
    r.commonMembers("Human");
    r.castsTo("Human", "GameObject");
    r.faction("Human");
    r.castsTo("Human", "Unit");
    r.orders("Human");
    r.fighting("Human");

    r.function("int CountUnits(UnitFaction faction)", asFUNCTION(countUnits));
    r.function("void EndMission(const string &in message)", asFUNCTION(endMission));
    r.function("void SetTerrain(const string &in name)", asFUNCTION(setTerrain));
    r.function("void SetObjective(const string &in text)", asFUNCTION(setObjective));

    r.type("Animal");
    r.factory("Animal", "Animal@ f()", asFUNCTION(animalFactory));
    r.commonMembers("Animal");
    r.castsTo("Animal", "GameObject");
}

}  // namespace halvo
