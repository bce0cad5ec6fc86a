/*
 * Checks how a recorded trace becomes two JSON files, a list of trace events and a performance
 * summary with its samples. A shared helper records one fixed sequence of tasks, spans and
 * samples, so the tests can compare exact positions, key orders and figures after export. The
 * order matters: recording comes first, and the export ends capture and freezes the content that
 * later calls return or write again. The remaining tests cover an empty trace, repeated and failed
 * exports, the commit or clean-up of a single file, and exports that race with recording threads.
 */
#include "TraceTestSupport.h"
#include "model/RunFolderFiles.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

using lab::telemetry::TaskScope;
using lab::telemetry::TestTrace;
using lab::test::makeSnapshot;

namespace
{
// Returns the property names in the order they are stored, so comparing the result with a literal
// list checks key order as well as presence. A value that is not an object gives an empty list, so
// an empty result alone does not prove that an empty object was there.
juce::StringArray keysOf (const juce::var& object)
{
    juce::StringArray keys;
    if (auto* dynamic = object.getDynamicObject())
        for (const auto& property : dynamic->getProperties())
            keys.add (property.name.toString());
    return keys;
}

// Single-line text with up to 15 decimal places. Tests use it to compare whole values by content,
// and also to build the exact text expected inside the performance file, so its settings have to
// match those of the export.
juce::String exportText (const juce::var& value)
{
    return juce::JSON::toString (value, true, 15);
}

// Keeps the order of the document, which lets callers index the result by sample. The document
// must hold a "traceEvents" array: the pointer from getArray() is dereferenced unchecked, so a
// null one would crash the test.
std::vector<juce::var> eventsNamed (const juce::var& document, const juce::String& name)
{
    std::vector<juce::var> result;
    for (const auto& event : *document["traceEvents"].getArray())
        if (event["name"].toString() == name)
            result.push_back (event);
    return result;
}

// A trace with every kind of record and three samples whose rows exercise the counter and
// thread-name rules.
std::shared_ptr<TestTrace> makeRecordedTrace()
{
    // The first argument is the event capacity, which the summary reports back as 1024. The calls
    // below fill 16 slots in a fixed order together with the closing record of the export; adding
    // or moving one shifts the indices that the format test relies on.
    auto trace = std::make_shared<TestTrace> (1024, 16);
    const auto origin = trace->clockOrigin();

    { TaskScope scope (trace, "engine_configure"); }
    // Queued only, so it leaves a single "b" record and counts as unfinished. The next task is
    // started but never ended and counts too, which gives the 2 unfinished tasks expected later.
    const auto pending = trace->taskQueued ("offline_render_worker"); // never started
    const auto running = trace->taskQueued ("save_and_analysis_worker");
    trace->taskStarted (running, "save_and_analysis_worker");           // never ended
    try
    {
        // The exception leaves the block while the scope is alive, so the scope ends during
        // unwinding and its last record reads "cancelled" instead of "completed". A cancelled task
        // is finished and does not add to the unfinished count.
        TaskScope scope (trace, "system_notification");
        throw std::runtime_error ("x");
    }
    catch (const std::runtime_error&) {}
    trace->instant ("harness_failure");
    trace->span ("audio_callback", origin + 5000, 120, 321, 256);
    // A span of zero length is still recorded and exported as an "X" event.
    trace->span ("midi_scheduled", origin + 6000, 0, 321, 48000);
    (void) pending;

    // 128.003 ms x 1000 falls just short of 128003 in double arithmetic: the counters' stamps
    // must be the nearest microsecond, not the truncated one.
    const auto t0 = origin + 128003;
    // No process CPU seconds here, so the second sample has nothing to subtract from and only the
    // third gets a process figure: (1.1 - 1.0) s over 200 ms is 50 percent of one core. Thread 12
    // has a value in each sample and so gets figures in samples 2 and 3. The last argument is the
    // time that the counters carry.
    trace->sampleSnapshot (makeSnapshot (juce::var(), { { "12", 0.5, "audio" }, { "9", 0.1, {} } }), t0 - 100, t0);
    trace->sampleSnapshot (makeSnapshot (1.0, { { "12", 0.6, {} }, { "9", juce::var(), {} } }), t0 + 199900, t0 + 200000);
    trace->sampleSnapshot (makeSnapshot (1.1, { { "12", 0.7, "audio2" }, { "9", 0.2, "worker" } }), t0 + 399900, t0 + 400000);
    return trace;
}
} // namespace

