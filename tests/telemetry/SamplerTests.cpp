/*
 * Checks how process snapshots become the samples and summary of a trace: CPU percentages, kept
 * thread rows, message-thread delays and display intervals. The rule tests pass fixed values, or
 * made-up snapshots with explicit microsecond times, straight to the calculation, so their figures
 * are exact. Tests with a running sampler depend on real time and check bounds instead. There,
 * start begins the sampling, turning the message loop lets heartbeats be answered, and an export,
 * a stop or the release of the trace ends it. Tests that read the real process keep their own
 * threads alive until the snapshot is taken.
 */
#include "TraceTestSupport.h"
#include "model/RunFolderFiles.h"
#include "support/TestSupport.h"
#include "telemetry/ProcessSnapshot.h"

#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <mutex>
#include <string>
#include <vector>
#include <limits>
#include <thread>

#include <pthread.h>

using lab::telemetry::TestTrace;
using lab::test::makeSnapshot;

// The counters are CPU seconds and the interval is in milliseconds. From 1.0 to 1.1 s is 100 ms of
// work; over 200 ms that is 50 % of one core.
TEST (ResourceSampler, CpuPercentRule)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // With valid false, the expected number is not looked at.
    struct Case { juce::var before, now, interval; double expected; bool valid; };
    const Case cases[] {
        { 1.0, 1.1, 200.0, 50.0, true },                   // half a core over 200 ms
        { 2, 4, 1000, 200.0, true },                       // integers; a process total may exceed 100
        { static_cast<juce::int64> (3), 3.0, 1.0, 0.0, true },
        { 1.0, 1.0005, 1.0, 50.0, true },                  // 1 ms is the shortest interval
        { 1.0, 1.1, 0.999, 0, false },                     // below 1 ms
        { juce::var(), 1.0, 200.0, 0, false },             // no previous value
        { 1.0, juce::var(), 200.0, 0, false },
        { 1.2, 1.1, 200.0, 0, false },                     // counter went backwards
        { "1.0", 1.1, 200.0, 0, false },                   // text is not a number
        { 1.0, inf, 200.0, 0, false },
        { nan, 1.0, 200.0, 0, false },
        { 1.0, 1.1, inf, 0, false },
        { 0.0, 1.0e308, 1.0, 0, false },                   // result not finite
        { true, 1.0, 200.0, 0, false },
    };
    for (const auto& c : cases)
    {
        const auto result = lab::telemetry::cpuPercent (c.before, c.now, c.interval);
        // Adds the three inputs to a failure message, since the rows of the table have no names.
        SCOPED_TRACE (juce::JSON::toString (juce::Array<juce::var> { c.before, c.now, c.interval }, true).toStdString());
        if (c.valid)
        {
            // The result is a double even for integer input: 2 s of CPU time within 1000 ms gives
            // 200.0.
            ASSERT_TRUE (result.isDouble());
            EXPECT_NEAR (static_cast<double> (result), c.expected, 1e-9);
        }
        else
        {
            // An unknown figure is void and not 0, which is a valid result for a process that did
            // no work, as in the third row.
            EXPECT_TRUE (result.isVoid());
        }
    }
}

TEST (ResourceSampler, QueueDelayOf50MsIsAStall)
{
    // The delay is in microseconds and the limit itself counts: 49999 is still no stall, 50000 is.
    EXPECT_FALSE (lab::telemetry::isMainThreadStall (49999));
    EXPECT_TRUE (lab::telemetry::isMainThreadStall (50000));
}

