// The sky's bands of rows: each pixel of a band drawn with the sky's or the ground's program alone
// shows the colour the per-pixel program gives it, for cameras level, looking down, looking up, under
// the ground and rolled.
#include <gtest/gtest.h>

#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>
#include <glm/geometric.hpp>
#include <glm/matrix.hpp>

#include <cmath>
#include <string>
#include <vector>

#include "halvo/view/Sky.h"

namespace {

using halvo::SkyBand;
using halvo::SkyRows;

constexpr uint16_t kWidth = 320, kHeight = 180;
constexpr float kGroundHeight = -2.0f;
// fs_sky's threshold on the unit ray's height.
constexpr float kGroundRayThreshold = 0.0001f;

struct Camera {
    const char* name;
    glm::vec3 eye;
    glm::vec3 forward;
    glm::vec3 up;
    // The bands expected from the top, by colour (the rows each takes are checked pixel by pixel).
    std::vector<SkyBand> bands;
    // At most this many rows may be left to the per-pixel program.
    int mostEitherRows;
};

// What fs_sky shows at a pixel centre: the ground where the unit ray points down past the threshold
// and the eye is above the ground, the sky elsewhere.
bool showsGround(const glm::mat4& inverse, const glm::vec3& eye, float column, float row) {
    const float x = -1.0f + 2.0f * (column + 0.5f) / float(kWidth);
    const float y = 1.0f - 2.0f * (row + 0.5f) / float(kHeight);
    const glm::vec4 farPoint = inverse * glm::vec4(x, y, 1.0f, 1.0f);
    const glm::vec3 ray = glm::normalize(glm::vec3(farPoint) / farPoint.w - eye);
    return ray.y < -kGroundRayThreshold && eye.y - kGroundHeight > 0.0f;
}

TEST(SkyRows, EveryRowOfABandOfOneColourShowsThatColourAtEveryPixel) {
    const glm::vec3 ahead(0.0f, 0.0f, 1.0f), level(0.0f, 1.0f, 0.0f);
    const float rolled = glm::radians(20.0f);
    const std::vector<Camera> cameras{
        {"level", {0, 10, 0}, ahead, level, {SkyBand::Sky, SkyBand::Either, SkyBand::Ground}, 6},
        {"looking down steeply", {0, 30, 0}, glm::normalize(glm::vec3(0, -1, 0.3f)), level, {SkyBand::Ground}, 0},
        {"tilted down, horizon near the top",
         {5, 20, -40},
         glm::normalize(glm::vec3(0.3f, -0.3f, 1.0f)),
         level,
         {SkyBand::Sky, SkyBand::Either, SkyBand::Ground},
         6},
        {"looking up", {0, 10, 0}, glm::normalize(glm::vec3(0, 1, 0.3f)), level, {SkyBand::Sky}, 0},
        {"eye under the ground", {0, kGroundHeight - 1.0f, 0}, ahead, level, {SkyBand::Sky}, 0},
        {"eye on the ground", {0, kGroundHeight, 0}, ahead, level, {SkyBand::Sky}, 0},
        {"rolled",
         {0, 10, 0},
         ahead,
         {std::sin(rolled), std::cos(rolled), 0.0f},
         {SkyBand::Sky, SkyBand::Either, SkyBand::Ground},
         kHeight},
    };
    const glm::mat4 projection = glm::perspectiveLH_NO(glm::radians(60.0f), float(kWidth) / kHeight, 0.1f, 1000.0f);
    for (const Camera& camera : cameras) {
        SCOPED_TRACE(camera.name);
        const glm::mat4 view = glm::lookAtLH(camera.eye, camera.eye + camera.forward, camera.up);
        const glm::mat4 viewProjection = projection * view;
        const std::vector<SkyRows> rows = halvo::skyRows(viewProjection, camera.eye, kGroundHeight, kWidth, kHeight);

        std::vector<SkyBand> bands;
        for (const SkyRows& r : rows) bands.push_back(r.band);
        EXPECT_EQ(bands, camera.bands);
        uint16_t next = 0;
        int eitherRows = 0;
        const glm::mat4 inverse = glm::inverse(viewProjection);
        for (const SkyRows& r : rows) {
            ASSERT_EQ(r.begin, next) << "the bands cover every row once, in order";
            ASSERT_GT(r.end, r.begin);
            next = r.end;
            if (r.band == SkyBand::Either) {
                eitherRows += r.end - r.begin;
                continue;
            }
            for (uint16_t row = r.begin; row < r.end; ++row) {
                for (uint16_t column = 0; column < kWidth; ++column) {
                    ASSERT_EQ(showsGround(inverse, camera.eye, column, row), r.band == SkyBand::Ground)
                        << "row " << row << ", column " << column;
                }
            }
        }
        EXPECT_EQ(next, kHeight);
        EXPECT_LE(eitherRows, camera.mostEitherRows);
    }
}

TEST(SkyRows, AnEmptyViewHasNoBands) {
    const glm::mat4 identity(1.0f);
    EXPECT_TRUE(halvo::skyRows(identity, glm::vec3(0.0f), 0.0f, 0, kHeight).empty());
    EXPECT_TRUE(halvo::skyRows(identity, glm::vec3(0.0f), 0.0f, kWidth, 0).empty());
}

}  // namespace
