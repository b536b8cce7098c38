#pragma once

// The simulation run without frames: once what the ticks need has loaded, ticks back to back as fast as
// the machine allows, until the mission ends or a given tick. Nothing is drawn and no clock is read, so a
// run gives the ticks a windowed game at any frame rate gives. Both end their run with one line,
//
//     tick <T> hash <16 hex digits> result <the mission's end message, or none>
//
// T being the ticks run and the hash the state's after the last of them.
//
// Application thread only, like the simulation.

#include <cstdint>
#include <optional>
#include <string>

namespace orvel {
class TaskScheduler;
}  // namespace orvel

namespace halvo {

class GameWorld;
class Simulation;

// The result word of a mission that has not ended.
inline constexpr const char* kNoResult = "none";

// Waits for the loader until the simulation is ready; false when the loader has nothing left to do and
// the simulation is still not ready (the mission's script or the navigation mesh failed to load).
bool waitUntilReady(const Simulation& simulation, orvel::TaskScheduler& loader);

// Ticks back to back from where the simulation is until the world's mission has ended or `lastTick`
// ticks have run; the simulation must be ready.
void runTicksBackToBack(Simulation& simulation, const GameWorld& world, std::optional<uint64_t> lastTick);

// The run's last line (see above), without its end.
std::string runEndLine(const Simulation& simulation, const GameWorld& world);

}  // namespace halvo
