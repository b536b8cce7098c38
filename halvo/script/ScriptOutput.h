#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace halvo {

// What the scripts of one engine tell the mission's author and the player: their errors and what they
// print. A script that fails every tick raises the same error thirty times a second; the log gets it
// once, then again with its count at every tenfold repeat, and the count of the last run of repeats
// when the errors are forgotten. The latest error stays for the screen until the next reload, the
// latest print for a moment (the game polls both). Any thread.
class ScriptOutput {
public:
    // Distinct errors counted at once; errors beyond them are logged every time, so that a script
    // naming a new value in each message cannot grow the table without end.
    static constexpr size_t kMaxCountedErrors = 256;
    // Every this-fold repeat of an error is logged with its count.
    static constexpr uint64_t kRepeatLogFactor = 10;

    ScriptOutput() = default;
    ~ScriptOutput();
    ScriptOutput(const ScriptOutput&) = delete;
    ScriptOutput& operator=(const ScriptOutput&) = delete;

    // An error of a script ("file:line:column: what happened"): logged unless it is a repeat, and the
    // latest error from now on.
    void reportError(const std::string& message);
    // The latest error since the last forgetErrors; empty when there is none.
    std::string latestError() const;
    // A reload: logs the counts of repeats not logged yet, and the errors start afresh.
    void forgetErrors();

    // What a script printed ("file:line: text"), logged every time.
    void print(const std::string& text);
    // The latest print and its number (0 before the first): a poller shows it when the number changes.
    std::string latestPrint(uint64_t& number) const;

private:
    void logRepeatsLocked() const;

    mutable std::mutex mutex_;
    std::unordered_map<std::string, uint64_t> errorCounts_;
    std::string latestError_;
    std::string latestPrint_;
    uint64_t prints_ = 0;
};

}  // namespace halvo
