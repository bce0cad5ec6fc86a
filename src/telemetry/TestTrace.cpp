/*
 * Collects timestamped events and periodic process samples for a test run. Recording threads claim
 * slots in a preallocated array through an atomic counter, so they take no lock, and events beyond
 * the capacity are dropped. start launches a sampler thread that alternates heartbeats posted to
 * the message thread with resource snapshots, whose CPU counters become percentages by comparison
 * with the previous sample. Heartbeat delays, display gaps and the sampling itself are written
 * back as span events. stopSampler joins that thread and settles an unanswered heartbeat, and the
 * destructor calls it because the thread works on the trace through a plain pointer.
 */
#include "telemetry/TestTrace.h"

#include "model/Json.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <cmath>
#include <exception>

#include <unistd.h>

namespace lab::telemetry
{
// The steady clock does not jump when the system time is set, but its origin is arbitrary, so only
// differences between stamps mean anything. Fractions are cut off: 1999 ns become 1 us.
std::int64_t steadyMicros() noexcept
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::int64_t> (std::chrono::duration_cast<std::chrono::nanoseconds> (now).count() / 1000);
}

std::uint64_t currentThreadId() noexcept
{
    // Saves a system call on each event. Zero can mean "not asked yet" because Linux thread ids
    // are positive.
    thread_local std::uint64_t cached = 0;
    if (cached == 0)
        cached = static_cast<std::uint64_t> (::gettid());
    return cached;
}

namespace
{
// Accepts numeric types only, so void, text and booleans are refused rather than converted. number
// is to be used only when the result is true.
bool isFiniteNumber (const juce::var& value, double& number)
{
    if (! (value.isInt() || value.isInt64() || value.isDouble()))
        return false;
    number = static_cast<double> (value);
    return std::isfinite (number);
}

// Missing or non-numeric values count as 0, and a fraction is cut off.
std::int64_t integerOf (const juce::var& value)
{
    double number = 0.0;
    if (! isFiniteNumber (value, number))
        return 0;
    return static_cast<std::int64_t> (static_cast<juce::int64> (value));
}

juce::DynamicObject* objectOf (juce::var& value)
{
    return value.getDynamicObject();
}
} // namespace

// The unit is percent of one CPU: the factor 100000 is 1000 ms per second times 100. Going from
// 2.0 s to 2.5 s within 1000 ms gives 50, and a process busy on several CPUs can exceed 100.
juce::var cpuPercent (const juce::var& before, const juce::var& now, const juce::var& intervalMs)
{
    double b = 0.0, n = 0.0, interval = 0.0;
    if (! isFiniteNumber (before, b) || ! isFiniteNumber (now, n) || ! isFiniteNumber (intervalMs, interval))
        return {};
    // An interval below 1 ms, including the 0 passed for a first sample, gives void, as does a
    // counter that went backwards, for instance when a thread id was reused.
    if (interval < 1.0 || n < b)
        return {};
    const double result = (n - b) * 100000.0 / interval;
    if (! std::isfinite (result))
        return {};
    return result;
}

//==============================================================================
TestTrace::TestTrace (std::uint64_t eventCapacity, std::uint64_t sampleCapacity, SnapshotSource source)
    : eventCapacityValue (eventCapacity),
      sampleCapacityValue (sampleCapacity),
      events (new TraceEvent[eventCapacity]()),
      clockOriginMicros (steadyMicros()),
      snapshotSource (source ? std::move (source) : SnapshotSource (&sampleProcess))
{
    // Reserves no more than the default capacity up front, so a very large requested limit does
    // not allocate memory for samples that may not come.
    samples.ensureStorageAllocated (static_cast<int> (juce::jmin<std::uint64_t> (sampleCapacity, defaultSampleCapacity)));
}

TestTrace::~TestTrace()
{
    stopSampler();
}

bool TestTrace::isExported() const noexcept
{
    const std::lock_guard<std::mutex> lock (exportMutex);
    return exported;
}

