// Writes the game's terrains as ".hff" height files: the default one (46 × 46 samples, gentle hills
// around flat ground) and the battlefield (1,025 × 1,025 samples, a map 1,024 units wide of rolling
// hills, valleys, and ridges high enough to block the sight between soldiers on either side, with
// passes through them).
//
// Usage: terraingen [--battlefield] <output.hff>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kDefaultSize = 46;
constexpr uint32_t kBattlefieldSize = 1025;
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

float defaultHeight(float x, float z) {
    float height = 0.4f;
    for (const Hill& hill : kHills) {
        const float dx = x - hill.x, dz = z - hill.z;
        const float d2 = (dx * dx + dz * dz) / (hill.radius * hill.radius);
        height += hill.height * std::exp(-d2);
    }
    return height;
}

// The battlefield, in world units from its middle (samples 512, 512). The armies start about 250 units
// south and north of the middle; between them runs a line of ridges with a pass in the middle.
struct Ridge {
    float x0, z0, x1, z1;  // its crest, end to end
    float height, spread;  // above the ground beside it; the crest's fall-off (units, one deviation)
};

constexpr Ridge kRidges[] = {
    {-420.0f, -60.0f, -70.0f, -90.0f, 1.6f, 14.0f},  {70.0f, -90.0f, 430.0f, -40.0f, 1.6f, 14.0f},
    {-300.0f, 110.0f, -40.0f, 140.0f, 1.5f, 13.0f},  {40.0f, 140.0f, 330.0f, 90.0f, 1.5f, 13.0f},
    {-480.0f, 300.0f, -330.0f, 420.0f, 1.4f, 16.0f}, {300.0f, -330.0f, 470.0f, -460.0f, 1.4f, 16.0f},
};

constexpr Hill kBattlefieldHills[] = {
    {-200.0f, -250.0f, 0.5f, 60.0f}, {220.0f, -240.0f, 0.6f, 70.0f}, {-230.0f, 260.0f, 0.6f, 65.0f},
    {210.0f, 250.0f, 0.5f, 55.0f},   {0.0f, 20.0f, 0.4f, 45.0f},     {-380.0f, 0.0f, 0.7f, 80.0f},
    {390.0f, 30.0f, 0.7f, 75.0f},
};

// Valleys: broad hollows down to the lowest ground.
constexpr Hill kValleys[] = {
    {-120.0f, 20.0f, 0.35f, 50.0f},
    {130.0f, 30.0f, 0.35f, 55.0f},
    {0.0f, -200.0f, 0.2f, 90.0f},
    {0.0f, 210.0f, 0.2f, 90.0f},
};

float distanceToSegment(float x, float z, const Ridge& ridge) {
    const float dx = ridge.x1 - ridge.x0, dz = ridge.z1 - ridge.z0;
    const float t = std::clamp(((x - ridge.x0) * dx + (z - ridge.z0) * dz) / (dx * dx + dz * dz), 0.0f, 1.0f);
    const float px = ridge.x0 + t * dx - x, pz = ridge.z0 + t * dz - z;
    return std::sqrt(px * px + pz * pz);
}

float battlefieldHeight(float x, float z) {
    // Rolling ground a little above the lowest height, so that the valleys have room below it.
    float height =
        0.4f + 0.08f * std::sin(x * 0.021f + 0.7f) * std::cos(z * 0.017f) + 0.05f * std::sin((x + z) * 0.043f);
    for (const Hill& hill : kBattlefieldHills) {
        const float dx = x - hill.x, dz = z - hill.z;
        height += hill.height * std::exp(-(dx * dx + dz * dz) / (hill.radius * hill.radius));
    }
    for (const Hill& valley : kValleys) {
        const float dx = x - valley.x, dz = z - valley.z;
        height -= valley.height * std::exp(-(dx * dx + dz * dz) / (valley.radius * valley.radius));
    }
    // A ridge rises over the ground beside it; where two meet, the higher stands.
    float ridges = 0.0f;
    for (const Ridge& ridge : kRidges) {
        const float d = distanceToSegment(x, z, ridge) / ridge.spread;
        ridges = std::max(ridges, ridge.height * std::exp(-0.5f * d * d));
    }
    return height + ridges;
}

void put16(uint8_t* at, uint16_t value) {
    at[0] = uint8_t(value);
    at[1] = uint8_t(value >> 8);
}

void put32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = uint8_t(value >> (8 * i));
}

std::vector<uint8_t> heightFile(uint32_t size, const std::function<float(float, float)>& height) {
    std::vector<uint8_t> file(kDataOffset + size_t(size) * size, 0);
    std::memcpy(file.data(), "HFF\0", 4);
    put16(&file[14], kDataOffset);
    put32(&file[16], size);
    put32(&file[20], size);
    file[24] = 1;
    file[25] = 0;
    put16(&file[38], 0);
    for (uint32_t z = 0; z < size; ++z) {
        for (uint32_t x = 0; x < size; ++x) {
            const long step = std::lround(height(float(x), float(z)) / kUnitsPerStep);
            file[kDataOffset + size_t(z) * size + x] = uint8_t(step < 0 ? 0 : step > 255 ? 255 : step);
        }
    }
    return file;
}

}  // namespace

int main(int argc, char** argv) {
    const bool battlefield = argc == 3 && std::string(argv[1]) == "--battlefield";
    if (argc != 2 && !battlefield) {
        std::fprintf(stderr, "usage: terraingen [--battlefield] <output.hff>\n");
        return 2;
    }
    const char* output = argv[argc - 1];
    constexpr float kBattlefieldMiddle = float(kBattlefieldSize - 1) / 2.0f;
    const std::vector<uint8_t> file =
        battlefield ? heightFile(kBattlefieldSize,
                                 [](float x, float z) {
                                     return battlefieldHeight(x - kBattlefieldMiddle, z - kBattlefieldMiddle);
                                 })
                    : heightFile(kDefaultSize, defaultHeight);
    std::FILE* out = std::fopen(output, "wb");
    if (out == nullptr || std::fwrite(file.data(), 1, file.size(), out) != file.size()) {
        std::perror(output);
        return 1;
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
