#pragma once

// Screenshots of the window: the back buffer read just before it is shown, written as PNG under a
// name that sorts by time.
//
// Threading. readBackBuffer needs the thread on which the window's GL context is current (the
// application thread, inside the rendering kit's swap); the other functions may run on any thread.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace orvel {

struct ScreenshotImage {
    uint32_t width = 0;
    uint32_t height = 0;
    // Top row first, four bytes per pixel (red, green, blue, alpha).
    std::vector<uint8_t> rgba;
};

// "screenshot-YYYYMMDD-HHMMSS-mmm.png" in UTC, so that names sort as the moments they were taken.
std::string screenshotFileName(std::chrono::system_clock::time_point when);

// The default framebuffer's back buffer of `width` × `height` pixels; empty when it cannot be read.
ScreenshotImage readBackBuffer(uint32_t width, uint32_t height);

// Writes `image` as PNG (creating the folder). Returns false, and logs the file and the reason, when it
// cannot.
bool writePng(const std::filesystem::path& file, const ScreenshotImage& image);

}  // namespace orvel