//==============================================================================
void TestTrace::record (const char* name, std::int64_t timestamp, std::int64_t duration, std::uint64_t threadId,
                        std::uint64_t taskId, std::int32_t argument, TraceEventKind kind) noexcept
{
    // Sequentially consistent throughout: the export clears capturing and then waits for writers
    // in flight to drain, so a writer either sees capturing false on its second check or is
    // counted in flight before the export starts reading the slots.
    if (! capturing.load())
        return;

    // Counted in before the second check and out again on both paths; a missing decrement would
    // leave the export waiting for a writer that has gone.
    writersInFlight.fetch_add (1);
    if (capturing.load())
    {
        // Each writer gets an index of its own, so filling the slot needs no lock. The counter
        // runs on past the end: 130 events with a capacity of 100 leave it 130 higher, with the
        // last 30 not stored.
        const auto index = nextEventIndex.fetch_add (1);
        if (index < eventCapacityValue)
        {
            auto& slot = events[index];
            slot.name = name;
            slot.timestamp = timestamp;
            slot.duration = duration;
            slot.threadId = threadId;
            slot.taskId = taskId;
            slot.argument = argument;
            slot.kind = static_cast<std::int32_t> (kind);
            // Set after the fields it vouches for.
            slot.valid = true;
        }
    }
    writersInFlight.fetch_sub (1);
}

// The id is drawn even while nothing is captured, so the caller can always hand it to taskStarted
// and then to taskCompleted or taskCancelled, which link their events through it.
std::uint64_t TestTrace::taskQueued (const char* name) noexcept
{
    const auto now = steadyMicros();
    const auto thread = currentThreadId();
    const auto id = nextTaskId.fetch_add (1);
    record (name, now, 0, thread, id, 0, TraceEventKind::queued);
    return id;
}

void TestTrace::taskStarted (std::uint64_t taskId, const char* name) noexcept
{
    record (name, steadyMicros(), 0, currentThreadId(), taskId, 0, TraceEventKind::started);
}

void TestTrace::taskCompleted (std::uint64_t taskId, const char* name) noexcept
{
    record (name, steadyMicros(), 0, currentThreadId(), taskId, 0, TraceEventKind::completed);
}

void TestTrace::taskCancelled (std::uint64_t taskId, const char* name) noexcept
{
    record (name, steadyMicros(), 0, currentThreadId(), taskId, 0, TraceEventKind::cancelled);
}

void TestTrace::instant (const char* name) noexcept
{
    record (name, steadyMicros(), 0, currentThreadId(), 0, 0, TraceEventKind::instant);
}

// The stamp is the start of the span although the event is written at its end, so slot order is
// not time order. A negative duration is stored as 0.
void TestTrace::span (const char* name, std::int64_t startMicros, std::int64_t durationMicros,
                      std::uint64_t threadId, std::int32_t argument) noexcept
{
    record (name, startMicros, durationMicros > 0 ? durationMicros : 0, threadId, 0, argument, TraceEventKind::span);
}

// Entry k gets the argument firstArgument + k, so three spans from 5 on are numbered 5, 6 and 7.
// Both arrays must hold count entries.
void TestTrace::spans (const char* name, const std::int64_t* startMicros, const std::int64_t* durationMicros, int count,
                       std::uint64_t threadId, std::int32_t firstArgument) noexcept
{
    // The same protocol as record, with one claim for all the slots.
    if (count <= 0 || ! capturing.load())
        return;

    writersInFlight.fetch_add (1);
    if (capturing.load())
    {
        // A batch that reaches the end of the array is cut there: with first 98, capacity 100 and
        // count 4, slots 98 and 99 are filled and the counter stands at 102.
        const auto first = nextEventIndex.fetch_add ((std::uint64_t) count);
        for (int k = 0; k < count && first + (std::uint64_t) k < eventCapacityValue; ++k)
        {
            auto& slot = events[first + (std::uint64_t) k];
            slot.name = name;
            slot.timestamp = startMicros[k];
            slot.duration = durationMicros[k] > 0 ? durationMicros[k] : 0;
            slot.threadId = threadId;
            slot.taskId = 0;
            slot.argument = firstArgument + k;
            slot.kind = static_cast<std::int32_t> (TraceEventKind::span);
            slot.valid = true;
        }
    }
    writersInFlight.fetch_sub (1);
}

//==============================================================================
void TestTrace::start()
{
    // Only the first call gets through. started is not reset here, so a later call does nothing,
    // even after the sampler was stopped or failed to launch.
    bool expected = false;
    if (! started.compare_exchange_strong (expected, true))
        return;

    // Must be true before the thread exists, or runSampler could find it false and leave its loop
    // at once.
    samplerRunning.store (true);
    // The calling thread is taken as the main thread; stopSampler files the unanswered heartbeat
    // under this id.
    mainThreadId.store (currentThreadId());
    instant ("trace_capture_started");

    const std::lock_guard<std::mutex> lock (samplerThreadMutex);
    try
    {
        // A plain pointer: the sampler never owns the trace, whose destructor joins it.
        samplerThread = std::thread ([this] { runSampler(); });
    }
    catch (...)
    {
        // No sampler: the trace stays started and capturing, without samples.
        samplerRunning.store (false);
        throw;
    }
}

