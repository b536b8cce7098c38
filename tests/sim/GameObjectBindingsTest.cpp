// The game objects as mission scripts see them: factories, factions, implicit casts, transform
// accessors, and handles that outlive a world clear.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "halvo/ecs/EntityManager.h"
#include "halvo/ecs/TransformComponentManager.h"
#include "halvo/script/ScriptingModule.h"
#include "halvo/sim/Animal.h"
#include "halvo/sim/GameWorld.h"
#include "halvo/sim/Unit.h"
#include "support/CapturedLog.h"
#include "support/GameOnNullKit.h"

using testsupport::GameOnNullKit;
using namespace halvo;

namespace {

// Runs small script modules against a game on a null kit and checks, from C++, what they did to
// the world. Each test compiles a snippet with the fixture, calls its functions by name, then
// reads the objects, their matrices or the script's own globals. Script code cannot fail a test by
// itself, so a snippet reports an exception it caught by counting it in a global or by making an
// object the test can find. Most snippets that keep an object between calls store it in a global
// handle and end with a `drop` function that releases it.
constexpr const char* kEmptyMission = "void LoadMission() {}\n";

// Modules are locals of the test bodies, so they are destroyed before the `game_` member whose
// script engine they were built on. Keep that order: a module held longer than the fixture would
// outlive its engine.
class GameObjectBindings : public testing::Test {
protected:
    // The mission's LoadMission is empty, so it adds no objects of its own and the object counts
    // below come from the test's snippets alone.
    GameOnNullKit game_{kEmptyMission};

    GameWorld& world() { return game_.game().world(); }

    // A module of `code`, built against the game's script engine.
    std::unique_ptr<ScriptingModule> module(const std::string& code) {
        auto m = std::make_unique<ScriptingModule>(game_.engine().scriptEngine(), "test");
        m->addSection("test", code);
        // The build result goes to `built_` instead of the return value, so a module that failed
        // to compile is still returned. Check `built_` before calling a function of the module.
        built_ = m->build();
        return m;
    }

    // The value of the module's global int `name`.
    static int globalInt(const ScriptingModule& m, const char* name) {
        // A name the module does not have gives a negative index, reported as -1. The counters
        // read this way start at 0 and only grow, so -1 cannot pass for a real count. The variable
        // must be a script `int`, since the address is cast without a check.
        const int index = m.module()->GetGlobalVarIndexByName(name);
        return index < 0 ? -1 : *static_cast<const int*>(m.module()->GetAddressOfGlobalVar(index));
    }

    // Walks the first objectCount() entries of the dense slot list and looks up the object in each
    // slot. The result is a snapshot of plain pointers that take no reference, so fetch it again
    // after a world clear.
    std::vector<GameObject*> objects() {
        std::vector<GameObject*> result;
        for (uint16_t i = 0; i < world().objectCount(); ++i)
            result.push_back(world().objectAt(world().denseSlots()[i]));
        return result;
    }

