// Saving and loading the running game: a round trip gives back every object, order, the selection,
// the camera, the clock and the script's globals with their handles on the new objects; a bad file
// leaves the game as it was and logs one line; a save that cannot be written keeps the old file. A
// failure of either is shown to the player too.

#include <gtest/gtest.h>

#include <btBulletDynamicsCommon.h>

#include "halvo/script/AngelScript.h"
// After AngelScript.h, which sets the library's namespace.
#include <angelscript/scriptarray.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <limits>
#include <string>
#include <vector>

#include "halvo/save/GameSave.h"
#include "halvo/save/SaveGame.h"
#include "halvo/script/ScriptingModule.h"
#include "halvo/sim/GameWorld.h"
#include "halvo/sim/Mission.h"
#include "halvo/sim/Unit.h"
#include "halvo/view/CameraFreeMove.h"
#include "orvel/core/FileIO.h"
#include "support/CapturedLog.h"
#include "support/ChildProcesses.h"
#include "support/GameOnNullKit.h"

namespace {

using halvo::GameContext;
using halvo::SavedGame;
using halvo::SavedObject;
using halvo::SavedValue;
using testsupport::GameOnNullKit;

constexpr float kTolerance = 1e-5f;
const glm::vec3 kWalkTarget(-2.0f, 0.5f, -14.0f);

// Three soldiers and a tree, and globals of every kind a save carries; UpdateMission changes some of
// them every frame.
const std::string kMission = R"(
Human@ leader;
Animal@ tree;
array<Human@> squad;
array<fvec3@> points;
fvec3@ post = fvec3(1, 2, 3);
fmat4x4@ pose;
string label = "start";
int frames = 0;
double clock = 0;
uint8 small = 7;
int64 big = 0;
bool flag = false;
bool leaderAlive = true;
UnitFaction side = UnitFaction::GoodGuys;
array<array<int>> grid;
const int fixed = 4;

fmat4x4@ at(float x, float y, float z)
{
    return fmat4x4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1);
}

void LoadMission()
{
    squad.insertLast(Human(UnitFaction::GoodGuys));
    squad.insertLast(Human(UnitFaction::GoodGuys));
    squad.insertLast(Human(UnitFaction::BadGuys));
    squad[0].setWorldTransform(at(-6, 0.5, -6));
    squad[1].setWorldTransform(at(-4, 0.5, -6));
    squad[2].setWorldTransform(at(8, 0.5, 8));
    @tree = Animal();
    tree.setWorldTransform(at(3, 0.5, 3));
    @leader = squad[0];
    points.insertLast(fvec3(4, 5, 6));
    points.insertLast(null);
    @pose = at(7, 8, 9);
    side = UnitFaction::BadGuys;
    grid.resize(2);
    grid[1].insertLast(42);
    big = -5000000000;
}

void UpdateMission(float seconds)
{
    ++frames;
    clock += seconds;
    small += 1;
    flag = !flag;
    label = "frame " + frames;
    leaderAlive = leader.isAlive;
}
)";
constexpr size_t kObjects = 4;

class GameSave : public testing::Test {
protected:
    void SetUp() override {
        game_ = std::make_unique<GameOnNullKit>(kMission);
        ASSERT_TRUE(game_->ok());
        game().loadMission(GameContext::kDefaultMission);
        ASSERT_TRUE(game_->runUntil([&] { return game().world().objectCount() == kObjects; }));
        units_ = game_->units();
        ASSERT_TRUE(game_->runUntil([&] { return units_[0]->navigationMeshLoaded(); }));
        path_ = game_->sandbox().gameDir() / "saves" / "test.sav";
    }

    GameContext& game() { return game_->game(); }

    std::unique_ptr<GameOnNullKit> game_;
    std::vector<halvo::Unit*> units_;
    std::filesystem::path path_;
};

const halvo::SavedGlobal* globalNamed(const SavedGame& saved, const std::string& name) {
    for (const halvo::SavedGlobal& global : saved.globals) {
        if (global.name == name) return &global;
    }
    return nullptr;
}

