// The hashes of the simulated state: every field they hold changes them, two worlds built the same way
// hash the same whatever ids their objects got, and what the player sees is not hashed.
#include "halvo/sim/StateHash.h"

#include <gtest/gtest.h>

#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <functional>
#include <glm/gtc/matrix_transform.hpp>
#include <vector>

#include "halvo/save/FullHash.h"
#include "halvo/save/GameSave.h"
#include "halvo/save/SaveGame.h"
#include "halvo/sim/GameWorld.h"
#include "halvo/sim/Unit.h"
#include "halvo/view/CameraFreeMove.h"
#include "support/GameOnNullKit.h"

using namespace halvo;

namespace {

// Hashes hand-built worlds of four soldiers and compares the results: equal after an equal
// rebuild, different after a single change. The fixture loads a mission once for its resources,
// then build() empties and refills the world without running a frame. tickHash reads the world
// directly, while fullHash takes the tick, the generator's state and a fresh capture of the game.
// Unit pointers last only until the next build() or load, so tests that compare ids copy them
// first. The last two tests check the float and byte hashing on its own.
constexpr uint64_t kTick = 300;

// The game's resources loaded by a first soldier, then worlds of four soldiers built by hand, frame by
// none, so that nothing but the test moves them.
class StateHash : public testing::Test {
protected:
    // Waits until the first soldier has its navigation mesh and rigid body. build() runs no
    // frames, so the orders it gives and the tests' use of body() count on these being loaded
    // already.
    void SetUp() override {
        ASSERT_TRUE(game_.ok());
        game_.game().loadMission(GameContext::kDefaultMission);
        ASSERT_TRUE(game_.runUntil([&] {
            const std::vector<Unit*> units = game_.units();
            return units.size() == 1 && units[0]->navigationMeshLoaded() && units[0]->rigidBody()->body() != nullptr;
        }));
        game_.settle();
    }

    GameWorld& world() { return game_.game().world(); }

    // Two soldiers a side with every kind of order: a walk with a move queued after it, an attack, a
    // hold, and one standing.
    std::vector<Unit*> build() {
        // Clearing destroys the previous units and also sets the generator back to its seed.
        // Without that, the case that draws a number would change the starting hash of the cases
        // after it.
        world().clear();
        std::vector<Unit*> units;
        const glm::vec3 spots[] = {{-4, 0.5f, -9}, {-2, 0.5f, -9}, {2, 0.5f, -5}, {4, 0.5f, -5}};
        for (int i = 0; i < 4; ++i) {
            Unit* unit = GameObject::create<Human>(&world(), i < 2 ? GoodGuys : BadGuys);
            unit->transform()->setWorldMatrix(glm::translate(glm::mat4(1.0f), spots[i]));
            units.push_back(unit);
        }
        // The walk is ordered before the move that queues behind it. Unit 3 gets no order at all,
        // which leaves it free for cases that add one.
        units[0]->moveTo({-4, 0.5f, -14});
        units[0]->queueMove({-6, 0.5f, -14});
        units[1]->attack(units[2]);
        units[2]->hold();
        return units;
    }