    // Holds the result of the latest module() call only; a second call in the same test overwrites
    // it.
    bool built_ = false;
};

// All three handles are locals of `run`, so they are gone once the call returns and only the world
// can still hold the objects.
TEST_F(GameObjectBindings, FactoriesPlaceObjectsInTheWorldThatOutliveTheirHandles) {
    auto m = module(R"(
        void run() {
            Human@ a = Human();
            Human@ b = Human(UnitFaction::BadGuys);
            Animal@ tree = Animal();
        })");
    ASSERT_TRUE(built_);
    m->callFunction("run");
    const std::vector<GameObject*> all = objects();
    ASSERT_EQ(all.size(), 3u) << "releasing the last script handle leaves the objects in the world";
    // A multiset keeps duplicates, so two soldiers of the same faction would not compare equal to
    // one of each.
    std::multiset<int> factions;
    int animals = 0;
    for (GameObject* object : all) {
        EXPECT_EQ(object->refCount(), 1) << "only the world's reference is left";
        if (auto* unit = dynamic_cast<Unit*>(object)) factions.insert(int(unit->faction()));
        if (dynamic_cast<Animal*>(object) != nullptr) ++animals;
    }
    EXPECT_EQ(factions, (std::multiset<int>{GoodGuys, BadGuys})) << "no argument gives GoodGuys";
    EXPECT_EQ(animals, 1);
}

// The script writes what it reads into a position, which the test can inspect: the faction of `h`,
// read through a Unit handle, becomes x, and that of a fresh default Human becomes y.
TEST_F(GameObjectBindings, ScriptsReadTheFactionProperty) {
    auto m = module(R"(
        void run() {
            Human@ h = Human(UnitFaction::BadGuys);
            Unit@ u = h;
            h.setWorldPosition(fvec3(float(u.faction), float(Human().faction), 0));
        })");
    ASSERT_TRUE(built_);
    m->callFunction("run");
    bool found = false;
    // The temporary Human() stays in the world as a second object, so the loop looks for the one
    // moved to (1, 0) without relying on the order of the slots.
    for (GameObject* object : objects()) {
        // glm matrices are stored by column, so index 3 is the translation.
        const glm::vec3 p((*object->transform()->getWorldMatrix())[3]);
        if (p.x == 1.0f && p.y == 0.0f) found = true;
    }
    EXPECT_TRUE(found) << "BadGuys reads 1, GoodGuys 0";
}

// A statement to place in a function body, and whether the module should then build.
struct Declaration {
    const char* code;
    bool compiles;
};

// Joins the existing fixture with the parameter interface, since TestWithParam would bring a
// second testing::Test base.
class GameObjectDeclarations : public GameObjectBindings, public testing::WithParamInterface<Declaration> {};

// Only compiles the snippet and never runs it, so a case says nothing about behaviour at run time.
// The returned module is dropped at once; `built_` is all the check needs.
TEST_P(GameObjectDeclarations, CompileOnlyWhereTheTypesAllowIt) {
    module(std::string("void run() { ") + GetParam().code + " }");
    EXPECT_EQ(built_, GetParam().compiles) << GetParam().code;
}

// Handles convert implicitly towards the base type only: Human to Unit to GameObject passes, while
// GameObject to Unit or Animal to Unit does not. The base types can be neither declared as values
// nor constructed, and moveTo is found on Human and Unit but not on Animal or GameObject.
INSTANTIATE_TEST_SUITE_P(
    Casts, GameObjectDeclarations,
    testing::Values(Declaration{"Unit@ u = Human();", true}, Declaration{"GameObject@ g = Human();", true},
                    Declaration{"const GameObject@ g = Human();", true}, Declaration{"GameObject@ g = Animal();", true},
                    Declaration{"Unit@ u = Human(); GameObject@ g = u;", true},
                    Declaration{"Unit@ u = Animal();", false}, Declaration{"Human@ h = Animal();", false},
                    Declaration{"GameObject@ g = Human(); Unit@ u = g;", false}, Declaration{"GameObject g;", false},
                    Declaration{"Unit u;", false}, Declaration{"GameObject@ g = GameObject();", false},
                    Declaration{"Unit@ u = Unit();", false}, Declaration{"GameWorld@ w = GameWorld();", false},
                    Declaration{"Human().moveTo(fvec3(1, 0, 1));", true},
                    Declaration{"Unit@ u = Human(); u.moveTo(fvec3(1, 0, 1));", true},
                    Declaration{"Animal().moveTo(fvec3(1, 0, 1));", false},
                    Declaration{"GameObject@ g = Human(); g.moveTo(fvec3(1, 0, 1));", false}));

// Which transform setters record the change for physics and rendering, and what the getters return.
TEST_F(GameObjectBindings, OnlyTheMatrixSettersRecordTheChange) {
    auto m = module(R"(
        Human@ kept;
        void create() { @kept = Human(); }
        void setLocalTransformOnly() {
            kept.setLocalTransform(fmat4x4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 5, 6, 1));
        }
        void setLocalPositionOnly() { kept.setLocalPosition(fvec3(7, 8, 9)); }
        void setWorldPositionOnly() { kept.setWorldPosition(fvec3(1, 2, 3)); }
        void mirrorWorldPosition() {
            // A copy of the matrix: changing it moves nothing.
            fmat4x4@ copy = kept.getLocalTransform();
            copy.setIdentity();
            kept.setWorldTransform(fmat4x4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0,
                                           kept.getWorldPosition().x, 10, 0, 1));
        }
        void drop() { @kept = null; })");
    ASSERT_TRUE(built_);
    m->callFunction("create");
    ASSERT_EQ(objects().size(), 1u);
    GameObject& object = *objects()[0];
    TransformComponentManager& transforms = *game_.engine().transforms();
    // Looks the entity up in the manager's set of changed entities, which is cleared before a step
    // so that earlier changes cannot satisfy the check.
    auto recorded = [&] { return transforms.changedEntities().contains(object.entityId()); };
    // Inside this test `world()` is the object's world translation and hides the fixture's
    // function of the same name.
    auto world = [&] { return glm::vec3((*object.transform()->getWorldMatrix())[3]); };
    auto local = [&] { return glm::vec3((*object.transform()->getLocalMatrix())[3]); };

    transforms.clearChanged();
    m->callFunction("setLocalTransformOnly");
    EXPECT_TRUE(recorded());
    EXPECT_EQ(world(), glm::vec3(4, 5, 6));

    transforms.clearChanged();
    m->callFunction("setLocalPositionOnly");
    EXPECT_FALSE(recorded());
    EXPECT_EQ(local(), glm::vec3(7, 8, 9));
    EXPECT_EQ(world(), glm::vec3(4, 5, 6)) << "the world matrix waits for a recorded change";

    // The set is not cleared again here: it was found empty of this entity after the previous
    // step, so a recorded change could only come from this call. The same holds for
    // mirrorWorldPosition below.
    m->callFunction("setWorldPositionOnly");
    EXPECT_FALSE(recorded());
    EXPECT_EQ(world(), glm::vec3(1, 2, 3));

    m->callFunction("mirrorWorldPosition");
    EXPECT_TRUE(recorded());
    // The x of 1 was read back by the script through getWorldPosition, left there by the step
    // before; 10 and 0 are literals.
    EXPECT_EQ(world(), glm::vec3(1, 10, 0));
    EXPECT_EQ(local(), glm::vec3(7, 8, 9)) << "setWorldTransform leaves the local matrix";
    m->callFunction("drop");
}

