#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "halvo/script/AngelScript.h"
#include "halvo/script/ScriptEngine.h"

namespace halvo {

// One compiled script module, built from one script file. The module name is the file's path
// relative to its search folder; the module is discarded from the engine when this object goes.
// The module does not keep the engine alive: once the engine has gone, every operation does nothing.
//
// Global variables are initialised by the build, or, for a module built on one thread and run on
// another (the loader thread builds what the application thread runs), by the first call after the
// build, on the calling thread: initialising a global may run script code, such as a factory of game
// objects, that belongs on the thread that runs the module.
//
// A rebuild of a module that held a successful build carries its globals over through the engine's
// GlobalsCarrier, when it has one: the old values are kept before the build and written into the new
// build right after its globals are initialised.
class ScriptingModule {
public:
    enum class GlobalsInitialisation { AtBuild, BeforeFirstCall };

    // Sources above this size are refused: their build fails.
    static constexpr size_t kMaxSourceBytes = size_t(8) << 20;
    // Sources whose blocks, brackets and statement chains nest deeper than this are refused: the
    // compiler descends recursively and would exhaust the thread's stack long before it gave up.
    static constexpr size_t kMaxNesting = 512;

    ScriptingModule(std::shared_ptr<ScriptEngine> engine, const std::string& name,
                    GlobalsInitialisation globals = GlobalsInitialisation::AtBuild);
    ~ScriptingModule();
    ScriptingModule(const ScriptingModule&) = delete;
    ScriptingModule& operator=(const ScriptingModule&) = delete;

    // Adds one script section (line offset 0) for the next build.
    void addSection(const std::string& name, std::string_view code);
    // Compiles the sections added since the last build. A build that compiles replaces everything the
    // module held and forgets the engine's script errors; one that fails leaves the module's last
    // successful build running, globals and all, and reports where it failed to the engine's output
    // (a module that held no build is left without functions or variables). With no section added
    // since the last build there is nothing to compile: false, and the module stays as it is.
    bool build();
    // Adds one section and builds, as one step: a build running at the same time on another thread
    // neither takes this section nor leaves its own to this build.
    bool rebuild(const std::string& name, std::string_view code);
    // Initialises the global variables the last build left uninitialised (BeforeFirstCall), on the
    // calling thread; the calls below do it themselves. False when an initialisation raised a script
    // exception (logged): the module then runs nothing until it is built again.
    bool initialiseGlobals();
    // Runs the module's global function `name` once, without arguments, on the calling thread's
    // context. Nothing runs when there is no such function; results and script exceptions are not
    // examined.
    void callFunction(const std::string& name);
    // Runs the module's global function declared as `declaration` (for example "void f(float)") once
    // with `argument`, like `callFunction`. Nothing runs when there is no such function.
    void callFunction(const std::string& declaration, float argument);
    // Runs the module's global function declared as `declaration`, taking two object handles (for
    // example "void f(Unit@, Unit@)"), once with `first` and `second` (either may be null), like
    // `callFunction`. Nothing runs when there is no such function.
    void callFunction(const std::string& declaration, void* first, void* second);

    // The name the engine knows the module by.
    const std::string& name() const { return name_; }
    // The engine module; valid while the engine lives.
    asIScriptModule* module() const { return module_; }
    // Runs `use` on the engine module, with no build or call running meanwhile (none when the module
    // has gone with the engine): for reading or writing its globals from outside a script call.
    void withModule(const std::function<void(asIScriptModule&)>& use);

    // Upper bound of the recursion depth the compiler needs for `code`: every open bracket, and in a
    // statement every conditional, assignment and control keyword, may add one level; an else-if adds
    // one level, as a nested if does.
    static size_t nestingDepth(std::string_view code);

private:
    // The function `find` picks from the module, on the calling thread, once the module is built and
    // its globals initialised; null otherwise. Called with `mutex_` held.
    asIScriptFunction* prepareCall(const std::function<asIScriptFunction*(asIScriptModule&)>& find);
    // Runs `function` on the calling thread's context after `arguments` has set its arguments; logs a
    // script exception with where it was raised.
    void execute(asIScriptFunction* function, const std::function<bool(asIScriptContext&)>& arguments);
    // Swaps the engine module for a fresh empty one of the same name (the old one is discarded).
    // Called with the engine's build mutex held.
    void replaceEngineModule(ScriptEngine& engine);
    // A new empty engine module named `name`, owned by this object, and the discard of one.
    asIScriptModule* freshEngineModule(ScriptEngine& engine, const std::string& name);
    void discardEngineModule(ScriptEngine& engine, asIScriptModule* module);
    // Tells the engine's output that a build of `section` failed (`error`: the compiler's first error)
    // and the running build goes on.
    static void reportFailedBuild(ScriptEngine& engine, const std::string& section, const std::string& error);
    // Runs the initialisers of the module's globals on the calling thread's context, under the time
    // limit of a call; false when one failed (logged).
    bool runGlobalInitialisers();
    // Hands the carried globals to the new build (globals initialised, with `mutex_` held).
    void restoreCarriedGlobals();

    std::weak_ptr<ScriptEngine> engine_;
    std::string name_;
    asIScriptModule* module_ = nullptr;
    // Sections added since the last build, and whether one of them was refused.
    std::vector<std::pair<std::string, std::string>> pending_;
    bool refused_ = false;
    // Whether the engine module holds a build (then the next build goes into a fresh one).
    bool built_ = false;
    GlobalsInitialisation globals_;
    // Whether the last build's globals still wait for initialiseGlobals, and whether it failed.
    bool globalsPending_ = false;
    bool globalsFailed_ = false;
    // Whether the last build succeeded.
    bool holdsBuild_ = false;
    // What the carrier kept of the last build's globals, for the new build's initialisation.
    std::shared_ptr<GlobalsCarrier> carrier_;
    std::shared_ptr<void> carried_;
    // Serialises builds on the loader worker against calls on the application thread.
    std::recursive_mutex mutex_;
};

}  // namespace halvo
