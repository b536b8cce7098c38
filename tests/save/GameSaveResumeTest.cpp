// A game saved at a tick and loaded into another game plays on exactly as the game that saved: the
// same tick hash 300 ticks later, for saves made while soldiers walk, in the middle of a fight, with
// commands waiting for a later tick and right after a death; and the full hash of the save is the
// running game's at that tick.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "halvo/save/FullHash.h"
#include "halvo/save/GameSave.h"
#include "halvo/save/SaveGame.h"
#include "halvo/sim/Command.h"
#include "halvo/sim/GameWorld.h"
#include "halvo/sim/Simulation.h"
#include "halvo/sim/StateHash.h"
#include "halvo/sim/Unit.h"
#include "orvel/core/ReplacingFile.h"
#include "orvel/core/SaveFile.h"
#include "support/GameOnNullKit.h"
#include "support/SoldiersMission.h"

using testsupport::GameOnNullKit;
using testsupport::PlacedSoldier;
using namespace halvo;

namespace {

constexpr uint64_t kTicksAfterSave = 300;
// The longest a case waits for its moment.
constexpr uint64_t kMaxTicksBeforeSave = 900;
// The tick of the GoodGuys' second order, given at the start.
constexpr uint64_t kLaterOrderTick = 200;

// Two squads of four a little out of range of each other. Every death draws from the generator, so a
// death the mission did not hear of, or heard of twice, shows in the hash.
std::string battleMission() {
    std::vector<PlacedSoldier> soldiers;
    for (int i = 0; i < 4; ++i) soldiers.push_back({{-14.0f + 1.5f * float(i), 0.5f, -10.0f}});
    for (int i = 0; i < 4; ++i) soldiers.push_back({{4.0f + 1.5f * float(i), 0.5f, 2.0f}, "BadGuys"});
    return testsupport::soldiersMission(soldiers, R"(
int deaths = 0;
void OnUnitKilled(Unit@ victim, Unit@ killer) {
    deaths += 1 + RandomInt(0, 3);
}
)");
}

class SavedBattle {
public:
    SavedBattle() : game_(battleMission()) {}

    bool start() {
        if (!game_.ok()) return false;
        game_.game().loadMission(GameContext::kDefaultMission);
        return game_.runUntil([&] { return game_.game().world().objectCount() == 8; });
    }

    GameOnNullKit& game() { return game_; }
    Simulation& simulation() { return game_.simulation(); }
    GameWorld& world() { return game_.game().world(); }
    uint64_t hash() { return tickHash(simulation().tick(), world()); }
    uint64_t full() { return fullHash(simulation().tick(), world().random().state(), captureGame(game_.game())); }

