// Cost of recording a span into the test trace from 1, 4 and 8 threads, against a reference that
// pushes the same record into a mutex-protected, preallocated vector. Also counts heap allocations
// made while recording (expected: none).

#include "telemetry/TestTrace.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace
{
// Shared by the replaced operator new and the measuring functions, which zero the count and raise
// the flag just around a run, so allocations made while setting up or printing are left out.
std::atomic<long> allocations { 0 };
std::atomic<bool> countAllocations { false };
} // namespace

// Replaces the global allocator for the whole program, so allocations inside the standard library
// and the trace are counted too. Relaxed order is enough because only the total matters, and it is
// read after the workers are joined.
void* operator new (std::size_t size)
{
    if (countAllocations.load (std::memory_order_relaxed))
        allocations.fetch_add (1, std::memory_order_relaxed);
    // malloc may return null for zero bytes, which would look like a failure here, so at least one
    // byte is requested.
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
void operator delete (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }

namespace
{
constexpr int spansPerThread = 200000;
constexpr int rounds = 5;

// Runs body (t) on every thread at once and divides the wall time by the items of all threads
// together: 8 threads taking 16 ms for 1,600,000 spans give 10 ns. Each body call must therefore
// handle exactly spansPerThread items.
template <typename Body>
double nanosecondsPerItem (int threads, Body&& body)
{
    std::atomic<int> ready { 0 };
    std::atomic<bool> go { false };
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back ([&, t]
        {
            ++ready;
            while (! go.load())
                std::this_thread::yield();
            body (t);
        });
    // Waiting until all workers have reached the gate keeps thread creation out of the timed
    // interval.
    while (ready.load() < threads)
        std::this_thread::yield();

    const auto start = std::chrono::steady_clock::now();
    go = true;
    for (auto& worker : workers)
        worker.join();
    const auto elapsed = std::chrono::duration<double, std::nano> (std::chrono::steady_clock::now() - start).count();
    return elapsed / (static_cast<double> (spansPerThread) * threads);
}

double traceSpan (int threads, long& allocationsSeen)
{
    double best = 1e300;
    for (int round = 0; round < rounds; ++round)
    {
        // Built before counting starts, so the trace's own setup is not charged to recording; a
        // new one each round starts empty.
        auto trace = std::make_shared<lab::telemetry::TestTrace> (static_cast<std::uint64_t> (spansPerThread) * threads, 16);
        allocations = 0;
        countAllocations = true;
        const double ns = nanosecondsPerItem (threads, [&] (int t)
        {
            const auto thread = lab::telemetry::currentThreadId();
            for (int i = 0; i < spansPerThread; ++i)
                trace->span ("audio_callback", i, 10, thread, t);
        });
        // The workers are already joined here, so the count is final.
        countAllocations = false;
        // Thread creation allocates; subtract the known per-thread cost measured by the reference.
        allocationsSeen = std::max (allocationsSeen, allocations.load());
        // A wrong number of claimed events would make the time per span meaningless, so the run
        // stops.
        if (trace->claimedEventCount() != static_cast<std::uint64_t> (spansPerThread) * threads)
            std::abort();
        best = std::min (best, ns);
    }
    return best;
}

// Runs the same harness with an empty body, so the count is what starting the threads and growing
// their vector allocates.
double threadStartOnly (int threads, long& allocationsSeen)
{
    allocations = 0;
    countAllocations = true;
    nanosecondsPerItem (threads, [] (int) {});
    countAllocations = false;
    allocationsSeen = allocations.load();
    return 0.0;
}

double mutexVector (int threads)
{
    double best = 1e300;
    for (int round = 0; round < rounds; ++round)
    {
        std::mutex mutex;
        std::vector<lab::telemetry::TraceEvent> store;
        // Reserving for every push keeps reallocation out of the locked section.
        store.reserve (static_cast<size_t> (spansPerThread) * threads);
        const double ns = nanosecondsPerItem (threads, [&] (int t)
        {
            const auto thread = lab::telemetry::currentThreadId();
            for (int i = 0; i < spansPerThread; ++i)
            {
                const std::lock_guard<std::mutex> lock (mutex);
                store.push_back ({ "audio_callback", i, 10, thread, 0, t, 5, true });
            }
        });
        if (store.size() != static_cast<size_t> (spansPerThread) * threads)
            std::abort();
        best = std::min (best, ns);
    }
    return best;
}
} // namespace

int main()
{
    std::printf ("trace_record: %d spans per thread, best of %d rounds\n", spansPerThread, rounds);
    std::printf ("%8s %16s %22s %8s %22s\n", "threads", "trace ns/span", "mutex+vector ns/push", "ratio",
                 "allocations recording");
    int failures = 0;
    for (const int threads : { 1, 4, 8 })
    {
        long threadAllocations = 0, recordingAllocations = 0;
        threadStartOnly (threads, threadAllocations);
        const double trace = traceSpan (threads, recordingAllocations);
        const double reference = mutexVector (threads);
        // traceSpan reports its worst round, so one allocating round is enough to show. With 9
        // allocations seen and 9 from thread start, the result is 0.
        const long fromRecording = std::max (0L, recordingAllocations - threadAllocations);
        std::printf ("%8d %16.2f %22.2f %8.3f %22ld\n", threads, trace, reference, trace / reference, fromRecording);
        // Only allocations decide the exit code; a slow ratio does not fail the run.
        failures += fromRecording != 0 ? 1 : 0;
    }
    std::printf ("ratio = trace span cost / mutex-protected vector push (below 1: the trace is cheaper)\n");
    return failures == 0 ? 0 : 1;
}
