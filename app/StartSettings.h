#pragma once

// The window the game starts with: the player's settings, where the command line does not say
// otherwise (--size, --fullscreen and --msaa win over the settings file).

#include "app/CommandLine.h"
#include "halvo/view/PlayerSettings.h"

CommandLineOptions withPlayerSettings(CommandLineOptions options, const halvo::PlayerSettings& settings);