TEST (ResourceSampler, SampleStepComputesIntervalsAndPercents)
{
    auto trace = std::make_shared<TestTrace> (256, 16);
    // 100000 microseconds after the origin of the trace's clock, which is where the elapsed_ms of
    // 100 in the first sample comes from.
    const auto t0 = trace->clockOrigin() + 100000;

    // The two times are the start and end of taking the snapshot. They are 300 microseconds apart,
    // hence the sampler_wall_ms of 0.3; elapsed time and intervals are measured at the end time.
    trace->sampleSnapshot (makeSnapshot (1.0, { { "10", 0.5, "main" }, { "11", 0.2, {} } }), t0 - 300, t0);
    trace->sampleSnapshot (makeSnapshot (1.1, { { "10", 0.55, "main" }, { "12", 0.0, "new" } }), t0 + 199700, t0 + 200000);
    trace->sampleSnapshot (makeSnapshot (1.2, { { "11", 0.3, {} } }), t0 + 200500, t0 + 200800); // 0.8 ms later
    // Ends at 250800 after the previous 200800, so the interval is 50 ms. The process used 0.0125
    // s in it, which is 25 %.
    trace->sampleSnapshot (makeSnapshot (1.2125, { { "12", 0.1, "new" } }), t0 + 250000, t0 + 250800); // a short last interval

    const auto& samples = trace->retainedSamples();
    ASSERT_EQ (samples.size(), 4);

    // The first sample has no interval and no percentages.
    EXPECT_TRUE (samples[0]["interval_ms"].isVoid());
    EXPECT_TRUE (samples[0]["cpu_percent"].isVoid());
    EXPECT_TRUE (samples[0]["cpu_percent_normalized"].isVoid());
    EXPECT_TRUE (samples[0]["threads"][0]["cpu_percent"].isVoid());
    EXPECT_DOUBLE_EQ (static_cast<double> (samples[0]["elapsed_ms"]), 100.0);
    EXPECT_DOUBLE_EQ (static_cast<double> (samples[0]["sampler_wall_ms"]), 0.3);

    EXPECT_DOUBLE_EQ (static_cast<double> (samples[1]["interval_ms"]), 200.0);
    // 0.1 s of CPU time in 200 ms is 50 % of one core. Divided by the 4 logical CPUs of the
    // snapshot that is 12.5 %. Thread 10 used 0.05 s, so 25 %.
    EXPECT_NEAR (static_cast<double> (samples[1]["cpu_percent"]), 50.0, 1e-9);
    EXPECT_NEAR (static_cast<double> (samples[1]["cpu_percent_normalized"]), 12.5, 1e-9);
    EXPECT_NEAR (static_cast<double> (samples[1]["threads"][0]["cpu_percent"]), 25.0, 1e-9);
    EXPECT_TRUE (samples[1]["threads"][1]["cpu_percent"].isVoid()) << "a thread new in this sample";

    // Less than 1 ms after the previous one: no CPU figure.
    EXPECT_DOUBLE_EQ (static_cast<double> (samples[2]["interval_ms"]), 0.8);
    EXPECT_TRUE (samples[2]["cpu_percent"].isVoid());
    // Thread 11 vanished in sample 2 and is forgotten, so its return has no previous value.
    EXPECT_TRUE (samples[2]["threads"][0]["cpu_percent"].isVoid());
    EXPECT_TRUE (samples[3]["threads"][0]["cpu_percent"].isVoid()) << "12 was absent from sample 3";

    const auto summary = trace->summary();
    // Valid intervals: 200 ms at 50 % and 50 ms at 25 % (from the 1.2 s of the skipped sample);
    // the average is weighted by interval length, (200 x 50 + 50 x 25) / 250.
    EXPECT_NEAR (static_cast<double> (samples[3]["cpu_percent"]), 25.0, 1e-9);
    // Four samples make three intervals, and the one of 0.8 ms is too short to count.
    EXPECT_EQ (static_cast<int> (summary["cpu_valid_interval_count"]), 2);
    EXPECT_NEAR (static_cast<double> (summary["cpu_average_one_core_percent"]), 45.0, 1e-9);
    EXPECT_NEAR (static_cast<double> (summary["cpu_average_normalized_percent"]), 45.0 / 4.0, 1e-9);
    EXPECT_NEAR (static_cast<double> (summary["cpu_peak_one_core_percent"]), 50.0, 1e-9);
    EXPECT_NEAR (static_cast<double> (summary["cpu_peak_normalized_percent"]), 12.5, 1e-9);
    EXPECT_EQ (static_cast<int> (summary["logical_cpu_count"]), 4);
    EXPECT_EQ (static_cast<int> (summary["sample_attempt_count"]), 4);
    // From the end of the first sample to the end of the last: 200 + 0.8 + 50 ms. The short
    // interval belongs to the coverage, although the CPU average leaves it out and divides by 250.
    EXPECT_DOUBLE_EQ (static_cast<double> (summary["sample_coverage_ms"]), 250.8);
    EXPECT_EQ (static_cast<int> (summary["thread_count_max"]), 2);
    EXPECT_TRUE (static_cast<bool> (summary["thread_sampling_available"]));
}

