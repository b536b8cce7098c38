#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string_view>

#include "halvo/script/AngelScript.h"

namespace halvo {

namespace detail {
struct ScriptContextPool;
}

// Owner of the process's AngelScript engine. Compiler messages are discarded; each thread that runs
// script code gets one context of its own on its first request and keeps it until the thread ends.
// The standard add-ons are registered at construction (date-time, arrays as the default array type,
// string, string utilities, math functions, any, dictionary, file); the script-visible game and math
// types are registered afterwards through registerTypes, before the first module is built.
class ScriptEngine {
public:
    // Deepest script call stack a context may grow to, in bytes. Runaway recursion in a script then
    // ends its call with a "Stack overflow" script exception instead of exhausting memory.
    static constexpr unsigned kMaxContextStackBytes = 1u << 20;

    ScriptEngine();
    ~ScriptEngine();
    ScriptEngine(const ScriptEngine&) = delete;
    ScriptEngine& operator=(const ScriptEngine&) = delete;

    // The raw engine, for registration and for the modules.
    asIScriptEngine* engine() const { return engine_; }

    // Runs one registration step (the math types right after creation, the game types when the game
    // context is built) on the raw engine. Registration happens on the frame thread before any module
    // is built; a step reports a failed registration by throwing (see requireRegistered).
    void registerTypes(const std::function<void(asIScriptEngine&)>& registrar) { registrar(*engine_); }

    // Guards the naming of modules, so that two modules built at the same time never share one name.
    std::mutex& moduleNamesMutex() { return moduleNamesMutex_; }

private:
    asIScriptEngine* engine_ = nullptr;
    std::shared_ptr<detail::ScriptContextPool> contexts_;
    std::mutex moduleNamesMutex_;
};

// Throws a runtime error naming `declaration` when a registration call returned a negative result.
int requireRegistered(int result, std::string_view declaration);

}  // namespace halvo
