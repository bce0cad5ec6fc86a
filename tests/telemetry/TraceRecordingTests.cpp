/*
 * Drives TestTrace through its recording calls and checks what comes out in the exported JSON and
 * in the summary that exportFiles returns. Most tests record instants, spans or tasks, from one
 * thread or several, then go through exportedEvents and count or compare the parsed records.
 * Export normally comes last because it ends capture and claims a slot for a trace_capture_stopped
 * record of its own, which the expected totals include. Writer threads are joined before the
 * export. Store capacities are chosen so that either everything fits or an exact number of claims
 * does not.
 */
#include "TraceTestSupport.h"
#include "model/RunFolderFiles.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <unistd.h>
#include <map>
#include <stdexcept>
#include <thread>
#include <vector>

using lab::telemetry::TaskScope;
using lab::telemetry::TestTrace;

namespace
{
// Exports into a fresh folder and returns the parsed "traceEvents".
juce::Array<juce::var> exportedEvents (TestTrace& trace, juce::var* summary = nullptr)
{
    // Exporting ends capture, so a trace that has been through this helper takes no further
    // records.
    const auto folder = lab::test::makeTempFolder ("export");
    const auto result = trace.exportFiles (folder);
    if (summary != nullptr)
        *summary = result;
    const auto document = lab::test::readExported (folder.getChildFile (lab::runFiles::testTrace));
    // getArray points into document, which is destroyed on return, so the events are copied out by
    // value.
    return *document.getProperty ("traceEvents", juce::var()).getArray();
}

// Keeps the order of the export, so index 0 is the first record under that name; tests use this to
// tell a task's queued record from its started one. No match gives an empty vector.
std::vector<juce::var> named (const juce::Array<juce::var>& events, const juce::String& name)
{
    std::vector<juce::var> result;
    for (const auto& event : events)
        if (event.getProperty ("name", juce::var()).toString() == name)
            result.push_back (event);
    return result;
}
} // namespace

TEST (TestTraceRecording, ConcurrentWritersAreAllRecordedExactlyOnce)
{
    constexpr int threads = 8;
    constexpr int spansPerThread = 5000;
    // Room for 80000 records against the 52001 made below, so a missing record cannot be explained
    // by a full store.
    auto trace = std::make_shared<TestTrace> (threads * spansPerThread * 2, 16);

    // Holds the writers back until all threads exist; otherwise early ones could finish before
    // later ones start and hardly compete for slots.
    std::atomic<bool> go { false };
    std::vector<std::thread> writers;
    // t is captured by value because the loop changes it while writers already run. The rest can
    // be captured by reference, as the threads are joined in this function.
    for (int t = 0; t < threads; ++t)
        writers.emplace_back ([&, t]
        {
            while (! go.load()) std::this_thread::yield();
            // The writer's number is passed as the span argument, which lets the exported spans be
            // counted per writer.
            for (int i = 0; i < spansPerThread; ++i)
                trace->span ("audio_callback", lab::telemetry::steadyMicros(), 10, lab::telemetry::currentThreadId(), t);
            // 500 scopes per writer, each alive for one iteration and leaving three records under
            // one id. Eight writers give 4000 ids and 12000 records.
            for (int i = 0; i < spansPerThread / 10; ++i)
                TaskScope scope (trace, "controller_timer");
        });
    go = true;
    for (auto& writer : writers)
        writer.join();

    juce::var summary;
    const auto events = exportedEvents (*trace, &summary);

    // Tallies by argument, and by id then phase. A span stored twice raises its writer's count
    // above 5000; an id handed out twice shows as a phase count of 2.
    std::map<int, int> spansByArgument;
    std::map<juce::String, std::map<juce::String, int>> phasesById;
    for (const auto& event : events)
    {
        if (event["name"].toString() == "audio_callback")
            ++spansByArgument[static_cast<int> (event["args"]["argument"])];
        if (event["name"].toString() == "controller_timer")
            ++phasesById[event["id"].toString()][event["ph"].toString()];
    }

    ASSERT_EQ (spansByArgument.size(), static_cast<size_t> (threads));
    for (const auto& entry : spansByArgument)
        EXPECT_EQ (entry.second, spansPerThread) << "thread " << entry.first;

    // Every task id is unique and has exactly its three records.
    EXPECT_EQ (phasesById.size(), static_cast<size_t> (threads * spansPerThread / 10));
    // at throws when a phase is absent, which fails the test just as a wrong count does.
    for (const auto& entry : phasesById)
    {
        EXPECT_EQ (entry.second.at ("b"), 1);
        EXPECT_EQ (entry.second.at ("n"), 1);
        EXPECT_EQ (entry.second.at ("e"), 1);
    }

    // 40000 spans + 4000 tasks * 3 records + 1 stop record = 52001.
    const int expected = threads * spansPerThread + threads * spansPerThread / 10 * 3 + 1; // + trace_capture_stopped
    EXPECT_EQ (static_cast<int> (summary["event_count"]), expected);
    EXPECT_EQ (events.size(), expected);
    EXPECT_EQ (static_cast<int> (summary["dropped_events"]), 0);
    EXPECT_EQ (static_cast<int> (summary["unfinished_task_count"]), 0);
}

