#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orvel/core/Handles.h"
#include "orvel/core/Hash.h"
#include "orvel/core/LoadStatus.h"
#include "orvel/core/Log.h"
#include "orvel/core/Profiler.h"
#include "orvel/core/TaskScheduler.h"

namespace halvo {

// A held resource: the manager and the slot. Its current value lives in the manager and is empty
// until the load has finished (and stays empty when the load failed).
template <class Manager, class Value>
struct Resource {
    std::shared_ptr<Manager> manager;
    uint16_t handle = orvel::kInvalidHandle;

    // A copy of the current value; hold it for the duration of one use.
    Value value() const { return manager->valueOf(handle); }
};

// "name" with its extension replaced by (or extended with) `extension`.
inline std::filesystem::path withExtension(std::string_view name, const char* extension) {
    std::filesystem::path path(name);
    path.replace_extension(extension);
    return path;
}

// The key of a resource requested by name: 64-bit FNV-1a over the caller's text.
inline uint64_t resourceKey(std::string_view name) { return orvel::fnv1a64(name); }

// Fixed-capacity cache of shared resources of one kind, keyed by a 64-bit key. A lookup of a key that
// is not alive allocates a slot and starts the load, on the scheduler when there is one, otherwise
// at once. The slot is freed when the last holder lets go.
//
// The tables are shared between the application thread and the loader worker and are guarded by one mutex;
// values are copied in and out under it, while loads run outside it. Load and reload tasks of one
// manager run one at a time even when a thread waiting on the loader runs queued tasks itself (a
// second loader then): a reload never runs twice at once on one value.
template <class Derived, class Value, class LoadData, const char* Name, uint16_t Capacity>
class ResourceManager : public std::enable_shared_from_this<Derived> {
public:
    using ResourceType = Resource<Derived, Value>;
    using ResourcePtr = std::shared_ptr<ResourceType>;
    using LoadDataType = LoadData;
    using ValueType = Value;
    static constexpr const char* kName = Name;
    static constexpr uint16_t kCapacity = Capacity;
    static constexpr uint32_t kBucketCount = uint32_t(Capacity) * 3 / 2;

    explicit ResourceManager(std::shared_ptr<orvel::TaskScheduler> scheduler)
        : scheduler_(std::move(scheduler)),
          holders_(Capacity),
          values_(Capacity),
          loadData_(Capacity),
          keys_(Capacity, 0),
          nameMap_(std::make_unique<NameMap>()) {}

    virtual ~ResourceManager() = default;
    ResourceManager(const ResourceManager&) = delete;
    ResourceManager& operator=(const ResourceManager&) = delete;

    // Creates and loads a new resource object; an empty value on any failure.
    virtual Value load(const LoadData& request) = 0;
    // Loads again from the same request, updating `value` in place or replacing it. On failure
    // returns false and leaves `value` as it was.
    virtual bool reload(Value& value, const LoadData& request) = 0;

    // The live resource of `key`, or a new one whose load has been started.
    ResourcePtr findOrCreate(uint64_t key, LoadData request) {
        std::shared_ptr<Derived> self = this->shared_from_this();
        std::unique_lock lock(mutex_);
        uint16_t handle = nameMap_->find(key);
        if (handle != orvel::kInvalidHandle) {
            if (ResourcePtr existing = holders_[handle].lock()) {
                return existing;
            }
            // The last holder has just gone and its release has not run yet: the dying slot gives
            // up the key so that this lookup gets a fresh resource.
            nameMap_->removeIfMapped(key, handle);
        }
        handle = handleAlloc_.alloc();
        if (handle == orvel::kInvalidHandle) {
            throw std::runtime_error("Failed to allocate resource handle");
        }
        if (!nameMap_->insert(key, handle)) {
            handleAlloc_.free(handle);
            throw std::runtime_error("Failed to allocate resource handle");
        }
        keys_[handle] = key;
        ResourcePtr resource(new ResourceType{self, handle}, [](ResourceType* r) { r->manager->release(r); });
        holders_[handle] = resource;
        loadData_[handle] = request;
        lock.unlock();

        if (scheduler_) {
            auto task = std::make_shared<LoadTaskData>(LoadTaskData{self, resource});
            scheduler_->submit([task] { loadTask(*task); });
        } else {
            Value value = safeLoad(request);
            lock.lock();
            values_[handle] = std::move(value);
        }
        return resource;
    }

    // The first existing path `directory / relative` over the search paths, or an empty path.
    std::filesystem::path findFile(const std::filesystem::path& relative) const {
        for (const std::filesystem::path& directory : searchPaths()) {
            std::filesystem::path candidate = directory / relative;
            std::error_code error;
            if (std::filesystem::exists(std::filesystem::status(candidate, error))) {
                return candidate;
            }
        }
        return {};
    }

    // Reloads every live resource: on the loader, queued behind the loads already queued, or at once
    // when the manager has no scheduler.
    void reloadAll() {
        std::vector<ResourcePtr> live;
        {
            std::lock_guard lock(mutex_);
            live.reserve(handleAlloc_.count());
            for (uint16_t i = 0; i < handleAlloc_.count(); ++i) {
                if (ResourcePtr resource = holders_[handleAlloc_.handleAt(i)].lock()) {
                    live.push_back(std::move(resource));
                }
            }
        }
        std::shared_ptr<Derived> self = this->shared_from_this();
        for (ResourcePtr& resource : live) {
            if (scheduler_) {
                auto task = std::make_shared<LoadTaskData>(LoadTaskData{self, std::move(resource)});
                scheduler_->submit([task] { reloadTask(*task); });
            } else {
                LoadTaskData data{self, std::move(resource)};
                reloadTask(data);
            }
        }
    }