TEST (ResourceSampler, RetentionKeepsBoundedRowsAndSamples)
{
    // 256 rows read of 300 threads; a kept sample keeps 64 rows.
    {
        auto trace = std::make_shared<TestTrace> (16, 1800);
        const auto t0 = trace->clockOrigin();
        // 256 rows are handed over while the process is said to have 300 threads, so 44 are
        // reported as truncated. Of the 256, 64 are kept and 192 dropped: two separate losses with
        // separate counters.
        trace->sampleSnapshot (makeSnapshot (1.0, lab::test::manyThreads (256, 0.0), 300), t0 + 10, t0 + 20);
        const auto sample = trace->retainedSamples()[0];
        EXPECT_EQ (static_cast<int> (sample["thread_count"]), 300);
        EXPECT_EQ (static_cast<int> (sample["truncated_thread_count"]), 44);
        EXPECT_EQ (sample["threads"].size(), 64);
        // The first of the generated rows is still first in the kept sample.
        EXPECT_EQ (sample["threads"][0]["id"].toString(), "1000");
        EXPECT_EQ (static_cast<int> (sample["retention_dropped_thread_rows"]), 192);
        EXPECT_EQ (static_cast<int> (sample["retained_thread_count"]), 64);
    }

    // 512 samples of 64 rows fill the 32768-row budget; the next sample keeps none. With a
    // capacity of 514 samples, the 515th is not kept but still counts.
    auto trace = std::make_shared<TestTrace> (1024, 514);
    const auto t0 = trace->clockOrigin();
    // 70 rows are 6 more than a sample may keep, so each sample loses rows even while the budget
    // lasts.
    const auto rows = lab::test::manyThreads (70, 0.0);
    for (int i = 0; i < 515; ++i)
        trace->sampleSnapshot (makeSnapshot (0.01 * i, rows), t0 + i * 200000 + 1, t0 + i * 200000 + 5);

    const auto& samples = trace->retainedSamples();
    ASSERT_EQ (samples.size(), 514);
    // Index 511 is the 512th sample and uses the last of the budget, 512 x 64 = 32768. The next
    // one is kept as a sample but loses all of its 70 rows.
    EXPECT_EQ (samples[511]["threads"].size(), 64);
    EXPECT_EQ (samples[512]["threads"].size(), 0);
    EXPECT_EQ (static_cast<int> (samples[512]["retained_thread_count"]), 0);
    EXPECT_EQ (static_cast<int> (samples[512]["retention_dropped_thread_rows"]), 70);

    const auto summary = trace->summary();
    EXPECT_EQ (static_cast<int> (summary["retained_thread_rows"]), 32768);
    // 512 samples lose 6 rows each, and the two kept after the budget ran out lose 70 each, 3212
    // in all. The rows of the 515th sample are not in this sum, as that sample is counted under
    // dropped_samples.
    EXPECT_EQ (static_cast<int> (summary["dropped_thread_rows"]), 512 * 6 + 2 * 70);
    EXPECT_EQ (static_cast<int> (summary["sample_count"]), 514);
    EXPECT_EQ (static_cast<int> (summary["sample_attempt_count"]), 515);
    EXPECT_EQ (static_cast<int> (summary["dropped_samples"]), 1);
    EXPECT_EQ (static_cast<int> (summary["cpu_valid_interval_count"]), 514) << "the dropped sample still counts";
    // Each step adds 0.01 s of CPU time in 200 ms, which is 5 %. The tolerance is wider than
    // elsewhere because the counters are products of 0.01 and carry rounding errors.
    EXPECT_NEAR (static_cast<double> (summary["cpu_peak_one_core_percent"]), 5.0, 1e-6);
}

TEST (ResourceSampler, FailingSnapshotsOnlyCountAsFailures)
{
    int calls = 0;
    // The third argument takes the place of reading the real process. Calls 2 and 4 throw and
    // calls 1 and 3 deliver a snapshot.
    auto trace = std::make_shared<TestTrace> (64, 16, [&calls]() -> juce::var
    {
        if (++calls % 2 == 0)
            throw std::bad_alloc();
        return makeSnapshot (1.0, {});
    });
    // The ticks run directly on this thread, without a started sampler. An exception that got out
    // of sampleTick would fail the test here.
    for (int i = 0; i < 4; ++i)
        trace->sampleTick();

    const auto summary = trace->summary();
    EXPECT_EQ (static_cast<int> (summary["sampling_failures"]), 2);
    EXPECT_EQ (static_cast<int> (summary["sample_attempt_count"]), 2) << "a failed snapshot is no attempt";
    EXPECT_EQ (static_cast<int> (summary["sample_count"]), 2);
}

