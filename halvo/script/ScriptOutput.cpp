/*
 * Thins out repeated script errors by counting them per exact message text, and keeps the latest
 * error and print for polling. One mutex guards the counts and both texts, and stays held while
 * logging.
 */
#include "halvo/script/ScriptOutput.h"

#include "orvel/core/Log.h"

namespace halvo {

namespace {
// Whether `count` is one of the counts logged while the repeats go on: 10, 100, 1000, ...
bool loggedWhileRepeating(uint64_t count) {
    // Without this test a count of 1 would pass as a power of ten, and 0 would loop forever below.
    if (count < ScriptOutput::kRepeatLogFactor) return false;
    while (count % ScriptOutput::kRepeatLogFactor == 0) count /= ScriptOutput::kRepeatLogFactor;
    return count == 1;
}
}  // namespace

ScriptOutput::~ScriptOutput() { logRepeatsLocked(); }

void ScriptOutput::reportError(const std::string& message) {
    std::lock_guard lock(mutex_);
    latestError_ = message;
    auto found = errorCounts_.find(message);
    if (found == errorCounts_.end()) {
        // Once the table is full, a new message is not stored, so each recurrence lands in this
        // branch and is logged in full.
        if (errorCounts_.size() < kMaxCountedErrors) errorCounts_.emplace(message, 1);
        orvel::logf(orvel::LogLevel::Error, "%s", message.c_str());
        return;
    }
    const uint64_t count = ++found->second;
    if (loggedWhileRepeating(count)) {
        orvel::logf(orvel::LogLevel::Error, "%s (%llu times so far)", message.c_str(),
                    static_cast<unsigned long long>(count));
    }
}

std::string ScriptOutput::latestError() const {
    std::lock_guard lock(mutex_);
    return latestError_;
}

void ScriptOutput::forgetErrors() {
    std::lock_guard lock(mutex_);
    // Must come before the clear, which drops the counts.
    logRepeatsLocked();
    errorCounts_.clear();
    latestError_.clear();
}

void ScriptOutput::logRepeatsLocked() const {
    for (const auto& [message, count] : errorCounts_) {
        // Skips totals already logged: 100 was reported as it was reached, while 37 was last
        // reported at 10.
        if (count > 1 && !loggedWhileRepeating(count)) {
            orvel::logf(orvel::LogLevel::Error, "%s (%llu times in all)", message.c_str(),
                        static_cast<unsigned long long>(count));
        }
    }
}

void ScriptOutput::print(const std::string& text) {
    std::lock_guard lock(mutex_);
    orvel::logf(orvel::LogLevel::Info, "%s", text.c_str());
    latestPrint_ = text;
    ++prints_;
}

std::string ScriptOutput::latestPrint(uint64_t& number) const {
    std::lock_guard lock(mutex_);
    number = prints_;
    return latestPrint_;
}

}  // namespace halvo
