/*
 * Spreads the items of a batch over the calling thread and a fixed set of waiting threads.
 * parallelFor publishes a batch under the mutex and raises the generation; woken workers register
 * themselves, then claim items from a shared atomic counter alongside the caller. The caller
 * closes the batch once every item is accounted for and no worker is inside.
 */
#include "analysis/WorkerPool.h"

#include <algorithm>
#include <stdexcept>

namespace lab::mobile_analysis::detail
{
int workerCountFor (int requestedWorkers, bool enabled, int hardwareConcurrency) noexcept
{
    if (! enabled)
        return 1;

    const int requested = requestedWorkers < 2 ? 1 : requestedWorkers;
    const int hardware = hardwareConcurrency <= 0 ? 2 : hardwareConcurrency;
    return std::max (1, std::min (requested, hardware));
}

WorkerPool::WorkerPool (int requestedWorkers, bool enabled)
    : count (workerCountFor (requestedWorkers, enabled, (int) std::thread::hardware_concurrency()))
{
    threads.reserve ((size_t) (count - 1));

    try
    {
        for (int w = 1; w < count; ++w)
            threads.emplace_back ([this, w] { workerLoop (w); });
    }
    catch (...)
    {
        // The destructor does not run when a constructor throws, and destroying a joinable
        // std::thread terminates the program, so the started threads are joined here.
        stopThreads();
        throw std::runtime_error ("Cannot start analysis worker thread");
    }
}

WorkerPool::~WorkerPool()
{
    stopThreads();
}

void WorkerPool::stopThreads()
{
    if (threads.empty())
        return;

    {
        const std::lock_guard<std::mutex> lock (mutex);
        stopFlag = true;
        // Workers wait on the generation, not on stopFlag, so without this step they would sleep
        // on and the joins would hang.
        ++generation;
    }
    startCondition.notify_all();

    for (auto& thread : threads)
        if (thread.joinable())
            thread.join();

    threads.clear();
}

void WorkerPool::claimLoop (int worker, const std::function<void (int, int)>& batchJob, int items)
{
    for (;;)
    {
        // Each index is handed out once. The counter overshoots by one per participant: 3 items
        // and 2 participants leave it at 5.
        const int i = nextItem.fetch_add (1, std::memory_order_relaxed);
        if (i >= items)
            return;

        // After a failure, items are still claimed and counted down, just not run; otherwise
        // remainingItems would never reach 0.
        if (! failed.load (std::memory_order_relaxed))
        {
            try
            {
                batchJob (i, worker);
            }
            catch (...)
            {
                const std::lock_guard<std::mutex> lock (mutex);
                if (firstError == nullptr)
                    firstError = std::current_exception();
                failed.store (true, std::memory_order_relaxed);
            }
        }

        remainingItems.fetch_sub (1, std::memory_order_acq_rel);
    }
}

void WorkerPool::workerLoop (int worker)
{
    uint64_t seen = 0;
    std::unique_lock<std::mutex> lock (mutex);

    for (;;)
    {
        // Comparing generations means that a thread which starts waiting only after the
        // notification still sees the new batch.
        startCondition.wait (lock, [&] { return generation != seen; });
        if (stopFlag)
            return;

        seen = generation;
        if (job == nullptr)
            continue; // woke after the batch had already closed

        // Registered under the mutex while the batch is open: the caller cannot close it (nor
        // publish the next) before this worker has left its claim loop.
        const auto* batchJob = job;
        const int items = itemCount;
        ++workersInside;
        lock.unlock();

        claimLoop (worker, *batchJob, items);

        lock.lock();
        if (--workersInside == 0)
            doneCondition.notify_all();
    }
}

void WorkerPool::parallelFor (int items, const std::function<void (int item, int worker)>& batchJob)
{
    if (items <= 0)
        return;

    // Runs inline, so an exception leaves at once from the failing item.
    if (count == 1 || items == 1)
    {
        for (int i = 0; i < items; ++i)
            batchJob (i, 0);
        return;
    }

    {
        const std::lock_guard<std::mutex> lock (mutex);
        // Only a pointer to the caller's function is stored, so it must be reset before this call
        // returns.
        job = &batchJob;
        itemCount = items;
        nextItem.store (0, std::memory_order_relaxed);
        remainingItems.store (items, std::memory_order_relaxed);
        failed.store (false, std::memory_order_relaxed);
        firstError = nullptr;
        ++generation;
    }
    startCondition.notify_all();

    claimLoop (0, batchJob, items);

    std::exception_ptr error;
    {
        std::unique_lock<std::mutex> lock (mutex);
        // Both conditions matter: a worker may still be inside with no items left, about to make
        // its last claim. If no worker woke in time, the caller has done everything itself and
        // passes straight through.
        doneCondition.wait (lock, [&] {
            return workersInside == 0 && remainingItems.load (std::memory_order_acquire) == 0;
        });
        job = nullptr;
        itemCount = 0;
        error = firstError;
        firstError = nullptr;
    }

    if (error != nullptr)
        std::rethrow_exception (error);
}
} // namespace lab::mobile_analysis::detail