// The command name stands in parentheses and may itself contain spaces and closing parentheses, so
// the fields can only be counted from the last one. After it, the state is field 3 of the line,
// user and system ticks are 14 and 15, nice is 19 and the thread count is 20. The line marked
// "cut" ends at field 18 and must fail as a whole.
TEST (ResourceSampler, ProcStatParsing)
{
    struct Case { std::string line; bool ok; std::int64_t user, system, nice, threads; };
    const Case cases[] {
        { "1234 (zolv-tool) S 1 1234 1234 0 -1 4194560 900 0 0 0 150 25 0 0 20 0 7 0 100 1000 200 18446744073709551615\n",
          true, 150, 25, 0, 7 },
        // A command name with spaces and parentheses.
        { "77 (a) b (c)) R 1 2 3 4 5 6 7 8 9 10 3 4 0 0 39 19 1 0 100", true, 3, 4, 19, 1 },
        { "78 (JUCE Timer) S 1 2 3 4 5 6 7 8 9 10 11 12 0 0 25 -5 12", true, 11, 12, -5, 12 },
        { "79 (cut) S 1 2 3 4 5 6 7 8 9 10 11 12 0 0 25", false, 0, 0, 0, 0 },
        { "no parenthesis at all", false, 0, 0, 0, 0 },
        { "80 (bad) S 1 2 3 4 5 6 7 8 9 10 x 12 0 0 25 0 1", false, 0, 0, 0, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.line);
        const auto fields = lab::telemetry::procfs::parseStatLine (c.line);
        EXPECT_EQ (fields.ok, c.ok);
        // For a line that fails, only ok is defined by this test; the other fields are not
        // compared.
        if (c.ok)
        {
            EXPECT_EQ (fields.userTicks, c.user);
            EXPECT_EQ (fields.systemTicks, c.system);
            EXPECT_EQ (fields.nice, c.nice);
            EXPECT_EQ (fields.threadCount, c.threads);
        }
    }

}

// The second number of statm is the resident page count, and bytes are pages times page size: 250
// x 4096 = 1024000. Failure is -1, so that 0 pages stays a valid answer. The edge is at 2^63 - 1:
// 2^51 - 1 pages of 4096 bytes give 2^63 - 4096 and fit, one page more gives 2^63 and must be
// refused before the product overflows.
TEST (ResourceSampler, ResidentBytesFromStatmEdges)
{
    constexpr auto maxBytes = std::numeric_limits<std::int64_t>::max();
    const struct
    {
        const char* text;
        std::int64_t pageSize;
        std::int64_t bytes;
    } cases[] = {
        { "1000 250 10 1 0 50 0\n", 4096, 250 * 4096 },
        { "1000 0 0", 4096, 0 },
        { "1000", 4096, -1 },
        { "", 4096, -1 },
        { "x 250", 4096, -1 },
        { "1000 -1", 4096, -1 },
        { "1000 250", 0, -1 },
        { "1000 250", -4096, -1 },
        { "0 2251799813685247", 4096, 2251799813685247LL * 4096 },  // the largest product that fits
        { "0 2251799813685248", 4096, -1 },                         // 2^63: one page more
        { "0 9223372036854775807", 4096, -1 },
        { "0 9223372036854775807", 1, maxBytes },
        { "0 99999999999999999999", 4096, -1 },                     // past 64 bits as text
        { "0 4611686018427387904", 2, -1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.text) + " / " + std::to_string (c.pageSize));
        EXPECT_EQ (lab::telemetry::procfs::residentBytesFromStatm (c.text, c.pageSize), c.bytes);
    }
}

