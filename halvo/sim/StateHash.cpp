#include "halvo/sim/StateHash.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "halvo/game/GameWorld.h"
#include "halvo/game/SaveGame.h"
#include "halvo/game/Unit.h"

namespace halvo {

namespace {

// Odd multipliers (from splitmix64 and the golden ratio), so that each multiplication is a bijection.
constexpr uint64_t kWordMultiplier = 0x9E3779B97F4A7C15ull;
constexpr uint64_t kStepMultiplier = 0xBF58476D1CE4E5B9ull;
constexpr int kStepRotation = 29;
// The rank of "no object" (ranks of objects start at 1) and of an id that names no object there is.
constexpr uint64_t kNoRank = 0;
constexpr uint64_t kMissingRank = ~uint64_t(0);

// Room for a unit's words without queued moves, and for the tick's own.
constexpr size_t kWordsPerUnit = 24;
constexpr size_t kWordsBesideUnits = 8;

// One step of a lane: a bijection of `value` for any word, and of `word` for any value.
uint64_t step(uint64_t value, uint64_t word) {
    return std::rotl(value ^ (word * kWordMultiplier), kStepRotation) * kStepMultiplier;
}

struct RankedUnit {
    EntityId id;
    const Unit* unit;
};

// 1 + the place of `id` in `ids` (sorted), kNoRank for 0, kMissingRank for an id not among them.
template <class Ids, class IdOf>
uint64_t rankOf(uint32_t id, const Ids& ids, IdOf idOf) {
    if (id == 0) return kNoRank;
    const auto found = std::lower_bound(ids.begin(), ids.end(), id,
                                        [&](const auto& entry, uint32_t want) { return idOf(entry) < want; });
    return found != ids.end() && idOf(*found) == id ? uint64_t(found - ids.begin()) + 1 : kMissingRank;
}

void addVector(StateHasher& hasher, const glm::vec3& v) {
    hasher.add(v.x);
    hasher.add(v.y);
    hasher.add(v.z);
}

void addVector(StateHasher& hasher, const btVector3& v) {
    hasher.add(float(v.x()));
    hasher.add(float(v.y()));
    hasher.add(float(v.z()));
}

void addUnit(StateHasher& hasher, const Unit& unit, const std::vector<RankedUnit>& ranked) {
    if (const TransformImpl* transform = unit.transform()) {
        const float* matrix = &(*transform->getWorldMatrix())[0][0];
        for (int i = 0; i < 16; ++i) hasher.add(matrix[i]);
    }
    if (const btRigidBody* body = unit.rigidBody() != nullptr ? unit.rigidBody()->body() : nullptr) {
        addVector(hasher, body->getLinearVelocity());
        addVector(hasher, body->getAngularVelocity());
    }
    hasher.add(int32_t(unit.health()));
    const UnitWalk& walk = unit.walk();
    hasher.add(uint32_t(walk.state()));
    addVector(hasher, walk.target());
    hasher.add(int32_t(walk.nextPoint()));
    hasher.add(int32_t(walk.repaths()));
    hasher.add(walk.hasKeptOrder());
    addVector(hasher, walk.keptOrder());
    hasher.add(unit.holding());
    hasher.add(uint64_t(unit.queuedMoves().size()));
    for (const glm::vec3& point : unit.queuedMoves()) addVector(hasher, point);
    const UnitFight& fight = unit.fight();
    hasher.add(rankOf(fight.target, ranked, [](const RankedUnit& entry) { return entry.id; }));
    hasher.add(fight.reloadSeconds);
    hasher.add(fight.deadSeconds);
}

template <class RankOf>
void rankValue(SavedValue& value, const RankOf& rank) {
    if (value.kind == SavedValue::Kind::Object) value.object = uint32_t(rank(value.object));
    for (SavedValue& element : value.elements) rankValue(element, rank);
}

}  // namespace

void StateHasher::add(std::span<const uint8_t> bytes) {
    size_t at = 0;
    for (; at + sizeof(uint64_t) <= bytes.size(); at += sizeof(uint64_t)) {
        uint64_t word = 0;
        std::memcpy(&word, bytes.data() + at, sizeof(word));
        if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
        add(word);
    }
    uint64_t tail = 0;
    for (size_t i = at; i < bytes.size(); ++i) tail |= uint64_t(bytes[i]) << (8 * (i - at));
    add(tail);
    add(uint64_t(bytes.size()));
}

void StateHasher::add(const SimRandom::State& state) {
    for (uint64_t word : state) add(word);
}

uint64_t StateHasher::value() const {
    uint64_t lanes[kLanes] = {};
    const size_t whole = words_.size() - words_.size() % kLanes;
    for (size_t i = 0; i < whole; i += kLanes) {
        for (size_t lane = 0; lane < kLanes; ++lane) lanes[lane] = step(lanes[lane], words_[i + lane]);
    }
    for (size_t i = whole; i < words_.size(); ++i) lanes[i - whole] = step(lanes[i - whole], words_[i]);
    uint64_t folded = step(0, words_.size() + (hasHalf_ ? 1 : 0));
    if (hasHalf_) folded = step(folded, half_);
    for (uint64_t lane : lanes) folded = step(folded, lane);
    return splitMix64(folded);
}

uint64_t tickHash(uint64_t tick, const GameWorld& world) {
    std::vector<RankedUnit> ranked;
    ranked.reserve(world.objectCount());
    for (uint16_t i = 0; i < world.objectCount(); ++i) {
        if (const auto* unit = dynamic_cast<const Unit*>(world.objectAt(world.denseSlots()[i]))) {
            ranked.push_back({unit->entityId(), unit});
        }
    }
    std::sort(ranked.begin(), ranked.end(), [](const RankedUnit& a, const RankedUnit& b) { return a.id < b.id; });
    StateHasher hasher;
    hasher.reserve(kWordsPerUnit * ranked.size() + kWordsBesideUnits);
    hasher.add(tick);
    hasher.add(world.random().state());
    hasher.add(uint64_t(ranked.size()));
    for (const RankedUnit& entry : ranked) addUnit(hasher, *entry.unit, ranked);
    return hasher.value();
}

uint64_t fullHash(uint64_t tick, const SimRandom::State& random, SavedGame saved) {
    std::sort(saved.objects.begin(), saved.objects.end(),
              [](const SavedObject& a, const SavedObject& b) { return a.id < b.id; });
    const auto rank = [&](uint32_t id) {
        return rankOf(id, saved.objects, [](const SavedObject& object) { return object.id; });
    };
    // Targets first: their ranks are found by the ids, which are ranked last.
    for (SavedObject& object : saved.objects) object.fight.target = uint32_t(rank(object.fight.target));
    for (SavedGlobal& global : saved.globals) rankValue(global.value, rank);
    for (SavedCommand& command : saved.commands) {
        for (uint32_t& id : command.units) id = uint32_t(rank(id));
        command.target = uint32_t(rank(command.target));
    }
    for (SavedKill& kill : saved.kills) {
        kill.victim = uint32_t(rank(kill.victim));
        kill.killer = uint32_t(rank(kill.killer));
    }
    for (size_t i = 0; i < saved.objects.size(); ++i) saved.objects[i].id = uint32_t(i + 1);
    // The player's view is not simulation.
    saved.camera = glm::mat4(1.0f);
    saved.selected = 0;
    saved.squad.clear();

    StateHasher hasher;
    hasher.add(tick);
    hasher.add(random);
    hasher.add(std::span<const uint8_t>(encodeSavedGame(saved)));
    return hasher.value();
}

}  // namespace halvo