    // The GoodGuys walk at the BadGuys as a squad, the BadGuys attack the nearest of them, and later
    // the GoodGuys are sent on past the fight.
    void giveOrders() {
        std::vector<EntityId> good, bad;
        for (Unit* unit : game_.units()) (unit->faction() == GoodGuys ? good : bad).push_back(unit->entityId());
        const uint64_t now = simulation().tick();
        simulation().give(Command{.tick = now + 5,
                                  .side = GoodGuys,
                                  .kind = CommandKind::SquadMove,
                                  .units = good,
                                  .point = {0.0f, 0.5f, -2.0f}});
        simulation().give(Command{
            .tick = now + 60, .side = BadGuys, .kind = CommandKind::Attack, .units = bad, .target = good.back()});
        simulation().give(Command{.tick = kLaterOrderTick,
                                  .side = GoodGuys,
                                  .kind = CommandKind::QueuedSquadMove,
                                  .units = good,
                                  .point = {10.0f, 0.5f, 8.0f}});
    }

private:
    GameOnNullKit game_;
};

bool anyWalking(SavedBattle& battle) {
    for (Unit* unit : battle.game().units()) {
        if (unit->walk().walking()) return true;
    }
    return false;
}

bool anyHurtNoneDead(SavedBattle& battle) {
    bool hurt = false;
    for (Unit* unit : battle.game().units()) {
        if (!unit->alive()) return false;
        hurt = hurt || unit->health() < Unit::kMaxHealth;
    }
    return hurt;
}

struct Moment {
    const char* name;
    std::function<bool(SavedBattle&)> reached;
};

class GameSaveResume : public testing::TestWithParam<Moment> {};

TEST_P(GameSaveResume, ALoadedGameReachesTheSameHash300TicksLaterAsTheGameThatSaved) {
    const Moment& moment = GetParam();
    // One game on the null kit at a time: the game that saves plays on first, and its hashes are kept.
    std::vector<uint8_t> bytes;
    std::vector<uint64_t> saverHashes;
    uint64_t savedAt = 0, fullAtSave = 0, fullAtEnd = 0;
    size_t pendingAtSave = 0;
    {
        SavedBattle saver;
        ASSERT_TRUE(saver.start());
        saver.simulation().runTick();
        saver.giveOrders();
        while (!moment.reached(saver)) {
            ASSERT_LT(saver.simulation().tick(), kMaxTicksBeforeSave) << moment.name << " never came";
            saver.simulation().runTick();
        }
        savedAt = saver.simulation().tick();
        fullAtSave = saver.full();
        pendingAtSave = saver.simulation().pendingCommands().size();
        const std::filesystem::path file = saver.game().sandbox().gameDir() / "saves" / "battle.sav";
        ASSERT_TRUE(saveGame(saver.game().game(), file));
        EXPECT_EQ(saver.simulation().tick(), savedAt) << "a save runs no tick";
        EXPECT_EQ(saver.full(), fullAtSave) << "the game that saved holds what it saved";
        ASSERT_EQ(orvel::readSaveFileBytes(file, bytes), orvel::SaveFileStatus::Ok);
        for (uint64_t i = 0; i < kTicksAfterSave; ++i) {
            saver.simulation().runTick();
            saverHashes.push_back(saver.hash());
        }
        fullAtEnd = saver.full();
    }

    SavedGame saved;
    ASSERT_EQ(decodeSavedGame(bytes, saved), orvel::SaveFileStatus::Ok);
    EXPECT_EQ(saved.tick, savedAt);
    EXPECT_EQ(fullHash(saved.tick, saved.random, saved), fullAtSave) << "the save's own full hash";

    // Another game of the mission, some ticks into its own course, loads the save.
    SavedBattle loader;
    ASSERT_TRUE(loader.start());
    for (int i = 0; i < 40; ++i) loader.simulation().runTick();
    const std::filesystem::path file = loader.game().sandbox().gameDir() / "saves" / "battle.sav";
    std::filesystem::create_directories(file.parent_path());
    ASSERT_TRUE(orvel::writeFileReplacing(file, bytes));
    ASSERT_TRUE(loadGame(loader.game().game(), file));
    EXPECT_EQ(loader.simulation().tick(), savedAt);
    EXPECT_EQ(loader.full(), fullAtSave) << "the loaded game's full hash";
    EXPECT_EQ(loader.simulation().pendingCommands().size(), pendingAtSave);

    uint64_t firstDifferent = 0;
    for (uint64_t i = 0; i < kTicksAfterSave; ++i) {
        loader.simulation().runTick();
        if (firstDifferent == 0 && loader.hash() != saverHashes[i]) firstDifferent = loader.simulation().tick();
    }
    EXPECT_EQ(loader.hash(), saverHashes.back())
        << moment.name << ", saved at tick " << savedAt << "; the hashes part at tick " << firstDifferent;
    EXPECT_EQ(loader.full(), fullAtEnd) << moment.name;
}

INSTANTIATE_TEST_SUITE_P(
    Moments, GameSaveResume,
    testing::Values(
        Moment{"while walking", [](SavedBattle& b) { return b.simulation().tick() >= 40 && anyWalking(b); }},
        Moment{"mid fight", [](SavedBattle& b) { return b.simulation().tick() >= 60 && anyHurtNoneDead(b); }},
        Moment{"with commands pending for a later tick",
               [](SavedBattle& b) {
                   return b.simulation().tick() + 20 == kLaterOrderTick && !b.simulation().pendingCommands().empty();
               }},
        Moment{"right after a death", [](SavedBattle& b) { return !b.world().pendingKills().empty(); }}));

}  // namespace
