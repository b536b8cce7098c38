#include "halvo/sim/StateHash.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "halvo/ecs/RigidBodyComponentManager.h"
#include "halvo/ecs/TransformComponentManager.h"
#include "halvo/sim/GameWorld.h"
#include "halvo/sim/Unit.h"

namespace halvo {

namespace {

struct RankedUnit {
    EntityId id;
    const Unit* unit;
};

void addVector(StateHasher& hasher, const glm::vec3& v) {
    hasher.add(v.x);
    hasher.add(v.y);
    hasher.add(v.z);
}

// Two floats in one word, as StateHasher::add takes them one after the other.
uint64_t pairOf(float low, float high) { return uint64_t(normalisedBits(low)) | uint64_t(normalisedBits(high)) << 32; }

// The words of a unit without queued moves: its pose's basis and origin (a pose's bottom row is always
// 0, 0, 0, 1), its body's velocities, its walk, its order and its fight, the small numbers of them packed
// into two words, each number in bits of its own.
constexpr size_t kUnitWords = 16;

struct UnitSources {
    const TransformComponentManager& transforms;
    const RigidBodyComponentManager& bodies;
};

void addUnit(StateHasher& hasher, const Unit& unit, const std::vector<RankedUnit>& ranked, const UnitSources& sources) {
    uint64_t words[kUnitWords] = {};
    size_t count = 0;
    if (const TransformImpl* transform = unit.transform()) {
        const glm::mat4& m = *sources.transforms.worldMatrix(transform->handle);
        words[count++] = pairOf(m[0][0], m[0][1]);
        words[count++] = pairOf(m[0][2], m[1][0]);
        words[count++] = pairOf(m[1][1], m[1][2]);
        words[count++] = pairOf(m[2][0], m[2][1]);
        words[count++] = pairOf(m[2][2], m[3][0]);
        words[count++] = pairOf(m[3][1], m[3][2]);
    }
    if (const btRigidBody* body =
            unit.rigidBody() != nullptr ? sources.bodies.body(unit.rigidBody()->handle) : nullptr) {
        const btVector3& linear = body->getLinearVelocity();
        const btVector3& angular = body->getAngularVelocity();
        words[count++] = pairOf(float(linear.x()), float(linear.y()));
        words[count++] = pairOf(float(linear.z()), float(angular.x()));
        words[count++] = pairOf(float(angular.y()), float(angular.z()));
    }
    const UnitWalk& walk = unit.walk();
    const UnitFight& fight = unit.fight();
    const glm::vec3& target = walk.target();
    const glm::vec3& kept = walk.keptOrder();
    words[count++] = pairOf(target.x, target.y);
    words[count++] = pairOf(target.z, kept.x);
    words[count++] = pairOf(kept.y, kept.z);
    words[count++] = pairOf(fight.reloadSeconds, fight.deadSeconds);
    words[count++] = rankOf(fight.target, ranked, [](const RankedUnit& entry) { return entry.id; });
    static_assert(Unit::kMaxQueuedMoves < (1u << 16), "the queue's length has 16 bits");
    words[count++] = uint64_t(uint32_t(unit.health())) | uint64_t(uint32_t(walk.nextPoint())) << 32;
    words[count++] = uint64_t(uint32_t(walk.repaths())) | uint64_t(unit.queuedMoves().size()) << 32 |
                     uint64_t(uint8_t(walk.state())) << 48 | uint64_t(walk.hasKeptOrder()) << 56 |
                     uint64_t(unit.holding()) << 57;
    hasher.add(std::span<const uint64_t>(words, count));
    for (const glm::vec3& point : unit.queuedMoves()) addVector(hasher, point);
}

// How many units ahead of the one hashed each step of the chain is fetched.
constexpr size_t kFetchUnitAhead = 12;
constexpr size_t kFetchComponentsAhead = 8;
constexpr size_t kFetchStateAhead = 4;
constexpr size_t kCacheLine = 64;

void prefetch(const void* address) { __builtin_prefetch(address, 0, 3); }

void prefetchUnit(const Unit& unit) {
    const char* bytes = reinterpret_cast<const char*>(&unit);
    for (size_t at = 0; at < sizeof(Unit); at += kCacheLine) prefetch(bytes + at);
}

void prefetchComponents(const Unit& unit) {
    if (unit.transform() != nullptr) prefetch(unit.transform());
    if (unit.rigidBody() != nullptr) prefetch(unit.rigidBody());
}

void prefetchState(const Unit& unit, const UnitSources& sources) {
    if (const TransformImpl* transform = unit.transform()) prefetch(sources.transforms.worldMatrix(transform->handle));
    if (unit.rigidBody() == nullptr) return;
    if (const btRigidBody* body = sources.bodies.body(unit.rigidBody()->handle)) {
        prefetch(&body->getLinearVelocity());
        prefetch(&body->getAngularVelocity());
    }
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

void StateHasher::add(std::span<const uint64_t> words) {
    flushHalf();
    size_t i = 0;
    for (; i < words.size() && words_ % kLanes != 0; ++i) take(words[i]);
    // Whole rounds of the lanes with the lanes in registers.
    uint64_t a = lanes_[0], b = lanes_[1], c = lanes_[2], d = lanes_[3];
    const size_t rounds = (words.size() - i) / kLanes;
    for (size_t round = 0; round < rounds; ++round, i += kLanes) {
        a = step(a, words[i]);
        b = step(b, words[i + 1]);
        c = step(c, words[i + 2]);
        d = step(d, words[i + 3]);
    }
    lanes_[0] = a, lanes_[1] = b, lanes_[2] = c, lanes_[3] = d;
    words_ += rounds * kLanes;
    for (; i < words.size(); ++i) take(words[i]);
}

void StateHasher::add(const SimRandom::State& state) {
    for (uint64_t word : state) add(word);
}

uint64_t StateHasher::value() const {
    uint64_t folded = step(0, words_ + (hasHalf_ ? 1 : 0));
    if (hasHalf_) folded = step(folded, half_);
    for (uint64_t lane : lanes_) folded = step(folded, lane);
    return splitMix64(folded);
}

uint64_t tickHash(uint64_t tick, const GameWorld& world) {
    std::vector<RankedUnit> ranked;
    ranked.reserve(world.objectCount());
    const uint16_t* slots = world.denseSlots();
    for (uint16_t i = 0; i < world.objectCount(); ++i) {
        if (const Unit* unit = asUnit(world.objectAt(slots[i]))) ranked.push_back({unit->entityId(), unit});
    }
    // Objects made one after the other and none gone yet are in order already.
    const auto byId = [](const RankedUnit& a, const RankedUnit& b) { return a.id < b.id; };
    if (!std::is_sorted(ranked.begin(), ranked.end(), byId)) std::sort(ranked.begin(), ranked.end(), byId);
    const UnitSources sources{*world.services().transforms, *world.services().rigidBodies};
    StateHasher hasher;
    hasher.add(tick);
    hasher.add(world.random().state());
    hasher.add(uint64_t(ranked.size()));
    // A unit's words lie in its object, its components, its pose and its body, each somewhere else in
    // memory, and each found through the one before: they are fetched a few units ahead, a step of the
    // chain at a time, so that the hash seldom waits for memory.
    const size_t count = ranked.size();
    for (size_t i = 0; i < count; ++i) {
        if (i + kFetchUnitAhead < count) prefetchUnit(*ranked[i + kFetchUnitAhead].unit);
        if (i + kFetchComponentsAhead < count) prefetchComponents(*ranked[i + kFetchComponentsAhead].unit);
        if (i + kFetchStateAhead < count) prefetchState(*ranked[i + kFetchStateAhead].unit, sources);
        addUnit(hasher, *ranked[i].unit, ranked, sources);
    }
    return hasher.value();
}

}  // namespace halvo
