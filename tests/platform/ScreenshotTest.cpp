// Screenshots as files: the PNG holds the image row for row (top row first), and the names sort by time.
#include "orvel/platform/Screenshot.h"

#include <gtest/gtest.h>

#include "orvel/assets/Image.h"
#include "orvel/core/FileIO.h"
#include "support/TempDir.h"

namespace {

TEST(Screenshot, APngWrittenReadsBackPixelForPixel) {
    orvel::ScreenshotImage image;
    image.width = 7;
    image.height = 3;
    // Each of the 21 pixels gets its own colour, since i * 11 reaches only 220 and does not wrap.
    // A swapped row, column or channel therefore shows in the comparison.
    for (uint32_t i = 0; i < image.width * image.height; ++i) {
        image.rgba.insert(image.rgba.end(), {uint8_t(i * 11), uint8_t(255 - i), uint8_t(i * 3), 255});
    }
    testsupport::TempDir folder;
    // Nothing here creates the screenshots folder, so writePng has to make it.
    const std::filesystem::path file = folder.path() / "screenshots" / orvel::screenshotFileName({});
    ASSERT_TRUE(orvel::writePng(file, image));
    const std::optional<std::vector<uint8_t>> bytes = orvel::readFile(file);
    ASSERT_TRUE(bytes.has_value());
    const std::unique_ptr<orvel::Image> decoded = orvel::decodePngOrJpeg(bytes->data(), bytes->size());
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(decoded->width, image.width);
    EXPECT_EQ(decoded->height, image.height);
    EXPECT_EQ(decoded->data, image.rgba);
}

TEST(Screenshot, NothingIsWrittenForAnEmptyOrShortImage) {
    testsupport::TempDir folder;
    EXPECT_FALSE(orvel::writePng(folder.path() / "empty.png", {}));
    // A 4 x 4 RGBA image needs 64 bytes and this one has 63, so the size check must refuse it
    // before any file appears.
    orvel::ScreenshotImage shortImage{4, 4, std::vector<uint8_t>(4 * 4 * 4 - 1)};
    EXPECT_FALSE(orvel::writePng(folder.path() / "short.png", shortImage));
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

TEST(Screenshot, NamesSayScreenshotAndPng) {
    const std::string name = orvel::screenshotFileName(std::chrono::system_clock::now());
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix test.
    EXPECT_EQ(name.rfind("screenshot-", 0), 0u) << name;
    EXPECT_EQ(name.substr(name.size() - 4), ".png");
}

}  // namespace
