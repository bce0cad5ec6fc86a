#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace lab::telemetry
{
//==============================================================================
// The host trace of one capture pass: a bounded, preallocated store of task, instant and span
// records that any thread (the audio thread included) writes without locks or allocation, a
// resource sampler thread, the main-thread heartbeat and the display-interval statistics.
//
// Every recording operation may be called from any thread at any time; after the export has
// stopped capture they record nothing. Names must be static text with program lifetime: they are
// stored as pointers and never copied.

enum class TraceEventKind : std::int32_t
{
    queued = 0,
    started = 1,
    completed = 2,
    cancelled = 3,
    instant = 4,
    span = 5
};

// One slot of the store. Written by exactly one writer (the one that claimed its index); valid is
// the last store. Read only by the export, after every writer has left.
struct alignas (64) TraceEvent // one cache line: writers on different threads never share one
{
    const char* name;
    std::int64_t timestamp;  // absolute steady-clock microseconds
    std::int64_t duration;   // microseconds; 0 for everything but spans
    std::uint64_t threadId;
    std::uint64_t taskId;    // 0 for instants and spans
    std::int32_t argument;   // the span's argument, 0 otherwise
    std::int32_t kind;       // TraceEventKind
    bool valid;
};

// Steady-clock (monotonic) microseconds: nanoseconds / 1000, truncated.
std::int64_t steadyMicros() noexcept;

// The calling thread's operating-system id (gettid), cached in a thread-local after the first call.
std::uint64_t currentThreadId() noexcept;

// (now - before) x 100000 / intervalMs as a double var; an empty var unless before and now are
// finite numbers, the interval is finite and at least 1 ms, now is not below before and the result
// is finite. 100 means one logical CPU fully busy.
juce::var cpuPercent (const juce::var& before, const juce::var& now, const juce::var& intervalMs);

// The resource snapshot of the current process (the keys of a resource sample up to "threads").
juce::var sampleProcess();

// Where the sampler takes its snapshots from: the real process by default; tests inject their own.
using SnapshotSource = std::function<juce::var()>;

//==============================================================================
class TestTrace : public std::enable_shared_from_this<TestTrace>
{
public:
    static constexpr std::uint64_t defaultEventCapacity = 131072;
    static constexpr std::uint64_t defaultSampleCapacity = 1800;

    static constexpr int samplingIntervalMs = 200;
    static constexpr int maxThreadRowsRead = 256;
    static constexpr int maxThreadRowsPerSample = 64;
    static constexpr int threadRowCapacity = 32768;
    static constexpr int stallThresholdMs = 50;

    // Create only through std::make_shared<TestTrace> (eventCapacity, sampleCapacity).
    // The snapshot source defaults to sampleProcess.
    TestTrace (std::uint64_t eventCapacity = defaultEventCapacity,
               std::uint64_t sampleCapacity = defaultSampleCapacity,
               SnapshotSource snapshotSource = {});
    ~TestTrace();

    TestTrace (const TestTrace&) = delete;
    TestTrace& operator= (const TestTrace&) = delete;

    //==========================================================================
    // Recording (lock-free, allocation-free, never throws).

    // Returns the new task id (1, 2, 3 ...), taken even when capture is off.
    std::uint64_t taskQueued (const char* name) noexcept;
    void taskStarted (std::uint64_t taskId, const char* name) noexcept;
    void taskCompleted (std::uint64_t taskId, const char* name) noexcept;
    void taskCancelled (std::uint64_t taskId, const char* name) noexcept;
    void instant (const char* name) noexcept;
    // startMicros: absolute steady-clock microseconds (steadyMicros()); a duration <= 0 is stored as 0.
    void span (const char* name, std::int64_t startMicros, std::int64_t durationMicros,
               std::uint64_t threadId, std::int32_t argument) noexcept;
    // count spans of one name and thread in one claim of consecutive slots, span k with
    // startMicros[k], durationMicros[k] and the argument firstArgument + k: the same records as
    // count calls of span, for a fraction of their synchronisation.
    void spans (const char* name, const std::int64_t* startMicros, const std::int64_t* durationMicros, int count,
                std::uint64_t threadId, std::int32_t firstArgument) noexcept;

    //==========================================================================
    // Lifecycle.

    // Once per trace: starts the sampler thread, records "trace_capture_started" and remembers
    // the calling thread as the main thread. A second call returns at once. Throws
    // std::system_error when the sampler thread cannot be created.
    void start();

    // Stops and joins the sampler (the final sample is taken) and closes an unanswered heartbeat.
    void stopSampler();

    // Stops the sampler and capture for good, writes test-trace.json and performance.json into the
    // folder and returns the summary. Later calls return the cached summary and write nothing.
    // Throws std::runtime_error on failure (the trace then stays unexported).
    juce::var exportFiles (const juce::File& folder);

    //==========================================================================
    // Display-interval statistics: call once per display refresh of the main screen while a test
    // runs (run state not idle). Does nothing unless the sampler is running.
    void displayCallbackArrived() noexcept;

    // Runs on the message thread when a posted heartbeat is delivered.
    static void heartbeatAnswered (const std::weak_ptr<TestTrace>& trace, std::int64_t postStamp);

    //==========================================================================
    // State and statistics.

    bool isCapturing() const noexcept { return capturing.load(); }
    bool isStarted() const noexcept { return started.load(); }
    bool isSamplerRunning() const noexcept { return samplerRunning.load(); }
    bool isExported() const noexcept;
    std::int64_t clockOrigin() const noexcept { return clockOriginMicros; }
    std::uint64_t eventCapacity() const noexcept { return eventCapacityValue; }
    std::uint64_t sampleCapacity() const noexcept { return sampleCapacityValue; }
    std::uint64_t claimedEventCount() const noexcept { return nextEventIndex.load(); }
    std::uint64_t mainThread() const noexcept { return mainThreadId.load(); }

    // The summary (PerformanceSummary keys up to "performance_file") and the coverage object
    // (keys up to "exclusions"). The sampler statistics are stable only once the sampler stopped.
    juce::var summary() const;
    juce::var coverage() const;

    // The retained resource samples (read after the sampler stopped).
    const juce::Array<juce::var>& retainedSamples() const noexcept { return samples; }

    //==========================================================================
    // The sampler's steps; public so that the sampling rules can be driven without a thread.

    // One sample; an exception only adds 1 to the sampling failures.
    void sampleTick() noexcept;
    // Takes one snapshot from the snapshot source and completes it (sampleSnapshot).
    void sampleResources();
    // Completes a snapshot taken between startMicros and endMicros into a resource sample,
    // updates the statistics, keeps or drops the sample and records "resource_sampling".
    void sampleSnapshot (juce::var snapshot, std::int64_t startMicros, std::int64_t endMicros);

private:
    void record (const char* name, std::int64_t timestamp, std::int64_t duration, std::uint64_t threadId,
                 std::uint64_t taskId, std::int32_t argument, TraceEventKind kind) noexcept;
    void runSampler();
    void postHeartbeat();
    static void raiseMaximum (std::atomic<std::int64_t>& maximum, std::int64_t value) noexcept;
    juce::var exportLocked (const juce::File& folder);

    const std::uint64_t eventCapacityValue;
    const std::uint64_t sampleCapacityValue;
    std::unique_ptr<TraceEvent[]> events;
    const std::int64_t clockOriginMicros;
    // The counters every writer changes sit on cache lines of their own, apart from the flag every
    // writer reads.
    alignas (64) std::atomic<std::uint64_t> nextEventIndex { 0 };
    alignas (64) std::atomic<std::int64_t> writersInFlight { 0 };
    alignas (64) std::atomic<std::uint64_t> nextTaskId { 1 };
    alignas (64) std::atomic<bool> capturing { true };
    alignas (64) std::atomic<bool> started { false };
    std::atomic<bool> samplerRunning { false };
    std::atomic<std::int32_t> samplingFailures { 0 };

    std::thread samplerThread;
    std::mutex samplerThreadMutex; // guards creating and joining the sampler thread
    std::mutex samplerMutex;       // guards only the condition-variable wait
    mutable std::mutex exportMutex;
    std::condition_variable samplerWake;

    juce::Array<juce::var> samples;
    SnapshotSource snapshotSource;

    std::atomic<std::uint64_t> mainThreadId { 0 };

    // Heartbeat and display statistics (microseconds for times).
    std::atomic<std::int64_t> pendingHeartbeatStamp { 0 };
    std::atomic<std::int64_t> heartbeatPendingAtStop { 0 };
    std::atomic<std::int64_t> maxQueueDelay { 0 };
    std::atomic<std::uint64_t> stallCount { 0 };
    std::atomic<std::uint64_t> heartbeatResponseCount { 0 };
    std::atomic<std::int64_t> lastDisplayStamp { 0 };
    std::atomic<std::uint64_t> displayIntervalCount { 0 };
    std::atomic<std::int64_t> displayGapSum { 0 };
    std::atomic<std::int64_t> displayMaxGap { 0 };
    std::atomic<std::uint64_t> displayLateIntervalCount { 0 };

    // Sampler state (written by the sampler thread only; read after it was joined).
    juce::var previousProcessCpuSeconds;
    std::map<juce::String, juce::var> previousThreadCpuSeconds;
    std::int64_t previousSampleStamp = 0;
    std::int64_t firstSampleStamp = 0;
    std::int64_t lastSampleStamp = 0;
    std::uint64_t sampleAttemptCount = 0;
    std::uint64_t droppedSampleCount = 0;
    std::uint64_t retainedThreadRows = 0;
    std::uint64_t droppedThreadRows = 0;
    double cpuWeightedSum = 0.0;
    double cpuIntervalSum = 0.0;
    double cpuPeak = 0.0;
    std::int32_t logicalCpuCount = 1;
    std::int32_t threadCountMax = 0;
    std::int32_t validCpuIntervalCount = 0;
    bool threadSamplingAvailable = false;
    bool exported = false;
    std::atomic<bool> mainThreadMonitoringAvailable { false };

    juce::var cachedSummary;
};

// True when a heartbeat's queue delay makes a main-thread stall: stallThresholdMs or more.
bool isMainThreadStall (std::int64_t queueDelayMicros) noexcept;

//==============================================================================
// The main screen's display-refresh hook: feeds the trace's display-interval statistics while a
// test runs (run state not idle) and the trace's sampler is running; otherwise does nothing.
void recordDisplayCallback (TestTrace* trace, bool runStateIsIdle) noexcept;

//==============================================================================
// Records a task for the life of a scope: queued and started on entry (or started only, for a
// task queued earlier), completed on a normal exit, cancelled when left by an exception. Holds a
// shared reference so the trace outlives the task. An empty trace records nothing.
class TaskScope
{
public:
    TaskScope (std::shared_ptr<TestTrace> trace, const char* name) noexcept;
    TaskScope (std::shared_ptr<TestTrace> trace, std::uint64_t taskId, const char* name) noexcept;
    ~TaskScope();

    std::uint64_t id() const noexcept { return taskId; }

    TaskScope (const TaskScope&) = delete;
    TaskScope& operator= (const TaskScope&) = delete;

private:
    std::shared_ptr<TestTrace> trace;
    const char* name;
    std::uint64_t taskId = 0;
    std::int32_t uncaughtAtEntry = 0;
};

//==============================================================================
// Streams one export file through its ".tmp" sibling and renames it over the target on commit;
// an uncommitted writer deletes its temporary file.
class TraceFileWriter
{
public:
    explicit TraceFileWriter (const juce::File& target);
    ~TraceFileWriter();

    void write (const juce::String& text);
    void commit();

    TraceFileWriter (const TraceFileWriter&) = delete;
    TraceFileWriter& operator= (const TraceFileWriter&) = delete;

private:
    juce::File target;
    juce::File temporary;
    std::unique_ptr<juce::FileOutputStream> stream;
    bool committed = false;
};

// Throws std::runtime_error "Cannot write telemetry: <full path>".
[[noreturn]] void throwWriteError (const juce::File& file);
} // namespace lab::telemetry
