/*
 * Turns script files into modules and remembers a hash of the source each one last compiled from.
 * First loads and reloads both pass through readSource and then build, which records the hash only
 * on success; changedSinceBuild reads the file again and compares it with that record. A mutex of
 * its own guards the hash table, and it is not held while a file is read or compiled.
 */
#include "halvo/script/ScriptManager.h"

#include <utility>

#include "orvel/core/FileIO.h"
#include "orvel/core/Hash.h"
#include "orvel/core/Log.h"

namespace halvo {

const char ScriptResourceName[] = "Script";

ScriptManager::ScriptManager(std::shared_ptr<orvel::TaskScheduler> scheduler, std::shared_ptr<ScriptEngine> engine)
    : ResourceManager(std::move(scheduler)), engine_(std::move(engine)) {}

ScriptManager::ResourcePtr ScriptManager::get(std::string_view name) {
    return findOrCreate(resourceKey(name), ScriptLoadData{withExtension(name, "as")});
}

std::string ScriptManager::readSource(const std::filesystem::path& relative) const {
    const std::filesystem::path path = findFile(relative);
    if (path.empty()) {
        orvel::logf(orvel::LogLevel::Warning, "Script %s is in none of the search folders; it builds empty",
                    relative.c_str());
        return {};
    }
    orvel::FileReader reader;
    if (!reader.open(path)) {
        orvel::logf(orvel::LogLevel::Warning, "Script %s cannot be opened; it builds empty", path.c_str());
        return {};
    }
    std::string text;
    char buffer[64 * 1024];
    // The size is tested before each read, so the text can end up to one buffer past the limit.
    // That excess matters: addSection refuses only sources larger than kMaxSourceBytes, and a text
    // cut exactly there would compile truncated.
    while (text.size() <= ScriptingModule::kMaxSourceBytes) {
        const size_t read = reader.read(buffer, sizeof(buffer));
        if (read == 0) {
            break;
        }
        text.append(buffer, read);
    }
    return text;
}

std::shared_ptr<ScriptingModule> ScriptManager::load(const ScriptLoadData& request) {
    const std::string name = request.path.string();
    const std::string text = readSource(request.path);
    // Built here on the loader thread; the globals are initialised by the module's first call, on the
    // thread that runs it.
    auto module =
        std::make_shared<ScriptingModule>(engine_, name, ScriptingModule::GlobalsInitialisation::BeforeFirstCall);
    if (!build(*module, request.path, text)) {
        return {};
    }
    return module;
}

bool ScriptManager::build(ScriptingModule& module, const std::filesystem::path& file, const std::string& text) {
    const std::string name = file.string();
    // A failed build keeps the older hash, so changedSinceBuild goes on reporting the edited file
    // as changed.
    if (!module.rebuild(name, text)) return false;
    std::lock_guard lock(builtMutex_);
    builtSources_[name] = orvel::fnv1a64(text);
    return true;
}

bool ScriptManager::changedSinceBuild(const ResourcePtr& resource) const {
    if (!resource || !resource->value()) return false;
    const std::filesystem::path file = loadDataOf(resource->handle).path;
    // Read before the lock: a mission's file is small, and the reader may be slow.
    const uint64_t now = orvel::fnv1a64(readSource(file));
    std::lock_guard lock(builtMutex_);
    const auto built = builtSources_.find(file.string());
    // A missing file builds as empty text and has its hash recorded too, so its later appearance
    // with content counts as a change.
    return built != builtSources_.end() && built->second != now;
}

bool ScriptManager::reload(std::shared_ptr<ScriptingModule>& module, const ScriptLoadData& request) {
    if (!module) {
        module = load(request);
        return module != nullptr;
    }
    // On failure a module that already held a build keeps running it.
    return build(*module, request.path, readSource(request.path));
}

}  // namespace halvo