// Checks the raw text first, then the parsed document section by section: host records, process
// counters, thread counters, thread names and the closing metadata. The host records come first in
// the array, so they can be matched by index.
TEST (TraceExport, TestTraceJsonHasTheTraceEventFormat)
{
    auto trace = makeRecordedTrace();
    const auto folder = lab::test::makeTempFolder ("pass");
    const auto summary = trace->exportFiles (folder);

    const auto text = folder.getChildFile (lab::runFiles::testTrace).loadFileAsString();
    // The raw text is compared because parsing would hide spacing. The outer frame has no space
    // after its colons, while the records inside it do.
    EXPECT_TRUE (text.startsWith ("{\"traceEvents\":[{\"name\": \"engine_configure\", \"cat\": \"host.scheduled\""));
    EXPECT_TRUE (text.contains ("],\"displayTimeUnit\":\"ms\",\"otherData\":{\"clock\": "));
    EXPECT_TRUE (text.endsWith ("}"));
    EXPECT_FALSE (text.containsChar ('\n'));

    const auto document = juce::JSON::parse (text);
    ASSERT_TRUE (document.isObject());
    EXPECT_EQ (document["displayTimeUnit"].toString(), "ms");

    // Host records, in slot order, with the phases, categories and arguments of their kinds.
    struct Expected { const char* name; const char* ph; const char* lifecycle; };
    // One row for each record of the helper, in recording order, plus the stop record that the
    // export adds at the end. A null lifecycle marks records that are not part of a task and
    // therefore carry no id; the loop picks the expected key list from that.
    const Expected host[] {
        { "engine_configure", "b", "queued" }, { "engine_configure", "n", "started" }, { "engine_configure", "e", "completed" },
        { "offline_render_worker", "b", "queued" },
        { "save_and_analysis_worker", "b", "queued" }, { "save_and_analysis_worker", "n", "started" },
        { "system_notification", "b", "queued" }, { "system_notification", "n", "started" },
        { "system_notification", "e", "cancelled" },
        { "harness_failure", "i", nullptr }, { "audio_callback", "X", nullptr }, { "midi_scheduled", "X", nullptr },
        { "resource_sampling", "X", nullptr }, { "resource_sampling", "X", nullptr }, { "resource_sampling", "X", nullptr },
        { "trace_capture_stopped", "i", nullptr },
    };
    const auto& events = *document["traceEvents"].getArray();
    const int hostCount = static_cast<int> (std::size (host));
    ASSERT_GE (events.size(), hostCount);
    for (int i = 0; i < hostCount; ++i)
    {
        SCOPED_TRACE (i);
        const auto& event = events[i];
        const juce::String ph = host[i].ph;
        EXPECT_EQ (event["name"].toString(), host[i].name);
        EXPECT_EQ (event["ph"].toString(), ph);
        // Only spans are "host.execution"; instants share "host.scheduled" with the task records.
        EXPECT_EQ (event["cat"].toString(), ph == "X" ? "host.execution" : "host.scheduled");
        EXPECT_EQ (static_cast<int> (event["pid"]), 1);
        if (host[i].lifecycle != nullptr)
        {
            EXPECT_EQ (keysOf (event), juce::StringArray ({ "name", "cat", "pid", "tid", "ts", "ph", "id", "args" }));
            EXPECT_EQ (event["args"]["lifecycle"].toString(), host[i].lifecycle);
            EXPECT_TRUE (event["id"].isString());
        }
        else if (ph == "i")
        {
            EXPECT_EQ (keysOf (event), juce::StringArray ({ "name", "cat", "pid", "tid", "ts", "ph", "s", "args" }));
            EXPECT_EQ (event["s"].toString(), "t");
            EXPECT_EQ (keysOf (event["args"]).size(), 0);
        }
        else
        {
            EXPECT_EQ (keysOf (event), juce::StringArray ({ "name", "cat", "pid", "tid", "ts", "ph", "dur", "args" }));
        }
    }
    // The three records of one task share an id, so the second task, whose first record sits at
    // index 3, has id 2. Ids are text in the file, not numbers.
    EXPECT_EQ (events[0]["id"].toString(), "1");
    EXPECT_EQ (events[3]["id"].toString(), "2");
    // Exported times are relative to the clock origin: the span was recorded at origin + 5000 and
    // appears as 5000. The origin itself is kept in "otherData".
    EXPECT_EQ (static_cast<int> (events[10]["ts"]), 5000);
    EXPECT_EQ (static_cast<int> (events[10]["dur"]), 120);
    EXPECT_EQ (static_cast<int> (events[10]["tid"]), 321);
    EXPECT_EQ (static_cast<int> (events[10]["args"]["argument"]), 256);
    EXPECT_EQ (static_cast<int> (events[11]["args"]["argument"]), 48000);

    // Counter events: one "process_resources" per sample; the first lacks a CPU figure.
    const auto process = eventsNamed (document, "process_resources");
    ASSERT_EQ (process.size(), 3u);
    // Counter events have no "cat" key, unlike host records. The performance test uses that
    // difference to count host records in the mixed array.
    EXPECT_EQ (keysOf (process[0]), juce::StringArray ({ "name", "ph", "pid", "tid", "ts", "args" }));
    EXPECT_EQ (process[0]["ph"].toString(), "C");
    EXPECT_EQ (static_cast<int> (process[0]["ts"]), 128003);
    // A missing CPU figure drops the key altogether instead of writing null or 0, so a viewer is
    // not given a false zero.
    EXPECT_EQ (keysOf (process[0]["args"]), juce::StringArray ({ "thread_count", "memory_bytes" }));
    EXPECT_EQ (keysOf (process[2]["args"]), juce::StringArray ({ "cpu_percent_one_core", "thread_count", "memory_bytes" }));
    EXPECT_NEAR (static_cast<double> (process[2]["args"]["cpu_percent_one_core"]), 50.0, 1e-9);

    // Thread counters only for rows with a CPU figure: 12 in samples 2 and 3, 9 in none (its
    // second row had no CPU seconds, so the third has no previous value).
    const auto threads = eventsNamed (document, "thread_resources");
    ASSERT_EQ (threads.size(), 2u);
    EXPECT_EQ (static_cast<int> (threads[0]["tid"]), 12);
    // The stamp of the second sample: 128003 + 200000 microseconds after the origin.
    EXPECT_EQ (static_cast<int> (threads[0]["ts"]), 328003);
    EXPECT_EQ (keysOf (threads[0]["args"]), juce::StringArray ({ "cpu_percent_one_core", "priority", "sampled_state_code" }));
    EXPECT_FALSE (threads[0].hasProperty ("cat"));

    // Thread names ordered by id text ("12" before "9"), the last non-empty name winning.
    const auto names = eventsNamed (document, "thread_name");
    // Names do not depend on CPU figures: thread 9 has no counter event but is still named, from
    // its third row. Thread 12 goes from "audio" through an empty name to "audio2".
    ASSERT_EQ (names.size(), 2u);
    EXPECT_EQ (static_cast<int> (names[0]["tid"]), 12);
    EXPECT_EQ (names[0]["args"]["name"].toString(), "audio2");
    EXPECT_EQ (static_cast<int> (names[1]["tid"]), 9);
    EXPECT_EQ (names[1]["args"]["name"].toString(), "worker");
    EXPECT_EQ (names[1]["ph"].toString(), "M");
    EXPECT_EQ (events.size(), hostCount + 3 + 2 + 2) << "trace events, then counters, then names";

    const auto other = document["otherData"];
    EXPECT_EQ (keysOf (other), juce::StringArray ({ "clock", "clock_origin_us", "cpu_convention", "tasks", "span_argument",
                                                    "scheduler", "main_thread", "display", "observer_overhead",
                                                    "exclusions", "unfinished_task_count" }));
    EXPECT_EQ (static_cast<juce::int64> (other["clock_origin_us"]), trace->clockOrigin());
    EXPECT_EQ (static_cast<int> (other["unfinished_task_count"]), 2);

    EXPECT_EQ (static_cast<int> (summary["unfinished_task_count"]), 2);
    // The summary counts recorded events only, 16 here, while the array holds 23 with its 3
    // process counters, 2 thread counters and 2 names.
    EXPECT_EQ (static_cast<int> (summary["event_count"]), hostCount);
    EXPECT_TRUE (lab::test::temporaryFilesIn (folder).isEmpty());
}