void TestTrace::stopSampler()
{
    {
        // The flag changes under the mutex of the sampler's wait. Otherwise the notification could
        // fall between its check of the flag and its sleep, and the join would last up to a whole
        // interval.
        const std::lock_guard<std::mutex> lock (samplerMutex);
        samplerRunning.store (false);
    }
    samplerWake.notify_all();

    {
        const std::lock_guard<std::mutex> lock (samplerThreadMutex);
        // Not joinable when the thread never started or was joined before, so repeated calls are
        // harmless here.
        if (samplerThread.joinable())
            samplerThread.join();
    }

    // Taken after the join, when the sampler can post no further heartbeat. The exchange leaves 0
    // behind, so a second stop does not report the same one again.
    const auto stamp = pendingHeartbeatStamp.exchange (0);
    if (stamp != 0)
    {
        const auto age = juce::jmax<std::int64_t> (0, steadyMicros() - stamp);
        heartbeatPendingAtStop.store (age);
        span ("main_thread_heartbeat_unanswered_at_stop", stamp, age, mainThreadId.load(), 0);
    }
}

// Samples once at the start, once per interval and once after the stop, so even a run shorter than
// one interval makes two attempts and has a difference to compute.
void TestTrace::runSampler()
{
    sampleTick();

    while (samplerRunning.load())
    {
        try
        {
            postHeartbeat();

            {
                std::unique_lock<std::mutex> lock (samplerMutex);
                // The predicate ignores spurious wake-ups and ends the wait immediately when
                // stopping.
                samplerWake.wait_for (lock, std::chrono::milliseconds (samplingIntervalMs),
                                      [this] { return ! samplerRunning.load(); });
            }

            // When the wait ended because of a stop, the sample is left to the call after the
            // loop, which avoids two in a row.
            if (samplerRunning.load())
                sampleTick();
        }
        catch (...)
        {
            samplingFailures.fetch_add (1);
        }
    }

    sampleTick();
}

// Measures how long the message thread takes to get to a posted callback, with at most one
// callback outstanding.
void TestTrace::postHeartbeat()
{
    // Asks without creating, so that the sampler does not bring a message manager into being from
    // its own thread.
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
        return;

    mainThreadMonitoringAvailable.store (true);

    // Only a weak reference: a shared one taken here could become the last owner and make the
    // sampler thread run the destructor, which joins this very thread.
    std::weak_ptr<TestTrace> weak = weak_from_this();
    // Also true when the trace is not held by a shared_ptr; no heartbeats are sent then.
    if (weak.expired())
        return;

    const auto now = steadyMicros();
    std::int64_t expected = 0;
    // The stamp doubles as the "pending" mark. While the message thread is blocked for several
    // intervals the first stamp stays, so the delay is measured from there and callbacks do not
    // pile up in the queue.
    if (! pendingHeartbeatStamp.compare_exchange_strong (expected, now))
        return; // a heartbeat is still pending

    const bool posted = juce::MessageManager::callAsync ([weak, now] { heartbeatAnswered (weak, now); });
    if (! posted)
    {
        std::int64_t mine = now;
        // No answer will come for a message that was not posted; a stamp left behind would hold
        // back every later heartbeat.
        pendingHeartbeatStamp.compare_exchange_strong (mine, 0);
    }
}

// Runs on the message thread, possibly after the trace has gone, in which case the lock yields
// null. Otherwise the shared pointer keeps the trace alive to the end of the call.
void TestTrace::heartbeatAnswered (const std::weak_ptr<TestTrace>& weak, std::int64_t postStamp)
{
    const auto trace = weak.lock();
    if (trace == nullptr || ! trace->samplerRunning.load())
        return;

    std::int64_t expected = postStamp;
    // Succeeds only if this heartbeat's stamp is still there. If stopSampler has already taken it,
    // the heartbeat is reported there and not a second time here.
    if (! trace->pendingHeartbeatStamp.compare_exchange_strong (expected, 0))
        return;

    const auto delay = juce::jmax<std::int64_t> (0, steadyMicros() - postStamp);
    trace->heartbeatResponseCount.fetch_add (1);
    raiseMaximum (trace->maxQueueDelay, delay);
    if (isMainThreadStall (delay))
        trace->stallCount.fetch_add (1);

    trace->span ("main_thread_queue_delay", postStamp, delay, currentThreadId(), 0);
}

// A failed exchange reloads current. Raising 40 to 50 while another thread stores 60 therefore
// ends the loop with 60 kept.
void TestTrace::raiseMaximum (std::atomic<std::int64_t>& maximum, std::int64_t value) noexcept
{
    auto current = maximum.load();
    while (value > current && ! maximum.compare_exchange_weak (current, value))
    {
    }
}