TEST (ResourceSampler, RealProcessSnapshot)
{
    std::atomic<bool> stop { false };
    std::atomic<std::uint64_t> workerId { 0 };
    std::thread worker ([&]
    {
        // The name is set before the id is published, so once the test sees an id the name is in
        // place too. Linux allows 15 characters for a thread name.
        pthread_setname_np (pthread_self(), "zolv probe");
        workerId = lab::telemetry::currentThreadId();
        // Volatile keeps the compiler from removing the loop. The thread has to stay busy, as its
        // state is expected to be "active".
        volatile double x = 0;
        while (! stop.load())
            x = x + 1.0;
    });
    // Zero means that the worker has not reported yet; a Linux thread id is not 0.
    while (workerId.load() == 0)
        std::this_thread::yield();

    const auto snapshot = lab::telemetry::sampleProcess();
    // The worker may end only after the snapshot, or its row could be absent. It is joined before
    // the first check because an ASSERT leaves the function, and destroying a thread that is still
    // joinable ends the program.
    stop = true;
    worker.join();

    EXPECT_EQ (snapshot["scope"].toString(), "current_process");
    EXPECT_EQ (snapshot["memory_metric"].toString(), "resident_size");
    EXPECT_GT (static_cast<double> (snapshot["process_cpu_seconds"]), 0.0);
    EXPECT_GT (static_cast<juce::int64> (snapshot["memory_bytes"]), 1 << 20);
    EXPECT_TRUE (static_cast<bool> (snapshot["thread_sampling_available"]));
    EXPECT_GE (static_cast<int> (snapshot["thread_count"]), 2);
    EXPECT_EQ (static_cast<int> (snapshot["sampled_thread_count"]), snapshot["threads"].size());
    EXPECT_GE (static_cast<int> (snapshot["logical_cpu_count"]), 1);

    // The order is checked as well as the names, since the properties of a juce::DynamicObject
    // keep the order in which they were set.
    const juce::StringArray keys { "scope", "cpu_counter", "logical_cpu_count", "process_cpu_seconds", "memory_bytes",
                                   "memory_metric", "thread_count", "thread_sampling_available", "truncated_thread_count",
                                   "failed_thread_reads", "limitations", "sampled_thread_count", "threads" };
    const auto& properties = snapshot.getDynamicObject()->getProperties();
    // An ASSERT, so that the index in the loop below is valid for both lists.
    ASSERT_EQ (properties.size(), keys.size());
    for (int i = 0; i < keys.size(); ++i)
        EXPECT_EQ (properties.getName (i).toString(), keys[i]);

    bool foundWorker = false, foundMain = false;
    for (const auto& row : *snapshot["threads"].getArray())
    {
        // Row ids are text, so the numeric thread id is compared in its decimal form.
        if (row["id"].toString() == juce::String (static_cast<juce::uint64> (workerId.load())))
        {
            foundWorker = true;
            EXPECT_EQ (row["name"].toString(), "zolv probe");
            EXPECT_TRUE (row["cpu_seconds"].isDouble());
            EXPECT_EQ (row["state"].toString(), "active");
            EXPECT_TRUE (row["priority"].isInt());
        }
        // On Linux the id of the main thread equals the process id.
        foundMain = foundMain || row["id"].toString() == juce::String (::getpid());
    }
    EXPECT_TRUE (foundWorker);
    EXPECT_TRUE (foundMain);
}