    // Reloads `resource` on the calling thread, after the load or reload task running now, if any.
    void reloadNow(const ResourcePtr& resource) {
        LoadTaskData data{this->shared_from_this(), resource};
        reloadTask(data);
    }

    // The deleter of every ResourcePtr; runs when the last holder lets go.
    void release(ResourceType* resource) {
        const uint16_t handle = resource->handle;
        Value dropped;
        {
            std::lock_guard lock(mutex_);
            holders_[handle].reset();
            dropped = std::exchange(values_[handle], Value{});
            loadData_[handle] = LoadData{};
            nameMap_->removeIfMapped(keys_[handle], handle);
            keys_[handle] = 0;
            handleAlloc_.free(handle);
        }
        dropped = Value{};
        // Last: this may drop the final reference to the manager itself.
        delete resource;
    }

    // Whether the name map holds `key` (a live resource, loaded or not).
    bool containsKey(uint64_t key) const {
        std::lock_guard lock(mutex_);
        return nameMap_->find(key) != orvel::kInvalidHandle;
    }

    Value valueOf(uint16_t handle) const {
        std::lock_guard lock(mutex_);
        return values_[handle];
    }

    LoadData loadDataOf(uint16_t handle) const {
        std::lock_guard lock(mutex_);
        return loadData_[handle];
    }

    void addSearchPath(std::filesystem::path directory) {
        std::lock_guard lock(mutex_);
        searchPaths_.push_back(std::move(directory));
    }

    std::vector<std::filesystem::path> searchPaths() const {
        std::lock_guard lock(mutex_);
        return searchPaths_;
    }

    uint16_t liveCount() const {
        std::lock_guard lock(mutex_);
        return handleAlloc_.count();
    }

    const std::shared_ptr<orvel::TaskScheduler>& scheduler() const { return scheduler_; }

protected:
    struct LoadTaskData {
        std::shared_ptr<Derived> manager;
        ResourcePtr resource;
    };

    // The request as the log names it: its file where it has one.
    static std::string describe(const LoadData& request) {
        if constexpr (requires { request.path; }) {
            return std::filesystem::path(request.path).string();
        } else {
            return "a request";
        }
    }

    // One log line for a load or reload whose reader failed (an exception is logged by the caller of
    // load and reload instead): the file found on the search folders, or else the one asked for, and
    // the reader's reason. The resource keeps its value (empty after a failed first load).
    static void logFailure(const char* action, const std::filesystem::path& found,
                           const std::filesystem::path& requested, orvel::LoadStatus status) {
        const std::filesystem::path& file = found.empty() ? requested : found;
        orvel::logf(orvel::LogLevel::Error, "%s: %s %s failed: %s", kName, action,
                    file.empty() ? "(no file)" : file.c_str(), status.reason());
    }

    Value safeLoad(const LoadData& request) {
        // Each load is a scope of its own in the profiler, named after the kind of resource.
        orvel::profiler::ScopedCpuSample sample(kName);
        try {
            return static_cast<Derived*>(this)->load(request);
        } catch (const std::exception& error) {
            orvel::logf(orvel::LogLevel::Error, "%s: loading %s failed: %s", kName, describe(request).c_str(),
                        error.what());
            return Value{};
        }
    }

    static void loadTask(LoadTaskData& data) {
        Derived& manager = *data.manager;
        const uint16_t handle = data.resource->handle;
        std::lock_guard taskLock(manager.taskMutex_);
        const LoadData request = manager.loadDataOf(handle);
        Value value = manager.safeLoad(request);
        Value previous;
        {
            std::lock_guard lock(manager.mutex_);
            previous = std::exchange(manager.values_[handle], std::move(value));
        }
    }

    static void reloadTask(LoadTaskData& data) {
        Derived& manager = *data.manager;
        const uint16_t handle = data.resource->handle;
        std::lock_guard taskLock(manager.taskMutex_);
        Value current;
        LoadData request;
        {
            std::lock_guard lock(manager.mutex_);
            current = manager.values_[handle];
            request = manager.loadData_[handle];
        }
        Value updated = current;
        bool reloaded = false;
        try {
            reloaded = manager.reload(updated, request);
        } catch (const std::exception& error) {
            orvel::logf(orvel::LogLevel::Error, "%s: reloading %s failed: %s", kName, describe(request).c_str(),
                        error.what());
            reloaded = false;
        }
        if (reloaded && updated != current) {
            std::lock_guard lock(manager.mutex_);
            std::swap(manager.values_[handle], updated);
        }
    }

private:
    using NameMap = orvel::HandleHashMap<kBucketCount, uint64_t>;

    std::shared_ptr<orvel::TaskScheduler> scheduler_;
    mutable std::mutex mutex_;
    // Held by a load or reload task for its whole run; never taken while mutex_ is held.
    std::mutex taskMutex_;
    std::vector<std::weak_ptr<ResourceType>> holders_;
    std::vector<Value> values_;
    std::vector<LoadData> loadData_;
    std::vector<uint64_t> keys_;
    std::unique_ptr<NameMap> nameMap_;
    orvel::HandleAlloc<Capacity> handleAlloc_;
    std::vector<std::filesystem::path> searchPaths_;
};

}  // namespace halvo
