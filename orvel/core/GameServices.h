#pragma once

// The allocator and file reader the game reaches without the application state; set by the game's
// main function before the engine is built. Code that needs no window (the simulation, the tools)
// reaches them here rather than through the platform.

#include "orvel/core/Allocator.h"
#include "orvel/core/FileIO.h"

namespace orvel {

void setGameServices(Allocator* allocator, FileReader* fileReader);
// The allocator set last, or the default allocator.
Allocator& gameAllocator();
FileReader* gameFileReader();

}  // namespace orvel
