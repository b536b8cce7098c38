#include "halvo/script/ScriptingModule.h"

#include <functional>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

#include "halvo/script/ScriptCallLimit.h"
#include "halvo/script/ScriptEngine.h"
#include "orvel/core/Log.h"

namespace halvo {

namespace {

// Marks an engine module as owned by a ScriptingModule (user data kind of the module).
constexpr AngelScript::asPWORD kOwnerUserData = 0x4d4f44;
// The name of the engine module a new build compiles in while the previous build still runs.
constexpr const char* kNextBuildSuffix = " (next build)";

bool isIdentifierStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool isIdentifierChar(char c) { return isIdentifierStart(c) || (c >= '0' && c <= '9'); }

bool isChainKeyword(std::string_view word) {
    return word == "if" || word == "while" || word == "for" || word == "do" || word == "switch" ||
           word == "namespace" || word == "try" || word == "catch" || word == "return";
}

}  // namespace

size_t ScriptingModule::nestingDepth(std::string_view code) {
    // One frame per open bracket; the bottom frame is the file itself. Each frame counts the chain of
    // nesting constructs in its current statement, and separately the control statements among them
    // (if, while, ...): a statement end keeps those for an "else", which continues its "if" at the
    // same depth. The compiler takes an else-if as one more nested if, so a chain of them costs one
    // level per branch, not three.
    struct Frame {
        size_t chain = 0;
        size_t control = 0;
        size_t endedControl = 0;
    };
    std::vector<Frame> frames(1);
    size_t depth = 0;  // open brackets + the chains of every frame
    size_t deepest = 0;
    auto grow = [&](size_t amount) {
        depth += amount;
        deepest = std::max(deepest, depth);
    };
    auto endStatement = [&](Frame& frame) {
        depth -= frame.chain;
        frame.endedControl = frame.control;
        frame.chain = 0;
        frame.control = 0;
    };

    const size_t n = code.size();
    size_t i = 0;
    while (i < n) {
        const char c = code[i];
        if (c == '/' && i + 1 < n && code[i + 1] == '/') {
            const size_t end = code.find('\n', i);
            i = end == std::string_view::npos ? n : end + 1;
        } else if (c == '/' && i + 1 < n && code[i + 1] == '*') {
            const size_t end = code.find("*/", i + 2);
            i = end == std::string_view::npos ? n : end + 2;
        } else if (c == '"' && code.substr(i, 3) == "\"\"\"") {
            const size_t end = code.find("\"\"\"", i + 3);
            i = end == std::string_view::npos ? n : end + 3;
        } else if (c == '"' || c == '\'') {
            ++i;
            while (i < n && code[i] != c) {
                i += code[i] == '\\' ? 2 : 1;
            }
            ++i;
        } else if (c == '(' || c == '[' || c == '{') {
            frames.emplace_back();
            grow(1);
            ++i;
        } else if (c == ')' || c == ']' || c == '}') {
            if (frames.size() > 1) {
                depth -= frames.back().chain + 1;
                frames.pop_back();
                if (c == '}') {
                    endStatement(frames.back());
                }
            }
            ++i;
        } else if (c == ';') {
            endStatement(frames.back());
            ++i;
        } else if (c == '?') {
            ++frames.back().chain;
            grow(1);
            ++i;
        } else if (c == '=') {
            size_t run = 0;
            while (i < n && code[i] == '=') {
                ++run;
                ++i;
            }
            if (run == 1) {
                ++frames.back().chain;
                grow(1);
            }
        } else if (isIdentifierStart(c)) {
            const size_t start = i;
            while (i < n && isIdentifierChar(code[i])) {
                ++i;
            }
            const std::string_view word = code.substr(start, i - start);
            Frame& frame = frames.back();
            if (word == "else") {
                // An else continues the control statements that the last ';' or '}' ended.
                const size_t restored = frame.endedControl;
                frame.chain += restored;
                frame.control += restored;
                frame.endedControl = 0;
                grow(restored);
            } else if (isChainKeyword(word)) {
                ++frame.chain;
                ++frame.control;
                grow(1);
            }
        } else {
            ++i;
        }
    }
    return deepest;
}

ScriptingModule::ScriptingModule(std::shared_ptr<ScriptEngine> engine, const std::string& name,
                                 GlobalsInitialisation globals)
    : engine_(engine), name_(name), globals_(globals) {
    noteScriptThread();
    asIScriptEngine* raw = engine->engine();
    std::lock_guard lock(engine->moduleNamesMutex());
    // The engine module of this name, unless another ScriptingModule owns it: two owners of one
    // engine module would discard it under each other, so the later one gets a name of its own.
    for (unsigned suffix = 2;; ++suffix) {
        asIScriptModule* existing = raw->GetModule(name_.c_str(), AngelScript::asGM_ONLY_IF_EXISTS);
        if (existing == nullptr || existing->GetUserData(kOwnerUserData) == nullptr) {
            break;
        }
        name_ = name + "#" + std::to_string(suffix);
    }
    module_ = raw->GetModule(name_.c_str(), AngelScript::asGM_CREATE_IF_NOT_EXISTS);
    if (module_ != nullptr) {
        module_->SetUserData(this, kOwnerUserData);
    }
}

ScriptingModule::~ScriptingModule() {
    std::shared_ptr<ScriptEngine> engine = engine_.lock();
    if (engine && module_ != nullptr) {
        // Discarding frees the module's globals, and script arrays ask the library for the thread's
        // active context as they go: the library's per-thread data must be freed on this thread too.
        noteScriptThread();
        std::lock_guard buildLock(engine->buildMutex());
        std::lock_guard lock(engine->moduleNamesMutex());
        module_->SetUserData(nullptr, kOwnerUserData);
        module_->Discard();
    }
    module_ = nullptr;
}

void ScriptingModule::replaceEngineModule(ScriptEngine& engine) {
    discardEngineModule(engine, module_);
    module_ = freshEngineModule(engine, name_);
}

asIScriptModule* ScriptingModule::freshEngineModule(ScriptEngine& engine, const std::string& name) {
    std::lock_guard lock(engine.moduleNamesMutex());
    asIScriptModule* module = engine.engine()->GetModule(name.c_str(), AngelScript::asGM_CREATE_IF_NOT_EXISTS);
    if (module != nullptr) {
        module->SetUserData(this, kOwnerUserData);
    }
    return module;
}

void ScriptingModule::discardEngineModule(ScriptEngine& engine, asIScriptModule* module) {
    std::lock_guard lock(engine.moduleNamesMutex());
    module->SetUserData(nullptr, kOwnerUserData);
    module->Discard();
}

void ScriptingModule::addSection(const std::string& name, std::string_view code) {
    std::lock_guard lock(mutex_);
    std::shared_ptr<ScriptEngine> engine = engine_.lock();
    if (!engine || module_ == nullptr) {
        return;
    }
    if (code.size() > kMaxSourceBytes || nestingDepth(code) > kMaxNesting) {
        refused_ = true;
        return;
    }
    pending_.emplace_back(name, code);
}

bool ScriptingModule::build() {
    noteScriptThread();
    std::lock_guard lock(mutex_);
    std::shared_ptr<ScriptEngine> engine = engine_.lock();
    if (!engine || module_ == nullptr) {
        return false;
    }
    std::vector<std::pair<std::string, std::string>> sections = std::exchange(pending_, {});
    const bool refused = std::exchange(refused_, false);
    if (sections.empty() && !refused) {
        // The library would build nothing, reset the module and report success.
        return false;
    }
    std::lock_guard buildLock(engine->buildMutex());
    // The library's own initialisation after a build would run the initialisers with no time limit:
    // the engine-wide switch is off for this build alone (builds are serialised by the build mutex),
    // and the globals are initialised here or before the first call, under a limit.
    const bool initialiseAtBuild = globals_ == GlobalsInitialisation::AtBuild;
    struct InitialisationSwitch {
        asIScriptEngine* engine;
        ~InitialisationSwitch() { engine->SetEngineProperty(AngelScript::asEP_INIT_GLOBAL_VARS_AFTER_BUILD, true); }
    } restoreDefault{engine->engine()};
    engine->engine()->SetEngineProperty(AngelScript::asEP_INIT_GLOBAL_VARS_AFTER_BUILD, false);
    if (refused && holdsBuild_) {
        reportFailedBuild(*engine, sections.empty() ? name_ : sections.front().first,
                          "the source is too large or nests too deeply");
        return false;
    }
    // A module that runs a build keeps it, globals and all, until a new build has compiled: a mission
    // whose edited file does not compile goes on as it was. The new build goes into a fresh module of a
    // name of its own meanwhile (the library rebuilds a module in place only when nothing refers to its
    // last build any more, and a global array of the module itself does).
    asIScriptModule* running = nullptr;
    if (holdsBuild_) {
        running = module_;
        module_ = freshEngineModule(*engine, name_ + kNextBuildSuffix);
        if (module_ == nullptr) {
            module_ = running;
            return false;
        }
    } else if (built_) {
        // A fresh module of the same name takes the build: the old one goes as soon as nothing else
        // refers to it.
        replaceEngineModule(*engine);
        if (module_ == nullptr) {
            return false;
        }
    }
    built_ = true;
    if (refused) {
        // Leave the module as empty as a failed compilation would: a section that declares nothing.
        module_->AddScriptSection(name_.c_str(), "", 0, 0);
        module_->Build();
        holdsBuild_ = globalsPending_ = globalsFailed_ = false;
        return false;
    }
    for (const auto& [sectionName, code] : sections) {
        module_->AddScriptSection(sectionName.c_str(), code.data(), code.size(), 0);
    }
    CompilerErrorCounter counter;
    const int result = module_->Build();
    // Refused before compiling: the library keeps the sections for its next build, which would then see
    // them twice; a fresh module drops them.
    const bool refusedBeforeCompiling =
        result == AngelScript::asBUILD_IN_PROGRESS || result == AngelScript::asINVALID_CONFIGURATION;
    // Sections that declare nothing (an empty or missing file) make an empty module, which is fine.
    const bool empty = result < 0 && !refusedBeforeCompiling && counter.onlyNothingBuilt() &&
                       module_->GetFunctionCount() == 0 && module_->GetGlobalVarCount() == 0;
    if (result < 0 && !empty) {
        if (running != nullptr) {
            discardEngineModule(*engine, module_);
            module_ = running;
            reportFailedBuild(*engine, sections.front().first, counter.firstError());
            return false;
        }
        if (refusedBeforeCompiling) replaceEngineModule(*engine);
        holdsBuild_ = globalsPending_ = globalsFailed_ = false;
        return false;
    }
    if (running != nullptr) {
        // Only a build whose globals ran has values to carry; otherwise what an earlier build left to
        // carry stays for this one (globals never initialised, or failed).
        if (!globalsFailed_ && !globalsPending_) {
            carrier_ = engine->globalsCarrierLocked();
            carried_ = carrier_ ? carrier_->keep(*running) : nullptr;
        }
        // In one step, so that no module made meanwhile takes the name.
        std::lock_guard names(engine->moduleNamesMutex());
        running->SetUserData(nullptr, kOwnerUserData);
        running->Discard();
        module_->SetName(name_.c_str());
    }
    // The errors of the build replaced belong to what has gone.
    engine->output().forgetErrors();
    holdsBuild_ = globalsPending_ = globalsFailed_ = false;
    if (empty) return true;
    if (initialiseAtBuild && !runGlobalInitialisers()) return false;
    holdsBuild_ = true;
    globalsPending_ = !initialiseAtBuild;
    if (initialiseAtBuild) restoreCarriedGlobals();
    return true;
}

void ScriptingModule::reportFailedBuild(ScriptEngine& engine, const std::string& section, const std::string& error) {
    engine.output().reportError((error.empty() ? section : error) +
                                " (the new build failed; the previous one runs on)");
}

bool ScriptingModule::rebuild(const std::string& name, std::string_view code) {
    std::lock_guard lock(mutex_);
    addSection(name, code);
    return build();
}

bool ScriptingModule::initialiseGlobals() {
    noteScriptThread();
    std::lock_guard lock(mutex_);
    if (!globalsPending_) {
        return !globalsFailed_;
    }
    std::shared_ptr<ScriptEngine> engine = engine_.lock();
    if (!engine || module_ == nullptr) {
        return false;
    }
    globalsPending_ = false;
    globalsFailed_ = !runGlobalInitialisers();
    if (globalsFailed_) {
        orvel::logf(orvel::LogLevel::Error, "%s: the global variables could not be initialised; it runs nothing",
                    name_.c_str());
    } else {
        restoreCarriedGlobals();
    }
    return !globalsFailed_;
}

bool ScriptingModule::runGlobalInitialisers() {
    asIScriptContext* context = module_->GetEngine()->RequestContext();
    if (context == nullptr) {
        return false;
    }
    bool initialised = false;
    {
        // Inside a running call (a script's native function calling in) the library nests the
        // initialisers on the same context, where that call's limit holds them too.
        std::optional<ScriptCallLimit> limit;
        if (context->GetState() != AngelScript::asEXECUTION_ACTIVE) limit.emplace(*context);
        // The library logs which variable failed and the exception through the message callback.
        initialised = module_->ResetGlobalVars(context) >= 0;
        if (limit) limit->logAbort(nullptr);
    }
    module_->GetEngine()->ReturnContext(context);
    return initialised;
}

void ScriptingModule::withModule(const std::function<void(asIScriptModule&)>& use) {
    std::lock_guard lock(mutex_);
    if (!engine_.expired() && module_ != nullptr) use(*module_);
}

void ScriptingModule::restoreCarriedGlobals() {
    const std::shared_ptr<GlobalsCarrier> carrier = std::exchange(carrier_, nullptr);
    const std::shared_ptr<void> carried = std::exchange(carried_, nullptr);
    if (carrier && carried && module_ != nullptr) carrier->restore(*module_, carried);
}

asIScriptFunction* ScriptingModule::prepareCall(const std::function<asIScriptFunction*(asIScriptModule&)>& find) {
    noteScriptThread();
    std::shared_ptr<ScriptEngine> engine = engine_.lock();
    if (!engine || module_ == nullptr || !initialiseGlobals()) {
        return nullptr;
    }
    return find(*module_);
}

void ScriptingModule::execute(asIScriptFunction* function, const std::function<bool(asIScriptContext&)>& arguments) {
    const std::shared_ptr<ScriptEngine> engine = engine_.lock();
    ScriptOutput* output = engine ? &engine->output() : nullptr;
    asIScriptEngine* functionEngine = function->GetEngine();
    asIScriptContext* context = functionEngine->RequestContext();
    if (context == nullptr) {
        return;
    }
    if (context->Prepare(function) < 0 || !arguments(*context)) {
        functionEngine->ReturnContext(context);
        return;
    }
    {
        const ScriptCallLimit limit(*context);
        const int state = context->Execute();
        if (limit.reached()) {
            limit.logAbort(function);
        } else if (state == AngelScript::asEXECUTION_EXCEPTION) {
            const char* section = nullptr;
            int column = 0;
            const int row = context->GetExceptionLineNumber(&column, &section);
            const char* text = context->GetExceptionString();
            const asIScriptFunction* where = context->GetExceptionFunction();
            char message[1024];
            std::snprintf(message, sizeof(message), "%s:%d:%d: script exception in %s: %s",
                          section != nullptr ? section : "", row, column,
                          (where != nullptr ? where : function)->GetDeclaration(), text != nullptr ? text : "");
            if (output != nullptr) {
                output->reportError(message);
            } else {
                orvel::logf(orvel::LogLevel::Error, "%s", message);
            }
        }
    }
    functionEngine->ReturnContext(context);
}

void ScriptingModule::callFunction(const std::string& name) {
    std::lock_guard lock(mutex_);
    asIScriptFunction* function =
        prepareCall([&](asIScriptModule& module) { return module.GetFunctionByName(name.c_str()); });
    if (function != nullptr) execute(function, [](asIScriptContext&) { return true; });
}

void ScriptingModule::callFunction(const std::string& declaration, float argument) {
    std::lock_guard lock(mutex_);
    asIScriptFunction* function =
        prepareCall([&](asIScriptModule& module) { return module.GetFunctionByDecl(declaration.c_str()); });
    if (function == nullptr || function->GetParamCount() != 1) return;
    execute(function, [&](asIScriptContext& context) { return context.SetArgFloat(0, argument) >= 0; });
}

void ScriptingModule::callFunction(const std::string& declaration, void* first, void* second) {
    std::lock_guard lock(mutex_);
    asIScriptFunction* function =
        prepareCall([&](asIScriptModule& module) { return module.GetFunctionByDecl(declaration.c_str()); });
    if (function == nullptr || function->GetParamCount() != 2) return;
    execute(function, [&](asIScriptContext& context) {
        return context.SetArgObject(0, first) >= 0 && context.SetArgObject(1, second) >= 0;
    });
}

}  // namespace halvo
