#include "halvo/script/ScriptCallLimit.h"

#include <string>

#include "orvel/core/Log.h"

namespace halvo {

ScriptCallLimit::ScriptCallLimit(asIScriptContext& context, std::chrono::steady_clock::duration limit)
    : context_(context), limit_(limit), deadline_(std::chrono::steady_clock::now() + limit) {
    context_.SetLineCallback(asFUNCTION(onLine), this, AngelScript::asCALL_CDECL);
}

ScriptCallLimit::~ScriptCallLimit() { context_.ClearLineCallback(); }

void ScriptCallLimit::onLine(asIScriptContext* context, ScriptCallLimit* limit) {
    // The library calls back at every statement and loop turn; reading the clock at each of them made
    // a tight script loop a fifth slower again than the callback alone does.
    if (++limit->linesSinceClock_ < kLinesPerClockRead) return;
    limit->linesSinceClock_ = 0;
    if (limit->reached_ || std::chrono::steady_clock::now() < limit->deadline_) return;
    limit->reached_ = true;
    limit->row_ = context->GetLineNumber(0, &limit->column_, &limit->section_);
    limit->function_ = context->GetFunction(0);
    context->Abort();
}

void ScriptCallLimit::logAbort(const asIScriptFunction* called) const {
    if (!reached_) return;
    if (called == nullptr) called = function_;
    const double seconds = std::chrono::duration<double>(limit_).count();
    const char* section = section_ != nullptr ? section_ : "";
    // The library writes every declaration into one buffer of the thread: the first is copied.
    const std::string calledDeclaration = called != nullptr ? called->GetDeclaration() : "";
    if (function_ != nullptr && function_ != called) {
        orvel::logf(orvel::LogLevel::Error, "%s:%d:%d: script call of %s aborted in %s: it ran longer than %.1f s",
                    section, row_, column_, calledDeclaration.c_str(), function_->GetDeclaration(), seconds);
    } else {
        orvel::logf(orvel::LogLevel::Error, "%s:%d:%d: script call of %s aborted: it ran longer than %.1f s", section,
                    row_, column_, calledDeclaration.c_str(), seconds);
    }
}

}  // namespace halvo
