#pragma once

// The engine log's lines written while an object of this type lives, read from standard error (where
// every line goes). Header-only.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace testsupport {

class CapturedLog {
public:
    CapturedLog() { ::testing::internal::CaptureStderr(); }
    ~CapturedLog() {
        if (capturing_) ::testing::internal::GetCapturedStderr();
    }
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;

    // Stops capturing and returns the lines written so far; later calls return the same lines.
    const std::vector<std::string>& lines() {
        if (capturing_) {
            capturing_ = false;
            std::istringstream in(::testing::internal::GetCapturedStderr());
            for (std::string line; std::getline(in, line);) lines_.push_back(line);
        }
        return lines_;
    }

    // The lines that contain every one of `parts`.
    std::vector<std::string> linesWith(std::initializer_list<std::string> parts) {
        std::vector<std::string> found;
        for (const std::string& line : lines()) {
            bool all = true;
            for (const std::string& part : parts) all = all && line.find(part) != std::string::npos;
            if (all) found.push_back(line);
        }
        return found;
    }

    // Everything captured, one line after another, for failure messages.
    std::string text() {
        std::string all;
        for (const std::string& line : lines()) all += line + "\n";
        return all;
    }

private:
    bool capturing_ = true;
    std::vector<std::string> lines_;
};

}  // namespace testsupport
