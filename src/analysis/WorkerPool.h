#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace lab::mobile_analysis::detail
{
// Worker count a pool gets: 1 when disabled; otherwise min(max(requested, 1), hardware), where a
// hardware count of 0 or less counts as 2.
int workerCountFor (int requestedWorkers, bool enabled, int hardwareConcurrency) noexcept;

// A parallel-for over at most the requested workers, the calling thread being worker 0. Built and
// destroyed inside one computation. One thread at a time calls parallelFor; a job must not call
// parallelFor of the same pool.
//
// Guarantees: every item runs exactly once; a batch starts only after every worker has left the
// previous one; parallelFor returns only when no worker runs or can still claim an item of its
// batch. When a job throws, the items not yet claimed are skipped, the batch finishes and the
// first exception is rethrown on the calling thread.
class WorkerPool
{
public:
    // Throws std::runtime_error "Cannot start analysis worker thread" when a thread cannot be
    // started (the threads already started are stopped and joined first).
    WorkerPool (int requestedWorkers, bool enabled);
    ~WorkerPool();

    WorkerPool (const WorkerPool&) = delete;
    WorkerPool& operator= (const WorkerPool&) = delete;

    int workerCount() const noexcept { return count; }

    void parallelFor (int itemCount, const std::function<void (int item, int worker)>& job);

private:
    void workerLoop (int worker);
    void claimLoop (int worker, const std::function<void (int, int)>& job, int items);
    void stopThreads();

    int count = 1;
    std::vector<std::thread> threads;
    std::mutex mutex;
    std::condition_variable startCondition;
    std::condition_variable doneCondition;
    bool stopFlag = false;
    uint64_t generation = 0;
    int itemCount = 0;
    std::atomic<int> nextItem { 0 };
    std::atomic<int> remainingItems { 0 };
    const std::function<void (int, int)>* job = nullptr;
    int workersInside = 0;          // pool threads inside the claim loop of the open batch
    std::atomic<bool> failed { false };
    std::exception_ptr firstError;
};
} // namespace lab::mobile_analysis::detail
