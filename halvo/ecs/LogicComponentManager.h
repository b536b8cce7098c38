#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "halvo/ecs/ComponentManager.h"
#include "orvel/core/TaskScheduler.h"

namespace halvo {

template <class Manager>
struct LogicImpl : ComponentImpl<Manager> {};

using LogicCallback = std::function<void()>;

// A callback per entity, all called once per `run`, spread over the main scheduler in chunks of
// `grain` dense positions.
template <class Derived, const char* Name>
class LogicComponentManager : public ComponentManager<Derived, LogicImpl<Derived>, Name, 65534>,
                              public ComponentCreator<LogicImpl<Derived>, LogicCallback> {
    using Base = ComponentManager<Derived, LogicImpl<Derived>, Name, 65534>;

public:
    static constexpr size_t kGrowStep = 512;

    explicit LogicComponentManager(std::shared_ptr<orvel::TaskScheduler> scheduler)
        : scheduler_(std::move(scheduler)) {}

    // A logic component without a callback is refused (empty result): `run` would throw out of the
    // scheduler for it every frame.
    std::shared_ptr<LogicImpl<Derived>> create(EntityImpl*) override { return nullptr; }
    std::shared_ptr<LogicImpl<Derived>> create(EntityImpl* entity, LogicCallback callback) override {
        if (!callback) {
            return nullptr;
        }
        return this->createWith(entity, [&](uint16_t handle) { callbacks_[handle] = std::move(callback); });
    }

    void onCreate(uint16_t handle, EntityImpl*) override {
        if (handle >= callbacks_.size()) {
            callbacks_.resize(callbacks_.size() + kGrowStep);
        }
    }

    void onDestroy(uint16_t handle) override { callbacks_[handle] = nullptr; }

    void run(uint16_t grain) {
        const uint32_t n = this->count();
        if (grain >= n) {
            process(0, static_cast<uint16_t>(n));
            return;
        }
        const uint32_t step = grain == 0 ? 1 : grain;
        for (uint32_t begin = 0; begin < n; begin += step) {
            const uint32_t end = begin + step < n ? begin + step : n;
            scheduler_->submit(
                [this, begin, end] { process(static_cast<uint16_t>(begin), static_cast<uint16_t>(end)); });
        }
        scheduler_->wait();
    }

    void process(uint16_t begin, uint16_t end) {
        const uint16_t* dense = this->denseHandles();
        for (uint32_t i = begin; i < end; ++i) {
            callbacks_[dense[i]]();
        }
    }

private:
    std::shared_ptr<orvel::TaskScheduler> scheduler_;
    std::vector<LogicCallback> callbacks_;
};

extern const char PrePhysicsLogicComponentName[];
extern const char PreRenderLogicComponentName[];

// Called by the frame loop before the physics step.
class PrePhysicsLogicComponentManager final
    : public LogicComponentManager<PrePhysicsLogicComponentManager, PrePhysicsLogicComponentName> {
public:
    using LogicComponentManager::LogicComponentManager;
};

// Stored like the pre-physics kind; the frame loop has no step that runs it.
class PreRenderLogicComponentManager final
    : public LogicComponentManager<PreRenderLogicComponentManager, PreRenderLogicComponentName> {
public:
    using LogicComponentManager::LogicComponentManager;
};

}  // namespace halvo
