// Writes the default terrain: a 46 × 46 ".hff" height file with gentle hills around flat ground.
//
// Usage: terraingen <output.hff>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kSize = 46;
constexpr uint16_t kDataOffset = 64;
// Heights cover 0 … 2 world units over the byte range; one sample per world unit.
constexpr float kUnitsPerStep = 2.0f / 255.0f;

struct Hill {
    float x, z, height, radius;
};

// Broad, low hills: the steepest slope stays well under ten degrees so the ground is walkable.
constexpr Hill kHills[] = {
    {8.0f, 9.0f, 0.9f, 7.0f},   {36.0f, 8.0f, 1.1f, 8.0f},  {9.0f, 37.0f, 1.2f, 8.5f},
    {38.0f, 36.0f, 0.8f, 6.5f}, {23.0f, 42.0f, 0.5f, 5.0f}, {42.0f, 22.0f, 0.6f, 5.5f},
};

void put16(uint8_t* at, uint16_t value) {
    at[0] = uint8_t(value);
    at[1] = uint8_t(value >> 8);
}

void put32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = uint8_t(value >> (8 * i));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: terraingen <output.hff>\n");
        return 2;
    }
    std::vector<uint8_t> file(kDataOffset + kSize * kSize, 0);
    std::memcpy(file.data(), "HFF\0", 4);
    put16(&file[14], kDataOffset);
    put32(&file[16], kSize);
    put32(&file[20], kSize);
    file[24] = 1;
    file[25] = 0;
    put16(&file[38], 0);

    const float base = 0.4f;
    for (uint32_t z = 0; z < kSize; ++z) {
        for (uint32_t x = 0; x < kSize; ++x) {
            float height = base;
            for (const Hill& hill : kHills) {
                const float dx = float(x) - hill.x, dz = float(z) - hill.z;
                const float d2 = (dx * dx + dz * dz) / (hill.radius * hill.radius);
                height += hill.height * std::exp(-d2);
            }
            const long step = std::lround(height / kUnitsPerStep);
            file[kDataOffset + z * kSize + x] = uint8_t(step < 0 ? 0 : step > 255 ? 255 : step);
        }
    }
    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr || std::fwrite(file.data(), 1, file.size(), out) != file.size()) {
        std::perror(argv[1]);
        return 1;
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
