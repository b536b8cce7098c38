/*
 * Turns frame time into fixed ticks and drives one game world through them. Orders wait in a queue
 * sorted by tick; a tick drains those that are due, updates the mission, fights, crowd and physics
 * against the same world, then hashes the result. The tick counter ties it together: it dates
 * orders, bounds the run and labels the hashes. A mission is started first, a saved tick and its
 * orders may then be resumed, and frames ask for ticks after that.
 */
#include "halvo/sim/Simulation.h"

#include <algorithm>
#include <string>
#include <vector>

#include "halvo/ecs/RigidBodyComponentManager.h"
#include "halvo/ecs/TransformComponentManager.h"
#include "halvo/sim/CommandText.h"
#include "halvo/sim/GameWorld.h"
#include "halvo/sim/Mission.h"
#include "halvo/sim/Squad.h"
#include "halvo/sim/StateHash.h"
#include "halvo/sim/Unit.h"
#include "halvo/sim/UnitWalk.h"
#include "orvel/core/Log.h"
#include "orvel/physics/PhysicsWorld.h"

namespace halvo {

// The mission, fights and crowd are given kTickSeconds while physics counts steps, so changing one
// constant alone would let them drift apart; the build stops instead.
static_assert(Simulation::kTickSeconds == Simulation::kPhysicsStepsPerTick * orvel::PhysicsWorld::kFixedTimeStep,
              "a tick is a whole number of physics steps");

Simulation::Simulation(GameWorld& world) : world_(world) {}

// Defined here because destroying the unique_ptr needs the complete Mission type, which the header
// only forward-declares.
Simulation::~Simulation() = default;

// The observers, the full hasher, the stop bound and the clock carry over from the mission before.
void Simulation::startMission(std::unique_ptr<Mission> mission) {
    mission_ = std::move(mission);
    tick_ = 0;
    commands_.clear();
    stateHash_.reset();
    fullStateHash_.reset();
    fullHashTick_ = 0;
}

// The tick is set before any command is given, since give() raises older commands to it. The
// running mission stays in place.
void Simulation::resume(uint64_t tick, std::vector<Command> commands) {
    tick_ = tick;
    commands_.clear();
    stateHash_.reset();
    for (Command& command : commands) give(std::move(command));
}

bool Simulation::ready() const {
    // A world without a mission (only tests make one) waits for nothing of a script.
    if (mission_ != nullptr && mission_->module() == nullptr) return false;
    const NavigationMeshManager::ResourcePtr& mesh = world_.navigationMesh();
    return mesh && mesh->value() != nullptr;
}

// A late command is raised to the next tick to run, and upper_bound puts it behind its equals.
// With tick_ at 10 and queued ticks 10, 10, 12, a command for tick 7 becomes 10 and goes in third,
// before the 12.
void Simulation::give(Command command) {
    command.tick = std::max(command.tick, tick_);
    const auto after = std::upper_bound(commands_.begin(), commands_.end(), command.tick,
                                        [](uint64_t tick, const Command& queued) { return tick < queued.tick; });
    commands_.insert(after, std::move(command));
}

void Simulation::applyCommands() {
    while (!commands_.empty() && commands_.front().tick <= tick_) {
        // Taken off the queue before anyone hears of it, so an observer that gives another command
        // cannot invalidate this one. A command given then for the current tick still runs in this
        // loop.
        const Command command = std::move(commands_.front());
        commands_.pop_front();
        if (commandObserver_) commandObserver_(command);
        apply(command);
    }
}

// Units that are gone, dead, retired or of another side are dropped one by one and the rest still
// obey: with 3 of 5 accepted, 2 are logged as refused. An attack without a living target is
// refused whole.
void Simulation::apply(const Command& command) {
    std::vector<EntityId> accepted;
    std::vector<Unit*> units;
    for (EntityId id : command.units) {
        auto* unit = dynamic_cast<Unit*>(world_.find(id));
        if (unit == nullptr || !unit->alive() || unit->retired() || unit->faction() != command.side) continue;
        accepted.push_back(id);
        units.push_back(unit);
    }
    auto* target = dynamic_cast<Unit*>(world_.find(command.target));
    const bool targetRefused = command.kind == CommandKind::Attack && (target == nullptr || !target->alive());
    if (accepted.size() != command.units.size() || targetRefused) {
        orvel::logf(orvel::LogLevel::Debug, "Command refused for %zu of its %zu units%s: %s",
                    command.units.size() - accepted.size(), command.units.size(),
                    targetRefused ? " and its target" : "", formatCommand(command).c_str());
    }
    if (targetRefused) return;
    switch (command.kind) {
        case CommandKind::Move:
            for (Unit* unit : units) unit->moveTo(command.point);
            break;
        case CommandKind::SquadMove: orderSquad(world_, accepted, command.point); break;
        case CommandKind::Attack:
            for (Unit* unit : units) unit->attack(target);
            break;
        case CommandKind::Stop:
            for (Unit* unit : units) unit->stop();
            break;
        case CommandKind::Hold:
            for (Unit* unit : units) unit->hold();
            break;
        case CommandKind::QueuedMove:
            for (Unit* unit : units) unit->queueMove(command.point);
            break;
        case CommandKind::QueuedSquadMove: queueSquad(world_, accepted, command.point); break;
    }
}

namespace {

// Adds the time since the last mark to a part, when the tick is timed at all.
class PartTimer {
public:
    explicit PartTimer(TickPartTimes* times) : times_(times) {
        if (times_ != nullptr) last_ = TickPartTimes::Clock::now();
    }
    void mark(TickPart part) {
        if (times_ == nullptr) return;
        const TickPartTimes::Clock::time_point now = TickPartTimes::Clock::now();
        // The same reading ends this part and starts the next, so no time falls between two marks.
        times_->add(part, now - last_);
        last_ = now;
    }
    void tickDone() {
        if (times_ != nullptr) ++times_->ticks;
    }

private:
    TickPartTimes* times_;
    TickPartTimes::Clock::time_point last_{};
};

}  // namespace

void Simulation::runTick(const TickEnd& tickEnd) {
    PartTimer timer(partTimes_);
    // A navigation mesh rebuilt meanwhile, before anything of the tick: never in the middle of one.
    world_.swapInRebuiltNavigation(tick_);
    // The observer may resume another tick, so tick_ is read afresh from here on.
    if (tickStartObserver_) tickStartObserver_(tick_);
    applyCommands();
    if (mission_) {
        mission_->reportKills(world_.takeKills());
        mission_->update(kTickSeconds);
    }
    // The terrain LoadMission chose, before anything walks on it.
    world_.applyTerrainChoice();
    timer.mark(TickPart::Mission);
    startCrowdStep(world_, kTickSeconds);
    timer.mark(TickPart::CrowdEntry);
    world_.fights().update(kTickSeconds);
    timer.mark(TickPart::Fights);
    if (!crowdBesidePhysics_) {
        world_.crowd().waitForUpdate();
        timer.mark(TickPart::CrowdWait);
        steerAfterCrowdStep(world_, kTickSeconds);
        timer.mark(TickPart::Steering);
    }

    TransformComponentManager& transforms = *world_.services().transforms;
    RigidBodyComponentManager& bodies = *world_.services().rigidBodies;
    bodies.syncBeforeStep(transforms.changedEntities());
    world_.services().physicsWorld->stepFixed(kPhysicsStepsPerTick);
    bodies.syncAfterStep();
    timer.mark(TickPart::Physics);
    if (crowdBesidePhysics_) {
        world_.crowd().waitForUpdate();
        timer.mark(TickPart::CrowdWait);
        steerAfterCrowdStep(world_, kTickSeconds);
        timer.mark(TickPart::Steering);
    }

    if (mission_) mission_->advanceClock(kTickSeconds);
    // Counted before hashing, so the hashes and the tick observer carry the number of ticks run:
    // the tick that starts as 29 ends as 30 and takes the first full hash.
    ++tick_;
    stateHash_ = tickHash(tick_, world_);
    if (fullHasher_ && tick_ % kFullHashTicks == 0) {
        fullStateHash_ = fullHasher_(tick_);
        fullHashTick_ = tick_;
    }
    timer.mark(TickPart::Hash);
    timer.tickDone();
    if (tickObserver_) tickObserver_(tick_, *stateHash_);
    // Must come before the set is cleared, as the callback gets a reference to that same set.
    if (tickEnd) tickEnd(transforms.changedEntities());
    // The next tick's bodies follow only what changes after this one.
    transforms.clearChanged();
}

int Simulation::runDueTicks(double frameSeconds, const TickEnd& tickEnd) {
    const int due = clock_.advance(frameSeconds, ready());
    int ran = 0;
    // The bound is checked before each tick: with 5 due, tick_ at 98 and a bound of 100, ticks 98
    // and 99 run and 2 is returned.
    for (; ran < due && (!stopAt_ || tick_ < *stopAt_); ++ran) runTick(tickEnd);
    return ran;
}

}  // namespace halvo