// A handle kept across a world clear names a retired object: using it raises a script exception and
// touches no freed memory; the memory goes with the last handle.
TEST_F(GameObjectBindings, AHandleKeptAcrossAClearRaisesAScriptExceptionWhenUsed) {
    auto m = module(R"(
        Human@ kept;
        void create() { @kept = Human(); }
        void use() {
            try {
                kept.setWorldTransform(fmat4x4());
            } catch {
                Animal();  // the world's only object tells the test that the exception was raised
            }
        }
        void drop() { @kept = null; })");
    ASSERT_TRUE(built_);
    m->callFunction("create");
    ASSERT_EQ(objects().size(), 1u);
    // The world lets go of its reference, while the script global `kept` still holds one, so the
    // object leaves the list without being freed.
    world().clear();
    ASSERT_EQ(objects().size(), 0u);
    m->callFunction("use");
    ASSERT_EQ(objects().size(), 1u) << "the use raised a script exception";
    EXPECT_NE(dynamic_cast<Animal*>(objects()[0]), nullptr);
    m->callFunction("drop");  // frees the retired soldier; the leak checker sees it go
}

// moveTo gives the soldier its order, at once or kept for the navigation mesh, and refuses a soldier a
// world clear has retired.
TEST_F(GameObjectBindings, MoveToOrdersTheUnitAndRefusesARetiredOne) {
    // `create` gives the order in the same call that makes the soldier, before any frame has been
    // run by the test.
    auto m = module(R"(
        Unit@ kept;
        void create() { @kept = Human(); kept.moveTo(fvec3(-3, 0.45, -9)); }
        void use() {
            try {
                kept.moveTo(fvec3(1, 0, 1));
            } catch {
                Animal();
            }
        }
        void drop() { @kept = null; })");
    ASSERT_TRUE(built_);
    m->callFunction("create");
    ASSERT_EQ(objects().size(), 1u);
    const auto* unit = dynamic_cast<Unit*>(objects()[0]);
    ASSERT_NE(unit, nullptr);
    // Either outcome is accepted, because whether the order is kept or started depends on the
    // navigation mesh. The next check reads the point from whichever place holds it and expects it
    // unchanged.
    EXPECT_TRUE(unit->walk().hasKeptOrder() || unit->walk().state() != WalkState::Idle) << "the order was taken";
    EXPECT_EQ(unit->walk().hasKeptOrder() ? unit->walk().keptOrder() : unit->walk().target(), glm::vec3(-3, 0.45f, -9));
    world().clear();
    m->callFunction("use");
    // The clear emptied the world, so the one object is the Animal made in the catch block.
    ASSERT_EQ(objects().size(), 1u) << "the use raised a script exception";
    m->callFunction("drop");
}

