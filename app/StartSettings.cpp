#include "app/StartSettings.h"

CommandLineOptions withPlayerSettings(CommandLineOptions options, const halvo::PlayerSettings& settings) {
    // A size on the command line asks for a window of that size.
    if (!options.sizeGiven) {
        options.width = settings.width;
        options.height = settings.height;
        options.fullscreen = options.fullscreen || settings.fullscreen;
    }
    if (!options.multisampleGiven && settings.multisample) options.multisample = *settings.multisample;
    return options;
}
