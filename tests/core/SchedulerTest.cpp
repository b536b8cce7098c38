/*
 * Drives the task scheduler through submit(), wait(), pendingCount() and its destructor, and
 * checks when work counts as finished. Worker counts are picked to suit each check: one worker
 * makes execution order predictable, zero leaves the tasks to the thread that calls wait(), and
 * two or three add real concurrency. Tasks report back through locals captured by reference, so
 * those locals must stay alive until a wait or the scheduler's destruction has finished with the
 * tasks. Short sleeps widen the windows in which an early return would show.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "orvel/core/Profiler.h"
#include "orvel/core/TaskScheduler.h"

using orvel::TaskScheduler;

TEST(TaskScheduler, WaitWithNothingSubmittedReturnsAtOnce) {
    TaskScheduler scheduler(2);
    scheduler.wait();
    EXPECT_EQ(scheduler.pendingCount(), 0);
    EXPECT_EQ(scheduler.workerCount(), 2u);
}

TEST(TaskScheduler, EveryTaskRunsExactlyOnceBeforeWaitReturns) {
    for (uint32_t workers : {1u, 3u}) {
        TaskScheduler scheduler(workers);
        std::vector<std::atomic<int>> runs(10);
        for (auto& r : runs) r = 0;
        for (int i = 0; i < 10; ++i) {
            scheduler.submit([&runs, i] {
                // The last task outlasts the others by far, so it is still running after the queue
                // has emptied. A wait() that looked only at the queue would return early and leave
                // runs[9] at 0.
                std::this_thread::sleep_for(std::chrono::milliseconds(i == 9 ? 30 : 1));
                ++runs[i];
            });
        }
        // runs is declared after the scheduler and is destroyed first, so the tasks must be over
        // before this scope ends.
        scheduler.wait();
        for (auto& r : runs) EXPECT_EQ(r.load(), 1) << workers << " workers";
    }
}

TEST(TaskScheduler, WaitCoversTasksSubmittedFromTasks) {
    TaskScheduler scheduler(1);
    std::atomic<int> done{0};
    scheduler.submit([&] {
        // The inner task is submitted while the outer one is still running, so there is no moment
        // between them with nothing outstanding. The sleep keeps it unfinished well after the
        // outer task has ended.
        scheduler.submit([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ++done;
        });
        ++done;
    });
    scheduler.wait();
    EXPECT_EQ(done.load(), 2);
}

TEST(TaskScheduler, WaitReturnsAfterTheTaskAndWhatItHeldAreGone) {
    // Captured state whose destruction takes a while, like a resource released by its load task.
    struct SlowToRelease {
        explicit SlowToRelease(std::atomic<bool>* flag) : released(flag) {}
        std::atomic<bool>* released;
        ~SlowToRelease() {
            // The delay separates the end of the task's call from the end of its captures. If
            // wait() returned after the call alone, released would still be false when checked.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            released->store(true);
        }
    };
    TaskScheduler scheduler(1);
    for (int round = 0; round < 5; ++round) {
        std::atomic<bool> released{false};
        auto held = std::make_shared<SlowToRelease>(&released);
        scheduler.submit([held = std::move(held)] {});
        // Let the worker take it, so that the worker, not this thread, destroys it.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        scheduler.wait();
        ASSERT_TRUE(released.load()) << round;
    }
}

TEST(TaskScheduler, DestructionJoinsPromptlyAndDropsQueuedTasks) {
    std::atomic<int> ran{0};
    auto start = std::chrono::steady_clock::now();
    {
        TaskScheduler scheduler(1);
        // The first task runs until destruction has begun, so the others are still queued then,
        // however fast the worker is.
        scheduler.submit([&] {
            while (!scheduler.stopping()) std::this_thread::yield();
            ++ran;
        });
        for (int i = 0; i < 100; ++i) scheduler.submit([&] { ++ran; });
    }
    // The count is 1 if the worker took the first task and 0 if destruction came first. A queued
    // task that still ran would raise it.
    EXPECT_LE(ran.load(), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(TaskScheduler, SingleWorkerRunsTasksInSubmissionOrder) {
    TaskScheduler scheduler(1);
    std::vector<int> order;
    std::mutex mutex;
    for (int i = 0; i < 50; ++i) {
        scheduler.submit([&, i] {
            std::lock_guard lock(mutex);
            order.push_back(i);
        });
    }
    // Wait without helping so only the worker runs them.
    while (scheduler.pendingCount() != 0) std::this_thread::yield();
    ASSERT_EQ(order.size(), 50u);
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
}

TEST(TaskScheduler, ATaskThatThrowsInsideWaitStillFinishes) {
    TaskScheduler scheduler(0);  // only waiters run tasks
    std::atomic<int> ran{0};
    scheduler.submit([] { throw std::runtime_error("task failed"); });
    scheduler.submit([&] { ++ran; });
    // The exception leaves wait() before the second task is reached. With no workers nothing else
    // can run that task, so exactly one is pending until the next wait().
    EXPECT_THROW(scheduler.wait(), std::runtime_error);
    ASSERT_EQ(scheduler.pendingCount(), 1) << "the failed task no longer counts";
    scheduler.wait();
    EXPECT_EQ(ran.load(), 1);
    EXPECT_EQ(scheduler.pendingCount(), 0);
}

TEST(TaskScheduler, OnThreadStartRunsOncePerWorker) {
    std::atomic<int> started{0};
    {
        TaskScheduler scheduler(3, [&] { ++started; });
        while (started.load() < 3) std::this_thread::yield();
    }
    // Checked again after the workers have joined, when a repeated callback would show as more
    // than 3.
    EXPECT_EQ(started.load(), 3);
}

TEST(TaskScheduler, ProfilerNamesWorkersAndCountsTaskSamples) {
    // Created before the scheduler and destroyed after its scope, so the profiler exists for the
    // workers' whole life.
    orvel::profiler::create();
    {
        TaskScheduler scheduler(3);
        for (int i = 0; i < 20; ++i) scheduler.submit([] {});
        scheduler.wait();
        // Workers name themselves as they start, which may be after the tasks are done.
        for (int i = 0; i < 5000 && orvel::profiler::threadNames().size() < 3; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        auto names = orvel::profiler::threadNames();
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"Worker thread 1", "Worker thread 2", "Worker thread 3"}));
        // Tasks run by this thread inside wait() are counted too, so the total does not depend on
        // who ran them.
        EXPECT_EQ(orvel::profiler::sampleCount("orvel_process_task"), 20u);
    }
    orvel::profiler::destroy();
}

TEST(TaskSchedulerConcurrent, ManySubmittersAndWaiters) {
    TaskScheduler scheduler(2);
    std::atomic<int> total{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) scheduler.submit([&] { ++total; });
            scheduler.wait();
        });
    }
    for (auto& t : threads) t.join();
    scheduler.wait();
    EXPECT_EQ(total.load(), 600);
}
