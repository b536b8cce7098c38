/*
 * Gives scripts a vector and a matrix type backed directly by glm values on the heap. Objects are
 * created through allocate as a block that pairs the value with a reference count, while callers
 * hold just the pointer to the value. The free functions take glm references and pass new vectors
 * and matrices through allocate, so such a result starts with one reference owned by the caller.
 * The registration functions bind them and some glm member operators to script declarations;
 * addReference and release then keep the count.
 */
#include "halvo/script/MathBindings.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

#include <glm/glm.hpp>

#include "halvo/script/ScriptEngine.h"

namespace halvo {

namespace {

using AngelScript::asCALL_CDECL;
using AngelScript::asCALL_CDECL_OBJFIRST;
using AngelScript::asCALL_CDECL_OBJLAST;
using AngelScript::asCALL_THISCALL;
using Vec = glm::vec3;
using Mat = glm::mat4;

// Three packed floats without padding: scripts reach x, y and z as raw memory at bytes 0, 4 and 8.
static_assert(sizeof(Vec) == 12 && offsetof(Vec, x) == 0 && offsetof(Vec, y) == 4 && offsetof(Vec, z) == 8);
static_assert(sizeof(Mat) == 64);

// Every script math object is a counted block: the value first (so that the object pointer is the
// value's pointer, which the member functions and the properties use) and its reference count.
template <class T>
struct Counted {
    T value;
    std::atomic<int32_t> references{1};
};
// addReference and release cast a value pointer back to its block; with the value at another
// offset they would change the wrong bytes.
static_assert(offsetof(Counted<Vec>, value) == 0 && offsetof(Counted<Mat>, value) == 0);

// Returns an address inside the block, not a separate object, so the result must go to release and
// never to a plain delete. The count is already 1 for the caller, who needs no addReference.
template <class T>
T* allocate(const T& value) {
    return &(new Counted<T>{value})->value;
}
template <class T>
void addReference(T* object) {
    // Relaxed order is enough: the caller already holds a reference, so the block cannot be freed
    // during the increment.
    reinterpret_cast<Counted<T>*>(object)->references.fetch_add(1, std::memory_order_relaxed);
}
template <class T>
void release(T* object) {
    auto* counted = reinterpret_cast<Counted<T>*>(object);
    // fetch_sub returns the count before the subtraction: of two releases the first sees 2 and
    // keeps the block, the second sees 1 and deletes it. Acquire-release order makes other
    // holders' writes visible before the delete.
    if (counted->references.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        delete counted;
    }
}

// fvec3

Vec* vecFactory() { return allocate(Vec(0.0f, 0.0f, 0.0f)); }
Vec* vecCopyFactory(const Vec& other) { return allocate(other); }
Vec* vecComponentFactory(float x, float y, float z) { return allocate(Vec(x, y, z)); }

bool vecEquals(const Vec& a, const Vec& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

float vecIndex(const Vec& vec, int index) {
    if (index >= 0 && index < 3) {
        return vec[index];
    }
    if (asIScriptContext* context = AngelScript::asGetActiveContext()) {
        context->SetException("Out of range", true);
    }
    // SetException only marks the context, so control comes back here and a value must still be
    // returned.
    return 0.0f;
}

// The vector operators work component by component: (1, 2, 3) * (4, 5, 6) gives (4, 10, 18), not a
// dot product. A scalar operand applies to x, y and z alike.
Vec* vecAdd(const Vec& a, const Vec& b) { return allocate(Vec(a + b)); }
Vec* vecSub(const Vec& a, const Vec& b) { return allocate(Vec(a - b)); }
Vec* vecMul(const Vec& a, const Vec& b) { return allocate(Vec(a * b)); }
Vec* vecDiv(const Vec& a, const Vec& b) { return allocate(Vec(a / b)); }
Vec* vecAddScalar(const Vec& a, float s) { return allocate(Vec(a + s)); }
Vec* vecSubScalar(const Vec& a, float s) { return allocate(Vec(a - s)); }
Vec* vecMulScalar(const Vec& a, float s) { return allocate(Vec(a * s)); }
// Division by a scalar multiplies by its reciprocal, in both forms.
Vec* vecDivScalar(const Vec& a, float s) { return allocate(Vec(a * (1.0f / s))); }
// Works on the script's object and returns the same reference, so nothing is allocated. With s = 0
// the reciprocal is infinite: (2, 0, -4) becomes (inf, NaN, -inf).
Vec& vecDivAssignScalar(Vec& a, float s) {
    a *= 1.0f / s;
    return a;
}

Vec* vecCross(const Vec& a, const Vec& b) { return allocate(Vec(glm::cross(a, b))); }
float vecDot(const Vec& a, const Vec& b) { return glm::dot(a, b); }
float vecLength(const Vec& a) { return glm::length(a); }
float vecSquaredLength(const Vec& a) { return glm::dot(a, a); }
// (3, 0, 4) has length 5 and is multiplied by 0.2, giving (0.6, 0, 0.8). A zero vector gives three
// NaN, since 0 meets an infinite reciprocal.
Vec* vecNormalize(const Vec& a) { return allocate(Vec(a * (1.0f / glm::length(a)))); }

// fmat4x4

Mat* matFactory() { return allocate(Mat(1.0f)); }
// The arguments fill the matrix column by column: e0 to e3 are the first column, and e12 to e14
// are the translation that matTranslate reads.
Mat* matElementFactory(float e0, float e1, float e2, float e3, float e4, float e5, float e6, float e7, float e8,
                       float e9, float e10, float e11, float e12, float e13, float e14, float e15) {
    return allocate(Mat(e0, e1, e2, e3, e4, e5, e6, e7, e8, e9, e10, e11, e12, e13, e14, e15));
}
Mat* matCopyFactory(const Mat& other) { return allocate(Mat(other)); }

Mat* matMul(const Mat& a, const Mat& b) { return allocate(Mat(a * b)); }
// Treats the vector as a point: w = 1 brings in the translation column, so (0, 0, 0) maps to the
// translation itself. The resulting w is dropped without dividing by it.
Vec* matMulVec(const Mat& m, const Vec& v) { return allocate(Vec(m * glm::vec4(v, 1.0f))); }
Vec* matForward(const Mat& m) { return allocate(Vec(m[2])); }
Vec* matRight(const Mat& m) { return allocate(Vec(m[0])); }
Vec* matUp(const Mat& m) { return allocate(Vec(m[1])); }
// Takes the length of each axis column: (0, 3, 4, 0) gives 5. A length is never negative, so a
// mirrored axis loses its sign.
Vec scaleOf(const Mat& m) { return Vec(glm::length(m[0]), glm::length(m[1]), glm::length(m[2])); }
Vec* matScale(const Mat& m) { return allocate(Vec(scaleOf(m))); }
Vec* matTranslate(const Mat& m) { return allocate(Vec(m[3])); }
Mat* matExtractScale(const Mat& m) {
    const Vec scale = scaleOf(m);
    Mat result(0.0f);
    result[0][0] = scale.x;
    result[1][1] = scale.y;
    result[2][2] = scale.z;
    // Mat(0.0f) cleared the diagonal too; without this 1 a point multiplied by the result would
    // lose its w.
    result[3][3] = 1.0f;
    return allocate(result);
}
void matSetIdentity(Mat& m) { m = Mat(1.0f); }
Mat* matTranspose(const Mat& m) { return allocate(Mat(glm::transpose(m))); }
// glm's inverse is the closed form: the adjugate times the reciprocal of the determinant.
Mat* matInverse(const Mat& m) { return allocate(Mat(glm::inverse(m))); }

constexpr const char* kVec = "fvec3";
constexpr const char* kMat = "fmat4x4";

}  // namespace

// Goes through allocate because release expects a counted block; a plain new glm::vec3 has no
// count behind it.
glm::vec3* newScriptVec3(const glm::vec3& value) { return allocate(value); }
glm::mat4* newScriptMat4(const glm::mat4& value) { return allocate(value); }

// Passes each library result to requireRegistered through small wrappers: the first refused
// declaration throws and leaves the later ones unregistered. The type itself comes first, since
// the other calls refer to it by name.
void registerVec3Type(asIScriptEngine& engine) {
    using namespace AngelScript;
    auto type = [&](const char* name) { requireRegistered(engine.RegisterObjectType(name, 0, asOBJ_REF), name); };
    auto behaviour = [&](asEBehaviours kind, const char* declaration, const asSFuncPtr& function, asDWORD convention) {
        requireRegistered(engine.RegisterObjectBehaviour(kVec, kind, declaration, function, convention), declaration);
    };
    auto method = [&](const char* declaration, const asSFuncPtr& function, asDWORD convention) {
        requireRegistered(engine.RegisterObjectMethod(kVec, declaration, function, convention), declaration);
    };
    auto property = [&](const char* declaration, int offset) {
        requireRegistered(engine.RegisterObjectProperty(kVec, declaration, offset), declaration);
    };

    type(kVec);
    behaviour(asBEHAVE_FACTORY, "fvec3@ f()", asFUNCTION(vecFactory), asCALL_CDECL);
    behaviour(asBEHAVE_FACTORY, "fvec3@ f(const fvec3& in)", asFUNCTION(vecCopyFactory), asCALL_CDECL);
    behaviour(asBEHAVE_FACTORY, "fvec3@ f(float, float, float)", asFUNCTION(vecComponentFactory), asCALL_CDECL);
    // OBJLAST passes the object as the last argument, here the only one that release and
    // addReference take.
    behaviour(asBEHAVE_RELEASE, "void f()", asFUNCTION(release<Vec>), asCALL_CDECL_OBJLAST);
    behaviour(asBEHAVE_ADDREF, "void f()", asFUNCTION(addReference<Vec>), asCALL_CDECL_OBJLAST);
    property("float x", offsetof(Vec, x));
    property("float y", offsetof(Vec, y));
    property("float z", offsetof(Vec, z));
    // Copies just the glm value; the count lies behind it in the block, so the target keeps its
    // own references.
    method("fvec3& opAssign(const fvec3& in)", asMETHODPR(Vec, operator=, (const Vec&), Vec&), asCALL_THISCALL);
    // OBJFIRST passes the script object as the first argument, so a - b in a script reaches vecSub
    // with a and b in that order.
    method("bool opEquals(const fvec3& in) const", asFUNCTION(vecEquals), asCALL_CDECL_OBJFIRST);
    method("float opIndex(int) const", asFUNCTION(vecIndex), asCALL_CDECL_OBJFIRST);
    method("fvec3@ opAdd(const fvec3& in) const", asFUNCTION(vecAdd), asCALL_CDECL_OBJFIRST);
    method("fvec3@ opSub(const fvec3& in) const", asFUNCTION(vecSub), asCALL_CDECL_OBJFIRST);
    method("fvec3@ opMul(const fvec3& in) const", asFUNCTION(vecMul), asCALL_CDECL_OBJFIRST);
    method("fvec3@ opDiv(const fvec3& in) const", asFUNCTION(vecDiv), asCALL_CDECL_OBJFIRST);
    method("fvec3& opAddAssign(const fvec3& in)", asMETHODPR(Vec, operator+=, (const Vec&), Vec&), asCALL_THISCALL);
    method("fvec3& opSubAssign(const fvec3& in)", asMETHODPR(Vec, operator-=, (const Vec&), Vec&), asCALL_THISCALL);
    method("fvec3& opMulAssign(const fvec3& in)", asMETHODPR(Vec, operator*=, (const Vec&), Vec&), asCALL_THISCALL);
    method("fvec3& opDivAssign(const fvec3& in)", asMETHODPR(Vec, operator/=, (const Vec&), Vec&), asCALL_THISCALL);
    method("fvec3@ opAdd(float) const", asFUNCTION(vecAddScalar), asCALL_CDECL_OBJFIRST);
    method("fvec3@ opSub(float) const", asFUNCTION(vecSubScalar), asCALL_CDECL_OBJFIRST);
    method("fvec3@ opMul(float) const", asFUNCTION(vecMulScalar), asCALL_CDECL_OBJFIRST);
    method("fvec3@ opDiv(float) const", asFUNCTION(vecDivScalar), asCALL_CDECL_OBJFIRST);
    method("fvec3& opAddAssign(float)", asMETHODPR(Vec, operator+=, (float), Vec&), asCALL_THISCALL);
    method("fvec3& opSubAssign(float)", asMETHODPR(Vec, operator-=, (float), Vec&), asCALL_THISCALL);
    method("fvec3& opMulAssign(float)", asMETHODPR(Vec, operator*=, (float), Vec&), asCALL_THISCALL);
    // glm's member divides; division by a scalar multiplies by the reciprocal instead.
    method("fvec3& opDivAssign(float)", asFUNCTION(vecDivAssignScalar), asCALL_CDECL_OBJFIRST);
    method("fvec3@ cross(const fvec3& in) const", asFUNCTION(vecCross), asCALL_CDECL_OBJFIRST);
    method("float dot(const fvec3& in) const", asFUNCTION(vecDot), asCALL_CDECL_OBJFIRST);
    method("float length() const", asFUNCTION(vecLength), asCALL_CDECL_OBJFIRST);
    method("float slength() const", asFUNCTION(vecSquaredLength), asCALL_CDECL_OBJFIRST);
    method("fvec3@ normalize() const", asFUNCTION(vecNormalize), asCALL_CDECL_OBJFIRST);
}

// Several method declarations here name fvec3, and the library refuses a declaration with an
// unknown type, so that type must already be registered.
void registerMat4Type(asIScriptEngine& engine) {
    using namespace AngelScript;
    auto behaviour = [&](asEBehaviours kind, const char* declaration, const asSFuncPtr& function, asDWORD convention) {
        requireRegistered(engine.RegisterObjectBehaviour(kMat, kind, declaration, function, convention), declaration);
    };
    auto method = [&](const char* declaration, const asSFuncPtr& function, asDWORD convention) {
        requireRegistered(engine.RegisterObjectMethod(kMat, declaration, function, convention), declaration);
    };

    requireRegistered(engine.RegisterObjectType(kMat, 0, asOBJ_REF), kMat);
    behaviour(asBEHAVE_FACTORY, "fmat4x4@ f()", asFUNCTION(matFactory), asCALL_CDECL);
    behaviour(asBEHAVE_FACTORY,
              "fmat4x4@ f(float, float, float, float, float, float, float, float, float, float, float, float, "
              "float, float, float, float)",
              asFUNCTION(matElementFactory), asCALL_CDECL);
    behaviour(asBEHAVE_FACTORY, "fmat4x4@ f(const fmat4x4& in)", asFUNCTION(matCopyFactory), asCALL_CDECL);
    behaviour(asBEHAVE_RELEASE, "void f()", asFUNCTION(release<Mat>), asCALL_CDECL_OBJLAST);
    behaviour(asBEHAVE_ADDREF, "void f()", asFUNCTION(addReference<Mat>), asCALL_CDECL_OBJLAST);
    method("fmat4x4& opAssign(const fmat4x4& in)", asMETHODPR(Mat, operator=, (const Mat&), Mat&), asCALL_THISCALL);
    method("fmat4x4@ opMul(const fmat4x4& in) const", asFUNCTION(matMul), asCALL_CDECL_OBJFIRST);
    method("fvec3@ opMul(const fvec3& in) const", asFUNCTION(matMulVec), asCALL_CDECL_OBJFIRST);
    method("fvec3@ getForward() const", asFUNCTION(matForward), asCALL_CDECL_OBJFIRST);
    method("fvec3@ getRight() const", asFUNCTION(matRight), asCALL_CDECL_OBJFIRST);
    method("fvec3@ getUp() const", asFUNCTION(matUp), asCALL_CDECL_OBJFIRST);
    method("fvec3@ getScale() const", asFUNCTION(matScale), asCALL_CDECL_OBJFIRST);
    method("fvec3@ getTranslate() const", asFUNCTION(matTranslate), asCALL_CDECL_OBJFIRST);
    method("fmat4x4@ extractScale() const", asFUNCTION(matExtractScale), asCALL_CDECL_OBJFIRST);
    method("void setIdentity()", asFUNCTION(matSetIdentity), asCALL_CDECL_OBJFIRST);
    method("fmat4x4@ computeTranspose() const", asFUNCTION(matTranspose), asCALL_CDECL_OBJFIRST);
    method("fmat4x4@ computeInverse() const", asFUNCTION(matInverse), asCALL_CDECL_OBJFIRST);
}

void registerMathTypes(asIScriptEngine& engine) {
    registerVec3Type(engine);
    registerMat4Type(engine);
}

}  // namespace halvo