// `value` with every object id replaced through `mapped`.
SavedValue mapIds(SavedValue value, const std::function<uint32_t(uint32_t)>& mapped) {
    if (value.kind == SavedValue::Kind::Object) value.object = mapped(value.object);
    for (SavedValue& element : value.elements) element = mapIds(element, mapped);
    return value;
}

TEST_F(GameSave, ARoundTripGivesBackObjectsOrdersSelectionCameraClockAndGlobals) {
    halvo::Unit& walker = *units_[0];
    halvo::Unit& attacker = *units_[1];
    walker.moveTo(kWalkTarget);
    attacker.attack(units_[2]);
    game().restoreSelection(walker.entityId(), {attacker.entityId(), units_[2]->entityId()});
    const glm::mat4 cameraPose = glm::translate(glm::mat4(1.0f), glm::vec3(5.0f, 30.0f, -20.0f));
    game().camera().setPose(cameraPose);
    game().world().setObjective("Take the hill");
    auto horizontalSpeed = [](const halvo::Unit& unit) {
        const btVector3 v = unit.rigidBody()->body()->getLinearVelocity();
        return glm::length(glm::vec2(v.x(), v.z()));
    };
    ASSERT_TRUE(game_->runUntil([&] { return horizontalSpeed(walker) > 0.5f; }));
    ASSERT_TRUE(walker.walk().walking());

    const SavedGame before = halvo::captureGame(game());
    ASSERT_TRUE(halvo::saveGame(game(), path_));
    ASSERT_EQ(std::distance(std::filesystem::directory_iterator(path_.parent_path()), {}), 1) << "no temporary is left";
    // The game that saved goes on from its save, its objects made again.
    halvo::Unit& savedWalker = *game_->units()[0];
    // Where the walk ends when nothing is loaded.
    ASSERT_TRUE(game_->runUntil([&] { return !savedWalker.walk().walking(); }));
    const glm::vec3 end = savedWalker.position();
    ASSERT_GT(glm::distance(end, glm::vec3(before.objects[0].world[3])), 1.0f);

    game().world().setObjective("Something else");
    ASSERT_TRUE(halvo::loadGame(game(), path_));
    const SavedGame after = halvo::captureGame(game());
    EXPECT_EQ(game().world().objective(), "Take the hill") << "the objective comes back";

    ASSERT_EQ(after.objects.size(), before.objects.size());
    // The objects are made again in the saved order: the i-th stands for the i-th.
    auto mapped = [&](uint32_t id) -> uint32_t {
        for (size_t i = 0; i < before.objects.size(); ++i) {
            if (before.objects[i].id == id) return after.objects[i].id;
        }
        return 0;
    };
    for (size_t i = 0; i < before.objects.size(); ++i) {
        const SavedObject& b = before.objects[i];
        const SavedObject& a = after.objects[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(a.kind, b.kind);
        EXPECT_EQ(a.faction, b.faction);
        for (int c = 0; c < 4; ++c) {
            for (int r = 0; r < 4; ++r) EXPECT_NEAR(a.world[c][r], b.world[c][r], kTolerance);
        }
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(a.body.linearVelocity[k], b.body.linearVelocity[k], kTolerance);
            EXPECT_NEAR(a.body.angularVelocity[k], b.body.angularVelocity[k], kTolerance);
        }
        EXPECT_EQ(a.fight.health, b.fight.health);
        EXPECT_EQ(a.fight.target, mapped(b.fight.target));
        EXPECT_EQ(a.fight.reloadSeconds, b.fight.reloadSeconds);
        EXPECT_EQ(a.order.walk, b.order.walk);
        EXPECT_EQ(a.order.target, b.order.target);
    }
    EXPECT_NE(after.objects[1].fight.target, 0u);
    EXPECT_EQ(after.selected, mapped(before.selected));
    ASSERT_EQ(after.squad.size(), 2u);
    EXPECT_EQ(after.squad[0], mapped(before.squad[0]));
    EXPECT_EQ(after.squad[1], mapped(before.squad[1]));
    EXPECT_EQ(after.camera, cameraPose);
    EXPECT_EQ(after.missionSeconds, before.missionSeconds);
    EXPECT_GT(before.missionSeconds, 0.0);

    // Every global as it was, its handles on the restored objects, which are in the world.
    ASSERT_EQ(after.globals.size(), before.globals.size());
    for (const halvo::SavedGlobal& global : before.globals) {
        SCOPED_TRACE(global.name);
        const halvo::SavedGlobal* restored = globalNamed(after, global.name);
        ASSERT_NE(restored, nullptr);
        EXPECT_EQ(restored->declaration, global.declaration);
        EXPECT_EQ(restored->value, mapIds(global.value, mapped));
    }
    const halvo::SavedGlobal* leader = globalNamed(after, "leader");
    ASSERT_NE(leader, nullptr);
    ASSERT_EQ(leader->value.kind, SavedValue::Kind::Object);
    EXPECT_EQ(game().world().find(leader->value.object), game_->units()[0]);
    EXPECT_EQ(globalNamed(after, "fixed"), nullptr);
    EXPECT_EQ(globalNamed(after, "label")->value.text, globalNamed(before, "label")->value.text);

    // It walks on from where it was saved to where the walk ended before, and the script goes on.
    halvo::Unit& restored = *game_->units()[0];
    ASSERT_TRUE(restored.walk().walking());
    const int64_t framesAtSave = globalNamed(before, "frames")->value.integer;
    ASSERT_TRUE(game_->runUntil([&] { return !restored.walk().walking(); }));
    EXPECT_LT(glm::distance(restored.position(), end), 0.5f);
    EXPECT_GT(globalNamed(halvo::captureGame(game()), "frames")->value.integer, framesAtSave);
}

