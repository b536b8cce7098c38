#include "halvo/script/ScriptEngine.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <angelscript/datetime.h>
#include <angelscript/scriptany.h>
#include <angelscript/scriptarray.h>
#include <angelscript/scriptdictionary.h>
#include <angelscript/scriptfile.h>
#include <angelscript/scriptmath.h>
#include <angelscript/scriptstdstring.h>

#include "orvel/core/Log.h"

namespace halvo {

namespace detail {

// Every context created for one engine, on whatever thread. The engine's destruction releases the
// contexts still held by living threads and closes the pool; a thread that ends first releases its
// own context. Either way each context is released exactly once.
struct ScriptContextPool {
    std::mutex mutex;
    bool closed = false;
    std::vector<asIScriptContext*> contexts;
};

}  // namespace detail

namespace {

using detail::ScriptContextPool;

// The calling thread's contexts, one per engine it has run scripts on (in the game there is one
// engine, so one context).
class ThreadContexts {
public:
    ~ThreadContexts() {
        for (Entry& entry : entries_) {
            drop(entry);
        }
        if (usedLibrary_) {
            // The library keeps per-thread data of its own that only asThreadCleanup frees, and only
            // while its thread manager lives; this thread holds a reference to the manager until now.
            AngelScript::asThreadCleanup();
            AngelScript::asUnprepareMultithread();
        }
    }

    void noteLibraryUse() {
        if (!usedLibrary_) {
            usedLibrary_ = true;
            AngelScript::asPrepareMultithread();
        }
    }

    asIScriptContext* get(asIScriptEngine* engine, const std::shared_ptr<ScriptContextPool>& pool) {
        for (const Entry& entry : entries_) {
            if (entry.pool == pool) {
                return entry.context;
            }
        }
        // Entries of engines that have gone hold nothing any more.
        std::erase_if(entries_, [](const Entry& entry) {
            std::lock_guard lock(entry.pool->mutex);
            return entry.pool->closed;
        });
        asIScriptContext* context = engine->CreateContext();
        if (context == nullptr) {
            return nullptr;
        }
        {
            std::lock_guard lock(pool->mutex);
            pool->contexts.push_back(context);
        }
        entries_.push_back(Entry{pool, context});
        noteLibraryUse();
        return context;
    }

private:
    struct Entry {
        std::shared_ptr<ScriptContextPool> pool;
        asIScriptContext* context;
    };

    static void drop(Entry& entry) {
        std::lock_guard lock(entry.pool->mutex);
        if (entry.pool->closed) {
            return;
        }
        std::erase(entry.pool->contexts, entry.context);
        entry.context->Release();
    }

