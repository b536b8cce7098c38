#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "halvo/script/AngelScript.h"
#include "halvo/script/ScriptOutput.h"

namespace halvo {

namespace detail {
struct ScriptContextPool;
}

// Owner of the process's AngelScript engine. Compiler messages go to the engine log; each thread that runs
// script code gets one context of its own on its first request and keeps it until the thread ends.
// The standard add-ons are registered at construction (date-time, arrays as the default array type,
// string, string utilities, math functions, any, dictionary, file), and "void print(const string &in)",
// which hands its text to the engine's output; the script-visible game and math
// types are registered afterwards through registerTypes, before the first module is built.
// Carries a module's global variables across a rebuild ("Reload scripts"): `keep` reads the old build's
// globals into data of its own, on the building thread with the module's lock held, before the build
// frees them; `restore` writes what it kept into the new build once the new build's globals have their
// initial values, on the thread that initialises them (the application thread for a mission).
class GlobalsCarrier {
public:
    virtual ~GlobalsCarrier() = default;
    virtual std::shared_ptr<void> keep(asIScriptModule& built) = 0;
    virtual void restore(asIScriptModule& rebuilt, const std::shared_ptr<void>& kept) = 0;
};

class ScriptEngine {
public:
    // Deepest script call stack a context may grow to, in bytes (some 7000 calls of a small
    // function). Runaway recursion in a script then ends its call with a "Stack overflow" script
    // exception within a second, instead of exhausting memory: the library's cost of deep recursion
    // grows with the square of the depth.
    static constexpr unsigned kMaxContextStackBytes = 32u << 10;

    ScriptEngine();
    // Releases every thread's context of this engine, then shuts the engine down. No script may be
    // running anywhere at that moment; threads that outlive the engine drop their slot quietly.
    ~ScriptEngine();
    ScriptEngine(const ScriptEngine&) = delete;
    ScriptEngine& operator=(const ScriptEngine&) = delete;

    // The raw engine, for registration and for the modules.
    asIScriptEngine* engine() const { return engine_; }

    // Runs one registration step (the math types right after creation, the game types when the game
    // context is built) on the raw engine. Registration happens on the application thread before any module
    // is built; a step reports a failed registration by throwing (see requireRegistered).
    void registerTypes(const std::function<void(asIScriptEngine&)>& registrar) { registrar(*engine_); }

    // Guards the naming of modules, so that two modules built at the same time never share one name.
    std::mutex& moduleNamesMutex() { return moduleNamesMutex_; }
    // Serialises module builds and discards: the library refuses a build while another module of the
    // same engine is being built. Taken before moduleNamesMutex when both are needed.
    std::mutex& buildMutex() { return buildMutex_; }

    // The carrier every module's rebuild keeps its globals with (none: a rebuild starts them at their
    // initial values). Set and read under the build mutex.
    void setGlobalsCarrier(std::shared_ptr<GlobalsCarrier> carrier) {
        std::lock_guard lock(buildMutex_);
        globalsCarrier_ = std::move(carrier);
    }
    // Called with the build mutex held.
    const std::shared_ptr<GlobalsCarrier>& globalsCarrierLocked() const { return globalsCarrier_; }

    // Where the scripts' errors and prints go.
    ScriptOutput& output() { return output_; }

private:
    asIScriptEngine* engine_ = nullptr;
    std::shared_ptr<detail::ScriptContextPool> contexts_;
    std::mutex buildMutex_;
    std::mutex moduleNamesMutex_;
    std::shared_ptr<GlobalsCarrier> globalsCarrier_;
    ScriptOutput output_;
};

// Counts, on the calling thread and while it lives, the compiler's error messages (which are also
// logged). The library reports a build of sections without any declaration as an error ("Nothing
// was built in the module"); a module build uses this to tell that case from real errors.
// Marks the calling thread as one that builds or runs scripts, so that the library's per-thread data
// is freed when the thread ends. Module builds and calls do this themselves.
void noteScriptThread();

class CompilerErrorCounter;
// The engine's message callback hands every compiler message to this.
void countCompilerMessage(const AngelScript::asSMessageInfo* message);

class CompilerErrorCounter {
public:
    CompilerErrorCounter();
    ~CompilerErrorCounter();
    CompilerErrorCounter(const CompilerErrorCounter&) = delete;
    CompilerErrorCounter& operator=(const CompilerErrorCounter&) = delete;

    int errors() const { return errors_; }
    // The first error counted, as logged ("section:row:column: message"); empty when none was.
    const std::string& firstError() const { return firstError_; }
    // True when the only error was that the sections declared nothing.
    bool onlyNothingBuilt() const { return errors_ == 1 && nothingBuilt_ == 1; }

private:
    friend void countCompilerMessage(const AngelScript::asSMessageInfo* message);
    CompilerErrorCounter* previous_ = nullptr;
    int errors_ = 0;
    int nothingBuilt_ = 0;
    std::string firstError_;
};

// Throws a runtime error naming `declaration` when a registration call returned a negative result.
int requireRegistered(int result, std::string_view declaration);

}  // namespace halvo