// The mission module's global `name`, where its value lies; null when there is none.
void* globalOf(GameContext& game, const char* name) {
    halvo::asIScriptModule* module = game.mission()->module()->module();
    const int index = module != nullptr ? module->GetGlobalVarIndexByName(name) : -1;
    return index >= 0 ? module->GetAddressOfGlobalVar(halvo::asUINT(index)) : nullptr;
}

// A soldier that died and left the world while globals still held it: the handles come back as one
// deleted soldier, as they were in the game that saved, not as null, and the mission goes on reading
// them without a script exception. Saved again, it is saved as such again.
TEST_F(GameSave, AHandleToASoldierThatLeftTheWorldComesBackAsThatSoldierNotNull) {
    halvo::Unit& fallen = *units_[0];  // `leader` and `squad[0]`
    fallen.setHealth(0);
    halvo::GameObject::destroy(&fallen);
    game_->frames(2);
    ASSERT_TRUE(halvo::saveGame(game(), path_));

    testsupport::CapturedLog log;
    ASSERT_TRUE(halvo::loadGame(game(), path_));
    game_->frames(5);
    EXPECT_TRUE(log.linesWith({"exception"}).empty()) << log.text();
    ASSERT_EQ(game_->units().size(), 2u) << "the fallen soldier is not in the world";
    auto* leader = *static_cast<halvo::GameObject**>(globalOf(game(), "leader"));
    ASSERT_NE(leader, nullptr);
    EXPECT_TRUE(leader->retired());
    const auto* human = dynamic_cast<const halvo::Human*>(leader);
    ASSERT_NE(human, nullptr);
    EXPECT_EQ(human->faction(), halvo::GoodGuys);
    EXPECT_EQ(human->health(), 0);
    auto* squad = static_cast<AngelScript::CScriptArray*>(globalOf(game(), "squad"));
    ASSERT_EQ(squad->GetSize(), 3u);
    EXPECT_EQ(*static_cast<halvo::GameObject**>(squad->At(0)), leader) << "both handles name one soldier";
    EXPECT_NE(*static_cast<halvo::GameObject**>(squad->At(1)), nullptr);

    const SavedGame again = halvo::captureGame(game());
    const halvo::SavedGlobal* saved = globalNamed(again, "leader");
    ASSERT_NE(saved, nullptr);
    ASSERT_EQ(saved->value.kind, SavedValue::Kind::Object);
    ASSERT_EQ(again.retired.size(), 1u);
    EXPECT_EQ(again.retired[0].id, saved->value.object);
    EXPECT_EQ(again.retired[0].health, 0);
    EXPECT_EQ(globalNamed(again, "squad")->value.elements[0].object, saved->value.object);
}