// Tests both sides of the capacity with a store of four: only the fifth and later claims are
// dropped, and records already stored stay in place.
TEST (TestTraceRecording, FullStoreDropsOnlyTheClaimsPastItsCapacity)
{
    // Exactly as many claims as the capacity: nothing is dropped. The export's own
    // "trace_capture_stopped" is the capacity-th claim.
    {
        auto trace = std::make_shared<TestTrace> (4, 16);
        // The instant, the queued and started records and the export's stop take slots 1 to 4. The
        // task is never completed, so it counts as unfinished, and without drops that count is not
        // flagged as doubtful.
        trace->instant ("harness_failure");
        const auto id = trace->taskQueued ("pass_device_setup");
        trace->taskStarted (id, "pass_device_setup");
        juce::var summary;
        const auto events = exportedEvents (*trace, &summary);
        EXPECT_EQ (events.size(), 4);
        EXPECT_EQ (static_cast<int> (summary["dropped_events"]), 0);
        EXPECT_FALSE (static_cast<bool> (summary["unfinished_tasks_may_be_truncated"]));
        EXPECT_EQ (static_cast<int> (summary["unfinished_task_count"]), 1);
    }
    // One claim more: the completion of the task is lost, so it counts as unfinished by its last
    // exported record; the stop instant is lost too.
    {
        auto trace = std::make_shared<TestTrace> (4, 16);
        trace->instant ("harness_failure");
        const auto id = trace->taskQueued ("pass_device_setup");
        trace->taskStarted (id, "pass_device_setup");
        trace->span ("offline_block", lab::telemetry::steadyMicros(), 5, 7, 512);
        // Four slots are taken by now, so this completion is claim five and the stop record claim
        // six: two drops.
        trace->taskCompleted (id, "pass_device_setup");
        juce::var summary;
        const auto events = exportedEvents (*trace, &summary);
        ASSERT_EQ (events.size(), 4);
        EXPECT_EQ (events[3]["name"].toString(), "offline_block");
        EXPECT_EQ (static_cast<int> (summary["event_count"]), 4);
        EXPECT_EQ (static_cast<int> (summary["event_capacity"]), 4);
        EXPECT_EQ (static_cast<int> (summary["dropped_events"]), 2);
        // The task did complete, but its record was dropped. This flag warns that the unfinished
        // count may come from lost records.
        EXPECT_TRUE (static_cast<bool> (summary["unfinished_tasks_may_be_truncated"]));
        EXPECT_EQ (static_cast<int> (summary["unfinished_task_count"]), 1);
    }
}

// Stored and dropped records must add up to the claims however the threads interleave: 8 * 500
// instants + 1 stop = 4001 claims, of which 1000 are stored and 3001 dropped.
TEST (TestTraceRecording, ConcurrentWritersOnAFullStoreCountEveryDrop)
{
    constexpr int threads = 8, perThread = 500;
    auto trace = std::make_shared<TestTrace> (1000, 16);
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t)
        writers.emplace_back ([&] { for (int i = 0; i < perThread; ++i) trace->instant ("harness_failure"); });
    for (auto& writer : writers)
        writer.join();

    juce::var summary;
    const auto events = exportedEvents (*trace, &summary);
    EXPECT_EQ (events.size(), 1000);
    EXPECT_EQ (static_cast<int> (summary["event_count"]), 1000);
    EXPECT_EQ (static_cast<int> (summary["dropped_events"]), threads * perThread + 1 - 1000);
}

// Ids keep rising after capture has stopped while the number of claimed slots stands still, so a
// task queued late still gets a distinct, nonzero id.
TEST (TestTraceRecording, TaskIdsStartAtOneAndKeepCountingAfterExport)
{
    auto trace = std::make_shared<TestTrace> (64, 16);
    EXPECT_EQ (trace->taskQueued ("engine_configure"), 1u);
    EXPECT_EQ (trace->taskQueued ("engine_configure"), 2u);
    trace->exportFiles (lab::test::makeTempFolder ("first"));
    // Read after the export, so the baseline already contains the claim of the stop record.
    const auto claimed = trace->claimedEventCount();

    EXPECT_EQ (trace->taskQueued ("engine_configure"), 3u);
    {
        // The scope draws id 4 when constructed; neither that nor its end at the closing brace may
        // claim a slot.
        TaskScope scope (trace, "stop_requested");
        EXPECT_EQ (scope.id(), 4u);
    }
    trace->instant ("harness_failure");
    trace->span ("audio_callback", 1, 1, 1, 1);
    EXPECT_EQ (trace->claimedEventCount(), claimed) << "nothing is recorded once capture stopped";
    EXPECT_FALSE (trace->isCapturing());
}

