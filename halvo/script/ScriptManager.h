#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "halvo/resources/ResourceManager.h"
#include "halvo/script/ScriptEngine.h"
#include "halvo/script/ScriptingModule.h"

namespace halvo {

// The script file of a request: the name with the extension "as", relative to a search folder.
struct ScriptLoadData {
    std::filesystem::path path;
};

extern const char ScriptResourceName[];

// Finds, reads, compiles and reloads script files by name. A module is named after its relative file
// name, which is also the name of its one section. A file on no search folder builds as an empty
// module; a file that does not compile leaves the resource empty.
class ScriptManager : public ResourceManager<ScriptManager, std::shared_ptr<ScriptingModule>, ScriptLoadData,
                                             ScriptResourceName, 1024> {
public:
    ScriptManager(std::shared_ptr<orvel::TaskScheduler> scheduler, std::shared_ptr<ScriptEngine> engine);

    // The script "name" (key: FNV-1a of the name as given; file: the name with the extension "as").
    ResourcePtr get(std::string_view name);

    std::shared_ptr<ScriptingModule> load(const ScriptLoadData& request) override;
    // Rebuilds the existing module in place; a build that fails leaves it without functions. A
    // resource whose first load failed gets a freshly built module instead.
    bool reload(std::shared_ptr<ScriptingModule>& module, const ScriptLoadData& request) override;

    const std::shared_ptr<ScriptEngine>& scriptEngine() const { return engine_; }

    // Whether the file of `resource`, which holds a build, now reads otherwise than the source of that
    // build. False while the resource has not been built yet.
    bool changedSinceBuild(const ResourcePtr& resource) const;

private:
    // The file text: empty when the file is on no search folder or cannot be read; sources above the
    // module's size limit are cut just past it, so the build refuses them without reading them whole.
    std::string readSource(const std::filesystem::path& relative) const;

    // Builds `text` into `module` and notes which text the file's build holds when it compiled.
    bool build(ScriptingModule& module, const std::filesystem::path& file, const std::string& text);

    std::shared_ptr<ScriptEngine> engine_;
    // The FNV-1a of the source of each file's last build that compiled, by its relative file name.
    mutable std::mutex builtMutex_;
    std::unordered_map<std::string, uint64_t> builtSources_;
};

}  // namespace halvo