// The default mission's patrol looks out for every defender it was given, fallen or not: after a load
// whose defender had left the world, it goes on looking without a script exception.
TEST(GameSaveOfTheDefaultMission, LooksOutForADefenderThatLeftTheWorldAfterALoad) {
    GameOnNullKit game;
    ASSERT_TRUE(game.ok());
    game.game().loadMission(GameContext::kDefaultMission);
    constexpr size_t kSoldiersAndTrees = 16 + 15;
    ASSERT_TRUE(game.runUntil([&] { return game.game().world().objectCount() == kSoldiersAndTrees; }));
    halvo::Unit* defender = game.units()[0];
    ASSERT_EQ(defender->faction(), halvo::GoodGuys);
    defender->setHealth(0);
    halvo::GameObject::destroy(defender);
    game.frames(2);
    const std::filesystem::path path = game.sandbox().gameDir() / "saves" / "default.sav";
    ASSERT_TRUE(halvo::saveGame(game.game(), path));

    testsupport::CapturedLog log;
    ASSERT_TRUE(halvo::loadGame(game.game(), path));
    // The patrol looks every half second.
    const double loaded = game.game().mission()->seconds();
    ASSERT_TRUE(game.runUntil([&] { return game.game().mission()->seconds() > loaded + 1.5; }));
    EXPECT_TRUE(log.linesWith({"exception"}).empty()) << log.text();
}

// One bad file: how it is made from a good save's bytes, and the reason the log gives.
struct BadFile {
    const char* name;
    std::function<void(std::vector<uint8_t>& bytes, SavedGame& saved)> spoil;
    const char* reason;
};

void setU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = uint8_t(value >> (8 * i));
}

// Re-encodes `saved` into `bytes` (a file whose checksum is right).
void encode(std::vector<uint8_t>& bytes, const SavedGame& saved) { bytes = halvo::encodeSavedGame(saved); }

constexpr size_t kVersionOffset = 4;
constexpr size_t kNameOffset = 12;

