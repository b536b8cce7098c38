// Height files from untrusted bytes, read as both forms: reading must fail cleanly or give every sample,
// and a ".raw" file reads only at its exact size, as the bytes it holds.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "orvel/assets/HeightFile.h"
#include "orvel/core/FileIO.h"

namespace {

constexpr uint32_t kSide = 46;

std::filesystem::path scratchFile(const char* extension) {
    return std::filesystem::temp_directory_path() / ("fuzz_height_file-" + std::to_string(::getpid()) + extension);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    std::array<uint8_t, kSide * kSide> samples;
    orvel::FileReader reader;

    const std::filesystem::path raw = scratchFile(".raw");
    if (orvel::writeFile(raw, bytes, size)) {
        const bool read = bool(orvel::readHeightFile(reader, raw, kSide, samples));
        if (read != (size == samples.size())) {
            std::abort();
        }
        if (read && !std::equal(samples.begin(), samples.end(), bytes)) {
            std::abort();
        }
    }

    const std::filesystem::path hff = scratchFile(".hff");
    if (orvel::writeFile(hff, bytes, size)) {
        if (orvel::readHeightFile(reader, hff, kSide, samples) && int64_t(size) < orvel::kHffMinimumSize) {
            std::abort();
        }
    }
    return 0;
}