// Game objects are made and used on the application thread only: on any other thread the factories and
// the members raise a script exception and leave the world as it was.
TEST_F(GameObjectBindings, OffTheApplicationThreadFactoriesAndMembersRaiseAScriptException) {
    auto m = module(R"(
        Human@ kept;
        int raised = 0;
        void create() { @kept = Human(); }
        void elsewhere() {
            try { Human(); } catch { raised += 1; }
            try { Animal(); } catch { raised += 1; }
            try { kept.setWorldPosition(fvec3(1, 2, 3)); } catch { raised += 1; }
            try { kept.moveTo(fvec3(1, 0, 1)); } catch { raised += 1; }
        }
        void drop() { @kept = null; })");
    ASSERT_TRUE(built_);
    m->callFunction("create");
    // Joined at once, so the two threads never use the script engine at the same time and `raised`
    // can be read afterwards without a lock.
    std::thread([&] { m->callFunction("elsewhere"); }).join();
    EXPECT_EQ(globalInt(*m, "raised"), 4);
    ASSERT_EQ(objects().size(), 1u) << "nothing was made on the other thread";
    EXPECT_EQ(glm::vec3((*objects()[0]->transform()->getWorldMatrix())[3]), glm::vec3(0.0f)) << "nor moved";
    m->callFunction("drop");
}

// With the transform manager full an object gets no transform: every transform member raises a script
// exception instead of reaching through the missing transform.
TEST_F(GameObjectBindings, AnObjectWithoutATransformRaisesAScriptExceptionOnUse) {
    TransformComponentManager& transforms = *game_.engine().transforms();
    std::vector<Entity> entities;
    std::vector<std::shared_ptr<TransformImpl>> filling;
    // Creates transforms until the manager returns null. The vectors hold on to them for the rest
    // of the test, and `entities` ends one longer than `filling`: its last entity is the one that
    // was refused.
    for (;;) {
        entities.push_back(game_.engine().entityManager()->createEntity());
        std::shared_ptr<TransformImpl> transform = transforms.create(entities.back().get(), glm::mat4(1.0f));
        if (!transform) break;
        filling.push_back(std::move(transform));
    }
    auto m = module(R"(
        int raised = 0;
        void run() {
            Human@ h = Human();
            GameObject@ g = h;
            try { h.getLocalTransform(); } catch { raised += 1; }
            try { h.setLocalTransform(fmat4x4()); } catch { raised += 1; }
            try { h.getLocalPosition(); } catch { raised += 1; }
            try { h.setLocalPosition(fvec3(1, 2, 3)); } catch { raised += 1; }
            try { g.getWorldTransform(); } catch { raised += 1; }
            try { g.setWorldTransform(fmat4x4()); } catch { raised += 1; }
            try { g.getWorldPosition(); } catch { raised += 1; }
            try { g.setWorldPosition(fvec3(1, 2, 3)); } catch { raised += 1; }
            h.moveTo(fvec3(1, 0, 1));
        })");
    ASSERT_TRUE(built_);
    m->callFunction("run");
    // Eight guarded calls: the four local accessors through the Human handle and the four world
    // accessors through a GameObject handle to the same object. The moveTo after them is not
    // counted.
    EXPECT_EQ(globalInt(*m, "raised"), 8);
    ASSERT_EQ(objects().size(), 1u);
    EXPECT_EQ(objects()[0]->transform(), nullptr);
    // Steps the game with the soldier that has no transform still in the world, so the per-frame
    // code meets it too.
    game_.frames(2);
    world().clear();
}