const BadFile kBadFiles[] = {
    BadFile{"missing", [](std::vector<uint8_t>& b, SavedGame&) { b.clear(); }, "there is no such file"},
    BadFile{"empty", [](std::vector<uint8_t>& b, SavedGame&) { b.clear(); }, "truncated"},
    BadFile{"header_cut", [](std::vector<uint8_t>& b, SavedGame&) { b.resize(10); }, "truncated"},
    BadFile{"payload_cut", [](std::vector<uint8_t>& b, SavedGame&) { b.resize(b.size() - 7); }, "truncated"},
    BadFile{"wrong_magic", [](std::vector<uint8_t>& b, SavedGame&) { b[0] ^= 0xFF; }, "wrong magic"},
    BadFile{"newer_version",
            [](std::vector<uint8_t>& b, SavedGame&) { setU32(b, kVersionOffset, halvo::kSaveFormatVersion + 1); },
            "newer version"},
    BadFile{"flipped_byte", [](std::vector<uint8_t>& b, SavedGame&) { b[b.size() / 2] ^= 0x10; }, "checksum"},
    BadFile{"flipped_name", [](std::vector<uint8_t>& b, SavedGame&) { b[kNameOffset] ^= 0x01; }, "checksum"},
    BadFile{"trailing_byte", [](std::vector<uint8_t>& b, SavedGame&) { b.push_back(0); }, "after the payload"},
    BadFile{"other_mission",
            [](std::vector<uint8_t>& b, SavedGame& s) {
                s.mission = "another";
                encode(b, s);
            },
            "another mission"},
    BadFile{"squad_of_no_object",
            [](std::vector<uint8_t>& b, SavedGame& s) {
                s.squad.push_back(0xFFFFFFF0u);
                encode(b, s);
            },
            "does not parse"},
    BadFile{"duplicate_id",
            [](std::vector<uint8_t>& b, SavedGame& s) {
                s.objects.push_back(s.objects.front());
                encode(b, s);
            },
            "does not parse"},
    BadFile{"unknown_kind",
            [](std::vector<uint8_t>& b, SavedGame& s) {
                encode(b, s);
                // The first object's kind byte follows the fixed part and its id; find it by its
                // id's bytes and repack so that the checksum is right again.
                orvel::SaveFileContents contents;
                EXPECT_EQ(orvel::unpackSaveFile(b, halvo::kSaveFormatVersion, contents), orvel::SaveFileStatus::Ok);
                std::vector<uint8_t>& p = contents.payload;
                const uint32_t id = s.objects.front().id;
                for (size_t i = 0; i + 5 <= p.size(); ++i) {
                    uint32_t at = 0;
                    std::memcpy(&at, &p[i], sizeof at);
                    if (at == id && p[i + 4] == uint8_t(halvo::SavedObjectKind::Human)) {
                        p[i + 4] = 0x7F;
                        break;
                    }
                }
                b = orvel::packSaveFile(halvo::kSaveFormatVersion, s.mission, p);
            },
            "does not parse"},
    // A place, a speed or a clock that is not a number or infinite, behind a right checksum.
    BadFile{"position_not_a_number",
            [](std::vector<uint8_t>& b, SavedGame& s) {
                s.objects.front().world[3].x = std::numeric_limits<float>::quiet_NaN();
                encode(b, s);
            },
            "not finite"},
    BadFile{"position_infinite",
            [](std::vector<uint8_t>& b, SavedGame& s) {
                s.objects.back().world[3].z = -std::numeric_limits<float>::infinity();
                encode(b, s);
            },
            "not finite"},
    BadFile{"rotation_not_a_number",
            [](std::vector<uint8_t>& b, SavedGame& s) {
                s.objects.front().world[0].y = std::numeric_limits<float>::quiet_NaN();
                encode(b, s);
            },
            "not finite"},
    BadFile{"velocity_infinite",
            [](std::vector<uint8_t>& b, SavedGame& s) {
                s.objects.front().body.linearVelocity.y = std::numeric_limits<float>::infinity();
                encode(b, s);
            },
            "not finite"},
    BadFile{"walk_target_not_a_number",
            [](std::vector<uint8_t>& b, SavedGame& s) {
                s.objects.front().order.target.x = std::numeric_limits<float>::quiet_NaN();
                encode(b, s);
            },
            "not finite"},
    BadFile{"queued_move_infinite",
            [](std::vector<uint8_t>& b, SavedGame& s) {
                s.objects.front().queue.moves.push_back(glm::vec3(1.0f, std::numeric_limits<float>::infinity(), 1.0f));
                encode(b, s);
            },
            "not finite"},
    BadFile{"reload_not_a_number",
            [](std::vector<uint8_t>& b, SavedGame& s) {
                s.objects.front().fight.reloadSeconds = std::numeric_limits<float>::quiet_NaN();
                encode(b, s);
            },
            "not finite"},
    BadFile{"camera_infinite",
            [](std::vector<uint8_t>& b, SavedGame& s) {
                s.camera[3].y = std::numeric_limits<float>::infinity();
                encode(b, s);
            },
            "not finite"},
    BadFile{"clock_not_a_number",
            [](std::vector<uint8_t>& b, SavedGame& s) {
                s.missionSeconds = std::numeric_limits<double>::quiet_NaN();
                encode(b, s);
            },
            "not finite"},
    // One object more than the world holds: the whole save is refused, not all but one of it loaded.
    BadFile{"more_objects_than_the_world_holds",
            [](std::vector<uint8_t>& b, SavedGame& s) {
                SavedObject tree;
                tree.kind = halvo::SavedObjectKind::Animal;
                // Entity ids have their top bit set: small ones are free.
                for (uint32_t id = 1; s.objects.size() <= halvo::GameWorld::kMaxObjects; ++id) {
                    tree.id = id;
                    tree.world[3] = glm::vec4(float(id % 100), 0.5f, float(id / 100), 1.0f);
                    s.objects.push_back(tree);
                }
                encode(b, s);
            },
            "more objects than the world has room for"},
};

