/*
 * Runs a simulation without a view: waits for its loads, ticks without pause until a last tick or
 * an end message, and sums up the outcome in one line.
 */
#include "halvo/sim/HeadlessRun.h"

#include <cinttypes>
#include <cstdio>

#include "halvo/sim/GameWorld.h"
#include "halvo/sim/Simulation.h"
#include "halvo/sim/StateHash.h"
#include "orvel/core/TaskScheduler.h"

namespace halvo {

bool waitUntilReady(const Simulation& simulation, orvel::TaskScheduler& loader) {
    // A load may queue another (a module its dependencies); each wait takes what is queued by then.
    while (!simulation.ready()) {
        // Asked again because the last load may have finished between the loop's check and the
        // count.
        if (loader.pendingCount() == 0) return simulation.ready();
        loader.wait();
    }
    return true;
}

void runTicksBackToBack(Simulation& simulation, const GameWorld& world, std::optional<uint64_t> lastTick) {
    while ((!lastTick || simulation.tick() < *lastTick) && world.endMessage().empty()) simulation.runTick();
}

std::string runEndLine(const Simulation& simulation, const GameWorld& world) {
    const uint64_t hash = simulation.stateHash().value_or(tickHash(simulation.tick(), world));
    // The longest head fits: 19 characters of words and spaces, 20 digits, 16 hash digits and the
    // final null make 56.
    char head[64];
    std::snprintf(head, sizeof(head), "tick %" PRIu64 " hash %016" PRIx64 " result ", simulation.tick(), hash);
    return head + (world.endMessage().empty() ? std::string(kNoResult) : world.endMessage());
}

}  // namespace halvo
