#include "halvo/sim/Fights.h"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <limits>
#include <utility>

#include "halvo/sim/GameWorld.h"
#include "halvo/sim/Terrain.h"
#include "halvo/sim/Unit.h"

namespace halvo {

namespace {

// The grid's cells: small enough that the search for enemies in range looks at few units out of range,
// and never more than kMaxGridSide per side however far apart units stand.
constexpr float kGridCellSize = 2.5f;
constexpr int kMaxGridSide = 256;

float horizontalDistanceSquared(const glm::vec3& a, const glm::vec3& b) {
    const float dx = b.x - a.x, dz = b.z - a.z;
    return dx * dx + dz * dz;
}

bool inRange(const glm::vec3& a, const glm::vec3& b) { return glm::dot(b - a, b - a) <= kFireRange * kFireRange; }

// The index of the unit's side in the grids.
size_t sideOf(const Unit& unit) { return unit.faction() == BadGuys ? 1 : 0; }

// A horizontal unit vector from `from` towards `to`, or zero when one stands above the other.
glm::vec3 horizontalDirection(const glm::vec3& from, const glm::vec3& to) {
    const glm::vec3 d(to.x - from.x, 0.0f, to.z - from.z);
    const float length = glm::length(d);
    return length > 0.0f ? d / length : glm::vec3(0.0f);
}

}  // namespace

UnitKill::UnitKill(Unit* victim, Unit* killer) : victim_(victim), killer_(killer) {
    if (victim_ != nullptr) victim_->addRef();
    if (killer_ != nullptr) killer_->addRef();
}

UnitKill::~UnitKill() { releaseBoth(); }

UnitKill::UnitKill(UnitKill&& other) noexcept : victim_(other.victim_), killer_(other.killer_) {
    other.victim_ = other.killer_ = nullptr;
}

UnitKill& UnitKill::operator=(UnitKill&& other) noexcept {
    if (this != &other) {
        releaseBoth();
        victim_ = std::exchange(other.victim_, nullptr);
        killer_ = std::exchange(other.killer_, nullptr);
    }
    return *this;
}

void UnitKill::releaseBoth() {
    if (victim_ != nullptr) victim_->release();
    if (killer_ != nullptr) killer_->release();
    victim_ = killer_ = nullptr;
}

bool lineOfSight(const Terrain& terrain, const glm::vec3& from, const glm::vec3& to) {
    if (std::min(from.y, to.y) > terrain.highestPoint()) return true;
    const float length = std::sqrt(horizontalDistanceSquared(from, to));
    const int steps = int(std::ceil(length / kSightStep));
    for (int i = 1; i < steps; ++i) {
        const glm::vec3 point = from + (to - from) * (float(i) / float(steps));
        if (point.y <= terrain.heightAt(point.x, point.z)) return false;
    }
    return true;
}

bool Fights::weakestFirst_ = true;
bool Fights::repathByShare_ = true;

void Fights::update(float seconds) {
    aim(seconds);
    fire();
    for (Tracer& tracer : tracers_) tracer.secondsLeft -= seconds;
    std::erase_if(tracers_, [](const Tracer& tracer) { return tracer.secondsLeft <= 0.0f; });
}

size_t Fights::aim(float seconds) {
    collect(seconds);
    for (Unit* corpse : corpsesToRemove_) GameObject::destroy(corpse);
    corpsesToRemove_.clear();
    buildGrids();

    shots_.clear();
    for (const Living& self : living_) {
        Unit& unit = *self.unit;
        UnitFight& fight = unit.fight();
        fight.reloadSeconds = std::max(0.0f, fight.reloadSeconds - seconds);

        if (fight.target != 0) {
            auto* target = asUnit(world_.find(fight.target));
            if (target == nullptr || !target->alive()) {
                // The target is dead or gone: the attacker stands where it is.
                fight.target = 0;
                if (unit.walk().walking()) unit.walk().stop();
            } else {
                const bool inSight =
                    inRange(self.chest, target->chest()) && lineOfSight(world_.terrain(), self.chest, target->chest());
                approachTarget(unit, *target, inSight);
                if (inSight && fight.reloadSeconds <= 0.0f) shots_.push_back({&unit, target});
                continue;
            }
        }
        if (unit.walk().walking() || fight.reloadSeconds > 0.0f) continue;
        if (Unit* enemy = weakestFirst_ ? weakestVisibleEnemy(self) : nearestVisibleEnemy(self)) {
            shots_.push_back({&unit, enemy});
        }
    }
    return shots_.size();
}

void Fights::fire() {
    for (const Shot& shot : shots_) {
        // A shooter killed earlier in the volley fires no more; a shot at a target killed earlier is
        // not fired, and the weapon stays ready for another target next frame.
        if (shot.shooter->alive() && shot.target->alive()) fireAt(*shot.shooter, *shot.target);
    }
    shots_.clear();
}

void Fights::collect(float seconds) {
    living_.clear();
    const uint16_t count = world_.objectCount();
    const uint16_t* slots = world_.denseSlots();
    for (uint16_t i = 0; i < count; ++i) {
        auto* unit = asUnit(world_.objectAt(slots[i]));
        if (unit == nullptr || unit->transform() == nullptr) continue;
        if (unit->alive()) {
            const glm::vec3 chest = unit->chest();
            // A place that is no number (a body whose simulation broke down) has no cell of the grid and
            // no distance to anyone: such a unit neither fires nor is fired at.
            if (!std::isfinite(chest.x) || !std::isfinite(chest.y) || !std::isfinite(chest.z)) continue;
            living_.push_back(Living{unit, chest, 0});
        } else if ((unit->fight().deadSeconds += seconds) >= kCorpseSeconds) {
            corpsesToRemove_.push_back(unit);
        }
    }
}

void Fights::buildGrids() {
    // In double: units at both ends of the float range stand further apart than a float holds.
    double minX = std::numeric_limits<double>::max(), minZ = minX;
    double maxX = std::numeric_limits<double>::lowest(), maxZ = maxX;
    for (const Living& l : living_) {
        minX = std::min(minX, double(l.chest.x)), maxX = std::max(maxX, double(l.chest.x));
        minZ = std::min(minZ, double(l.chest.z)), maxZ = std::max(maxZ, double(l.chest.z));
    }
    if (living_.empty()) minX = maxX = minZ = maxZ = 0.0;
    const double cellSize = std::max(
        {double(kGridCellSize), (maxX - minX) / double(kMaxGridSide - 1), (maxZ - minZ) / double(kMaxGridSide - 1)});
    cellSize_ = float(cellSize);
    columns_ = std::min(kMaxGridSide, int((maxX - minX) / cellSize) + 1);
    rows_ = std::min(kMaxGridSide, int((maxZ - minZ) / cellSize) + 1);
    const size_t cells = size_t(columns_) * size_t(rows_);

    for (SideGrid& grid : grids_) grid.cellStart.assign(cells + 1, 0);
    for (Living& l : living_) {
        const int column = std::min(columns_ - 1, int((double(l.chest.x) - minX) / cellSize));
        const int row = std::min(rows_ - 1, int((double(l.chest.z) - minZ) / cellSize));
        l.cell = uint32_t(row * columns_ + column);
        ++grids_[sideOf(*l.unit)].cellStart[l.cell + 1];
    }
    // A counting sort: each cell's members in the order of `living_`.
    for (SideGrid& grid : grids_) {
        for (size_t c = 1; c <= cells; ++c) grid.cellStart[c] += grid.cellStart[c - 1];
        grid.members.resize(grid.cellStart[cells]);
        grid.cursor.assign(grid.cellStart.begin(), grid.cellStart.end() - 1);
    }
    for (uint32_t i = 0; i < living_.size(); ++i) {
        SideGrid& grid = grids_[sideOf(*living_[i].unit)];
        grid.members[grid.cursor[living_[i].cell]++] = i;
    }
}

Unit* Fights::weakestVisibleEnemy(const Living& self) {
    const SideGrid& enemies = grids_[1 - sideOf(*self.unit)];
    if (enemies.members.empty()) return nullptr;
    const int column = int(self.cell % uint32_t(columns_)), row = int(self.cell / uint32_t(columns_));
    const int rings = int(std::ceil(kFireRange / cellSize_));
    const float rangeSquared = kFireRange * kFireRange;
    candidates_.clear();
    for (int z = std::max(0, row - rings); z <= std::min(rows_ - 1, row + rings); ++z) {
        for (int x = std::max(0, column - rings); x <= std::min(columns_ - 1, column + rings); ++x) {
            const uint32_t cell = uint32_t(z * columns_ + x);
            for (uint32_t m = enemies.cellStart[cell]; m < enemies.cellStart[cell + 1]; ++m) {
                const Living& other = living_[enemies.members[m]];
                const glm::vec3 d = other.chest - self.chest;
                const float distanceSquared = glm::dot(d, d);
                if (distanceSquared <= rangeSquared && other.unit->alive()) {
                    candidates_.push_back({enemies.members[m], other.unit->health(), distanceSquared});
                }
            }
        }
    }
    // The weakest first, so that every soldier that sees a wounded enemy finishes it off together with
    // the others; of equally weak ones the nearest, and of those the first in the world's order, so
    // that the choice never depends on how the grid's cells were walked. Most of the time the first
    // is in sight: the next is looked for only when it is not.
    const auto before = [](const Candidate& a, const Candidate& b) {
        if (a.health != b.health) return a.health < b.health;
        if (a.distanceSquared != b.distanceSquared) return a.distanceSquared < b.distanceSquared;
        return a.living < b.living;
    };
    while (!candidates_.empty()) {
        const auto first = std::min_element(candidates_.begin(), candidates_.end(), before);
        const Living& other = living_[first->living];
        if (lineOfSight(world_.terrain(), self.chest, other.chest)) return other.unit;
        *first = candidates_.back();
        candidates_.pop_back();
    }
    return nullptr;
}

Unit* Fights::nearestVisibleEnemy(const Living& self) {
    const SideGrid& enemies = grids_[1 - sideOf(*self.unit)];
    if (enemies.members.empty()) return nullptr;
    const int column = int(self.cell % uint32_t(columns_)), row = int(self.cell / uint32_t(columns_));
    const int rings = int(std::ceil(kFireRange / cellSize_));
    const float rangeSquared = kFireRange * kFireRange;
    candidates_.clear();
    for (int ring = 0; ring <= rings; ++ring) {
        // The cells at Chebyshev distance `ring` from the unit's own.
        for (int z = row - ring; z <= row + ring; ++z) {
            if (z < 0 || z >= rows_) continue;
            const bool edgeRow = z == row - ring || z == row + ring;
            for (int x = column - ring; x <= column + ring; x += edgeRow ? 1 : 2 * std::max(ring, 1)) {
                if (x < 0 || x >= columns_) continue;
                const uint32_t cell = uint32_t(z * columns_ + x);
                for (uint32_t m = enemies.cellStart[cell]; m < enemies.cellStart[cell + 1]; ++m) {
                    const Living& other = living_[enemies.members[m]];
                    const glm::vec3 d = other.chest - self.chest;
                    const float distanceSquared = glm::dot(d, d);
                    if (distanceSquared <= rangeSquared && other.unit->alive()) {
                        candidates_.push_back({enemies.members[m], other.unit->health(), distanceSquared});
                    }
                }
                if (ring == 0) break;
            }
        }
        // Every enemy not yet seen is at least `ring` cells away: the candidates closer than that are
        // tried nearest first.
        const float settled = ring == rings ? std::numeric_limits<float>::max() : float(ring) * cellSize_;
        const float settledSquared = settled * settled;
        for (;;) {
            auto nearest = std::min_element(
                candidates_.begin(), candidates_.end(),
                [](const Candidate& a, const Candidate& b) { return a.distanceSquared < b.distanceSquared; });
            if (nearest == candidates_.end() || nearest->distanceSquared > settledSquared) break;
            const Living& other = living_[nearest->living];
            if (lineOfSight(world_.terrain(), self.chest, other.chest)) return other.unit;
            *nearest = candidates_.back();
            candidates_.pop_back();
        }
    }
    return nullptr;
}

void Fights::approachTarget(Unit& attacker, Unit& target, bool inSight) {
    UnitWalk& walk = attacker.walk();
    if (inSight) {
        if (walk.walking()) walk.stop();
        return;
    }
    // A unit holding its place waits for the target to come into sight.
    if (attacker.holding()) return;
    if (walk.state() == WalkState::GaveUp) {
        // No way to the target: the order ends, and the unit stands.
        attacker.fight().target = 0;
        return;
    }
    const glm::vec3 goal = target.position();
    if (!walk.walking()) {
        attacker.approach(goal);
        return;
    }
    const float repath =
        repathByShare_ ? std::max(kAttackRepathDistance,
                                  kAttackRepathShare * std::sqrt(horizontalDistanceSquared(attacker.position(), goal)))
                       : kAttackRepathDistance;
    if (horizontalDistanceSquared(walk.target(), goal) > repath * repath) attacker.approach(goal);
}

void Fights::fireAt(Unit& shooter, Unit& target) {
    const glm::vec3 from = shooter.chest(), to = target.chest();
    shooter.fight().reloadSeconds = kShotInterval;
    tracers_.push_back(Tracer{from, to, kTracerSeconds});
    ++shotsFired_;
    world_.events().add({WorldEvent::Kind::Shot, shooter.faction(), from});
    world_.events().add({WorldEvent::Kind::Hit, target.faction(), to});
    target.setHealth(target.health() - kShotDamage, &shooter, horizontalDirection(from, to));
}

}  // namespace halvo
