#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "halvo/script/MathBindings.h"
#include "halvo/script/ScriptEngine.h"
#include "halvo/script/ScriptingModule.h"

namespace testsupport {

// A script engine with the math types, as the engine context sets it up.
inline std::shared_ptr<halvo::ScriptEngine> makeScriptEngine() {
    auto engine = std::make_shared<halvo::ScriptEngine>();
    engine->registerTypes(halvo::registerMathTypes);
    return engine;
}

// A module built from `code`; empty when the build fails.
inline std::shared_ptr<halvo::ScriptingModule> buildModule(const std::shared_ptr<halvo::ScriptEngine>& engine,
                                                           std::string_view code, const std::string& name = "test.as") {
    auto module = std::make_shared<halvo::ScriptingModule>(engine, name);
    module->addSection(name, code);
    return module->build() ? module : nullptr;
}

// The outcome of running one script function on a context of the calling thread.
struct RunResult {
    int state = -1;  // asEXECUTION_*, or the negative result of a failed Prepare
    std::string exception;
};

inline RunResult runFunction(const halvo::ScriptingModule& module, const char* declaration) {
    RunResult result;
    halvo::asIScriptFunction* function = module.module()->GetFunctionByDecl(declaration);
    if (function == nullptr) {
        return result;
    }
    halvo::asIScriptEngine* engine = function->GetEngine();
    halvo::asIScriptContext* context = engine->RequestContext();
    result.state = context->Prepare(function);
    if (result.state >= 0) {
        result.state = context->Execute();
        if (result.state == AngelScript::asEXECUTION_EXCEPTION && context->GetExceptionString() != nullptr) {
            result.exception = context->GetExceptionString();
        }
    }
    engine->ReturnContext(context);
    return result;
}

// The address of a module's global variable (for object variables: the object), or null.
template <class T>
T* globalVariable(const halvo::ScriptingModule& module, const char* name) {
    const int index = module.module()->GetGlobalVarIndexByName(name);
    return index < 0 ? nullptr : static_cast<T*>(module.module()->GetAddressOfGlobalVar(index));
}

// Sizes of the native script math objects (the value and its reference count).
constexpr std::size_t kVec3ObjectBytes = 16;
constexpr std::size_t kMat4ObjectBytes = 68;

// Counts of native allocations and sized frees of the sizes of the math objects, made anywhere in the
// test program (ScriptTestSupport.cpp replaces the global operator new and delete).
struct MathAllocations {
    int64_t allocated = 0;
    int64_t freed = 0;
};
MathAllocations mathAllocations();

// A fresh directory under the system's temporary directory, removed with the object.
class TemporaryDirectory {
public:
    TemporaryDirectory();
    ~TemporaryDirectory();
    const std::filesystem::path& path() const { return path_; }
    void write(const std::filesystem::path& relative, std::string_view text) const;

private:
    std::filesystem::path path_;
};

}  // namespace testsupport