// A position or matrix with a component that is not finite would put the soldier nowhere (the fights'
// grid has no cell for it): every setter and moveTo refuse it with a script exception, and the soldier
// stays where it stood, its order unchanged.
TEST_F(GameObjectBindings, NonFinitePositionsAndTransformsRaiseAScriptException) {
    // `refused` tries the bad value in a translation, in the first matrix element and in plain
    // vectors. 1e30 * 1e30 is beyond the float range of about 3.4e38 and gives infinity; infinity
    // minus infinity gives a value that is not a number.
    auto m = module(R"(
        Human@ kept;
        int raised = 0;
        void create() {
            @kept = Human();
            kept.setWorldTransform(fmat4x4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2, 3, 4, 1));
        }
        void refused(float bad) {
            try { kept.setWorldTransform(fmat4x4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, bad, 3, 4, 1)); } catch { raised += 1; }
            try { kept.setWorldTransform(fmat4x4(bad, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2, 3, 4, 1)); } catch { raised += 1; }
            try { kept.setLocalTransform(fmat4x4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2, bad, 4, 1)); } catch { raised += 1; }
            try { kept.setWorldPosition(fvec3(2, 3, bad)); } catch { raised += 1; }
            try { kept.setLocalPosition(fvec3(bad, 3, 4)); } catch { raised += 1; }
            try { kept.moveTo(fvec3(1, bad, 1)); } catch { raised += 1; }
        }
        void infinite() { float big = 1e30; refused(big * big); }
        void notANumber() { float big = 1e30; refused(big * big - big * big); }
        void drop() { @kept = null; })");
    ASSERT_TRUE(built_);
    m->callFunction("create");
    ASSERT_EQ(objects().size(), 1u);
    auto* unit = dynamic_cast<Unit*>(objects()[0]);
    ASSERT_NE(unit, nullptr);
    // Copies, not pointers, so the later comparisons are against the state before the refused
    // calls.
    const glm::mat4 placed = *unit->transform()->getWorldMatrix();
    const glm::mat4 local = *unit->transform()->getLocalMatrix();
    constexpr int kRefusedCalls = 6;
    int expected = 0;
    for (const char* function : {"infinite", "notANumber"}) {
        SCOPED_TRACE(function);
        m->callFunction(function);
        // `raised` is never reset between the two functions, so the expected total is 6 after the
        // first and 12 after the second.
        expected += kRefusedCalls;
        EXPECT_EQ(globalInt(*m, "raised"), expected);
        // A value that is not a number compares unequal even to itself, so one that slipped into
        // the matrix would fail this check as well.
        EXPECT_EQ(*unit->transform()->getWorldMatrix(), placed);
        EXPECT_EQ(*unit->transform()->getLocalMatrix(), local);
        EXPECT_FALSE(unit->walk().hasKeptOrder());
        EXPECT_EQ(unit->walk().state(), WalkState::Idle);
    }
    m->callFunction("drop");
}

// A world that holds all the objects it can: the factories raise a script exception that names the
// limit, hand back nothing and leave nothing behind, rather than a soldier that is already deleted.
TEST_F(GameObjectBindings, FactoriesOfAFullWorldRaiseAScriptExceptionThatSaysSo) {
    for (uint16_t i = 0; i < GameWorld::kMaxObjects; ++i) GameObject::create<Animal>(&world());
    ASSERT_EQ(world().objectCount(), GameWorld::kMaxObjects);
    // `made` is raised only after the factory has returned, so it stays 0 if the exception ends
    // the function there.
    auto m = module(R"(
        int made = 0;
        void human() { Human@ h = Human(UnitFaction::BadGuys); made += 1; h.setWorldPosition(fvec3(1, 2, 3)); }
        void animal() { Animal@ a = Animal(); made += 1; a.setWorldPosition(fvec3(1, 2, 3)); })");
    ASSERT_TRUE(built_);
    for (const char* function : {"human", "animal"}) {
        SCOPED_TRACE(function);
        // Made anew for each function, so the single line expected below belongs to this call
        // alone.
        testsupport::CapturedLog log;
        m->callFunction(function);
        const std::vector<std::string> lines = log.linesWith({"script exception"});
        ASSERT_EQ(lines.size(), 1u) << log.text();
        EXPECT_NE(lines[0].find("full"), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find(std::to_string(GameWorld::kMaxObjects)), std::string::npos) << lines[0];
        EXPECT_EQ(globalInt(*m, "made"), 0) << "the call handed back no object";
    }
    EXPECT_EQ(world().objectCount(), GameWorld::kMaxObjects);
    world().clear();
}

}  // namespace
