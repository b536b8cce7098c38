#pragma once

// Fights between the units of the two sides. Once a frame, before the units steer:
// - a unit that stands (no order, arrived, or given up) fires at the weakest living enemy within
//   kFireRange that it can see (the least health; the nearest of equally weak ones), so that soldiers
//   standing together concentrate their fire as attackers on one target do; a unit walking on a plain
//   move order walks on without firing;
// - a unit with an attack order walks towards its target until the target is in range and in sight,
//   then stands and fires at it until it dies; then it stands, and fires at whatever comes in range;
// - a weapon fires once every kShotInterval seconds, each shot takes kShotDamage health and leaves a
//   tracer line, drawn for kTracerSeconds;
// - a unit at 0 health dies (Unit.h) and leaves the world kCorpseSeconds later.
// Sight is a straight line from chest to chest (kChestHeight above the feet) that the terrain does not
// cut; nothing else blocks it.
//
// Threading: application thread only, like the units.

#include <cstdint>
#include <glm/vec3.hpp>
#include <vector>

#include "halvo/ecs/EntityManager.h"

namespace halvo {

class GameWorld;
class Terrain;
class Unit;

inline constexpr float kFireRange = 10.0f;
inline constexpr float kShotInterval = 1.0f;
inline constexpr int kShotDamage = 10;
inline constexpr float kChestHeight = 1.4f;
inline constexpr float kTracerSeconds = 0.1f;
inline constexpr float kCorpseSeconds = 10.0f;
// A bright yellow-white (ABGR).
inline constexpr uint32_t kTracerColour = 0xFFA0FFFF;
// The impulse that pushes a dying unit away from the shot (mass 1: a change of speed).
inline constexpr float kDeathPush = 1.5f;
// An attacker walks a new path when its target has moved this far from where its path leads, or, when
// the target is further off, this share of the way between them: a far target's step changes the way
// little, and a path across a large map is the dearest query of an army's tick.
inline constexpr float kAttackRepathDistance = 1.0f;
inline constexpr float kAttackRepathShare = 0.1f;
// Steps along a line of sight at which the terrain's height is checked.
inline constexpr float kSightStep = 0.5f;

// One unit's fighting state.
struct UnitFight {
    // The attack order's target (0: none).
    EntityId target = 0;
    // Seconds until the weapon may fire again.
    float reloadSeconds = 0.0f;
    // Seconds since the unit died.
    float deadSeconds = 0.0f;
};

// Whether the straight line from `from` to `to` passes above the terrain everywhere between them.
bool lineOfSight(const Terrain& terrain, const glm::vec3& from, const glm::vec3& to);

// A unit's death as reported to the mission: the victim and its killer (null when the mission set the
// victim's health to 0). Holds a reference to each, so both stay valid for script handles until the
// report has been handled, even if the world deletes them meanwhile.
class UnitKill {
public:
    UnitKill(Unit* victim, Unit* killer);
    ~UnitKill();
    UnitKill(UnitKill&& other) noexcept;
    UnitKill& operator=(UnitKill&& other) noexcept;
    UnitKill(const UnitKill&) = delete;
    UnitKill& operator=(const UnitKill&) = delete;

    Unit* victim() const { return victim_; }
    Unit* killer() const { return killer_; }

private:
    void releaseBoth();

    Unit* victim_;
    Unit* killer_;
};

struct Tracer {
    glm::vec3 from{0.0f};
    glm::vec3 to{0.0f};
    float secondsLeft = 0.0f;
};

class Fights {
public:
    explicit Fights(GameWorld& world) : world_(world) {}

    // One frame of `seconds`: `aim`, then `fire`, then the tracers age.
    void update(float seconds);
    // Corpses age and leave, weapons reload, attackers approach their targets, and every unit whose
    // weapon is ready picks what it fires at. Returns how many shots are ready.
    size_t aim(float seconds);
    // Fires the shots `aim` readied, in order, all at once (a volley).
    void fire();
    // Forgets the tracers (the world is cleared).
    void clear() { tracers_.clear(); }

    const std::vector<Tracer>& tracers() const { return tracers_; }
    // Shots fired since the world was made, for tests and benchmarks.
    uint64_t shotsFired() const { return shotsFired_; }
    // Whether standing units fire at the weakest enemy in sight (the default) or, off, at the nearest.
    // For the benchmark that weighs the two searches in one process; application thread only.
    static void setWeakestFirst(bool weakest) { weakestFirst_ = weakest; }
    // Whether a far target's move makes a new path only past kAttackRepathShare of the way (the default)
    // or, off, past kAttackRepathDistance at any distance. For the benchmark that weighs the two in one
    // process; application thread only.
    static void setRepathByShare(bool byShare) { repathByShare_ = byShare; }

private:
    // The living units of one side, bucketed in square cells for the search for enemies in range.
    struct SideGrid {
        std::vector<uint32_t> cellStart;  // cells + 1 offsets into `members`
        std::vector<uint32_t> members;    // indices into `living_`
        std::vector<uint32_t> cursor;     // per cell, while the members are sorted in
    };
    struct Living {
        Unit* unit;
        glm::vec3 chest;
        uint32_t cell;
    };

    void collect(float seconds);
    void buildGrids();
    // The weakest living enemy of `self` within range and in sight (the nearest of equally weak ones),
    // or null.
    Unit* weakestVisibleEnemy(const Living& self);
    // The nearest living enemy of `self` within range and in sight, or null.
    Unit* nearestVisibleEnemy(const Living& self);
    void fireAt(Unit& shooter, Unit& target);
    void approachTarget(Unit& attacker, Unit& target, bool inSight);

    struct Shot {
        Unit* shooter;
        Unit* target;
    };

    GameWorld& world_;
    std::vector<Tracer> tracers_;
    std::vector<Shot> shots_;
    uint64_t shotsFired_ = 0;

    // Rebuilt each frame.
    std::vector<Living> living_;
    std::vector<Unit*> corpsesToRemove_;
    SideGrid grids_[2];
    float cellSize_ = 1.0f;
    int columns_ = 1, rows_ = 1;
    struct Candidate {
        uint32_t living;
        int health;
        float distanceSquared;
    };
    std::vector<Candidate> candidates_;
    static bool weakestFirst_;
    static bool repathByShare_;
};

}  // namespace halvo
