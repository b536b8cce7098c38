/*
 * Runs submitted tasks on worker threads and on any thread that calls wait. submit queues a task
 * and counts it in `pending_`; a worker or a waiter pops it under the lock, opens a profiler
 * sample and hands it to runTask, which runs it unlocked and lowers the count. With no workers,
 * tasks run only inside wait.
 */
#include "orvel/core/TaskScheduler.h"

#include <string>

#include "orvel/core/Profiler.h"

namespace orvel {

namespace {
constexpr const char* kTaskSampleName = "orvel_process_task";
}

TaskScheduler::TaskScheduler(uint32_t workerCount, std::function<void()> onThreadStart, std::string threadName) {
    workers_.reserve(workerCount);
    // Starting a thread can throw. The destructor does not run for a half-built object, and
    // destroying a joinable thread ends the process, so the workers already started are stopped
    // and joined here.
    try {
        for (uint32_t i = 0; i < workerCount; ++i) {
            workers_.emplace_back(&TaskScheduler::workerMain, this, i, onThreadStart, threadName);
        }
    } catch (...) {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        condition_.notify_all();
        for (auto& worker : workers_) {
            worker.join();
        }
        throw;
    }
}

TaskScheduler::~TaskScheduler() {
    {
        // Set under the lock, so that a worker between testing its condition and going to sleep
        // cannot miss the notification.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    condition_.notify_all();
    for (auto& worker : workers_) {
        worker.join();
    }
}

void TaskScheduler::submit(Task task) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(task));
    // Counted while the lock is held, so no thread can pop and finish the task before it is
    // counted.
    pending_.fetch_add(1, std::memory_order_acq_rel);
    condition_.notify_one();
}

void TaskScheduler::runTask(Task& task, std::atomic<int64_t>& pending) {
    // The task and what it holds go, and its sample closes, before the count drops: whoever waits
    // then also sees everything the task's destruction does (a resource released by its load task).
    // This happens also when the task throws.
    struct Finish {
        Task& task;
        std::atomic<int64_t>& pending;
        ~Finish() {
            task = nullptr;
            profiler::endCpuSample();
            pending.fetch_sub(1, std::memory_order_acq_rel);
        }
    } finish{task, pending};
    task();
}

void TaskScheduler::wait() {
    while (pending_.load(std::memory_order_acquire) != 0) {
        std::unique_lock lock(mutex_);
        // Tasks may still be running elsewhere, and may queue more, so the loop tests the count
        // again.
        if (queue_.empty()) {
            lock.unlock();
            std::this_thread::yield();
            continue;
        }
        Task task = std::move(queue_.front());
        queue_.pop_front();
        profiler::beginCpuSample(kTaskSampleName);
        lock.unlock();
        runTask(task, pending_);
    }
}

void TaskScheduler::workerMain(uint32_t index, std::function<void()> onThreadStart, std::string threadName) {
    profiler::setThreadName(threadName + " " + std::to_string(index + 1));
    if (onThreadStart) {
        onThreadStart();
    }
    for (;;) {
        std::unique_lock lock(mutex_);
        condition_.wait(lock, [this] { return stopping_.load() || !queue_.empty(); });
        if (stopping_) {
            return;
        }
        Task task = std::move(queue_.front());
        queue_.pop_front();
        profiler::beginCpuSample(kTaskSampleName);
        lock.unlock();
        runTask(task, pending_);
    }
}

}  // namespace orvel
