#pragma once

#include <chrono>

#include "halvo/script/AngelScript.h"

namespace halvo {

// Holds one call into a script to a time limit: while the object lives, the context's line callback
// aborts the call once it has run longer than the limit, and remembers where the script was then. An
// endless loop in a mission so ends its call instead of freezing the thread that runs it; the context
// serves later calls as before. Wall time, because a script that spins never yields: the limit is far
// beyond what a sound call takes, even on a slow or busy machine under a sanitizer.
class ScriptCallLimit {
public:
    static constexpr std::chrono::milliseconds kLimit{500};
    // The clock is read every this many statements: a call overruns its limit by at most as many.
    static constexpr unsigned kLinesPerClockRead = 32;

    explicit ScriptCallLimit(asIScriptContext& context, std::chrono::steady_clock::duration limit = kLimit);
    ~ScriptCallLimit();
    ScriptCallLimit(const ScriptCallLimit&) = delete;
    ScriptCallLimit& operator=(const ScriptCallLimit&) = delete;

    // Whether the limit ended the call.
    bool reached() const { return reached_; }
    // Logs, once the limit has ended the call, one error line: where the script was, the function the
    // call started with (`called`; null: the one it was in) and the limit.
    void logAbort(const asIScriptFunction* called) const;

private:
    static void onLine(asIScriptContext* context, ScriptCallLimit* limit);

    asIScriptContext& context_;
    std::chrono::steady_clock::duration limit_;
    std::chrono::steady_clock::time_point deadline_;
    unsigned linesSinceClock_ = 0;
    bool reached_ = false;
    // Where the script was when the limit ended it.
    const char* section_ = nullptr;
    int row_ = 0;
    int column_ = 0;
    const asIScriptFunction* function_ = nullptr;
};

}  // namespace halvo