// Start times go in as absolute clock values and come out relative to clockOrigin: origin + 1500
// is exported as ts 1500. A duration of -20 becomes 0.
TEST (TestTraceRecording, SpansKeepCallerTimesAndClampNegativeDurations)
{
    auto trace = std::make_shared<TestTrace> (64, 16);
    const auto origin = trace->clockOrigin();
    trace->span ("plugin_process", origin + 1500, -20, 4242, 3);
    trace->span ("midi_scheduled", origin - 100, 0, 4242, -7);
    trace->span ("audio_callback", origin + 2000, 333, 99, 256);

    const auto events = exportedEvents (*trace);
    const auto spans = named (events, "plugin_process");
    ASSERT_EQ (spans.size(), 1u);
    EXPECT_EQ (static_cast<int> (spans[0]["dur"]), 0);
    EXPECT_EQ (static_cast<int> (spans[0]["ts"]), 1500);
    EXPECT_EQ (static_cast<juce::int64> (spans[0]["tid"]), 4242);
    EXPECT_EQ (static_cast<int> (spans[0]["args"]["argument"]), 3);

    // A span that began before the clock origin starts at 0, never at a negative time.
    const auto early = named (events, "midi_scheduled");
    ASSERT_EQ (early.size(), 1u);
    EXPECT_EQ (static_cast<juce::int64> (early[0]["ts"]), 0);
}

// A batch of spans is the same records as one span call each, and claims slots like them: what
// does not fit the store is dropped.
TEST (TestTraceRecording, SpanBatchesRecordLikeSingleSpans)
{
    auto trace = std::make_shared<TestTrace> (64, 16);
    const auto origin = trace->clockOrigin();
    const std::int64_t starts[] = { origin + 100, origin + 200, origin + 300 };
    const std::int64_t durations[] = { 5, -1, 7 };
    // Element k gets the argument 4 + k, so the batch carries 4, 5 and 6 under one shared thread
    // id. Durations are clamped one by one: 5, -1, 7 become 5, 0, 7.
    trace->spans ("plugin_process", starts, durations, 3, 77, 4);
    // A count of zero must add nothing; the size check below would notice an extra span.
    trace->spans ("plugin_process", starts, durations, 0, 77, 0);

    const auto spans = named (exportedEvents (*trace), "plugin_process");
    ASSERT_EQ (spans.size(), 3u);
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_EQ (static_cast<int> (spans[(size_t) k]["ts"]), 100 * (k + 1));
        EXPECT_EQ (static_cast<int> (spans[(size_t) k]["dur"]), k == 1 ? 0 : (int) durations[k]);
        EXPECT_EQ (static_cast<juce::int64> (spans[(size_t) k]["tid"]), 77);
        EXPECT_EQ (static_cast<int> (spans[(size_t) k]["args"]["argument"]), 4 + k);
    }

    // Six claims on four slots: the single span takes the first and three of the five batch spans
    // fit, so a batch is cut at the capacity and not refused as a whole.
    auto small = std::make_shared<TestTrace> (4, 16);
    small->span ("audio_callback", origin, 1, 77, 0);
    const std::int64_t more[] = { origin, origin, origin, origin, origin };
    // One array serves as starts and durations, since only the number of records matters here.
    small->spans ("plugin_process", more, more, 5, 77, 0);
    // Has to be read before the export, whose stop record would be a seventh claim.
    EXPECT_EQ (small->claimedEventCount(), 6u);
    EXPECT_EQ (named (exportedEvents (*small), "plugin_process").size(), 3u);
}

