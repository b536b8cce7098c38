// Linked into every test program: before main, the sound library's configuration names a "wave"
// device that writes into a folder of this process's own (see SoundOutput.h), removed at exit.

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/SoundOutput.h"
#include "support/TempDir.h"

namespace testsupport {

void writeSoundOutputConfig(const std::filesystem::path& config, const std::filesystem::path& output) {
    // Plain 16-bit stereo without dither, so that silence is exactly 0 and left and right are plain
    // panning (no head-related filtering).
    std::ofstream(config) << "drivers = wave\n"
                          << "channels = stereo\n"
                          << "sample-type = int16\n"
                          << "frequency = 44100\n"
                          << "dither = false\n"
                          << "hrtf = false\n"
                          << "[wave]\n"
                          << "file = " << output.string() << "\n";
}

namespace {

struct PrivateSoundOutput {
    PrivateSoundOutput() {
        if (folder.path().empty()) return;
        file = folder.path() / "output.wav";
        const std::filesystem::path config = folder.path() / "alsoft.conf";
        writeSoundOutputConfig(config, file);
        setenv("ALSOFT_CONF", config.c_str(), 1);
        // A driver list in the environment would win over the configuration's.
        unsetenv("ALSOFT_DRIVERS");
    }
    TempDir folder;
    std::filesystem::path file;
};

const PrivateSoundOutput& privateSoundOutput() {
    static const PrivateSoundOutput output;
    return output;
}

// Made before main, so that the library reads it before any test opens a device.
const PrivateSoundOutput& gMadeBeforeMain = privateSoundOutput();

}  // namespace

const std::filesystem::path& soundOutputFile() { return privateSoundOutput().file; }

}  // namespace testsupport