TEST (ResourceSampler, RealSamplerRunWithHeartbeatsAndDisplayIntervals)
{
    auto trace = std::make_shared<TestTrace>();

    trace->displayCallbackArrived(); // before the sampler starts: ignored
    // A null trace is accepted and does nothing.
    lab::telemetry::recordDisplayCallback (nullptr, false);
    const auto startedAt = juce::Time::getMillisecondCounterHiRes();
    trace->start();
    EXPECT_TRUE (trace->isSamplerRunning());

    // Keep the message loop turning for ~1.2 s, with display callbacks every ~16 ms.
    const auto end = juce::Time::getMillisecondCounterHiRes() + 1200.0;
    int callbacks = 0;
    while (juce::Time::getMillisecondCounterHiRes() < end)
    {
        lab::test::pumpMessages (16);
        lab::telemetry::recordDisplayCallback (trace.get(), true); // idle: ignored
        // Only this call counts. If the idle one before it did too, the number of intervals
        // expected below would be about twice as high.
        lab::telemetry::recordDisplayCallback (trace.get(), false);
        ++callbacks;
    }

    // A blocked message thread: the pending heartbeat is answered late and counts as one stall.
    lab::test::pumpMessages (50);
    // Longer than the 200 ms between samples. A heartbeat posted no later than 200 ms into the
    // sleep waits at least 100 ms for its answer, so the bound of 90 ms below leaves some room.
    std::this_thread::sleep_for (std::chrono::milliseconds (300));
    lab::test::pumpMessages (50);

    const auto folder = lab::test::makeTempFolder ("run");
    const auto summary = trace->exportFiles (folder);
    // Taken after the export, so it covers at least the time the sampler ran and the upper bound
    // on samples below holds on a slow machine too.
    const auto elapsedMs = juce::Time::getMillisecondCounterHiRes() - startedAt;
    EXPECT_FALSE (trace->isSamplerRunning());

    // One sample at the start, at most one per 200 ms and a final one.
    const int samples = summary["sample_count"];
    EXPECT_GE (samples, 4);
    // For a run of 1700 ms that is 2 + 8 = 10: the first and the final sample and one for each
    // full 200 ms.
    EXPECT_LE (samples, 2 + static_cast<int> (elapsedMs / 200.0));
    EXPECT_EQ (static_cast<int> (summary["sample_attempt_count"]), samples);
    // Every interval but the first sample's has a CPU figure; the final sample, taken at the stop,
    // may come less than 1 ms after the one before and then has none.
    EXPECT_LE (static_cast<int> (summary["cpu_valid_interval_count"]), samples - 1);
    EXPECT_GE (static_cast<int> (summary["cpu_valid_interval_count"]), samples - 2);
    EXPECT_TRUE (static_cast<bool> (summary["thread_sampling_available"]));
    EXPECT_GE (static_cast<int> (summary["thread_count_max"]), 2);
    EXPECT_EQ (static_cast<int> (summary["sampling_failures"]), 0);
    EXPECT_FALSE (summary["cpu_average_one_core_percent"].isVoid());

    EXPECT_TRUE (static_cast<bool> (summary["main_thread_monitoring_available"]));
    EXPECT_GE (static_cast<int> (summary["main_thread_response_count"]), 3);
    EXPECT_GE (static_cast<int> (summary["main_thread_stall_count"]), 1);
    EXPECT_GE (static_cast<double> (summary["main_thread_stall_max_ms"]), 90.0);

    // n callbacks enclose n - 1 intervals. The calls made before the start are not among them.
    EXPECT_EQ (static_cast<int> (summary["display_callback_interval_count"]), callbacks - 1);
    // Pumping for 16 ms per callback allows about 62 a second at best. The wide range leaves room
    // for the blocked phase and for a slow machine.
    EXPECT_GT (static_cast<double> (summary["display_callback_fps_average"]), 2.0);
    EXPECT_LT (static_cast<double> (summary["display_callback_fps_average"]), 70.0);

    // Display callbacks after the stop change nothing.
    trace->displayCallbackArrived();
    EXPECT_EQ (static_cast<int> (trace->summary()["display_callback_interval_count"]), callbacks - 1);

    // Samples are at least 200 ms apart, but for the final one taken at the stop.
    const auto& kept = trace->retainedSamples();
    // Starts at 1 because the first sample has no interval and stops before the last because the
    // final one may come early. The bound is 1 ms below the nominal 200.
    for (int i = 1; i < kept.size() - 1; ++i)
        EXPECT_GE (static_cast<double> (kept[i]["interval_ms"]), 199.0) << i;
}

