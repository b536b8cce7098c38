#pragma once

// How many samples per pixel the game draws with: what the player asked for, else what suits the
// graphics processor. A software renderer (Mesa's llvmpipe on a machine without a GPU) pays for every
// sample on the processor, and gives more than asked (4 for 2), so it draws without unless asked.

#include <cstdint>
#include <optional>
#include <string>

struct MultisampleChoice {
    uint32_t samples = 0;
    // Why, for the log; empty when the choice is the plain default or the player's.
    std::string reason;
};

// `asked`: the samples the command line (or the settings) asked for, none when they did not.
// `deviceName`: the GL renderer string; `softwareRenderer`: whether it is a software one.
MultisampleChoice chooseMultisample(std::optional<uint32_t> asked, const std::string& deviceName,
                                    bool softwareRenderer);
