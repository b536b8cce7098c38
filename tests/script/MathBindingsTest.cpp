/*
 * Checks the script types fvec3 and fmat4x4 from both sides: registered declarations against fixed
 * tables, and results of script code against native glm values. The rows of mathCases() are
 * snippets that MathCaseTest wraps into functions behind kPrelude, compiles, runs and reads back
 * through module globals. EveryMethodHasACase ties tables and rows together, so a method added to
 * a table also needs a row. Ownership is measured by comparing mathAllocations() snapshots, so
 * where a snapshot stands relative to the build and the end of the module decides what it counts.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <variant>
#include <vector>

#include <glm/glm.hpp>

#include "script/ScriptTestSupport.h"

namespace halvo {
namespace {

using testsupport::buildModule;
using testsupport::globalVariable;
using testsupport::makeScriptEngine;
using testsupport::mathAllocations;
using testsupport::runFunction;

// Whitespace-free form of a declaration, so that the library's spelling ("const fvec3&in") and the
// binding's ("const fvec3& in") compare equal.
std::string compact(std::string text) {
    // Removes spaces only, and both sides of a comparison must pass through here. "fvec3@
    // opAdd(float) const" becomes "fvec3@opAdd(float)const".
    std::erase(text, ' ');
    return text;
}

// Expected script interface of one type. The order inside each list matters to
// RegistersEveryDeclarationInOrder, which compares whole vectors, so a missing, extra or moved
// entry fails there. EveryMethodHasACase uses the methods list as a plain set.
struct TypeDeclarations {
    const char* type;
    std::vector<std::string> factories;
    std::vector<std::string> properties;
    std::vector<std::string> methods;
};

// The return type tells how a method delivers its result: "fvec3@" hands the script a new object,
// "fvec3&" refers to the object it was called on. The rows in mathCases() follow the same split,
// with one allocation for a handle and none for a reference.
const TypeDeclarations kVec3Declarations{
    "fvec3",
    {"fvec3@ fvec3()", "fvec3@ fvec3(const fvec3& in)", "fvec3@ fvec3(float, float, float)"},
    {"float x", "float y", "float z"},
    {"fvec3& opAssign(const fvec3& in)",
     "bool opEquals(const fvec3& in) const",
     "float opIndex(int) const",
     "fvec3@ opAdd(const fvec3& in) const",
     "fvec3@ opSub(const fvec3& in) const",
     "fvec3@ opMul(const fvec3& in) const",
     "fvec3@ opDiv(const fvec3& in) const",
     "fvec3& opAddAssign(const fvec3& in)",
     "fvec3& opSubAssign(const fvec3& in)",
     "fvec3& opMulAssign(const fvec3& in)",
     "fvec3& opDivAssign(const fvec3& in)",
     "fvec3@ opAdd(float) const",
     "fvec3@ opSub(float) const",
     "fvec3@ opMul(float) const",
     "fvec3@ opDiv(float) const",
     "fvec3& opAddAssign(float)",
     "fvec3& opSubAssign(float)",
     "fvec3& opMulAssign(float)",
     "fvec3& opDivAssign(float)",
     "fvec3@ cross(const fvec3& in) const",
     "float dot(const fvec3& in) const",
     "float length() const",
     "float slength() const",
     "fvec3@ normalize() const"},
};

// The empty property list is an expectation too: the matrix exposes no elements to scripts, and
// registering one would fail the comparison. Scripts reach the contents through getRight, getUp,
// getForward and getTranslate, which is what sameAs1To16 in kPrelude does.
const TypeDeclarations kMat4Declarations{
    "fmat4x4",
    {"fmat4x4@ fmat4x4()",
     "fmat4x4@ fmat4x4(float, float, float, float, float, float, float, float, float, float, float, float, float, "
     "float, float, float)",
     "fmat4x4@ fmat4x4(const fmat4x4& in)"},
    {},
    {"fmat4x4& opAssign(const fmat4x4& in)", "fmat4x4@ opMul(const fmat4x4& in) const",
     "fvec3@ opMul(const fvec3& in) const", "fvec3@ getForward() const", "fvec3@ getRight() const",
     "fvec3@ getUp() const", "fvec3@ getScale() const", "fvec3@ getTranslate() const", "fmat4x4@ extractScale() const",
     "void setIdentity()", "fmat4x4@ computeTranspose() const", "fmat4x4@ computeInverse() const"},
};

// Reads the interface back from the engine instead of trusting the registration calls, so a change
// in order or spelling of the signature shows even when scripts would still compile.
TEST(MathBindings, RegistersEveryDeclarationInOrder) {
    auto engine = makeScriptEngine();
    for (const TypeDeclarations& expected : {kVec3Declarations, kMat4Declarations}) {
        SCOPED_TRACE(expected.type);
        asITypeInfo* type = engine->engine()->GetTypeInfoByName(expected.type);
        // The loops below dereference type, so the test has to stop here if the name is not
        // registered.
        ASSERT_NE(type, nullptr);
        std::vector<std::string> factories, properties, methods;
        for (asUINT i = 0; i < type->GetFactoryCount(); ++i) {
            // The arguments leave out the object name and the namespace but include parameter
            // names. A registration that named its parameters would therefore not match the
            // tables, which list bare types.
            factories.push_back(compact(type->GetFactoryByIndex(i)->GetDeclaration(false, false, true)));
        }
        for (asUINT i = 0; i < type->GetPropertyCount(); ++i) {
            properties.push_back(compact(type->GetPropertyDeclaration(i)));
        }
        for (asUINT i = 0; i < type->GetMethodCount(); ++i) {
            methods.push_back(compact(type->GetMethodByIndex(i)->GetDeclaration(false, false, true)));
        }
        // Takes the list by value, so the shared tables keep their readable spelling and only the
        // copy is stripped.
        auto compactAll = [](std::vector<std::string> list) {
            for (std::string& text : list) {
                text = compact(text);
            }
            return list;
        };
        EXPECT_EQ(factories, compactAll(expected.factories));
        EXPECT_EQ(properties, compactAll(expected.properties));
        EXPECT_EQ(methods, compactAll(expected.methods));

        // Counts the release behaviours among all behaviours of the type. Exactly one is expected,
        // returning void and taking no explicit parameter; the kind comes back through the second
        // argument of GetBehaviourByIndex.
        int releases = 0;
        for (asUINT i = 0; i < type->GetBehaviourCount(); ++i) {
            AngelScript::asEBehaviours kind;
            asIScriptFunction* behaviour = type->GetBehaviourByIndex(i, &kind);
            if (kind == AngelScript::asBEHAVE_RELEASE) {
                ++releases;
                EXPECT_EQ(behaviour->GetReturnTypeId(), AngelScript::asTYPEID_VOID);
                EXPECT_EQ(behaviour->GetParamCount(), 0u);
            }
        }
        EXPECT_EQ(releases, 1);
    }
    // The properties are the components at byte offsets 0, 4 and 8.
    asITypeInfo* vec = engine->engine()->GetTypeInfoByName("fvec3");
    for (asUINT i = 0; i < 3; ++i) {
        // Starts at -1, which equals none of the expected offsets, so a lookup that leaves it
        // untouched fails the comparison. The offsets matter because scripts access x, y and z
        // directly in memory that the tests also read as glm::vec3.
        int offset = -1;
        vec->GetProperty(i, nullptr, nullptr, nullptr, nullptr, &offset);
        EXPECT_EQ(offset, int(i * 4));
    }
}

// One script case per declaration. The script computes into the globals v, m, f and b and checks
// its own result into ok; the test then checks the globals natively, and how many math objects the
// measured statements allocated.
using Expected = std::variant<glm::vec3, glm::mat4, float, bool>;

// One row of the table. The alternative held by expected selects the global that is compared: vec3
// means v, mat4 means m, float means f, bool means b. For v and m the snippet must leave its
// result in a local named t, which the test copies out; for f and b the measured statements assign
// the global themselves.
struct MathCase {
    // Also the source of the test's name and the key for EveryMethodHasACase. For a method it must
    // match the table entry apart from spaces; rows for factories, releases and properties use
    // free forms such as "fvec3@ f()".
    const char* declaration;
    const char* setup;     // runs first, not measured
    const char* measured;  // the statements under test
    // Kept apart from the measured statements because a check may create temporaries of its own,
    // as "t == fvec3(9, 2, 3)" does, and those must not enter the count.
    const char* check;     // script-side check, a bool expression
    Expected expected;
    // One for a new object, whether declared or returned as a handle, and zero for work done in
    // place. In "t = a + c" the sum is the one allocation, since assigning it to the existing t
    // copies into t. The two release rows create one object per loop pass, hence 50.
    int allocations;  // math objects allocated by the measured statements
};

// Fills column by column, as glm indexes the column first: k = 6 writes 7 to m[1][2]. Column 1 is
// thus (5, 6, 7, 8), which agrees with getUp() giving (5, 6, 7) for the script matrix M built from
// the same numbers in order.
glm::mat4 elements1To16() {
    glm::mat4 m;
    for (int k = 0; k < 16; ++k) {
        m[k / 4][k % 4] = float(k + 1);
    }
    return m;
}

// Starts from an all-zero matrix so that everything off the diagonal is zero. Callers that need a
// translation overwrite column 3 afterwards, including the fourth diagonal element.
glm::mat4 diagonal(float x, float y, float z, float w) {
    glm::mat4 m(0.0f);
    m[0][0] = x;
    m[1][1] = y;
    m[2][2] = z;
    m[3][3] = w;
    return m;
}

// Same numbers as elements1To16() with the two indices swapped: k = 1 writes 2 to m[1][0]. Column
// 0 becomes (1, 5, 9, 13) and column 3 becomes (4, 8, 12, 16), matching the getRight and
// getTranslate checks in the transpose row.
glm::mat4 transposed1To16() {
    glm::mat4 m;
    for (int k = 0; k < 16; ++k) {
        m[k % 4][k / 4] = float(k + 1);
    }
    return m;
}

// Inverse of T * S, which scales by (2, 4, 8) and then moves by (1, 2, 3). Undoing it subtracts
// the move first and then divides, so the translation is -1/2, -2/4 and -3/8. All these values are
// exact in binary floating point.
glm::mat4 inverseOfScaledThenTranslated() {
    glm::mat4 m = diagonal(0.5f, 0.25f, 0.125f, 1);
    m[3] = glm::vec4(-0.5f, -0.5f, -0.375f, 1);
    return m;
}

// Rounded to float once, so that a product with it repeats the rounding of a reciprocal division.
// 5 * kThird gives about 1.66666675, while 5.0f / 3.0f gives about 1.66666663, the neighbouring
// float.
const float kThird = 1.0f / 3.0f;

// Shared by every case: a = (1, 2, 3), c = (4, -5, 6.5), M has elements 1 to 16, T translates by
// (1, 2, 3) and S scales by (2, 4, 8).
const char* kPrelude = R"(
fvec3 v; fmat4x4 m; float f; bool b; bool ok;
bool near(float p, float q) { return p - q <= 1e-5f && q - p <= 1e-5f; }
bool near(const fvec3& in p, float x, float y, float z) { return near(p.x, x) && near(p.y, y) && near(p.z, z); }
fvec3 a(1, 2, 3); fvec3 c(4, -5, 6.5f);
fmat4x4 M(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
fmat4x4 T(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1);
fmat4x4 S(2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 8, 0, 0, 0, 0, 1);
bool sameAs1To16(const fmat4x4& in x) {
    fvec3 r = x.getRight(); fvec3 u = x.getUp(); fvec3 w = x.getForward(); fvec3 t = x.getTranslate();
    return r == fvec3(1, 2, 3) && u == fvec3(5, 6, 7) && w == fvec3(9, 10, 11) && t == fvec3(13, 14, 15);
}
)";

// Returns one table, built on first use and shared by the instantiation and by
// EveryMethodHasACase. Rows must leave the prelude's a, c, M, T and S unchanged, because the
// measured statements run twice in the same module.
const std::vector<MathCase>& mathCases() {
    // Numbers behind some rows: the equality row uses 3.0000002f, the next float after 3, so a
    // comparison with a tolerance would fail it. The dot product is 4 - 10 + 19.5 = 13.5. The
    // first component of the cross product is 2 * 6.5 - 3 * -5 = 28. M times (1, 1, 1) sums the
    // rows with a fourth component of 1, so the first result is 1 + 5 + 9 + 13 = 28.
    static const std::vector<MathCase> cases = {
        // fvec3
        {"fvec3@ f()", "", "fvec3 t;", "t.x == 0 && t.y == 0 && t.z == 0", glm::vec3(0), 1},
        {"fvec3@ f(const fvec3& in)", "", "fvec3 t(a); t.x = 9;", "a.x == 1 && t == fvec3(9, 2, 3)", glm::vec3(9, 2, 3),
         1},
        {"fvec3@ f(float, float, float)", "", "fvec3 t(7, 8, 9);", "t.x == 7 && t.y == 8 && t.z == 9",
         glm::vec3(7, 8, 9), 1},
        {"void f() (fvec3 release)", "", "for (int i = 0; i < 50; ++i) { fvec3 t(1, 1, 1); } b = true;", "b", true, 50},
        {"float x, float y, float z", "fvec3 t;", "t.x = 1.5f; t.y = -2; t.z = 1e10f;",
         "t.x == 1.5f && t.y == -2 && t.z == 1e10f", glm::vec3(1.5f, -2, 1e10f), 0},
        {"fvec3& opAssign(const fvec3& in)", "fvec3 t;", "t = c;", "t == c && !(t == a)", glm::vec3(4, -5, 6.5f), 0},
        {"bool opEquals(const fvec3& in) const", "fvec3 p(1, 2, 3); fvec3 q(1, 2, 3.0000002f);",
         "b = p == q || !(p == a);", "!b && p != q", false, 0},
        {"float opIndex(int) const", "", "f = a[0] * 100 + a[1] * 10 + a[2];", "a[0] == 1 && a[1] == 2 && a[2] == 3",
         123.0f, 0},
        {"fvec3@ opAdd(const fvec3& in) const", "fvec3 t;", "t = a + c;",
         "near(t, 5, -3, 9.5f) && a.x == 1 && c.x == 4", glm::vec3(5, -3, 9.5f), 1},
        {"fvec3@ opSub(const fvec3& in) const", "fvec3 t;", "t = a - c;", "near(t, -3, 7, -3.5f)",
         glm::vec3(-3, 7, -3.5f), 1},
        {"fvec3@ opMul(const fvec3& in) const", "fvec3 t;", "t = a * c;", "near(t, 4, -10, 19.5f)",
         glm::vec3(4, -10, 19.5f), 1},
        {"fvec3@ opDiv(const fvec3& in) const", "fvec3 t; fvec3 p(5, 7, 10); fvec3 q(3, 3, 3);", "t = p / q;",
         "t.x == 5.0f / 3 && t.y == 7.0f / 3", glm::vec3(5.0f / 3.0f, 7.0f / 3.0f, 10.0f / 3.0f), 1},
        {"fvec3& opAddAssign(const fvec3& in)", "fvec3 t(a);", "t += c;", "near(t, 5, -3, 9.5f) && c.x == 4",
         glm::vec3(5, -3, 9.5f), 0},
        {"fvec3& opSubAssign(const fvec3& in)", "fvec3 t(a);", "t -= c;", "near(t, -3, 7, -3.5f)",
         glm::vec3(-3, 7, -3.5f), 0},
        {"fvec3& opMulAssign(const fvec3& in)", "fvec3 t(a);", "t *= c;", "near(t, 4, -10, 19.5f)",
         glm::vec3(4, -10, 19.5f), 0},
        {"fvec3& opDivAssign(const fvec3& in)", "fvec3 t(5, 7, 10); fvec3 q(3, 3, 3);", "t /= q;", "t.x == 5.0f / 3",
         glm::vec3(5.0f / 3.0f, 7.0f / 3.0f, 10.0f / 3.0f), 0},
        {"fvec3@ opAdd(float) const", "fvec3 t;", "t = a + 2;", "near(t, 3, 4, 5) && a.x == 1", glm::vec3(3, 4, 5), 1},
        {"fvec3@ opSub(float) const", "fvec3 t;", "t = a - 2;", "near(t, -1, 0, 1)", glm::vec3(-1, 0, 1), 1},
        {"fvec3@ opMul(float) const", "fvec3 t;", "t = a * 2;", "near(t, 2, 4, 6)", glm::vec3(2, 4, 6), 1},
        // Division by a scalar multiplies by the reciprocal, which differs from a division in the last bit.
        {"fvec3@ opDiv(float) const", "fvec3 t; fvec3 p(5, 7, 10);", "t = p / 3;", "t.x != 5.0f / 3",
         glm::vec3(5 * kThird, 7 * kThird, 10 * kThird), 1},
        {"fvec3& opAddAssign(float)", "fvec3 t(a);", "t += 2;", "near(t, 3, 4, 5)", glm::vec3(3, 4, 5), 0},
        {"fvec3& opSubAssign(float)", "fvec3 t(a);", "t -= 2;", "near(t, -1, 0, 1)", glm::vec3(-1, 0, 1), 0},
        {"fvec3& opMulAssign(float)", "fvec3 t(a);", "t *= 2;", "near(t, 2, 4, 6)", glm::vec3(2, 4, 6), 0},
        {"fvec3& opDivAssign(float)", "fvec3 t(5, 7, 10);", "t /= 3;", "t.x != 5.0f / 3",
         glm::vec3(5 * kThird, 7 * kThird, 10 * kThird), 0},
        {"fvec3@ cross(const fvec3& in) const", "fvec3 t; fvec3 ex(1, 0, 0); fvec3 ey(0, 1, 0);", "t = a.cross(c);",
         "t == fvec3(28, 5.5f, -13) && ex.cross(ey) == fvec3(0, 0, 1)", glm::vec3(28, 5.5f, -13), 1},
        {"float dot(const fvec3& in) const", "", "f = a.dot(c);", "f == 13.5f", 13.5f, 0},
        {"float length() const", "fvec3 t(3, 4, 0);", "f = t.length();", "f == 5", 5.0f, 0},
        {"float slength() const", "fvec3 t(3, 4, 0);", "f = t.slength();", "f == 25", 25.0f, 0},
        {"fvec3@ normalize() const", "fvec3 t; fvec3 p(3, 4, 0);", "t = p.normalize();",
         "near(t, 0.6f, 0.8f, 0) && p == fvec3(3, 4, 0)", glm::vec3(0.6f, 0.8f, 0), 1},
        // fmat4x4
        {"fmat4x4@ f()", "", "fmat4x4 t;", "t.getRight() == fvec3(1, 0, 0) && t.getTranslate() == fvec3(0, 0, 0)",
         glm::mat4(1.0f), 1},
        {"fmat4x4@ f(float x16)", "", "fmat4x4 t(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);",
         "sameAs1To16(t)", elements1To16(), 1},
        {"fmat4x4@ f(const fmat4x4& in)", "", "fmat4x4 t(M); t.setIdentity();",
         "sameAs1To16(M) && t.getUp() == fvec3(0, 1, 0)", glm::mat4(1.0f), 1},
        {"void f() (fmat4x4 release)", "", "for (int i = 0; i < 50; ++i) { fmat4x4 t; } b = true;", "b", true, 50},
        {"fmat4x4& opAssign(const fmat4x4& in)", "fmat4x4 t;", "t = M;", "sameAs1To16(t)", elements1To16(), 0},
        // S * T applies T first: the translation (1, 2, 3) is scaled by (2, 4, 8).
        {"fmat4x4@ opMul(const fmat4x4& in) const", "fmat4x4 t;", "t = S * T;",
         "t.getTranslate() == fvec3(2, 8, 24) && t.getScale() == fvec3(2, 4, 8) && (T * S).getTranslate() == fvec3(1, "
         "2, 3)",
         [] {
             // S has no translation of its own, so the diagonal stays (2, 4, 8, 1) and only column
             // 3 changes. The reverse product T * S keeps the translation (1, 2, 3), which is how
             // the script check tells the two orders apart.
             glm::mat4 m = diagonal(2, 4, 8, 1);
             m[3] = glm::vec4(2, 8, 24, 1);
             return m;
         }(),
         1},
        // No division by the fourth component (which is 40 here).
        {"fvec3@ opMul(const fvec3& in) const", "fvec3 t; fvec3 one(1, 1, 1);", "t = M * one;",
         "t == fvec3(28, 32, 36) && (T * fvec3(0, 0, 0)) == fvec3(1, 2, 3)", glm::vec3(28, 32, 36), 1},
        {"fvec3@ getForward() const", "fvec3 t;", "t = M.getForward();", "t == fvec3(9, 10, 11)", glm::vec3(9, 10, 11),
         1},
        {"fvec3@ getRight() const", "fvec3 t;", "t = M.getRight();", "t == fvec3(1, 2, 3)", glm::vec3(1, 2, 3), 1},
        {"fvec3@ getUp() const", "fvec3 t;", "t = M.getUp();", "t == fvec3(5, 6, 7)", glm::vec3(5, 6, 7), 1},
        // Each column's length over all four elements: sqrt(1+4+9+16), sqrt(25+36+49+64), ...
        {"fvec3@ getScale() const", "fvec3 t; fmat4x4 k(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 5, 6, 7, 1);",
         "t = M.getScale();", "near(t, sqrt(30.0f), sqrt(174.0f), sqrt(446.0f)) && k.getScale() == fvec3(2, 3, 4)",
         glm::vec3(std::sqrt(30.0f), std::sqrt(174.0f), std::sqrt(446.0f)), 1},
        {"fvec3@ getTranslate() const", "fvec3 t;", "t = M.getTranslate();", "t == fvec3(13, 14, 15)",
         glm::vec3(13, 14, 15), 1},
        {"fmat4x4@ extractScale() const", "fmat4x4 t; fmat4x4 k(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 5, 6, 7, 1);",
         "t = k.extractScale();", "t.getScale() == fvec3(2, 3, 4) && t.getTranslate() == fvec3(0, 0, 0)",
         diagonal(2, 3, 4, 1), 1},
        {"void setIdentity()", "fmat4x4 t(M);", "t.setIdentity();",
         "t.getRight() == fvec3(1, 0, 0) && t.getForward() == fvec3(0, 0, 1)", glm::mat4(1.0f), 0},
        {"fmat4x4@ computeTranspose() const", "fmat4x4 t;", "t = M.computeTranspose();",
         "sameAs1To16(M) && t.getRight() == fvec3(1, 5, 9) && t.getTranslate() == fvec3(4, 8, 12)", transposed1To16(),
         1},
        {"fmat4x4@ computeInverse() const", "fmat4x4 t; fmat4x4 st = T * S;", "t = st.computeInverse();",
         "near(t * fvec3(1, 2, 3), 0, 0, 0) && near(T.computeInverse() * fvec3(1, 2, 3), 0, 0, 0)",
         inverseOfScaledThenTranslated(), 1},
    };
    return cases;
}

class MathCaseTest : public ::testing::TestWithParam<MathCase> {};

// Runs one row in a fresh engine, so no globals carry over between rows. The setup is repeated in
// each of the three generated functions because its locals exist only inside the function that
// declares them. The natively compared globals are read after whole() has run and therefore hold
// the values from its pass.
TEST_P(MathCaseTest, ScriptAndNativeAgree) {
    const MathCase& mathCase = GetParam();
    auto engine = makeScriptEngine();
    // Holds the name of the result global, not of a type. It is needed only to decide whether a
    // copy from t has to be generated.
    const std::string expectedType = std::holds_alternative<glm::vec3>(mathCase.expected)   ? "v"
                                     : std::holds_alternative<glm::mat4>(mathCase.expected) ? "m"
                                     : std::holds_alternative<float>(mathCase.expected)     ? "f"
                                                                                            : "b";
    // Three functions: the setup alone, the setup with the statements (their difference in allocations
    // is what the statements allocate), and the whole case with its check and the copy of the result
    // into v or m (the copy assigns in place).
    const std::string copyOut = expectedType == "v" || expectedType == "m" ? expectedType + " = t;" : "";
    // The prelude goes first, since the generated functions use its globals and helpers. Line
    // breaks around the snippets keep them apart from the braces.
    std::string code = kPrelude;
    code += "void setupOnly() {\n" + std::string(mathCase.setup) + "\n}\n";
    code += "void statements() {\n" + std::string(mathCase.setup) + "\n" + mathCase.measured + "\n}\n";
    code += "void whole() {\n" + std::string(mathCase.setup) + "\n" + mathCase.measured + "\nok = " + mathCase.check +
            ";\n" + copyOut + "\n}\n";
    auto module = buildModule(engine, code);
    // Prints the generated source on failure, because a compile error refers to lines of the
    // assembled text and not to the row.
    ASSERT_NE(module, nullptr) << code;

    // Taken after the build, so the vectors and matrices that the prelude creates as globals are
    // outside all the differences below.
    const testsupport::MathAllocations start = mathAllocations();
    ASSERT_EQ(runFunction(*module, "void setupOnly()").state, AngelScript::asEXECUTION_FINISHED);
    const testsupport::MathAllocations afterSetup = mathAllocations();
    ASSERT_EQ(runFunction(*module, "void statements()").state, AngelScript::asEXECUTION_FINISHED);
    const testsupport::MathAllocations afterStatements = mathAllocations();
    ASSERT_EQ(runFunction(*module, "void whole()").state, AngelScript::asEXECUTION_FINISHED);
    const testsupport::MathAllocations end = mathAllocations();
    // Subtracts what the setup costs by itself. For "t = a + c" the setup function allocates 1 (t)
    // and the statements function allocates 2 (t and the sum), which leaves 1. For the release
    // rows it is 50 - 0.
    EXPECT_EQ((afterStatements.allocated - afterSetup.allocated) - (afterSetup.allocated - start.allocated),
              mathCase.allocations);
    // Covers all three runs together, including the temporaries of the check. The prelude's
    // globals are still alive here but were counted before start, so they do not disturb the
    // balance.
    EXPECT_EQ(end.freed - start.freed, end.allocated - start.allocated) << "objects left behind";

    EXPECT_TRUE(*globalVariable<bool>(*module, "ok")) << "script-side check: " << mathCase.check;
    // EXPECT_FLOAT_EQ accepts a distance of up to four representable values. These comparisons
    // therefore cannot tell a division from a multiplication by the reciprocal; the row's script
    // check and ExactResultsSeenNatively do that.
    if (const auto* vec = std::get_if<glm::vec3>(&mathCase.expected)) {
        const glm::vec3& actual = *globalVariable<glm::vec3>(*module, "v");
        for (int i = 0; i < 3; ++i) {
            EXPECT_FLOAT_EQ(actual[i], (*vec)[i]) << "component " << i;
        }
    } else if (const auto* mat = std::get_if<glm::mat4>(&mathCase.expected)) {
        // Views the script object's memory as a glm::mat4. k runs through the columns in storage
        // order, so the "element" number in a message is the zero-based position in the
        // 16-argument constructor.
        const glm::mat4& actual = *globalVariable<glm::mat4>(*module, "m");
        for (int k = 0; k < 16; ++k) {
            EXPECT_FLOAT_EQ(actual[k / 4][k % 4], (*mat)[k / 4][k % 4]) << "element " << k;
        }
    } else if (const auto* value = std::get_if<float>(&mathCase.expected)) {
        EXPECT_FLOAT_EQ(*globalVariable<float>(*module, "f"), *value);
    } else {
        // The three other alternatives have been ruled out, so std::get cannot throw here.
        EXPECT_EQ(*globalVariable<bool>(*module, "b"), std::get<bool>(mathCase.expected));
    }
}

// Builds a name from letters, digits and an underscore, because GoogleTest rejects other
// characters and duplicates. The index in front keeps names distinct even if two declarations
// shrink to the same letters. Row 0, "fvec3@ f()", becomes "0_fvec3f".
std::string caseName(const ::testing::TestParamInfo<MathCase>& info) {
    std::string name = std::to_string(info.index) + "_";
    for (const char* p = info.param.declaration; *p != 0; ++p) {
        // The cast is needed because std::isalnum is undefined for negative values other than EOF,
        // and plain char may be signed.
        if (std::isalnum(static_cast<unsigned char>(*p))) {
            name += *p;
        }
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(EveryDeclaration, MathCaseTest, ::testing::ValuesIn(mathCases()), caseName);

// Looks in one direction only: each listed method must have a row, while rows for factories,
// releases and properties need no counterpart. Those are spelled differently from the tables and
// would not be found.
TEST(MathBindings, EveryMethodHasACase) {
    std::vector<std::string> covered;
    for (const MathCase& mathCase : mathCases()) {
        covered.push_back(compact(mathCase.declaration));
    }
    for (const TypeDeclarations& declarations : {kVec3Declarations, kMat4Declarations}) {
        for (const std::string& method : declarations.methods) {
            EXPECT_NE(std::find(covered.begin(), covered.end(), compact(method)), covered.end()) << method;
        }
    }
}

TEST(MathBindings, ExactResultsSeenNatively) {
    // Results that the script cannot state exactly in its own checks, compared bit for bit.
    auto engine = makeScriptEngine();
    // The script reuses v, m and f from the prelude and adds three vectors, so that both forms of
    // scalar division and the division by a vector can be compared separately.
    auto module = buildModule(engine, std::string(kPrelude) + R"(
        fvec3 divided; fvec3 compound; fvec3 quotient;
        void run() {
            fvec3 p(5, 7, 10); fvec3 q(3, 3, 3);
            divided = p / 3;
            compound = p; compound /= 3;
            quotient = p / q;
            fvec3 zero;
            v = zero.normalize();
            m = fmat4x4(1, 2, 3, 4, 2, 4, 6, 8, 0, 0, 1, 0, 0, 0, 0, 1).computeInverse();
            f = (c / 0).x;
        })");
    ASSERT_NE(module, nullptr);
    ASSERT_EQ(runFunction(*module, "void run()").state, AngelScript::asEXECUTION_FINISHED);
    const glm::vec3 reciprocal(5.0f * kThird, 7.0f * kThird, 10.0f * kThird);
    // Comparing glm vectors with == is exact per component, unlike the tolerant comparison in
    // MathCaseTest.
    EXPECT_EQ(*globalVariable<glm::vec3>(*module, "divided"), reciprocal);
    EXPECT_EQ(*globalVariable<glm::vec3>(*module, "compound"), reciprocal);
    const glm::vec3 quotient = *globalVariable<glm::vec3>(*module, "quotient");
    EXPECT_EQ(quotient, glm::vec3(5.0f / 3.0f, 7.0f / 3.0f, 10.0f / 3.0f));
    // Shows that the two expectations above really differ for these inputs. If they were equal,
    // the test could not distinguish the two ways of dividing.
    EXPECT_NE(quotient, reciprocal);
    // Degenerate inputs give non-finite values, no exception.
    const glm::vec3 normalizedZero = *globalVariable<glm::vec3>(*module, "v");
    // The length of a zero vector is 0, and scaling 0 by an infinite reciprocal, or dividing 0 by
    // 0, yields NaN.
    EXPECT_TRUE(std::isnan(normalizedZero.x));
    const glm::mat4 singularInverse = *globalVariable<glm::mat4>(*module, "m");
    // The second column (2, 4, 6, 8) is twice the first, so the determinant is 0 and the inverse
    // scales by an infinite factor. The test accepts infinity or NaN, as either can arise from
    // that.
    EXPECT_FALSE(std::isfinite(singularInverse[0][0]));
    // The x component of c is 4, which gives infinity. A zero component would have given NaN
    // instead.
    EXPECT_TRUE(std::isinf(*globalVariable<float>(*module, "f")));
}

// The type registers operators for the vector as left operand and no reversed forms, so these
// expressions must be rejected at compile time. The engine is reused after each failed build,
// which also requires a failure to leave it usable.
TEST(MathBindings, ScalarOnTheLeftDoesNotCompile) {
    auto engine = makeScriptEngine();
    // The float literal is included so that the rejection cannot be put down to the conversion of
    // an integer.
    for (const char* expression : {"2 + a", "2 - a", "2 * a", "2 / a", "2.0f * a"}) {
        SCOPED_TRACE(expression);
        EXPECT_EQ(buildModule(engine, std::string("void run() { fvec3 a(1, 2, 3); fvec3 t; t = ") + expression + "; }"),
                  nullptr);
    }
    // The same expressions with the vector on the left do compile.
    for (const char* expression : {"a + 2", "a - 2", "a * 2", "a / 2"}) {
        // Serves as the control: apart from the expression the source is identical, so the
        // failures above come from the operand order and not from the surrounding code.
        SCOPED_TRACE(expression);
        EXPECT_NE(buildModule(engine, std::string("void run() { fvec3 a(1, 2, 3); fvec3 t; t = ") + expression + "; }"),
                  nullptr);
    }
}

class OutOfRangeTest : public ::testing::TestWithParam<int> {};

TEST_P(OutOfRangeTest, RaisesACatchableScriptException) {
    auto engine = makeScriptEngine();
    // The index is pasted into the source as text, so the script contains a literal such as a[-1].
    const std::string index = std::to_string(GetParam());
    auto module = buildModule(engine, R"(
        float f = -1; bool caught = false; bool after = false;
        void uncaught() { fvec3 a(1, 2, 3); f = a[)" +
                                          index + R"(]; after = true; }
        void catching() {
            fvec3 a(1, 2, 3);
            try { f = a[)" + index + R"(]; after = true; } catch { caught = true; }
            f = a[2];
        })");
    ASSERT_NE(module, nullptr);

    const testsupport::RunResult result = runFunction(*module, "void uncaught()");
    // The exception ends the function inside the index operation. The assignment never receives a
    // value, so f keeps its initial -1, which no component of (1, 2, 3) could produce, and after
    // stays false.
    EXPECT_EQ(result.state, AngelScript::asEXECUTION_EXCEPTION);
    EXPECT_EQ(result.exception, "Out of range");
    EXPECT_FALSE(*globalVariable<bool>(*module, "after"));
    EXPECT_EQ(*globalVariable<float>(*module, "f"), -1.0f);

    // With a catch block the same access lets the function finish. Reading a[2] afterwards sets f
    // to 3, which shows that execution goes on and that the vector is intact.
    EXPECT_EQ(runFunction(*module, "void catching()").state, AngelScript::asEXECUTION_FINISHED);
    EXPECT_TRUE(*globalVariable<bool>(*module, "caught"));
    EXPECT_FALSE(*globalVariable<bool>(*module, "after"));
    EXPECT_EQ(*globalVariable<float>(*module, "f"), 3.0f);
}

// 3 and -1 are the closest neighbours of the valid range 0 to 2. The extreme values would expose a
// bounds check that overflows or that ignores the sign.
INSTANTIATE_TEST_SUITE_P(Indices, OutOfRangeTest, ::testing::Values(3, -1, 100, INT_MAX, INT_MIN));

TEST(MathBindings, GlobalsMembersAndInitListsOwnTheirObjects) {
    // Initialised globals, class members and initialisation lists keep live objects, and every object
    // is freed exactly once when the module goes.
    auto engine = makeScriptEngine();
    // Taken before the build, unlike in MathCaseTest, because the module's globals are part of
    // what is measured. The inner scope then destroys the module before the second snapshot while
    // the engine stays alive.
    const testsupport::MathAllocations before = mathAllocations();
    {
        auto module = buildModule(engine, R"(
            fvec3 g(1, 2, 3); fvec3 h = g + g; const fmat4x4 I;
            class Holder { fvec3 p(4, 5, 6); fvec3 q = fvec3(7, 8, 9); }
            float sum = 0;
            void run() {
                Holder holder;
                fvec3[] list = {g, h, holder.p};
                dictionary d = {{"a", holder.q}};
                fvec3 fromDictionary;
                d.get("a", fromDictionary);
                sum = g.x + h.y + holder.p.z + holder.q.x + list[2].y + fromDictionary.z + I.getRight().x;
            })");
        ASSERT_NE(module, nullptr);
        ASSERT_EQ(runFunction(*module, "void run()").state, AngelScript::asEXECUTION_FINISHED);
        // In the order of the script's sum: g.x is 1, h.y is 2 + 2, holder.p.z is 6, holder.q.x is
        // 7, list[2].y is the 5 of holder.p, the dictionary copy's z is 9, and the identity's
        // first element is 1.
        EXPECT_EQ(*globalVariable<float>(*module, "sum"), 1 + 4 + 6 + 7 + 5 + 9 + 1);
    }
    const testsupport::MathAllocations after = mathAllocations();
    // Without this the balance below would also hold if nothing had been counted at all.
    EXPECT_GT(after.allocated, before.allocated);
    EXPECT_EQ(after.allocated - before.allocated, after.freed - before.freed);
}

TEST(MathBindings, NativeAllocatorsHandOwnershipToTheScript) {
    // Native functions returning "fvec3@" / "fmat4x4@" use the types' own allocation.
    auto engine = std::make_shared<ScriptEngine>();
    // The types must be registered before the functions, whose declarations name fvec3 and
    // fmat4x4.
    engine->registerTypes(registerMathTypes);
    engine->registerTypes([](asIScriptEngine& raw) {
        using namespace AngelScript;
        requireRegistered(raw.RegisterGlobalFunction("fvec3@ nativeVec()",
                                                     asFUNCTIONPR(
                                                         [] {
                                                             // The lambda has no captures, which lets the macro
                                                             // cast it to a plain function pointer. The object
                                                             // comes from newScriptVec3 so that it is counted and
                                                             // released like one created by a script.
                                                             return newScriptVec3({1, 2, 3});
                                                         },
                                                         (), glm::vec3*),
                                                     AngelScript::asCALL_CDECL),
                          "fvec3@ nativeVec()");
        requireRegistered(
            raw.RegisterGlobalFunction("fmat4x4@ nativeMat()",
                                       asFUNCTIONPR([] { return newScriptMat4(glm::mat4(2.0f)); }, (), glm::mat4*),
                                       AngelScript::asCALL_CDECL),
            "fmat4x4@ nativeMat()");
    });
    const testsupport::MathAllocations before = mathAllocations();
    auto module = buildModule(engine, R"(
        float f;
        void run() { fvec3 v = nativeVec(); fmat4x4 m = nativeMat(); f = v.z + m.getScale().y + nativeVec().x; })");
    ASSERT_NE(module, nullptr);
    ASSERT_EQ(runFunction(*module, "void run()").state, AngelScript::asEXECUTION_FINISHED);
    // v.z is 3, the second column of the matrix scaled by 2 has length 2, and nativeVec().x is 1.
    // The last call leaves its vector in no variable, so it also tests the release of a temporary.
    EXPECT_EQ(*globalVariable<float>(*module, "f"), 3 + 2 + 1);
    const testsupport::MathAllocations after = mathAllocations();
    // The module is still alive here, but its only global is a float, so all vectors and matrices
    // must already be gone.
    EXPECT_EQ(after.allocated - before.allocated, after.freed - before.freed);
}

}  // namespace
}  // namespace halvo
