#pragma once

#include <glm/glm.hpp>

#include "halvo/script/AngelScript.h"

namespace halvo {

// The script math types: "fvec3" (three floats, a glm::vec3) and "fmat4x4" (sixteen floats in
// column-major order, a glm::mat4). Both are reference types: every script variable of them is a
// separate native object, made by one of the factories and freed by the release behaviour. Every
// operation declared as returning a handle allocates a new object that the script owns; the compound
// assignments, setIdentity and the component properties work in place. An index outside 0 to 2
// raises the catchable script exception "Out of range".
//
// The objects carry a reference count (an add-reference behaviour next to the release): the
// library's scoped reference types release objects that initialise global variables, class members
// and initialisation lists right after storing them, which leaves those variables dangling.
void registerMathTypes(asIScriptEngine& engine);  // fvec3, then fmat4x4

void registerVec3Type(asIScriptEngine& engine);
void registerMat4Type(asIScriptEngine& engine);  // needs fvec3

// A new script object holding `value`, for native functions that return "fvec3@" or "fmat4x4@": the
// returned reference belongs to the script, which frees the object with the type's release.
glm::vec3* newScriptVec3(const glm::vec3& value);
glm::mat4* newScriptMat4(const glm::mat4& value);

}  // namespace halvo
