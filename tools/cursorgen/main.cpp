// Draws the game's mouse cursor: a white arrow with a dark outline on a transparent background,
// written as a 32 × 32 RGBA PNG. The hot spot is the top-left pixel.
//
// Usage: cursorgen <output.png>
#include <cstdint>
#include <cstdio>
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

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: cursorgen <output.png>\n");
        return 2;
    }
    std::vector<uint8_t> pixels(kSize * kSize * 4, 0);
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
    if (!stbi_write_png(argv[1], kSize, kSize, 4, pixels.data(), kSize * 4)) {
        std::fprintf(stderr, "cursorgen: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
