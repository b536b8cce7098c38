#pragma once

namespace orvel {

// Keeps the system's GL libraries and software driver loaded until the process exits. They are
// otherwise unloaded when the window system shuts down, after which a leak checker can no longer
// name the allocations they made and reports them as unknown. Does this in sanitizer builds only
// (which the tests run in); elsewhere it does nothing.
void keepGraphicsDriverLoaded();

}  // namespace orvel
