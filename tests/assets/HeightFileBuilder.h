#pragma once

// Writes ".hff" height files for the height file reader's and the terrain's tests.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace testsupport {

// An ".hff" file: a 64-byte header with the required values and the grid's `width` and `height`, `fill`
// in the uninterpreted bytes, then the samples at offset 64.
inline std::vector<uint8_t> hffFile(const std::vector<uint8_t>& samples, uint32_t width, uint32_t height,
                                    uint8_t fill = 0) {
    constexpr size_t kHeaderSize = 64;
    std::vector<uint8_t> file(kHeaderSize + samples.size(), fill);
    std::copy(samples.begin(), samples.end(), file.begin() + kHeaderSize);
    auto put16 = [&](size_t at, uint16_t v) {
        file[at] = uint8_t(v);
        file[at + 1] = uint8_t(v >> 8);
    };
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) file[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    put16(14, uint16_t(kHeaderSize));
    put32(16, width);
    put32(20, height);
    file[24] = 1;
    file[25] = 0;
    put16(38, 0);
    return file;
}

}  // namespace testsupport