// Ties three things together: the summary returned by the export, the summary stored in the
// performance file, and the events in the trace file. Key order is part of the check, so a new
// summary field has to be added here at its exact place.
TEST (TraceExport, PerformanceJsonCarriesTheSummaryOfTheRecordedEvents)
{
    auto trace = makeRecordedTrace();
    const auto folder = lab::test::makeTempFolder ("pass");
    const auto summary = trace->exportFiles (folder);

    EXPECT_EQ (keysOf (summary),
               juce::StringArray ({ "schema_version", "cpu_average_one_core_percent", "cpu_peak_one_core_percent",
                                    "cpu_average_normalized_percent", "cpu_peak_normalized_percent", "logical_cpu_count",
                                    "thread_count_max", "thread_sampling_available", "retained_thread_rows",
                                    "dropped_thread_rows", "thread_row_capacity", "sampling_failures", "sampling_interval_ms",
                                    "sample_count", "sample_attempt_count", "cpu_valid_interval_count", "sample_coverage_ms",
                                    "main_thread_stall_threshold_ms", "main_thread_monitoring_available",
                                    "main_thread_response_count", "main_thread_stall_count", "main_thread_stall_max_ms",
                                    "main_thread_pending_at_stop_ms", "display_callback_interval_count",
                                    "display_callback_fps_average", "display_callback_fps_minimum",
                                    "display_callback_gap_max_ms", "display_callback_late_interval_count", "event_count",
                                    "event_capacity", "dropped_events", "dropped_samples", "trace_file", "performance_file",
                                    "unfinished_task_count", "unfinished_tasks_may_be_truncated" }));

    const auto text = folder.getChildFile (lab::runFiles::performance).loadFileAsString();
    EXPECT_TRUE (text.startsWith ("{\"schema_version\":1,\"summary\":" + exportText (summary) + ",\"samples\":[{"))
        << "the file holds exactly the returned summary";
    EXPECT_TRUE (text.contains ("],\"coverage\":{\"clock\": "));

    const auto document = juce::JSON::parse (text);
    // The trailing underscore keeps this parsed document apart from the trace object above.
    const auto trace_ = lab::test::readExported (folder.getChildFile (lab::runFiles::testTrace));
    int hostEvents = 0;
    for (const auto& event : *trace_["traceEvents"].getArray())
        hostEvents += event.hasProperty ("cat") ? 1 : 0;
    const auto stored = document["summary"];
    EXPECT_EQ (static_cast<int> (stored["event_count"]), hostEvents);
    EXPECT_EQ (static_cast<int> (stored["event_capacity"]), 1024);
    EXPECT_EQ (static_cast<int> (stored["dropped_events"]), 0);
    EXPECT_EQ (static_cast<int> (stored["unfinished_task_count"]), 2);
    EXPECT_FALSE (static_cast<bool> (stored["unfinished_tasks_may_be_truncated"]));
    EXPECT_EQ (static_cast<int> (stored["sample_count"]), 3);
    // Three samples make two intervals, but only the one between samples 2 and 3 has CPU seconds
    // at both ends. Coverage does not need them and runs from the first sample to the last, 400
    // ms.
    EXPECT_EQ (static_cast<int> (stored["cpu_valid_interval_count"]), 1);
    EXPECT_NEAR (static_cast<double> (stored["cpu_average_one_core_percent"]), 50.0, 1e-9);
    EXPECT_NEAR (static_cast<double> (stored["sample_coverage_ms"]), 400.0, 1e-9);
    // The value is whole, so it reads back as a double only if the file keeps its decimal point,
    // as in 400.0.
    EXPECT_TRUE (stored["sample_coverage_ms"].isDouble());
    // Nothing was measured for stalls or display callbacks, so maxima and averages are null, while
    // counts stay at 0.
    EXPECT_TRUE (stored["main_thread_stall_max_ms"].isVoid());
    EXPECT_TRUE (stored["display_callback_fps_average"].isVoid());
    EXPECT_EQ (static_cast<int> (stored["display_callback_late_interval_count"]), 0);
    EXPECT_EQ (stored["trace_file"].toString(), "test-trace.json");

    ASSERT_EQ (document["samples"].size(), 3);
    EXPECT_EQ (keysOf (document["samples"][1]).joinIntoString (","),
               "scope,cpu_counter,logical_cpu_count,process_cpu_seconds,memory_bytes,memory_metric,thread_count,"
               "thread_sampling_available,truncated_thread_count,failed_thread_reads,limitations,sampled_thread_count,"
               "threads,elapsed_ms,sampler_wall_ms,interval_ms,cpu_percent,cpu_percent_normalized,"
               "retention_dropped_thread_rows,retained_thread_count");
    EXPECT_EQ (static_cast<int> (document["coverage"]["unfinished_task_count"]), 2);
}

