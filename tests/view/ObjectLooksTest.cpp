// What draws and picks the world's objects, given by the view from the world's notes after the ticks.
#include <gtest/gtest.h>

#include "halvo/sim/Animal.h"
#include "halvo/sim/GameWorld.h"
#include "halvo/sim/Unit.h"
#include "halvo/view/MeshRendererComponentManager.h"
#include "halvo/view/MeshSelectableComponentManager.h"
#include "halvo/view/ObjectLooks.h"
#include "support/GameOnNullKit.h"

using testsupport::GameOnNullKit;
using namespace halvo;

namespace {

constexpr const char* kEmptyMission = "void LoadMission() {}\n";

// Each way an object can come and go between two updates of the looks, and what it then looks like:
// drawn or not, and in the picking pass or not (a tree is drawn there in the background colour, never
// picked).
TEST(ObjectLooks, AnObjectLooksAsItIsWhenTheLooksAreUpdated) {
    enum class Made { LivingSoldier, SoldierKilled, SoldierKilledAndDeleted, Tree };
    struct Case {
        const char* name;
        Made made;
        bool drawn;
        bool inPickingPass;
    };
    const Case cases[] = {
        {"a living soldier is drawn and picked", Made::LivingSoldier, true, true},
        {"a soldier killed before its first frame is drawn, never picked", Made::SoldierKilled, true, false},
        {"a soldier made and deleted between frames leaves nothing", Made::SoldierKilledAndDeleted, false, false},
        {"a tree is drawn, and hides what is behind it from the picking", Made::Tree, true, true},
    };
    for (const Case& c : cases) {
        GameOnNullKit game(kEmptyMission);
        ASSERT_TRUE(game.ok());
        GameWorld& world = game.game().world();
        MeshRendererComponentManager& renderers = *game.engine().meshRenderers();
        MeshSelectableComponentManager& selectables = *game.engine().meshSelectables();
        game.game().objectLooks().update();
        const uint32_t drawnBefore = renderers.count();
        GameObject* object = nullptr;
        if (c.made == Made::Tree) {
            object = GameObject::create<Animal>(&world);
        } else {
            Unit* soldier = GameObject::create<Human>(&world, GoodGuys);
            if (c.made != Made::LivingSoldier) soldier->setHealth(0);
            object = soldier;
        }
        const EntityId id = object->entityId();
        EXPECT_EQ(renderers.count(), drawnBefore) << c.name << ": the simulation makes no looks itself";
        if (c.made == Made::SoldierKilledAndDeleted) GameObject::destroy(object);

        game.game().objectLooks().update();
        EXPECT_EQ(renderers.handleOf(id) != orvel::kInvalidHandle, c.drawn) << c.name;
        EXPECT_EQ(selectables.handleOf(id) != orvel::kInvalidHandle, c.inPickingPass) << c.name;

        world.clear();
        game.game().objectLooks().update();
        EXPECT_EQ(renderers.handleOf(id), orvel::kInvalidHandle) << c.name << ": the looks go with the object";
        EXPECT_EQ(renderers.count(), drawnBefore) << c.name;
    }
}

// Without a view nobody takes the world's notes, so the world keeps none.
TEST(ObjectLooks, AWorldNobodyDrawsKeepsNoNotes) {
    GameOnNullKit game(kEmptyMission);
    ASSERT_TRUE(game.ok());
    GameWorld unseen(game.engine().simServices());
    GameObject::create<Animal>(&unseen);
    unseen.clear();
    EXPECT_TRUE(unseen.takeObjectChanges().empty());
    unseen.keepObjectChanges();
    const EntityId id = GameObject::create<Animal>(&unseen)->entityId();
    const std::vector<ObjectChange> changes = unseen.takeObjectChanges();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].kind, ObjectChange::Kind::Entered);
    EXPECT_EQ(changes[0].entityId, id);
}

}  // namespace
