// The sound output's two sides: the plan on the application thread, the device on the audio thread.

#include "orvel/audio/AudioOutput.h"

#include "orvel/core/Log.h"
#include "orvel/core/Profiler.h"

namespace orvel {

// Runs a sound device on a thread of its own, fed through one shared slot under mutex_.
// Construction starts run(), which opens the device, loads the sounds and leaves their lengths for
// the next update to pass to the planner. Each update then plans and, once the state is Playing,
// overwrites the slot with the newest plan, which run() copies out and applies. The planner takes
// its copy of the sounds before the list is moved into the thread.
AudioOutput::AudioOutput(std::vector<SoundDefinition> sounds, std::string device, uint32_t seed)
    : planner_(sounds, seed) {
    thread_ = std::thread([this, device = std::move(device), sounds = std::move(sounds)]() mutable {
        run(std::move(device), std::move(sounds));
    });
}

// Stops the loop in run() and joins it; a device still opening or loading finishes that first,
// since stopping_ is read only in the loop.
AudioOutput::~AudioOutput() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

AudioOutput::State AudioOutput::waitUntilStarted(std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    wake_.wait_for(lock, limit, [&] { return state() != State::Starting; });
    return state();
}

void AudioOutput::finishStart(State state) {
    {
        // The lock keeps the change from falling between a waiter's check of the state and its
        // sleep, which would lose the wake-up.
        std::lock_guard lock(mutex_);
        state_.store(state, std::memory_order_release);
    }
    wake_.notify_all();
}

void AudioOutput::update() { update(std::chrono::duration<double>(std::chrono::steady_clock::now() - epoch_).count()); }

void AudioOutput::update(double nowSeconds) {
    profiler::ScopedCpuSample sample("Sound");
    {
        std::lock_guard lock(mutex_);
        if (loadedWaiting_) {
            loadedWaiting_ = false;
            planner_.setVariantSeconds(std::move(loaded_));
        }
    }
    planner_.plan(nowSeconds, listener_, volumes_);
    // While Starting or Silent the planner still advances, but nothing is handed over.
    if (state() != State::Playing) return;
    {
        std::lock_guard lock(mutex_);
        shared_.voices = planner_.voices();
        shared_.volumes = volumes_;
        shared_.mixGain = planner_.mixGain();
        sharedPlan_ = ++handedOver_;
    }
    wake_.notify_all();
}

void AudioOutput::run(std::string deviceName, std::vector<SoundDefinition> sounds) {
    profiler::setThreadName("Audio thread");
    std::string why;
    std::unique_ptr<OpenAlDevice> device = OpenAlDevice::open(deviceName, why);
    if (!device) {
        logf(LogLevel::Warning, "Sound: %s; the game plays silent", why.c_str());
        finishStart(State::Silent);
        return;
    }
    std::vector<std::vector<float>> seconds = device->load(sounds);
    {
        std::lock_guard lock(mutex_);
        loaded_ = std::move(seconds);
        loadedWaiting_ = true;
    }
    finishStart(State::Playing);

    uint64_t applied = 0;
    MixFrame frame;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            // Plans can be skipped: if 5 and 6 arrive while 4 is applied, the loop goes straight
            // to 6.
            wake_.wait(lock, [&] { return stopping_ || sharedPlan_ != applied; });
            if (stopping_) break;
            frame = shared_;
            applied = sharedPlan_;
        }
        device->apply(frame);
        sourcesPlaying_.store(device->playingSources(), std::memory_order_release);
        carriedOut_.store(applied, std::memory_order_release);
    }
}

}  // namespace orvel