// With nothing recorded, figures without data must be null and not 0, so that readers can tell
// "not measured" from "idle". Coverage is the exception at 0.0, and the logical CPU count is 1.
// The only event left is the stop record that the export itself adds.
TEST (TraceExport, TraceWithoutSamples)
{
    auto trace = std::make_shared<TestTrace> (64, 16);
    const auto folder = lab::test::makeTempFolder ("empty");
    const auto summary = trace->exportFiles (folder);

    const auto document = lab::test::readExported (folder.getChildFile (lab::runFiles::performance));
    EXPECT_EQ (document["samples"].size(), 0);
    EXPECT_TRUE (folder.getChildFile (lab::runFiles::performance).loadFileAsString().contains (",\"samples\":[],\"coverage\":"));
    EXPECT_DOUBLE_EQ (static_cast<double> (summary["sample_coverage_ms"]), 0.0);
    for (const auto* key : { "cpu_average_one_core_percent", "cpu_peak_one_core_percent", "cpu_average_normalized_percent",
                             "cpu_peak_normalized_percent", "thread_count_max", "main_thread_pending_at_stop_ms",
                             "display_callback_fps_minimum", "display_callback_gap_max_ms" })
        EXPECT_TRUE (summary[key].isVoid()) << key;
    EXPECT_EQ (static_cast<int> (summary["logical_cpu_count"]), 1);

    const auto events = lab::test::readExported (folder.getChildFile (lab::runFiles::testTrace))["traceEvents"];
    ASSERT_EQ (events.size(), 1);
    EXPECT_EQ (events[0]["name"].toString(), "trace_capture_stopped");
}

