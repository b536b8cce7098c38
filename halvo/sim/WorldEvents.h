#pragma once

// What happened in the world that presentation shows (the sound, later perhaps effects): shots, the
// hits they made and deaths. The world keeps the latest kCapacity of them in a ring with a running
// count, so that every reader takes what is new since its own last look, and nobody takes them from
// anyone else (the mission's kill reports stay the mission's). A reader that falls more than
// kCapacity behind misses the oldest. Application thread only, like the world.

#include <algorithm>
#include <array>
#include <cstdint>
#include <glm/vec3.hpp>

namespace halvo {

enum UnitFaction : uint32_t;

struct WorldEvent {
    enum class Kind : uint8_t {
        Shot,   // at the shooter's chest
        Hit,    // at the target's chest
        Death,  // at the victim's feet
    };
    Kind kind = Kind::Shot;
    // The shooter's side for a shot, the unit's that was hit or died otherwise.
    UnitFaction faction{};
    glm::vec3 position{0.0f};
};

// An object that entered the world, died (a unit) or left it, for presentation to take after the tick
// and give the object what draws and picks it.
struct ObjectChange {
    enum class Kind : uint8_t { Entered, Died, Left };
    Kind kind = Kind::Entered;
    uint32_t entityId = 0;
};

class WorldEvents {
public:
    static constexpr size_t kCapacity = 4096;

    void add(const WorldEvent& event) { ring_[size_t(count_++ % kCapacity)] = event; }
    // Events added since the world was made.
    uint64_t count() const { return count_; }
    // Calls `visit` with each event from number `from` on (the latest kCapacity at most), oldest first;
    // returns count(), the reader's next `from`.
    template <class Visit>
    uint64_t visitSince(uint64_t from, Visit&& visit) const {
        const uint64_t first = count_ - std::min<uint64_t>(count_ - std::min(from, count_), kCapacity);
        for (uint64_t i = first; i < count_; ++i) visit(ring_[size_t(i % kCapacity)]);
        return count_;
    }

private:
    std::array<WorldEvent, kCapacity> ring_{};
    uint64_t count_ = 0;
};

}  // namespace halvo