void TestTrace::displayCallbackArrived() noexcept
{
    if (! samplerRunning.load())
        return;

    const auto now = steadyMicros();
    // The exchange stores the new stamp and fetches the previous one in a single step. The first
    // callback has no predecessor, so n callbacks give at most n - 1 gaps; equal or reversed
    // stamps are skipped.
    const auto old = lastDisplayStamp.exchange (now);
    if (old == 0 || old >= now)
        return;

    const auto gap = now - old;
    displayIntervalCount.fetch_add (1);
    displayGapSum.fetch_add (gap);
    raiseMaximum (displayMaxGap, gap);
    span ("ui_display_callback_interval", old, gap, currentThreadId(), 0);
}

bool isMainThreadStall (std::int64_t queueDelayMicros) noexcept
{
    // A delay exactly at the threshold already counts as a stall.
    return queueDelayMicros >= static_cast<std::int64_t> (TestTrace::stallThresholdMs) * 1000;
}

void recordDisplayCallback (TestTrace* trace, bool runStateIsIdle) noexcept
{
    if (trace != nullptr && ! runStateIsIdle)
        trace->displayCallbackArrived();
}

//==============================================================================
void TestTrace::sampleTick() noexcept
{
    // runSampler also calls this outside its own try block, where an exception leaving the thread
    // function would end the program. A failure is only counted.
    try
    {
        sampleResources();
    }
    catch (...)
    {
        samplingFailures.fetch_add (1);
    }
}

void TestTrace::sampleResources()
{
    // The stamps enclose just the snapshot, so sampler_wall_ms and the span at the end show what
    // taking it costs.
    const auto startStamp = steadyMicros();
    auto snapshot = snapshotSource();
    const auto endStamp = steadyMicros();
    sampleSnapshot (std::move (snapshot), startStamp, endStamp);
}

