#pragma once

#include <LinearMath/btThreads.h>
#include <memory>
#include <vector>

#include "orvel/core/TaskScheduler.h"

namespace orvel {

struct BulletParallelForJobData {
    const btIParallelForBody* body = nullptr;
    int begin = 0;
    int end = 0;
};

struct BulletParallelSumJobData {
    const btIParallelSumBody* body = nullptr;
    btScalar sum = 0;
    int begin = 0;
    int end = 0;
};

// Bullet's parallel loops on the engine's task scheduler. The thread calling a loop (Bullet's solver
// thread) runs jobs too while it waits, so Bullet may count one thread more than the workers.
class BulletTaskScheduler final : public btITaskScheduler {
public:
    explicit BulletTaskScheduler(std::shared_ptr<TaskScheduler> scheduler);

    int getMaxNumThreads() const override;
    int getNumThreads() const override;
    void setNumThreads(int) override {}
    void parallelFor(int begin, int end, int grainSize, const btIParallelForBody& body) override;
    btScalar parallelSum(int begin, int end, int grainSize, const btIParallelSumBody& body) override;
    void sleepWorkerThreadsHint() override {}

private:
    std::shared_ptr<TaskScheduler> scheduler_;
    std::vector<BulletParallelForJobData> forJobs_;
    std::vector<BulletParallelSumJobData> sumJobs_;
};

}  // namespace orvel