    testsupport::GameOnNullKit game_{"void LoadMission() { Human(); }\n"};
};

// Dereferences without a check, so the unit's body must exist already.
btRigidBody& body(Unit* unit) { return *unit->rigidBody()->body(); }

// The offset is applied in the unit's own axes; build() places units unrotated, so these match the
// world's.
void moveBy(Unit* unit, const glm::vec3& offset) {
    unit->transform()->setWorldMatrix(glm::translate(*unit->transform()->getWorldMatrix(), offset));
}

TEST_F(StateHash, TwoWorldsBuiltTheSameWayHashTheSameWhateverTheirIds) {
    const std::vector<Unit*> first = build();
    // Copied now, because the second build() destroys the objects that `first` points to.
    const EntityId firstId = first[0]->entityId();
    const uint64_t tick = tickHash(kTick, world());
    const uint64_t full = fullHash(kTick, world().random().state(), captureGame(game_.game()));
    const std::vector<Unit*> second = build();
    ASSERT_NE(second[0]->entityId(), firstId) << "the second world's objects have other ids";
    EXPECT_EQ(tickHash(kTick, world()), tick);
    EXPECT_EQ(fullHash(kTick, world().random().state(), captureGame(game_.game())), full);
}

TEST_F(StateHash, EveryFieldOfTheTickChangesTheTickHash) {
    // A change may alter the units or the tick passed to tickHash, since it gets both by
    // reference.
    struct Case {
        const char* field;
        std::function<void(std::vector<Unit*>&, uint64_t& tick)> change;
    };
    const Case cases[] = {
        {"tick", [](auto&, uint64_t& tick) { ++tick; }},
        {"generator", [this](auto&, uint64_t&) { world().random().next(); }},
        {"position",
         [](auto& u, uint64_t&) {
             moveBy(u[3], {0, 0, 0.001f});
         }},
        {"rotation",
         [](auto& u, uint64_t&) {
             u[3]->transform()->setWorldMatrix(glm::rotate(*u[3]->transform()->getWorldMatrix(), 0.01f, {0, 1, 0}));
         }},
        {"velocity",
         [](auto& u, uint64_t&) {
             body(u[3]).setLinearVelocity({0, 0, 0.5f});
         }},
        {"angular velocity",
         [](auto& u, uint64_t&) {
             body(u[3]).setAngularVelocity({0, 0.5f, 0});
         }},
        {"health", [](auto& u, uint64_t&) { u[3]->setHealth(90); }},
        {"death", [](auto& u, uint64_t&) { u[3]->setHealth(0); }},
        {"walk target",
         [](auto& u, uint64_t&) {
             u[0]->moveTo({-3, 0.5f, -14});
         }},
        {"walk state", [](auto& u, uint64_t&) { u[0]->walk().stop(); }},
        {"kept order",
         [](auto& u, uint64_t&) {
             u[3]->walk().keep({1, 0.5f, 1});
         }},
        {"holding", [](auto& u, uint64_t&) { u[3]->hold(); }},
        {"queued move",
         [](auto& u, uint64_t&) {
             // Unit 0 already has a queued move from build(), so this checks that a further one
             // counts too.
             u[0]->queueMove({-8, 0.5f, -14});
         }},
        {"attack target", [](auto& u, uint64_t&) { u[1]->fight().target = u[3]->entityId(); }},
        {"reload", [](auto& u, uint64_t&) { u[1]->fight().reloadSeconds = 0.5f; }},
        {"dead seconds", [](auto& u, uint64_t&) { u[1]->fight().deadSeconds = 0.5f; }},
        {"which unit stands where",
         [](auto& u, uint64_t&) {
             // Units 2 and 3 are on the same side and the occupied places stay the same, so only a
             // hash that ties each place to its unit notices the swap. The first matrix is copied
             // before it is overwritten.
             const glm::mat4 a = *u[2]->transform()->getWorldMatrix();
             u[2]->transform()->setWorldMatrix(*u[3]->transform()->getWorldMatrix());
             u[3]->transform()->setWorldMatrix(a);
         }},
        {"a unit more", [this](auto&, uint64_t&) { GameObject::create<Human>(&world(), GoodGuys); }},
    };
    build();
    const uint64_t unchanged = tickHash(kTick, world());
    for (const Case& c : cases) {
        std::vector<Unit*> units = build();
        // Proves that the rebuild undid the previous case, so a difference below comes from this
        // change alone.
        ASSERT_EQ(tickHash(kTick, world()), unchanged) << c.field << ": the world is built the same way";
        uint64_t tick = kTick;
        c.change(units, tick);
        EXPECT_NE(tickHash(tick, world()), unchanged) << c.field;
    }
}

// Ranks are found near where the ids say: the target of a fight is found also past the ids of units
// that left the world.
TEST_F(StateHash, ATargetPastUnitsThatLeftTheWorldHashesAsItsRankNotAsAMissingOne) {
    std::vector<Unit*> units = build();
    const EntityId gone = units[2]->entityId();
    // Leaves units 0, 1 and 3, so unit 3 is now third in line although it was created fourth. Its
    // id therefore no longer tells its rank directly.
    GameObject::destroy(units[2]);
    units[1]->fight().target = units[3]->entityId();
    const uint64_t present = tickHash(kTick, world());
    units[1]->fight().target = units[0]->entityId();
    const uint64_t first = tickHash(kTick, world());
    units[1]->fight().target = gone;
    const uint64_t missing = tickHash(kTick, world());
    // If the search stopped at the gap, the target would count as missing and these two hashes
    // would be equal.
    EXPECT_NE(present, missing);
    EXPECT_NE(first, missing);
    EXPECT_NE(present, first);
}

TEST_F(StateHash, TheFullHashTakesWhatASaveHoldsButNotThePlayersView) {
    std::vector<Unit*> units = build();
    // Captures the game anew on each call, so it follows every rebuild and change made below.
    const auto full = [&] { return fullHash(kTick, world().random().state(), captureGame(game_.game())); };
    const uint64_t unchanged = full();
    game_.game().camera().setPose(glm::translate(glm::mat4(1.0f), {5, 20, 5}));
    game_.game().restoreSelection(units[0]->entityId(), {units[0]->entityId(), units[1]->entityId()});
    EXPECT_EQ(full(), unchanged) << "the camera and the selection are the player's";
    EXPECT_NE(fullHash(kTick + 1, world().random().state(), captureGame(game_.game())), unchanged);
    // From here each change is followed by a build(), so that the next check starts from the same
    // world again.
    world().random().next();
    EXPECT_NE(full(), unchanged) << "the generator";
    units = build();
    world().setEndMessage("Victory");
    EXPECT_NE(full(), unchanged) << "the mission's ending";
    units = build();
    units[1]->fight().target = units[3]->entityId();
    EXPECT_NE(full(), unchanged) << "a target";
    units = build();
    // Confirms that neither the ending nor the target outlived the rebuild, so the saved game is
    // the one `unchanged` describes.
    ASSERT_EQ(full(), unchanged);

    // A load gives every object a new id; the hash is the one of the game that was saved.
    const std::filesystem::path file = game_.sandbox().gameDir() / "saves" / "hash.sav";
    // Taken before the load replaces the objects; afterwards the units are fetched again through
    // game_.units().
    const EntityId savedId = units[0]->entityId();
    ASSERT_TRUE(saveGame(game_.game(), file));
    ASSERT_TRUE(loadGame(game_.game(), file));
    ASSERT_NE(game_.units()[0]->entityId(), savedId);
    EXPECT_EQ(full(), unchanged);
}

TEST(StateHashFloats, TakeMinusZeroAsZeroAndEveryNanAsOne) {
    EXPECT_EQ(normalisedBits(-0.0f), normalisedBits(0.0f));
    EXPECT_EQ(normalisedBits(std::nanf("1")), normalisedBits(-std::nanf("")));
    // 0x7F800000 is infinity, and the lowest bit set on top makes it a signalling NaN, a different
    // pattern from the quiet ones above.
    EXPECT_EQ(normalisedBits(std::bit_cast<float>(0x7F800001u)), normalisedBits(NAN));
    EXPECT_NE(normalisedBits(1.0f), normalisedBits(-1.0f));
    EXPECT_NE(normalisedBits(INFINITY), normalisedBits(NAN));
    // The smallest float above zero has the bits 0x00000001; it must not be flushed to zero.
    EXPECT_NE(normalisedBits(std::nextafter(0.0f, 1.0f)), normalisedBits(0.0f));

    StateHasher plus, minus;
    plus.add(0.0f);
    minus.add(-0.0f);
    EXPECT_EQ(plus.value(), minus.value());
}

TEST(StateHashBytes, EveryByteAndTheLengthCount) {
    // Eleven bytes do not divide into words of 4 or 8, so the loop also covers a leftover tail.
    const std::vector<uint8_t> bytes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    const auto hashOf = [](std::span<const uint8_t> b) {
        StateHasher hasher;
        hasher.add(b);
        return hasher.value();
    };
    const uint64_t whole = hashOf(bytes);
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::vector<uint8_t> changed = bytes;
        // Flipping a bit guarantees a different byte whatever its value: 1 becomes 0x41.
        changed[i] ^= 0x40;
        EXPECT_NE(hashOf(changed), whole) << "byte " << i;
    }
    std::vector<uint8_t> longer = bytes;
    // If the tail were padded with zeros and the length left out, these 12 bytes would hash like
    // the 11.
    longer.push_back(0);
    EXPECT_NE(hashOf(longer), whole) << "a trailing zero byte";
}

}  // namespace