// The disk fills while saving: the old save stays, and the player reads why on the screen.
TEST_F(GameSave, ASaveTheDiskHasNoRoomForIsReportedInTheLogAndOnScreenAndKeepsTheOldSave) {
    ASSERT_TRUE(halvo::saveGame(game(), path_));
    const std::optional<std::vector<uint8_t>> old = orvel::readFile(path_);
    ASSERT_TRUE(old.has_value());
    units_ = game_->units();
    units_[0]->moveTo(kWalkTarget);
    game_->frames(5);
    const size_t size = halvo::encodeSavedGame(halvo::captureGame(game())).size();
    testsupport::CapturedLog log;
    {
        const testsupport::FileSizeLimit room(size / 2);
        ASSERT_TRUE(room.set());
        EXPECT_FALSE(halvo::saveGame(game(), path_));
    }
    const std::vector<std::string> lines = log.lines();
    ASSERT_EQ(lines.size(), 1u) << log.text();
    EXPECT_NE(lines[0].find(path_.string() + ": cannot save the game: the disk is full"), std::string::npos)
        << lines[0];
    EXPECT_EQ(orvel::readFile(path_), old);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path_.parent_path()), {}), 1) << "no temporary is left";
    EXPECT_NE(game().notice().find("Could not save the game: the disk is full"), std::string::npos) << game().notice();
    game_->frames(1);
    EXPECT_FALSE(game().notice().empty()) << "it stays on the screen for a while";
}

// F5 and F9 as the player presses them: each says on the screen what it did, and F9 before any quick save
// says that there is none rather than that a file cannot be read.
TEST_F(GameSave, TheQuickSaveKeysSayOnScreenWhatTheyDid) {
    std::error_code error;
    std::filesystem::remove(halvo::quickSavePath(), error);
    auto press = [&](orvel::Key key) {
        game_->state().keyboard->update(key, true, 0);
        game_->state().keyboard->update(key, false, 0);
        game_->frame();
    };
    {
        testsupport::CapturedLog log;
        press(orvel::Key::F9);
        EXPECT_EQ(game().notice(), "There is no quick save yet.");
        EXPECT_EQ(log.linesWith({"cannot load the game"}).size(), 1u) << log.text();
    }
    press(orvel::Key::F5);
    EXPECT_EQ(game().notice(), "Game saved.");
    // The game that saved goes on from its save, its objects made again.
    units_ = game_->units();
    units_[0]->moveTo(kWalkTarget);
    game_->frames(5);
    press(orvel::Key::F9);
    EXPECT_EQ(game().notice(), "Game loaded.");
    EXPECT_EQ(game().noticeKind(), halvo::NoticeKind::Done);
    std::filesystem::remove(halvo::quickSavePath(), error);
    press(orvel::Key::F9);
    EXPECT_EQ(game().noticeKind(), halvo::NoticeKind::Failure) << "a failure is told apart from a success";
}

// One game for every case: a file that is refused changes nothing, which is what each case checks.
TEST_F(GameSave, BadFilesLeaveTheGameAsItWasAndLogOneLine) {
    units_[0]->moveTo(kWalkTarget);
    game_->frames(5);
    const SavedGame good = halvo::captureGame(game());
    for (const BadFile& bad : kBadFiles) {
        SCOPED_TRACE(bad.name);
        std::vector<uint8_t> bytes = halvo::encodeSavedGame(good);
        SavedGame spoiled = good;
        bad.spoil(bytes, spoiled);
        std::error_code error;
        std::filesystem::remove(path_, error);
        if (std::string(bad.name) != "missing") {
            std::filesystem::create_directories(path_.parent_path());
            std::ofstream(path_, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        }

        const std::vector<uint8_t> running = halvo::encodeSavedGame(halvo::captureGame(game()));
        const std::vector<halvo::Unit*> units = game_->units();
        testsupport::CapturedLog log;
        EXPECT_FALSE(halvo::loadGame(game(), path_));
        const std::vector<std::string> lines = log.lines();
        ASSERT_EQ(lines.size(), 1u) << log.text();
        EXPECT_NE(lines[0].find(path_.string()), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find(bad.reason), std::string::npos) << lines[0];
        EXPECT_NE(game().notice().find(bad.reason), std::string::npos) << game().notice();
        EXPECT_EQ(halvo::encodeSavedGame(halvo::captureGame(game())), running);
        EXPECT_EQ(game_->units(), units);
    }
}

}  // namespace
