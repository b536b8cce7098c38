/*
 * Splits Bullet's parallel loops into jobs of at most grainSize indices, submits them to the
 * engine's scheduler and blocks until they are done. Job data lives in member arrays that are
 * reused and only grow, so one loop must finish before the next of its kind starts.
 */
#include "orvel/physics/BulletTaskScheduler.h"

namespace orvel {

BulletTaskScheduler::BulletTaskScheduler(std::shared_ptr<TaskScheduler> scheduler)
    : btITaskScheduler("orvelTaskScheduler"), scheduler_(std::move(scheduler)) {}

int BulletTaskScheduler::getMaxNumThreads() const { return static_cast<int>(scheduler_->workerCount()) + 1; }

int BulletTaskScheduler::getNumThreads() const { return static_cast<int>(scheduler_->workerCount()); }

void BulletTaskScheduler::parallelFor(int begin, int end, int grainSize, const btIParallelForBody& body) {
    // An empty range or one that fits a single grain runs on the calling thread, and a grain of
    // zero never reaches the division below.
    if (grainSize >= end - begin || grainSize <= 0) {
        body.forLoop(begin, end);
        return;
    }
    // Rounds up: 0 to 100 with grain 30 gives (100 + 29) / 30 = 4 jobs, the last covering 90 to
    // 100.
    const size_t jobCount = size_t((end - begin + grainSize - 1) / grainSize);
    // Resizing comes before the first submit because jobs hold pointers into the array.
    if (forJobs_.size() < jobCount) {
        forJobs_.resize(jobCount);
    }
    size_t job = 0;
    for (int i = begin; i < end; i += grainSize, ++job) {
        BulletParallelForJobData* data = &forJobs_[job];
        *data = {&body, i, i + grainSize < end ? i + grainSize : end};
        scheduler_->submit([data] { data->body->forLoop(data->begin, data->end); });
    }
    scheduler_->wait();
}

btScalar BulletTaskScheduler::parallelSum(int begin, int end, int grainSize, const btIParallelSumBody& body) {
    if (grainSize >= end - begin || grainSize <= 0) {
        return body.sumLoop(begin, end);
    }
    const size_t jobCount = size_t((end - begin + grainSize - 1) / grainSize);
    if (sumJobs_.size() < jobCount) {
        sumJobs_.resize(jobCount);
    }
    size_t job = 0;
    for (int i = begin; i < end; i += grainSize, ++job) {
        BulletParallelSumJobData* data = &sumJobs_[job];
        *data = {&body, 0, i, i + grainSize < end ? i + grainSize : end};
        scheduler_->submit([data] { data->sum = data->body->sumLoop(data->begin, data->end); });
    }
    scheduler_->wait();
    // Adding in index order after the wait keeps the rounding independent of which job finished
    // first.
    btScalar sum = 0;
    for (size_t i = 0; i < job; ++i) {
        sum += sumJobs_[i].sum;
    }
    return sum;
}

}  // namespace orvel
