// Draws the game's mouse cursor: a white arrow with a dark outline on a transparent background,
// written as a 32 × 32 RGBA PNG. The hot spot is the top-left pixel. With --attack it draws the cursor
// over an enemy instead: a red ring with four ticks, outlined dark, its hot spot the middle.
//
// Usage: cursorgen [--attack] <output.png>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace {

constexpr int kSize = 32;

// The classic pointer outline, tip at the origin, in pixels.
constexpr float kArrow[][2] = {{0, 0}, {0, 23}, {5, 18}, {9, 27.5f}, {14, 25.5f}, {10, 16.5f}, {17, 16.5f}};

bool insideArrow(float x, float y) {
    // Even-odd rule over the outline's edges.
    bool inside = false;
    const int n = int(sizeof(kArrow) / sizeof(kArrow[0]));
    for (int i = 0, j = n - 1; i < n; j = i++) {
        const float xi = kArrow[i][0], yi = kArrow[i][1], xj = kArrow[j][0], yj = kArrow[j][1];
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) {
            inside = !inside;
        }
    }
    return inside;
}

// The attack cursor's ring and ticks, about the square's middle, in pixels.
constexpr float kMiddle = kSize / 2.0f;
constexpr float kRingRadius = 9.0f;
constexpr float kStroke = 1.6f;
constexpr float kOutline = 1.2f;
constexpr float kTickInner = 4.0f;
constexpr float kTickOuter = 15.0f;
constexpr uint8_t kAttackRed[3] = {255, 40, 30};

// How far (x, y) lies from the ring or the nearest tick.
float attackDistance(float x, float y) {
    const float dx = x - kMiddle, dy = y - kMiddle;
    float distance = std::fabs(std::sqrt(dx * dx + dy * dy) - kRingRadius);
    // The ticks lie on the two axes, from kTickInner to kTickOuter out.
    auto tick = [](float along, float across) {
        const float a = std::fabs(along);
        const float beyond = a < kTickInner ? kTickInner - a : (a > kTickOuter ? a - kTickOuter : 0.0f);
        return std::sqrt(beyond * beyond + across * across);
    };
    distance = std::fmin(distance, std::fmin(tick(dx, dy), tick(dy, dx)));
    return distance;
}

void drawAttack(std::vector<uint8_t>& pixels) {
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const float distance = attackDistance(float(x) + 0.5f, float(y) + 0.5f);
            uint8_t* p = &pixels[(y * kSize + x) * 4];
            if (distance <= kStroke) {
                std::memcpy(p, kAttackRed, 3);
                p[3] = 255;
            } else if (distance <= kStroke + kOutline) {
                p[0] = p[1] = p[2] = 20;
                p[3] = 255;
            }
        }
    }
}

void drawArrow(std::vector<uint8_t>& pixels) {
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const float px = float(x) + 0.5f, py = float(y) + 0.5f;
            uint8_t* p = &pixels[(y * kSize + x) * 4];
            if (insideArrow(px, py)) {
                // Pixels near the edge form the outline.
                bool edge = false;
                for (int dy = -1; dy <= 1 && !edge; ++dy)
                    for (int dx = -1; dx <= 1 && !edge; ++dx)
                        edge = !insideArrow(px + float(dx) * 1.1f, py + float(dy) * 1.1f);
                const uint8_t value = edge ? 20 : 255;
                p[0] = p[1] = p[2] = value;
                p[3] = 255;
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const bool attack = argc == 3 && std::strcmp(argv[1], "--attack") == 0;
    if (argc != 2 && !attack) {
        std::fprintf(stderr, "usage: cursorgen [--attack] <output.png>\n");
        return 2;
    }
    const char* output = argv[argc - 1];
    std::vector<uint8_t> pixels(kSize * kSize * 4, 0);
    attack ? drawAttack(pixels) : drawArrow(pixels);
    if (!stbi_write_png(output, kSize, kSize, 4, pixels.data(), kSize * 4)) {
        std::fprintf(stderr, "cursorgen: cannot write %s\n", output);
        return 1;
    }
    return 0;
}