// Completes a snapshot with values relative to the previous one, then keeps it if there is room.
// The baselines and totals are changed without a lock, so calls must not overlap and must come in
// time order.
void TestTrace::sampleSnapshot (juce::var snapshot, std::int64_t startStamp, std::int64_t endStamp)
{
    // Anything but an object becomes an empty one, so the attempt is still counted and its missing
    // readings come out as void.
    if (! lab::isJsonObject (snapshot))
        snapshot = juce::var (new juce::DynamicObject());
    auto* object = objectOf (snapshot);

    ++sampleAttemptCount;

    // A stamp of 0 means no sample yet; the interval is then 0 and the percentages are void.
    const bool hasPrevious = previousSampleStamp != 0;
    const double intervalMs = hasPrevious ? static_cast<double> (endStamp - previousSampleStamp) / 1000.0 : 0.0;
    object->setProperty ("elapsed_ms", static_cast<double> (endStamp - clockOriginMicros) / 1000.0);
    object->setProperty ("sampler_wall_ms", static_cast<double> (endStamp - startStamp) / 1000.0);
    object->setProperty ("interval_ms", hasPrevious ? juce::var (intervalMs) : juce::var());

    const auto processCpu = object->getProperty ("process_cpu_seconds");
    const auto percent = cpuPercent (previousProcessCpuSeconds, processCpu, intervalMs);
    object->setProperty ("cpu_percent", percent);

    const auto cpus = integerOf (object->getProperty ("logical_cpu_count"));
    // Clamped to at least 1 because it is a divisor, and from above so that the cast fits. On 4
    // CPUs, 150 percent normalises to 37.5.
    logicalCpuCount = cpus < 2 ? 1 : static_cast<std::int32_t> (juce::jmin<std::int64_t> (cpus, 1 << 20));

    double percentValue = 0.0;
    const bool percentValid = isFiniteNumber (percent, percentValue);
    object->setProperty ("cpu_percent_normalized",
                         percentValid ? juce::var (percentValue / static_cast<double> (logicalCpuCount)) : juce::var());

    if (percentValid)
    {
        ++validCpuIntervalCount;
        // Weighted by duration because intervals vary: 100 percent for 100 ms and 20 percent for
        // 300 ms sum to 16000 over 400 ms, which is 40, not the plain mean of 60.
        cpuWeightedSum += percentValue * intervalMs;
        cpuIntervalSum += intervalMs;
        cpuPeak = juce::jmax (cpuPeak, percentValue);
    }

    threadCountMax = static_cast<std::int32_t> (juce::jmax<std::int64_t> (threadCountMax, integerOf (object->getProperty ("thread_count"))));
    if (static_cast<bool> (object->getProperty ("thread_sampling_available")))
        threadSamplingAvailable = true;

    auto threads = object->getProperty ("threads");
    // Copies of a juce array var share the same array, so changes to the rows and the trimming
    // below reach the snapshot itself.
    auto* threadArray = threads.getArray();
    // Built afresh from this sample, so ended threads drop out and a thread seen for the first
    // time has a void percentage.
    std::map<juce::String, juce::var> currentCpu;
    if (threadArray != nullptr)
    {
        for (auto& row : *threadArray)
        {
            auto* rowObject = row.getDynamicObject();
            if (rowObject == nullptr)
                continue;
            const auto id = rowObject->getProperty ("id").toString();
            const auto seconds = rowObject->getProperty ("cpu_seconds");
            const auto previous = previousThreadCpuSeconds.find (id);
            rowObject->setProperty ("cpu_percent", previous != previousThreadCpuSeconds.end()
                                                       ? cpuPercent (previous->second, seconds, intervalMs)
                                                       : juce::var());
            currentCpu[id] = seconds;
        }
    }
    // Replaced only after all rows were compared with the old values, and filled before trimming,
    // so rows that are not retained still serve as a baseline next time.
    previousThreadCpuSeconds = std::move (currentCpu);

    previousProcessCpuSeconds = processCpu;
    previousSampleStamp = endStamp;
    if (firstSampleStamp == 0)
        firstSampleStamp = endStamp;
    lastSampleStamp = endStamp;

    // Totals, peaks and baselines above are updated even when the store is full; only keeping the
    // snapshot stops.
    if (static_cast<std::uint64_t> (samples.size()) < sampleCapacityValue)
    {
        const auto rowCount = threadArray != nullptr ? static_cast<std::uint64_t> (threadArray->size()) : 0;
        // The inner minimum keeps the unsigned subtraction from wrapping below zero.
        const auto room = static_cast<std::uint64_t> (threadRowCapacity) - juce::jmin<std::uint64_t> (retainedThreadRows, threadRowCapacity);
        // The tightest limit wins: 40 rows with 32 allowed per sample and room for 10 would keep
        // the first 10 and remove 30.
        const auto keep = juce::jmin<std::uint64_t> (rowCount, juce::jmin<std::uint64_t> (maxThreadRowsPerSample, room));
        const auto removed = rowCount - keep;
        if (threadArray != nullptr && removed > 0)
            threadArray->removeRange (static_cast<int> (keep), static_cast<int> (removed));

        object->setProperty ("retention_dropped_thread_rows", static_cast<juce::int64> (removed));
        object->setProperty ("retained_thread_count", static_cast<juce::int64> (keep));
        droppedThreadRows += removed;
        retainedThreadRows += keep;
        samples.add (snapshot);
    }
    else
    {
        ++droppedSampleCount;
    }

    span ("resource_sampling", startStamp, endStamp - startStamp, currentThreadId(), 0);
}

//==============================================================================
TaskScope::TaskScope (std::shared_ptr<TestTrace> traceToUse, const char* taskName) noexcept
    : trace (std::move (traceToUse)), name (taskName), uncaughtAtEntry (std::uncaught_exceptions())
{
    // A null trace makes the scope do nothing. Here the task has no waiting time, so queued and
    // started follow each other on the same thread.
    if (trace != nullptr)
    {
        taskId = trace->taskQueued (name);
        trace->taskStarted (taskId, name);
    }
}

TaskScope::TaskScope (std::shared_ptr<TestTrace> traceToUse, std::uint64_t queuedId, const char* taskName) noexcept
    : trace (std::move (traceToUse)), name (taskName), taskId (queuedId), uncaughtAtEntry (std::uncaught_exceptions())
{
    // The id comes from an earlier taskQueued call, perhaps on another thread, so the gap between
    // the two events is the time spent waiting.
    if (trace != nullptr)
        trace->taskStarted (taskId, name);
}

TaskScope::~TaskScope()
{
    if (trace != nullptr)
    {
        // Compared with the count at entry, not with zero: a scope opened during unwinding starts
        // at 1 and, if it ends normally, is still at 1 and counts as completed.
        if (std::uncaught_exceptions() > uncaughtAtEntry)
            trace->taskCancelled (taskId, name);
        else
            trace->taskCompleted (taskId, name);
    }
    // Released only after the event is written. If this was the last owner, the trace is destroyed
    // here and its sampler joined, so this must not happen on the sampler thread.
    trace.reset();
}
} // namespace lab::telemetry
