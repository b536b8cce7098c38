// Height files from untrusted bytes, read as both forms: reading must fail cleanly or give every sample,
// and a ".raw" file reads only at its exact size, as the bytes it holds; read as a square of any side,
// a file gives side × side samples within the largest side allowed, a ".raw" one its bytes.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "orvel/assets/HeightFile.h"
#include "orvel/core/FileIO.h"

namespace {

constexpr uint32_t kSide = 46;
// Small, so that the fuzzer reaches the limit.
constexpr uint32_t kMaxSide = 64;

// A square read that worked gives a whole grid within the limit; one that failed leaves both as they were.
void checkSquareRead(orvel::FileReader& reader, const std::filesystem::path& path, const uint8_t* bytes, size_t size,
                     bool raw) {
    std::vector<uint8_t> samples{1, 2, 3};
    uint32_t side = 7;
    if (orvel::readSquareHeightFile(reader, path, kMaxSide, samples, side)) {
        if (side < 2 || side > kMaxSide || samples.size() != size_t(side) * side) std::abort();
        if (raw && (size != samples.size() || !std::equal(samples.begin(), samples.end(), bytes))) std::abort();
    } else if (side != 7 || samples != std::vector<uint8_t>{1, 2, 3}) {
        std::abort();
    }
    if (reader.isOpen()) std::abort();
}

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
        checkSquareRead(reader, raw, bytes, size, true);
    }

    const std::filesystem::path hff = scratchFile(".hff");
    if (orvel::writeFile(hff, bytes, size)) {
        if (orvel::readHeightFile(reader, hff, kSide, samples) && int64_t(size) < orvel::kHffMinimumSize) {
            std::abort();
        }
        checkSquareRead(reader, hff, bytes, size, false);
    }
    return 0;
}
