/*
 * Picks the sample count by precedence: a request, even for 0, returns before the renderer is
 * considered, and only the software fallback carries a reason.
 */
#include "app/Multisampling.h"

#include "app/CommandLine.h"

MultisampleChoice chooseMultisample(std::optional<uint32_t> asked, const std::string& deviceName,
                                    bool softwareRenderer) {
    if (asked) return {*asked, ""};
    if (!softwareRenderer) return {CommandLineOptions::kDefaultMultisample, ""};
    return {0, "Rendering: " + deviceName +
                   " is a software renderer, so the game draws without multisampling (--msaa 2 turns it on)"};
}