TEST (TestTraceRecording, TaskScopesNestAndReportHowTheyWereLeft)
{
    auto trace = std::make_shared<TestTrace> (256, 16);

    // Records a task from a destructor that runs while an exception unwinds: the scope itself is
    // left normally, so it completes.
    struct CleanupOnUnwind
    {
        std::shared_ptr<TestTrace> trace;
        // An exception is already in flight when this scope begins and ends. Checking merely for
        // that would report it as cancelled, so a scope must tell an exception that started during
        // its own lifetime from an older one.
        ~CleanupOnUnwind() { TaskScope scope (trace, "stop_device_and_schedule_save"); }
    };

    {
        TaskScope outer (trace, "run_setup_and_freeze_inputs");
        try
        {
            TaskScope inner (trace, "pass_device_setup");
            // Declared after inner and therefore destroyed first, which puts its three records
            // ahead of inner's cancelled one.
            CleanupOnUnwind cleanup { trace };
            // Unwinds inner but is caught within outer's block, so outer still ends as completed.
            throw std::runtime_error ("device gone");
        }
        catch (const std::runtime_error&)
        {
        }
        TaskScope empty (nullptr, "ui_layout"); // no trace: records nothing, does not fail
    }

    // Splits one task over two threads: the queued record is made here, and the worker's scope
    // takes over the id and adds only started and completed.
    const auto queued = trace->taskQueued ("save_and_analysis_worker");
    std::thread worker ([trace, queued] { TaskScope scope (trace, queued, "save_and_analysis_worker"); });
    worker.join();

    const auto events = exportedEvents (*trace);
    // Only task records carry a lifecycle, so the stop record stays out of the comparison.
    std::vector<std::pair<juce::String, juce::String>> tasks; // name, lifecycle in record order
    for (const auto& event : events)
        if (event["args"].hasProperty ("lifecycle"))
            tasks.emplace_back (event["name"].toString(), event["args"]["lifecycle"].toString());

    const std::vector<std::pair<juce::String, juce::String>> expected {
        { "run_setup_and_freeze_inputs", "queued" },   { "run_setup_and_freeze_inputs", "started" },
        { "pass_device_setup", "queued" },             { "pass_device_setup", "started" },
        { "stop_device_and_schedule_save", "queued" }, { "stop_device_and_schedule_save", "started" },
        { "stop_device_and_schedule_save", "completed" },
        { "pass_device_setup", "cancelled" },          { "run_setup_and_freeze_inputs", "completed" },
        { "save_and_analysis_worker", "queued" },      { "save_and_analysis_worker", "started" },
        { "save_and_analysis_worker", "completed" },
    };
    EXPECT_EQ (tasks, expected);
    EXPECT_TRUE (named (events, "ui_layout").empty());

    // The worker's records share the id queued on this thread but carry the worker's thread id.
    const auto worker_ = named (events, "save_and_analysis_worker");
    ASSERT_EQ (worker_.size(), 3u);
    EXPECT_EQ (worker_[0]["id"].toString(), worker_[2]["id"].toString());
    EXPECT_NE (static_cast<juce::int64> (worker_[0]["tid"]), static_cast<juce::int64> (worker_[1]["tid"]));
}

// After the move the scope is the sole owner: the live weak pointer inside the block shows that it
// holds a share, and the expiry afterwards that it gives the share back.
TEST (TestTraceRecording, TaskScopeKeepsTheTraceAlive)
{
    std::weak_ptr<TestTrace> weak;
    {
        auto trace = std::make_shared<TestTrace> (16, 4);
        weak = trace;
        TaskScope scope (std::move (trace), "system_notification");
        EXPECT_FALSE (weak.expired());
    }
    EXPECT_TRUE (weak.expired());
}

TEST (TestTraceRecording, StartIsIdempotent)
{
    // The callback returns an empty var. Attempts are counted regardless, so no real process data
    // is needed.
    auto trace = std::make_shared<TestTrace> (1024, 16, [] { return juce::var(); });
    // The repeated call must neither add a second trace_capture_started record nor launch another
    // sampler.
    trace->start();
    trace->start();
    EXPECT_TRUE (trace->isStarted());
    EXPECT_TRUE (trace->isSamplerRunning());
    EXPECT_EQ (trace->mainThread(), lab::telemetry::currentThreadId());

    juce::var summary;
    const auto events = exportedEvents (*trace, &summary);
    EXPECT_EQ (named (events, "trace_capture_started").size(), 1u);
    // One sampler thread: its first and final sample, and at most one per 200 ms in between.
    EXPECT_GE (static_cast<int> (summary["sample_attempt_count"]), 2);
    // Three leaves room for one periodic sample if the export comes late; two samplers would make
    // at least four attempts.
    EXPECT_LE (static_cast<int> (summary["sample_attempt_count"]), 3);
    EXPECT_FALSE (trace->isSamplerRunning());
}

TEST (TestTraceRecording, ThreadIdsAreTheOperatingSystemIds)
{
    std::uint64_t fromWorker = 0;
    std::thread worker ([&] { fromWorker = lab::telemetry::currentThreadId(); });
    // join orders the worker's write before the reads below, so a plain integer is enough.
    worker.join();
    EXPECT_EQ (lab::telemetry::currentThreadId(), static_cast<std::uint64_t> (::getpid()))
        << "the test body runs on the main thread, whose id is the process id";
    EXPECT_NE (fromWorker, lab::telemetry::currentThreadId());
    EXPECT_NE (fromWorker, 0u);
}
