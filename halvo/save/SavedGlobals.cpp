/*
 * Moves the values of a script module's global variables into plain SavedValue trees and back
 * again. Capturing and restoring both classify a variable's AngelScript type id into a Shape,
 * which decides how the memory behind the variable is read or written. Capturing recurses through
 * arrays and drops a global if some part of it cannot be represented. Restoring matches globals by
 * name and type declaration, then checks the complete value against the type before the first byte
 * is written, so a mismatch leaves the variable as it was. The carrier at the end joins the two
 * halves around a script rebuild, with entity ids standing in for object pointers in between.
 */
#include "halvo/save/SavedGlobals.h"

#include <angelscript/scriptarray.h>

#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

#include "halvo/script/MathBindings.h"
#include "halvo/sim/Animal.h"
#include "halvo/sim/GameObject.h"
#include "halvo/sim/GameWorld.h"
#include "halvo/sim/Unit.h"

namespace halvo {

namespace {

using AngelScript::CScriptArray;
using Kind = SavedValue::Kind;

// These are compared with the name the engine reports for a type, so they have to match the
// registered script names exactly. For a template instance such as array<int> that name is just
// "array"; the element type is looked at separately.
constexpr std::string_view kVec3Type = "fvec3";
constexpr std::string_view kMat4Type = "fmat4x4";
constexpr std::string_view kStringType = "string";
constexpr std::string_view kArrayType = "array";

// Capturing, checking and writing each branch on this, so a new shape needs a case in all three:
// capture, fits and write.
enum class Shape { Unsupported, Primitive, Enum, Text, Vec3, Mat4, GameObjectType, Array };

// What a script type is to the save. Game objects are bound with the object as a GameObject pointer
// (single inheritance: every kind starts with its GameObject).
Shape shapeOf(asIScriptEngine& engine, int typeId) {
    // Clearing the two handle bits gives a handle, a handle to const and the plain type the same
    // id for the range test below. The flags themselves are read from the unmodified typeId
    // further down.
    const int plain = typeId & ~AngelScript::asTYPEID_OBJHANDLE & ~AngelScript::asTYPEID_HANDLETOCONST;
    // Built-in types have the lowest ids, from void up to double. Enums and object types have
    // larger ones and need their type info.
    if (plain <= AngelScript::asTYPEID_DOUBLE)
        return plain == AngelScript::asTYPEID_VOID ? Shape::Unsupported : Shape::Primitive;
    asITypeInfo* type = engine.GetTypeInfoById(typeId);
    if (type == nullptr) return Shape::Unsupported;
    if (type->GetFlags() & AngelScript::asOBJ_ENUM) return Shape::Enum;
    const std::string_view name = type->GetName();
    const bool handle = (typeId & AngelScript::asTYPEID_OBJHANDLE) != 0;
    // Strings and arrays are accepted as values only, so an array<int>@ falls through to
    // Unsupported. The two math types are accepted in both forms.
    if (name == kStringType && !handle) return Shape::Text;
    if (name == kVec3Type) return Shape::Vec3;
    if (name == kMat4Type) return Shape::Mat4;
    if (name == kArrayType && !handle) return Shape::Array;
    // Game objects are accepted only through a handle, because what gets saved is a reference to
    // an existing object and not its contents.
    if (handle && (name == "GameObject" || name == "Unit" || name == "Human" || name == "Animal")) {
        return Shape::GameObjectType;
    }
    return Shape::Unsupported;
}

bool capture(asIScriptEngine& engine, int typeId, const void* address, SavedValue& value, const SavedObjectId& idOf);

// Widens each built-in type into one of three fields: signed integers and bool into integer,
// unsigned ones into unsignedInteger, floating point into number. An int8 of -5 becomes Int -5 and
// a uint8 of 200 becomes UInt 200. Keeping unsigned values apart lets a uint64 above the int64
// maximum survive.
bool capturePrimitive(int typeId, const void* address, SavedValue& value) {
    // The argument serves only to select T, and with it how many bytes are copied. Copying with
    // memcpy makes no assumption about the alignment of the address.
    auto read = [address]<class T>(T) {
        T v;
        std::memcpy(&v, address, sizeof v);
        return v;
    };
    switch (typeId) {
        case AngelScript::asTYPEID_BOOL:
            value.kind = Kind::Bool;
            value.integer = read(bool{}) ? 1 : 0;
            return true;
        case AngelScript::asTYPEID_INT8:
            value.kind = Kind::Int;
            value.integer = read(int8_t{});
            return true;
        case AngelScript::asTYPEID_INT16:
            value.kind = Kind::Int;
            value.integer = read(int16_t{});
            return true;
        case AngelScript::asTYPEID_INT32:
            value.kind = Kind::Int;
            value.integer = read(int32_t{});
            return true;
        case AngelScript::asTYPEID_INT64:
            value.kind = Kind::Int;
            value.integer = read(int64_t{});
            return true;
        case AngelScript::asTYPEID_UINT8:
            value.kind = Kind::UInt;
            value.unsignedInteger = read(uint8_t{});
            return true;
        case AngelScript::asTYPEID_UINT16:
            value.kind = Kind::UInt;
            value.unsignedInteger = read(uint16_t{});
            return true;
        case AngelScript::asTYPEID_UINT32:
            value.kind = Kind::UInt;
            value.unsignedInteger = read(uint32_t{});
            return true;
        case AngelScript::asTYPEID_UINT64:
            value.kind = Kind::UInt;
            value.unsignedInteger = read(uint64_t{});
            return true;
        case AngelScript::asTYPEID_FLOAT:
            value.kind = Kind::Float;
            value.number = read(float{});
            return true;
        case AngelScript::asTYPEID_DOUBLE:
            value.kind = Kind::Float;
            value.number = read(double{});
            return true;
        default: return false;
    }
}

// Fills `value` from the variable at `address` and returns false if the type, or an array
// element's type, is unsupported. On false `value` may be partly filled, so the caller has to
// discard it.
bool capture(asIScriptEngine& engine, int typeId, const void* address, SavedValue& value, const SavedObjectId& idOf) {
    const Shape shape = shapeOf(engine, typeId);
    const bool handle = (typeId & AngelScript::asTYPEID_OBJHANDLE) != 0;
    // A handle's address holds the object's; a value object's address is the object.
    const void* object = handle ? *static_cast<void* const*>(address) : address;
    if (shape == Shape::Unsupported) return false;
    if (shape == Shape::Primitive) return capturePrimitive(typeId, address, value);
    // Enums travel as 32-bit signed integers in both directions; write copies back the same four
    // bytes.
    if (shape == Shape::Enum) {
        int32_t v = 0;
        std::memcpy(&v, address, sizeof v);
        value.kind = Kind::Int;
        value.integer = v;
        return true;
    }
    // Past this point the object is dereferenced, so a null handle has to leave here. It is
    // recorded as Null, which is a real saved value: restoring it clears the handle.
    if (object == nullptr) {
        value.kind = Kind::Null;
        return true;
    }
    switch (shape) {
        case Shape::Text:
            value.kind = Kind::Text;
            value.text = *static_cast<const std::string*>(object);
            return true;
        case Shape::Vec3:
            value.kind = Kind::Vec3;
            // A vector shares the matrix field and occupies its first column. The vector (1, 2, 3)
            // is stored as column 0 = (1, 2, 3, 0) with the other columns left as identity, and
            // write takes the first three components of that column back out.
            value.matrix = glm::mat4(1.0f);
            value.matrix[0] = glm::vec4(*static_cast<const glm::vec3*>(object), 0.0f);
            return true;
        case Shape::Mat4:
            value.kind = Kind::Mat4;
            value.matrix = *static_cast<const glm::mat4*>(object);
            return true;
        case Shape::GameObjectType: {
            const auto* gameObject = static_cast<const GameObject*>(object);
            value.object = idOf ? idOf(*gameObject) : gameObject->entityId();
            // Id 0 means no object, so such a handle is stored as Null and not as a reference that
            // has to be looked up later.
            value.kind = value.object != 0 ? Kind::Object : Kind::Null;
            return true;
        }
        case Shape::Array: {
            const auto* array = static_cast<const CScriptArray*>(object);
            value.kind = Kind::Array;
            value.elements.resize(array->GetSize());
            for (asUINT i = 0; i < array->GetSize(); ++i) {
                // At(i) gives the address of the slot for handle elements and the object itself
                // for value elements, which is the same convention capture expects for globals.
                // One element that fails makes the whole array fail, so no shortened array is
                // saved.
                if (!capture(engine, array->GetElementTypeId(), array->At(i), value.elements[i], idOf)) {
                    return false;
                }
            }
            return true;
        }
        default: return false;
    }
}

// Whether `value` can be written into a variable of `typeId` as a whole.
bool fits(asIScriptEngine& engine, int typeId, const SavedValue& value, uint32_t depth = 0) {
    // Nested arrays recurse with depth + 1, so this bounds the recursion however deeply the saved
    // value is nested.
    if (depth > kMaxSavedValueDepth) return false;
    const bool handle = (typeId & AngelScript::asTYPEID_OBJHANDLE) != 0;
    switch (shapeOf(engine, typeId)) {
        case Shape::Unsupported: return false;
        case Shape::Primitive:
            if (typeId == AngelScript::asTYPEID_BOOL) return value.kind == Kind::Bool;
            if (typeId == AngelScript::asTYPEID_FLOAT || typeId == AngelScript::asTYPEID_DOUBLE) {
                return value.kind == Kind::Float;
            }
            // Bool and the floating-point types are handled above, and AngelScript numbers the
            // signed integer ids before the unsigned ones. An int64 therefore still asks for Int,
            // while uint8, the next id, asks for UInt.
            return typeId <= AngelScript::asTYPEID_INT64 ? value.kind == Kind::Int : value.kind == Kind::UInt;
        case Shape::Enum: return value.kind == Kind::Int;
        case Shape::Text: return value.kind == Kind::Text;
        // Null fits only a handle; a vector or matrix held by value has no null state to restore.
        case Shape::Vec3: return value.kind == Kind::Vec3 || (handle && value.kind == Kind::Null);
        case Shape::Mat4: return value.kind == Kind::Mat4 || (handle && value.kind == Kind::Null);
        // Only the kind is checked here. Whether the id still leads to an object of the right
        // class is settled in write, where a failed lookup gives a null handle and does not reject
        // the value.
        case Shape::GameObjectType: return value.kind == Kind::Object || value.kind == Kind::Null;
        case Shape::Array: {
            if (value.kind != Kind::Array) return false;
            asITypeInfo* type = engine.GetTypeInfoById(typeId);
            // The element type comes from the declared type, as no live array is at hand. Each
            // element is tested before anything is written: three saved elements for an
            // array<int>, the last of them Text, reject the whole array.
            const int elementType = type != nullptr ? type->GetSubTypeId() : AngelScript::asTYPEID_VOID;
            for (const SavedValue& element : value.elements) {
                if (!fits(engine, elementType, element, depth + 1)) return false;
            }
            return true;
        }
    }
    return false;
}

void writePrimitive(int typeId, void* address, const SavedValue& value) {
    // The number of bytes written follows from the argument's type, so the casts below are what
    // keep an int8 write to one byte. Dropping one would overwrite the memory after the variable.
    auto write = [address]<class T>(T v) { std::memcpy(address, &v, sizeof v); };
    switch (typeId) {
        case AngelScript::asTYPEID_BOOL: write(value.integer != 0); break;
        case AngelScript::asTYPEID_INT8: write(int8_t(value.integer)); break;
        case AngelScript::asTYPEID_INT16: write(int16_t(value.integer)); break;
        case AngelScript::asTYPEID_INT32: write(int32_t(value.integer)); break;
        case AngelScript::asTYPEID_INT64: write(int64_t(value.integer)); break;
        case AngelScript::asTYPEID_UINT8: write(uint8_t(value.unsignedInteger)); break;
        case AngelScript::asTYPEID_UINT16: write(uint16_t(value.unsignedInteger)); break;
        case AngelScript::asTYPEID_UINT32: write(uint32_t(value.unsignedInteger)); break;
        case AngelScript::asTYPEID_UINT64: write(uint64_t(value.unsignedInteger)); break;
        case AngelScript::asTYPEID_FLOAT: write(float(value.number)); break;
        case AngelScript::asTYPEID_DOUBLE: write(value.number); break;
        default: break;
    }
}

// The game object `value` names, when it is of the script type `typeName`; null otherwise.
GameObject* objectOfType(const SavedValue& value, std::string_view typeName,
                         const std::function<GameObject*(uint32_t)>& objectOf) {
    if (value.kind != Kind::Object) return nullptr;
    GameObject* object = objectOf(value.object);
    // A failed lookup returns null here as well, and "GameObject" accepts each kind. The narrower
    // names need the dynamic_cast, because an id by itself does not tell which class the object
    // has, and a script handle of the wrong type would call methods on the wrong object.
    if (object == nullptr || typeName == "GameObject") return object;
    if (typeName == "Unit") return dynamic_cast<Unit*>(object) != nullptr ? object : nullptr;
    if (typeName == "Human") return dynamic_cast<Human*>(object) != nullptr ? object : nullptr;
    if (typeName == "Animal") return dynamic_cast<Animal*>(object) != nullptr ? object : nullptr;
    return nullptr;
}

// Writes a value that `fits`.
void write(asIScriptEngine& engine, int typeId, void* address, const SavedValue& value,
           const std::function<GameObject*(uint32_t)>& objectOf) {
    const Shape shape = shapeOf(engine, typeId);
    const bool handle = (typeId & AngelScript::asTYPEID_OBJHANDLE) != 0;
    if (shape == Shape::Primitive) return writePrimitive(typeId, address, value);
    if (shape == Shape::Enum) {
        const auto v = int32_t(value.integer);
        std::memcpy(address, &v, sizeof v);
        return;
    }
    asITypeInfo* type = engine.GetTypeInfoById(typeId);
    if (handle) {
        // Stays null for a saved Null and for a game object that is not found or has another type,
        // so the handle is then cleared.
        void* made = nullptr;
        // The new object arrives with a reference that the slot takes over, so no addRef is
        // needed, unlike for the existing game object below.
        if (shape == Shape::Vec3 && value.kind == Kind::Vec3) made = newScriptVec3(glm::vec3(value.matrix[0]));
        if (shape == Shape::Mat4 && value.kind == Kind::Mat4) made = newScriptMat4(value.matrix);
        if (shape == Shape::GameObjectType) {
            if (GameObject* object = objectOfType(value, type->GetName(), objectOf)) {
                // The slot owns a reference of its own, which is given back when the handle is
                // later released or overwritten.
                object->addRef();
                // Stored as a GameObject pointer, the same form in which capture reads it back.
                made = object;
            }
        }
        void*& slot = *static_cast<void**>(address);
        // The old object is released only after the new reference has been taken. If both are the
        // same object and the slot held its sole reference, the count goes from 1 to 2 and back to
        // 1; releasing first would have destroyed it.
        if (slot != nullptr) engine.ReleaseScriptObject(slot, type);
        slot = made;
        return;
    }
    switch (shape) {
        case Shape::Text: *static_cast<std::string*>(address) = value.text; break;
        case Shape::Vec3: *static_cast<glm::vec3*>(address) = glm::vec3(value.matrix[0]); break;
        case Shape::Mat4: *static_cast<glm::mat4*>(address) = value.matrix; break;
        case Shape::Array: {
            auto* array = static_cast<CScriptArray*>(address);
            // Resizing comes first because it creates or removes elements and can move the
            // storage, so the element addresses are fetched afterwards. A live array of five with
            // two saved elements shrinks to two, and both are then overwritten.
            array->Resize(asUINT(value.elements.size()));
            for (asUINT i = 0; i < array->GetSize(); ++i) {
                write(engine, array->GetElementTypeId(), array->At(i), value.elements[i], objectOf);
            }
            break;
        }
        default: break;
    }
}

}  // namespace

std::vector<SavedGlobal> captureGlobals(asIScriptModule& module, const SavedObjectId& idOf) {
    std::vector<SavedGlobal> globals;
    asIScriptEngine& engine = *module.GetEngine();
    for (asUINT i = 0; i < module.GetGlobalVarCount(); ++i) {
        const char* name = nullptr;
        int typeId = 0;
        bool isConst = false;
        // Constants are passed over, as their value comes from the script's own initialiser. A
        // negative result means the engine could not describe the variable.
        if (module.GetGlobalVar(i, &name, nullptr, &typeId, &isConst) < 0 || isConst || name == nullptr) continue;
        const void* address = module.GetAddressOfGlobalVar(i);
        SavedGlobal global;
        // A failed capture drops the partly filled `global` with this iteration; the remaining
        // globals are still saved.
        if (address == nullptr || !capture(engine, typeId, address, global.value, idOf)) continue;
        global.name = name;
        // The type is kept as its declaration text, including the namespace, because a type id has
        // meaning only inside the engine that issued it.
        global.declaration = engine.GetTypeDeclaration(typeId, true);
        globals.push_back(std::move(global));
    }
    return globals;
}

void restoreGlobals(asIScriptModule& module, const std::vector<SavedGlobal>& globals,
                    const std::function<GameObject*(uint32_t)>& objectOf) {
    asIScriptEngine& engine = *module.GetEngine();
    // The map points into `globals`, which must stay unchanged while the loop below runs.
    std::unordered_map<std::string, const SavedGlobal*> byName;
    for (const SavedGlobal& global : globals) byName.emplace(global.name, &global);
    for (asUINT i = 0; i < module.GetGlobalVarCount(); ++i) {
        const char* name = nullptr;
        int typeId = 0;
        bool isConst = false;
        if (module.GetGlobalVar(i, &name, nullptr, &typeId, &isConst) < 0 || isConst || name == nullptr) continue;
        const auto found = byName.find(name);
        // A global whose type has changed, say from int to float, is left with its initial value
        // and no conversion is tried.
        if (found == byName.end() || found->second->declaration != engine.GetTypeDeclaration(typeId, true)) continue;
        void* address = module.GetAddressOfGlobalVar(i);
        // Equal declarations say nothing about the stored value itself, so it is checked on its
        // own; write relies on this and does not test the kinds of plain values again.
        if (address == nullptr || !fits(engine, typeId, found->second->value)) continue;
        write(engine, typeId, address, found->second->value, objectOf);
    }
}

// Without an id function the handles are kept as entity ids, so the result holds no references to
// game objects. The vector's type is hidden behind shared_ptr<void>, and restore has to cast back
// to exactly this type.
std::shared_ptr<void> GameGlobalsCarrier::keep(asIScriptModule& built) {
    return std::make_shared<std::vector<SavedGlobal>>(captureGlobals(built));
}

void GameGlobalsCarrier::restore(asIScriptModule& rebuilt, const std::shared_ptr<void>& kept) {
    if (!kept || !world_->onApplicationThread()) return;
    GameWorld* world = world_;
    // Each id is looked up again in the world at this moment; an object that has gone since keep
    // yields null, and its handle becomes null.
    restoreGlobals(rebuilt, *std::static_pointer_cast<std::vector<SavedGlobal>>(kept),
                   [world](uint32_t id) { return world->find(id); });
}

}  // namespace halvo
