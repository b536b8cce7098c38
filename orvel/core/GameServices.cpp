/*
 * Holds two process-wide pointers, stored as given and not owned; a null allocator falls back to
 * defaultAllocator(), while a null file reader is returned as null.
 */
#include "orvel/core/GameServices.h"

namespace orvel {

namespace {
Allocator* gGameAllocator = nullptr;
FileReader* gGameFileReader = nullptr;
}  // namespace

void setGameServices(Allocator* allocator, FileReader* fileReader) {
    gGameAllocator = allocator;
    gGameFileReader = fileReader;
}

Allocator& gameAllocator() { return gGameAllocator != nullptr ? *gGameAllocator : defaultAllocator(); }
FileReader* gameFileReader() { return gGameFileReader; }

}  // namespace orvel