    std::vector<Entry> entries_;
    bool usedLibrary_ = false;
};

thread_local ThreadContexts threadContexts;

thread_local CompilerErrorCounter* activeCounter = nullptr;

// The engine's user data kind that holds its ScriptOutput.
constexpr AngelScript::asPWORD kOutputUserData = 0x4f5554;

// The library's error for a build of sections without a single declaration.
constexpr std::string_view kNothingBuiltMessage = "Nothing was built in the module";

// Compiler messages go to the log as "section:row:column: message"; errors are also counted for a
// build that asks for it. The library's note that a module declares nothing is not an error to the
// game (an empty mission file is allowed), so it is logged as information.
void logMessage(const AngelScript::asSMessageInfo* message, void*) {
    if (message == nullptr) return;
    countCompilerMessage(message);
    const char* text = message->message != nullptr ? message->message : "";
    orvel::LogLevel level = orvel::LogLevel::Info;
    if (message->type == AngelScript::asMSGTYPE_ERROR) {
        level = std::string_view(text) == kNothingBuiltMessage ? orvel::LogLevel::Info : orvel::LogLevel::Error;
    } else if (message->type == AngelScript::asMSGTYPE_WARNING) {
        level = orvel::LogLevel::Warning;
    }
    orvel::logf(level, "%s:%d:%d: %s", message->section != nullptr ? message->section : "", message->row, message->col,
                text);
}

asIScriptContext* requestContext(asIScriptEngine* engine, void* param) {
    // The user parameter is the address of the owning ScriptEngine's pool reference.
    return threadContexts.get(engine, *static_cast<const std::shared_ptr<ScriptContextPool>*>(param));
}

// "void print(const string &in)": the text, after the file and line of the call, to the engine's output.
void printFromScript(const std::string& text) {
    asIScriptContext* context = AngelScript::asGetActiveContext();
    if (context == nullptr) return;
    const char* section = nullptr;
    const int row = context->GetLineNumber(0, nullptr, &section);
    auto* output = static_cast<ScriptOutput*>(context->GetEngine()->GetUserData(kOutputUserData));
    if (output == nullptr) return;
    output->print(std::string(section != nullptr ? section : "") + ":" + std::to_string(row) + ": " + text);
}

void returnContext(asIScriptEngine*, asIScriptContext* context, void*) {
    if (context != nullptr) {
        context->Unprepare();
    }
}

}  // namespace

void noteScriptThread() { threadContexts.noteLibraryUse(); }

void countCompilerMessage(const AngelScript::asSMessageInfo* message) {
    CompilerErrorCounter* counter = activeCounter;
    if (counter == nullptr || message == nullptr || message->type != AngelScript::asMSGTYPE_ERROR) {
        return;
    }
    ++counter->errors_;
    if (counter->firstError_.empty()) {
        counter->firstError_ = std::string(message->section != nullptr ? message->section : "") + ":" +
                               std::to_string(message->row) + ":" + std::to_string(message->col) + ": " +
                               (message->message != nullptr ? message->message : "");
    }
    if (message->message != nullptr && std::string_view(message->message) == kNothingBuiltMessage) {
        ++counter->nothingBuilt_;
    }
}

CompilerErrorCounter::CompilerErrorCounter() : previous_(activeCounter) { activeCounter = this; }

CompilerErrorCounter::~CompilerErrorCounter() { activeCounter = previous_; }

int requireRegistered(int result, std::string_view declaration) {
    if (result < 0) {
        throw std::runtime_error("Failed to register script declaration \"" + std::string(declaration) + "\" (" +
                                 std::to_string(result) + ")");
    }
    return result;
}

namespace {
// The library's property accessor mode 1: only registered functions, no property keyword needed.
constexpr AngelScript::asPWORD kPropertyAccessorsOfRegisteredFunctions = 1;
}  // namespace

ScriptEngine::ScriptEngine() : contexts_(std::make_shared<detail::ScriptContextPool>()) {
    // The library accepts only its own version number here.
    engine_ = AngelScript::asCreateScriptEngine(ANGELSCRIPT_VERSION);
    if (engine_ == nullptr) {
        throw std::runtime_error("Failed to create the script engine");
    }
    engine_->SetMessageCallback(asFUNCTION(logMessage), nullptr, AngelScript::asCALL_CDECL);
    engine_->SetEngineProperty(AngelScript::asEP_MAX_STACK_SIZE, kMaxContextStackBytes);
    // Registered "get_x" and "set_x" methods are read and written as the property "x" by their names
    // alone, as the game's bindings declare them; script functions need the property keyword for it.
    engine_->SetEngineProperty(AngelScript::asEP_PROPERTY_ACCESSOR_MODE, kPropertyAccessorsOfRegisteredFunctions);
    engine_->SetContextCallbacks(requestContext, returnContext, &contexts_);

    AngelScript::RegisterScriptDateTime(engine_);
    AngelScript::RegisterScriptArray(engine_, true);
    AngelScript::RegisterStdString(engine_);
    AngelScript::RegisterStdStringUtils(engine_);
    AngelScript::RegisterScriptMath(engine_);
    AngelScript::RegisterScriptAny(engine_);
    AngelScript::RegisterScriptDictionary(engine_);
    AngelScript::RegisterScriptFile(engine_);
    engine_->SetUserData(&output_, kOutputUserData);
    requireRegistered(
        engine_->RegisterGlobalFunction("void print(const string &in)", AngelScript::asFunctionPtr(printFromScript),
                                        AngelScript::asCALL_CDECL),
        "void print(const string &in)");
}

ScriptEngine::~ScriptEngine() {
    // Shutting down collects the script objects left, on this thread.
    noteScriptThread();
    {
        std::lock_guard lock(contexts_->mutex);
        contexts_->closed = true;
        for (asIScriptContext* context : contexts_->contexts) {
            context->Release();
        }
        contexts_->contexts.clear();
    }
    engine_->ShutDownAndRelease();
}

}  // namespace halvo