// The first export replaces an existing target. A second call, even for another folder, writes
// nothing and returns the summary of the first.
TEST (TraceExport, ExportsOnceAndReplacesExistingFiles)
{
    auto trace = makeRecordedTrace();
    const auto first = lab::test::makeTempFolder ("first");
    first.getChildFile (lab::runFiles::testTrace).replaceWithText ("old");
    // A file at the old fixed temporary name is neither written through nor taken: it stays as it was.
    const auto planted = first.getChildFile ("performance.json.tmp");
    planted.replaceWithText ("stale temporary");

    const auto summary = trace->exportFiles (first);
    EXPECT_TRUE (first.getChildFile (lab::runFiles::testTrace).loadFileAsString().startsWith ("{\"traceEvents\":["));
    EXPECT_EQ (planted.loadFileAsString(), "stale temporary");
    // The planted file itself matches the temporary-file search, so the list must hold exactly
    // that one entry; a second one would be a leftover of the export.
    EXPECT_EQ (lab::test::temporaryFilesIn (first), juce::Array<juce::File> { planted });
    EXPECT_TRUE (trace->isExported());

    const auto second = lab::test::makeTempFolder ("second");
    const auto again = trace->exportFiles (second);
    EXPECT_EQ (exportText (again), exportText (summary));
    EXPECT_EQ (second.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

// Makes the export fail at two stages, then lets it succeed on the same trace. A failure still
// ends capture but does not mark the trace as exported, which is what allows the retry.
TEST (TraceExport, FailuresLeaveTheTraceUnexportedAndNoTemporaryFiles)
{
    auto trace = makeRecordedTrace();
    const auto root = lab::test::makeTempFolder ("fail");

    // A folder that cannot be created.
    const auto blocker = root.getChildFile ("blocker");
    // A plain file cannot have children, so creating a folder below it has to fail.
    blocker.replaceWithText ("a file");
    try
    {
        trace->exportFiles (blocker.getChildFile ("pass"));
        FAIL() << "expected an exception";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ (error.what(), "Cannot create telemetry directory");
    }
    EXPECT_FALSE (trace->isExported());
    EXPECT_FALSE (trace->isCapturing());

    // performance.json cannot be moved into place: a non-empty folder of that name is in the way.
    const auto pass = root.getChildFile ("pass");
    ASSERT_TRUE (pass.getChildFile (lab::runFiles::performance).createDirectory().wasOk());
    // The file inside keeps the folder from being empty, and its survival below shows that the
    // export did not clear the folder to make room.
    ASSERT_TRUE (pass.getChildFile (lab::runFiles::performance).getChildFile ("keep").replaceWithText ("x"));
    try
    {
        trace->exportFiles (pass);
        FAIL() << "expected an exception";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_EQ (juce::String (error.what()), "Cannot write telemetry: " + pass.getChildFile (lab::runFiles::performance).getFullPathName());
    }
    EXPECT_FALSE (trace->isExported());
    // The trace file is committed before the performance file, so a failure of the second leaves
    // the first in place. The pair is not replaced as one unit, and isExported() is what tells
    // whether both were written.
    EXPECT_TRUE (pass.getChildFile (lab::runFiles::testTrace).existsAsFile()) << "the committed file stays";
    EXPECT_TRUE (lab::test::temporaryFilesIn (pass).isEmpty());
    EXPECT_TRUE (pass.getChildFile (lab::runFiles::performance).getChildFile ("keep").existsAsFile());

    // A later export writes both files again with the same frozen content.
    const auto retry = root.getChildFile ("retry");
    trace->exportFiles (retry);
    EXPECT_TRUE (trace->isExported());
    // Equal text shows that the failed attempts added no events, such as a second stop record, and
    // did not reopen capture. The retry folder did not exist before, so the export creates it.
    EXPECT_EQ (retry.getChildFile (lab::runFiles::testTrace).loadFileAsString(), pass.getChildFile (lab::runFiles::testTrace).loadFileAsString());
    EXPECT_TRUE (retry.getChildFile (lab::runFiles::performance).existsAsFile());
}

// The writer puts its text in a temporary file in the target's folder. Only commit() moves it to
// the target; leaving the scope without it removes the temporary file and keeps the previous
// content.
TEST (TraceExport, TraceFileWriterCommitsOrCleansUp)
{
    const auto folder = lab::test::makeTempFolder ("writer");
    const auto target = folder.getChildFile (lab::runFiles::performance);
    target.replaceWithText ("previous");
    {
        lab::telemetry::TraceFileWriter writer (target);
        writer.write ("{\"partial\":");
        EXPECT_EQ (lab::test::temporaryFilesIn (folder).size(), 1);
        EXPECT_EQ (target.loadFileAsString(), "previous") << "the target is untouched until commit";
    }
    EXPECT_TRUE (lab::test::temporaryFilesIn (folder).isEmpty());
    EXPECT_EQ (target.loadFileAsString(), "previous");

    {
        lab::telemetry::TraceFileWriter writer (target);
        // The bytes c3 a9 are the UTF-8 form of one accented letter, which must survive the write
        // and the read. A hex escape takes in every hex digit that follows, so the escaped quote
        // after it also ends the escape.
        writer.write (juce::String::fromUTF8 ("{\"name\":\"caf\xc3\xa9\"}"));
        writer.commit();
    }
    EXPECT_EQ (target.loadFileAsString(), juce::String::fromUTF8 ("{\"name\":\"caf\xc3\xa9\"}"));
    EXPECT_TRUE (lab::test::temporaryFilesIn (folder).isEmpty());

    // The constructor already throws here, because the writer does not create the parent folder;
    // exportFiles does that before it uses one.
    const auto missing = folder.getChildFile ("no-such-folder").getChildFile (lab::runFiles::testTrace);
    try
    {
        lab::telemetry::TraceFileWriter writer (missing);
        FAIL() << "expected an exception";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_EQ (juce::String (error.what()), "Cannot write telemetry: " + missing.getFullPathName());
    }
}

// Six threads record without pause while two exports run at once on the same trace. No samples are
// taken, so the array should hold claimed events only and its size can be compared directly with
// the event count.
TEST (TraceExport, ExportWhileWritersKeepRecording)
{
    // The capture handshake: writers that race the export either land before the slots are read
    // or record nothing. Run under ThreadSanitizer by scripts/tsan.sh.
    auto trace = std::make_shared<TestTrace> (1 << 16, 16);
    std::atomic<bool> stop { false };
    std::atomic<int> running { 0 };
    std::vector<std::thread> writers;
    // The loop counter is captured by value because it changes while the threads start; the trace
    // and the flags are captured by reference and must outlive the joins below. No ASSERT may
    // stand before those joins: it returns from the test, and destroying a joinable std::thread
    // ends the program.
    for (int t = 0; t < 6; ++t)
        writers.emplace_back ([&, t]
        {
            ++running;
            while (! stop.load())
            {
                trace->span ("plugin_process", lab::telemetry::steadyMicros(), 3, lab::telemetry::currentThreadId(), t);
                TaskScope scope (trace, "controller_timer");
            }
        });
    // Waits until each thread has entered its loop, then gives them 20 ms, so that the export
    // meets active writers and not threads still starting up.
    while (running.load() < 6)
        std::this_thread::yield();
    std::this_thread::sleep_for (std::chrono::milliseconds (20));

    juce::var summaries[2];
    const juce::File folders[2] { lab::test::makeTempFolder ("a"), lab::test::makeTempFolder ("b") };
    // Each export stores its result in its own array element, and both are read only after the
    // join, so the results need no lock.
    std::thread second ([&] { summaries[1] = trace->exportFiles (folders[1]); });
    summaries[0] = trace->exportFiles (folders[0]);
    second.join();
    // Taken while the writers are still running. They get another 10 ms to try to record, so an
    // equal count after the joins shows that the export really closed the trace.
    const auto claimed = trace->claimedEventCount();
    std::this_thread::sleep_for (std::chrono::milliseconds (10));
    stop = true;
    for (auto& writer : writers)
        writer.join();

    EXPECT_EQ (trace->claimedEventCount(), claimed) << "nothing is claimed after the export";
    EXPECT_EQ (exportText (summaries[0]), exportText (summaries[1]));
    // Either export may win the race. This is the index of the folder that got the file, and 1 -
    // written is the other one. Both callers must still receive the same summary.
    const int written = folders[0].getChildFile (lab::runFiles::testTrace).existsAsFile() ? 0 : 1;
    EXPECT_FALSE (folders[1 - written].getChildFile (lab::runFiles::testTrace).existsAsFile()) << "only one export writes";

    const auto document = lab::test::readExported (folders[written].getChildFile (lab::runFiles::testTrace));
    const auto& events = *document["traceEvents"].getArray();
    const int eventCount = summaries[0]["event_count"];
    ASSERT_EQ (events.size(), eventCount) << "every claimed slot was written before the slots were read";
    // A slot that was claimed but not filled in when the export read it could show up as an event
    // without a category.
    for (int i = 0; i < eventCount; ++i)
        ASSERT_TRUE (events[i].hasProperty ("cat")) << i;
}
