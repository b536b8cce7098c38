#pragma once

// The simulation: the running mission's world advancing in ticks of exactly TickClock::kTickSeconds
// of game time, changed only inside a tick and, from outside, only by commands. A tick runs, in this
// fixed order:
//  1. the commands of the tick, by tick and then in the order they were given;
//  2. the mission: "OnUnitKilled" for each death of the tick before, then "UpdateMission" with the
//     tick's seconds (the first tick runs "LoadMission" instead); orders scripts give happen here;
//  3. walking: every unit enters the crowd where its body stands, and the crowd's step starts on its
//     own thread;
//  4. the fights and deaths, beside the crowd's step;
//  5. physics, still beside the crowd's step: kPhysicsStepsPerTick fixed steps, the rigid bodies
//     synchronised around them; the bodies walk with the velocities they were steered to the tick before;
//  6. the crowd's step joins, and every unit steers with its velocity, for the next tick's steps, and
//     carries on with its queue;
//  7. the mission's clock.
// The crowd's step touches nothing the fights or the physics do (a unit that dies waits for the step
// before it leaves the crowd), and it always joins at the same point, so a tick's result never depends on
// which thread finished first. Nothing in a tick reads a clock. The crowd and the physics are most of a
// tick's work, so on two cores the tick takes about as long as the longer of the two.
//
// After every tick the simulation takes the tick's hash (StateHash.h) of the state it left, and every
// kFullHashTicks ticks the full hash of what a save holds, so that two runs of a game can be compared
// tick by tick.
//
// The game starts ticking once what the simulation needs has loaded: the mission's module and the
// navigation mesh (collision shapes load at once, as they are asked for). Meshes, textures and shaders may come
// later; the game draws meanwhile.
//
// Application thread only, like the world.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include "halvo/sim/Command.h"
#include "halvo/sim/TickClock.h"
#include "halvo/sim/TickPartTimes.h"

namespace halvo {

class ChangedEntitySet;
class GameWorld;
class Mission;

class Simulation {
public:
    static constexpr float kTickSeconds = float(TickClock::kTickSeconds);
    static constexpr int kPhysicsStepsPerTick = 2;
    // Every this many ticks the full hash is taken too.
    static constexpr uint64_t kFullHashTicks = 30;
    // The full hash of the game as it stands after `tick`; the owner of the whole game (which knows
    // what a save holds) gives it.
    using FullHasher = std::function<uint64_t(uint64_t tick)>;
    // Hears of every tick that ran: the number of ticks run and the state hash after it.
    using TickObserver = std::function<void(uint64_t tick, uint64_t hash)>;
    // Hears of every tick about to run, numbered as `tick()` then, before its commands: it may still give
    // the tick commands, or make the game again from a save of it (a replay's snapshot).
    using TickStartObserver = std::function<void(uint64_t tick)>;
    // Hears of every command as it is applied, at the start of its tick.
    using CommandObserver = std::function<void(const Command& command)>;

    explicit Simulation(GameWorld& world);
    ~Simulation();
    Simulation(const Simulation&) = delete;
    Simulation& operator=(const Simulation&) = delete;

    // A new mission from tick 0, with no commands; the world has been cleared.
    void startMission(std::unique_ptr<Mission> mission);
    Mission* mission() const { return mission_.get(); }

    // Whether what the ticks need has loaded.
    bool ready() const;
    // The number of the next tick to run: the ticks run since the mission started.
    uint64_t tick() const { return tick_; }
    // The state hash after the last tick; none before the first.
    std::optional<uint64_t> stateHash() const { return stateHash_; }
    // The last full hash and the tick it was taken after; none before the kFullHashTicks-th tick, or
    // without a full hasher.
    std::optional<uint64_t> fullStateHash() const { return fullStateHash_; }
    uint64_t fullHashTick() const { return fullHashTick_; }
    void setFullHasher(FullHasher hasher) { fullHasher_ = std::move(hasher); }
    void setTickObserver(TickObserver observer) { tickObserver_ = std::move(observer); }
    void setTickStartObserver(TickStartObserver observer) { tickStartObserver_ = std::move(observer); }
    void setCommandObserver(CommandObserver observer) { commandObserver_ = std::move(observer); }
    // No tick runs past `tick` (none: no bound), whatever the frames ask for.
    void stopAt(std::optional<uint64_t> tick) { stopAt_ = tick; }

    // Queues `command` for the start of its tick; one for a tick already run applies at the next.
    void give(Command command);
    const std::deque<Command>& pendingCommands() const { return commands_; }
    // Goes on from a saved game: `tick` is the next to run, and `commands` (in the order they apply)
    // are what had not been applied yet.
    void resume(uint64_t tick, std::vector<Command> commands);

    // Told, at the end of each tick, the entities whose transforms changed in it: how the drawing hears
    // of what moved, without the tick knowing of the drawing.
    using TickEnd = std::function<void(const ChangedEntitySet& moved)>;
    // One tick (see above), then `tickEnd` when given.
    void runTick(const TickEnd& tickEnd = {});
    // The ticks due after a frame of `frameSeconds` (none before the simulation is ready, none past the
    // bound of stopAt); how many ran.
    int runDueTicks(double frameSeconds, const TickEnd& tickEnd = {});

    // Off, the crowd's step joins before the physics steps and the units steer for the same tick's steps
    // (the tick as it was): for the benchmark that weighs the two in one process.
    void setCrowdBesidePhysics(bool beside) { crowdBesidePhysics_ = beside; }
    // Every tick from now on adds the time of each of its parts to `times` (null: none, the default). For
    // the benchmarks; the ticks never read it.
    void setPartTimes(TickPartTimes* times) { partTimes_ = times; }

    TickClock& clock() { return clock_; }
    const TickClock& clock() const { return clock_; }

private:
    void applyCommands();
    void apply(const Command& command);

    GameWorld& world_;
    std::unique_ptr<Mission> mission_;
    uint64_t tick_ = 0;
    // Sorted by tick; commands of one tick in the order they were given.
    std::deque<Command> commands_;
    TickClock clock_;
    std::optional<uint64_t> stateHash_;
    std::optional<uint64_t> fullStateHash_;
    uint64_t fullHashTick_ = 0;
    FullHasher fullHasher_;
    TickObserver tickObserver_;
    TickStartObserver tickStartObserver_;
    CommandObserver commandObserver_;
    std::optional<uint64_t> stopAt_;
    bool crowdBesidePhysics_ = true;
    TickPartTimes* partTimes_ = nullptr;
};

}  // namespace halvo
