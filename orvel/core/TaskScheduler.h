#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orvel {

// The engine's thread pool: a fixed set of workers taking tasks from one FIFO queue. `wait` returns
// once every task submitted so far has finished and been destroyed (with whatever it held); the
// waiting thread runs queued tasks meanwhile. A task that throws still counts as finished: the error
// leaves the `wait` that ran it (on a worker it ends the process, as any escaping error does).
class TaskScheduler {
public:
    using Task = std::function<void()>;

    // The workers are named "<threadName> 1", "<threadName> 2" … in the profiler.
    explicit TaskScheduler(uint32_t workerCount, std::function<void()> onThreadStart = {},
                           std::string threadName = "Worker thread");
    ~TaskScheduler();
    TaskScheduler(const TaskScheduler&) = delete;
    TaskScheduler& operator=(const TaskScheduler&) = delete;

    void submit(Task task);
    // Must not be called from inside a task of this scheduler: that task is still pending.
    void wait();
    uint32_t workerCount() const { return static_cast<uint32_t>(workers_.size()); }
    int64_t pendingCount() const { return pending_.load(std::memory_order_acquire); }
    // Whether destruction has begun: the workers finish the task they run and drop the queued ones. A
    // long task may poll it to end early.
    bool stopping() const { return stopping_.load(); }

private:
    void workerMain(uint32_t index, std::function<void()> onThreadStart, std::string threadName);
    static void runTask(Task& task, std::atomic<int64_t>& pending);

    std::vector<std::thread> workers_;
    std::deque<Task> queue_;
    std::mutex mutex_;
    std::condition_variable condition_;
    std::atomic<bool> stopping_{false};
    std::atomic<int64_t> pending_{0};
};

}  // namespace orvel