TEST (ResourceSampler, UnansweredHeartbeatIsReportedAtStopNotAsAStall)
{
    // A made-up snapshot is enough here, as only the heartbeat is under test.
    auto trace = std::make_shared<TestTrace> (1024, 16, [] { return makeSnapshot (1.0, {}); });
    trace->start();
    // The message loop does not run: the first heartbeat stays pending.
    std::this_thread::sleep_for (std::chrono::milliseconds (450));
    // Stopping is what turns the open heartbeat into a figure of its own.
    trace->stopSampler();

    const auto summary = trace->summary();
    // Without an answer there is no measured delay, so neither counter moves and the maximum stays
    // void. The wait is reported separately as pending time, of which at least 400 of the 450 ms
    // must show.
    EXPECT_EQ (static_cast<int> (summary["main_thread_response_count"]), 0);
    EXPECT_EQ (static_cast<int> (summary["main_thread_stall_count"]), 0);
    EXPECT_TRUE (summary["main_thread_stall_max_ms"].isVoid());
    EXPECT_GE (static_cast<double> (summary["main_thread_pending_at_stop_ms"]), 400.0);

    // The late delivery finds the sampler stopped and counts nothing.
    lab::test::pumpMessages (50);
    EXPECT_EQ (static_cast<int> (trace->summary()["main_thread_response_count"]), 0);

    const auto folder = lab::test::makeTempFolder ("stop");
    trace->exportFiles (folder);
    const auto events = lab::test::readExported (folder.getChildFile (lab::runFiles::testTrace))["traceEvents"];
    int unanswered = 0;
    for (const auto& event : *events.getArray())
        if (event["name"].toString() == "main_thread_heartbeat_unanswered_at_stop")
        {
            ++unanswered;
            // The event is placed on the message thread, which failed to answer. Its duration is
            // in microseconds, so 400000 are the same 400 ms as above.
            EXPECT_EQ (static_cast<juce::int64> (event["tid"]), static_cast<juce::int64> (trace->mainThread()));
            EXPECT_GE (static_cast<int> (event["dur"]), 400000);
        }
    // The wait spans two sampling cycles of 200 ms, yet only one unanswered heartbeat may be
    // reported.
    EXPECT_EQ (unanswered, 1);
}

TEST (ResourceSampler, TraceReleasedWhileSamplingJoinsTheSampler)
{
    // The sampler owns no reference: dropping the last owner stops and joins it.
    std::atomic<int> snapshots { 0 };
    std::weak_ptr<TestTrace> weak;
    {
        // The counter is declared outside this block, so it outlives the trace and the sampler
        // thread that increments it until the join.
        auto trace = std::make_shared<TestTrace> (1024, 16, [&snapshots]
        {
            ++snapshots;
            return makeSnapshot (1.0, {});
        });
        weak = trace;
        trace->start();
        std::this_thread::sleep_for (std::chrono::milliseconds (250));
    }
    // If the sampler held a shared pointer, the trace would still be alive at this point.
    EXPECT_TRUE (weak.expired());
    const int taken = snapshots.load();
    EXPECT_GE (taken, 3); // first, one cycle, final
    std::this_thread::sleep_for (std::chrono::milliseconds (250));
    // Another 250 ms would be enough for a further cycle. An unchanged count shows that the thread
    // has ended and was not merely asked to stop.
    EXPECT_EQ (snapshots.load(), taken);
    lab::test::pumpMessages (20); // a heartbeat posted before the release finds the trace gone
}

TEST (ResourceSampler, RealSnapshotReadsAtMost256ThreadRows)
{
    std::mutex mutex;
    std::condition_variable release;
    bool done = false;
    std::atomic<int> waiting { 0 };
    std::vector<std::thread> threads;
    for (int i = 0; i < 300; ++i)
        threads.emplace_back ([&]
        {
            // The lock is given up inside wait, so all 300 threads can get this far and sleep
            // together.
            std::unique_lock<std::mutex> lock (mutex);
            ++waiting;
            release.wait (lock, [&] { return done; });
        });
    // The snapshot may be taken only when every thread exists, or the counts below would vary.
    while (waiting.load() < 300)
        std::this_thread::yield();

    const auto snapshot = lab::telemetry::sampleProcess();
    {
        // The flag changes under the mutex, so no thread can miss the wake-up between testing done
        // and going to sleep.
        const std::lock_guard<std::mutex> lock (mutex);
        done = true;
    }
    release.notify_all();
    // Joined before the checks, so that a failure cannot leave threads using the locals of this
    // function.
    for (auto& thread : threads)
        thread.join();

    const int count = snapshot["thread_count"];
    // The 300 threads and the main thread. The process may have more, which is why the truncated
    // count is derived from the reported total: 301 threads would give 45.
    EXPECT_GE (count, 301);
    EXPECT_EQ (snapshot["threads"].size(), 256);
    EXPECT_EQ (static_cast<int> (snapshot["sampled_thread_count"]), 256);
    // The threads stay alive while they are read, so no row can fail because its thread has gone.
    EXPECT_EQ (static_cast<int> (snapshot["failed_thread_reads"]), 0);
    EXPECT_EQ (static_cast<int> (snapshot["truncated_thread_count"]), count - 256);
}
