// Export of a trace: test-trace.json (trace-event JSON) and performance.json (summary and samples).

#include "telemetry/TestTrace.h"

#include "model/AtomicFile.h"
#include "model/RunFolderFiles.h"

#include <cmath>
#include <stdexcept>

namespace lab::telemetry
{
namespace
{
// Bytes gathered before the stream goes to disk, so the many short writes of an export (one per
// record, separators included) do not each cost a system call.
constexpr int streamBufferSize = 32768;

// One line of JSON with at most 15 decimal places. An empty var comes out as null, which is how
// the files mark a figure that was not measured.
juce::String toJson (const juce::var& value)
{
    return juce::JSON::toString (value, true, 15);
}

// Booleans, strings and empty vars fail the type test, and NaN and infinity fail isfinite, so a
// value that passes can be written as a plain JSON number.
bool finiteNumber (const juce::var& value)
{
    return (value.isInt() || value.isInt64() || value.isDouble()) && std::isfinite (static_cast<double> (value));
}

// Gives the word that tells completed from cancelled, since phaseOf maps both to the same letter.
// Instants and spans have no lifecycle and fall through to the empty text.
const char* lifecycleOf (std::int32_t kind)
{
    switch (static_cast<TraceEventKind> (kind))
    {
        case TraceEventKind::queued: return "queued";
        case TraceEventKind::started: return "started";
        case TraceEventKind::completed: return "completed";
        case TraceEventKind::cancelled: return "cancelled";
        case TraceEventKind::instant:
        case TraceEventKind::span: break;
    }
    return "";
}

// Maps a record to its trace-event phase. The records of one task form an asynchronous group: "b"
// opens it, "n" marks a point inside it and "e" closes it, tied together by the shared id. Spans
// are complete events ("X") that carry their own duration, so they need no closing record.
const char* phaseOf (std::int32_t kind)
{
    switch (static_cast<TraceEventKind> (kind))
    {
        case TraceEventKind::queued: return "b";
        case TraceEventKind::started: return "n";
        case TraceEventKind::completed:
        case TraceEventKind::cancelled: return "e";
        case TraceEventKind::instant: return "i";
        case TraceEventKind::span: return "X";
    }
    return "i";
}

// Builds the trace-event object of one slot, with its time made relative to origin. The optional
// keys depend on the kind: dur for spans, s for instants, id for tasks.
juce::var eventObject (const TraceEvent& event, std::int64_t origin)
{
    const auto kind = static_cast<TraceEventKind> (event.kind);
    const bool isSpan = kind == TraceEventKind::span;
    const bool isInstant = kind == TraceEventKind::instant;
    const bool isTask = ! isSpan && ! isInstant;

    auto* object = new juce::DynamicObject();
    // The var takes the reference to the new object at once, so the object is freed even if a
    // later step throws.
    juce::var result (object);
    object->setProperty ("name", juce::String (event.name != nullptr ? event.name : ""));
    object->setProperty ("cat", isSpan ? "host.execution" : "host.scheduled");
    object->setProperty ("pid", 1);
    object->setProperty ("tid", static_cast<juce::int64> (event.threadId));
    const auto ts = event.timestamp - origin;
    // A record stamped before the origin is moved to 0 instead of getting a negative time. With
    // origin 1000000, a stamp of 1000250 gives 250 and a stamp of 999990 gives 0.
    object->setProperty ("ts", static_cast<juce::int64> (ts < 1 ? 0 : ts));
    object->setProperty ("ph", phaseOf (event.kind));
    if (isSpan)
        object->setProperty ("dur", static_cast<juce::int64> (event.duration));
    // Scope "t" limits the instant to its own thread's track.
    if (isInstant)
        object->setProperty ("s", "t");
    // The id is written as text because JSON readers that hold numbers as doubles lose exactness
    // above 2^53.
    if (isTask)
        object->setProperty ("id", juce::String (static_cast<juce::uint64> (event.taskId)));

    auto* args = new juce::DynamicObject();
    if (isTask)
        args->setProperty ("lifecycle", lifecycleOf (event.kind));
    else if (isSpan)
        args->setProperty ("argument", event.argument);
    object->setProperty ("args", juce::var (args));
    return result;
}

// The nearest integer to elapsed_ms x 1000.
juce::int64 counterStamp (const juce::var& sample)
{
    // Sample times are in milliseconds and trace times in microseconds: 12.3456 ms becomes 12345.6
    // and rounds to 12346. A sample without a usable time lands at 0.
    const auto elapsed = sample.getProperty ("elapsed_ms", juce::var());
    if (! finiteNumber (elapsed))
        return 0;
    return static_cast<juce::int64> (std::llround (static_cast<double> (elapsed) * 1000.0));
}

// Turns one resource sample into a counter event. A figure that is not a finite number is left out
// rather than written as null or 0, so a gap in the measurement does not look like a real zero.
// The figures belong to the whole process, hence tid 0.
juce::var processCounter (const juce::var& sample, juce::int64 ts)
{
    auto* object = new juce::DynamicObject();
    juce::var result (object);
    object->setProperty ("name", "process_resources");
    object->setProperty ("ph", "C");
    object->setProperty ("pid", 1);
    object->setProperty ("tid", 0);
    object->setProperty ("ts", ts);

    auto* args = new juce::DynamicObject();
    const auto cpu = sample.getProperty ("cpu_percent", juce::var());
    if (finiteNumber (cpu))
        args->setProperty ("cpu_percent_one_core", cpu);
    const auto threads = sample.getProperty ("thread_count", juce::var());
    if (finiteNumber (threads))
        args->setProperty ("thread_count", threads);
    const auto memory = sample.getProperty ("memory_bytes", juce::var());
    if (finiteNumber (memory))
        args->setProperty ("memory_bytes", memory);
    object->setProperty ("args", juce::var (args));
    return result;
}

// The per-thread counterpart of processCounter. It writes cpu_percent without testing it, so the
// caller must have checked that the row holds a finite value.
juce::var threadCounter (const juce::var& row, const juce::String& id, juce::int64 ts)
{
    auto* object = new juce::DynamicObject();
    juce::var result (object);
    object->setProperty ("name", "thread_resources");
    object->setProperty ("ph", "C");
    object->setProperty ("pid", 1);
    // The id is held as text in the sample and turned back into a number here, so that the counter
    // shares the tid of the events recorded on that thread.
    object->setProperty ("tid", id.getLargeIntValue());
    object->setProperty ("ts", ts);

    auto* args = new juce::DynamicObject();
    args->setProperty ("cpu_percent_one_core", row.getProperty ("cpu_percent", juce::var()));
    const auto priority = row.getProperty ("priority", juce::var());
    if (finiteNumber (priority))
        args->setProperty ("priority", priority);
    const auto state = row.getProperty ("state_code", juce::var());
    if (finiteNumber (state))
        args->setProperty ("sampled_state_code", state);
    object->setProperty ("args", juce::var (args));
    return result;
}

// Metadata record that labels a thread's track. A thread whose rows never carried a name is
// labelled by its id, for example "Thread 4711".
juce::var threadNameRecord (const juce::String& id, const juce::String& name)
{
    auto* object = new juce::DynamicObject();
    juce::var result (object);
    object->setProperty ("name", "thread_name");
    object->setProperty ("ph", "M");
    object->setProperty ("pid", 1);
    object->setProperty ("tid", id.getLargeIntValue());
    auto* args = new juce::DynamicObject();
    args->setProperty ("name", name.isNotEmpty() ? name : "Thread " + id);
    object->setProperty ("args", juce::var (args));
    return result;
}

// A name that is not text gives an empty var, whose text is empty; the export then keeps the name
// it already had for that thread.
juce::var rowName (const juce::var& row)
{
    const auto name = row.getProperty ("name", juce::var());
    return name.isString() ? name : juce::var();
}
} // namespace

//==============================================================================
void throwWriteError (const juce::File& file)
{
    throw std::runtime_error (("Cannot write telemetry: " + file.getFullPathName()).toStdString());
}

TraceFileWriter::TraceFileWriter (const juce::File& targetFile)
    : target (targetFile), temporary (lab::createTemporarySibling (targetFile))
{
    // A default File stands for a sibling that could not be created; going on would open a stream
    // on no path.
    if (temporary == juce::File())
        throwWriteError (target);

    stream = temporary.createOutputStream (streamBufferSize);
    if (stream == nullptr || stream->failedToOpen())
    {
        stream.reset();
        throwWriteError (target);
    }
}

// The stream is closed before the deletion because some platforms refuse to delete an open file.
// After a successful commit the temporary file has already become the target, so nothing is
// deleted.
TraceFileWriter::~TraceFileWriter()
{
    stream.reset();
    if (! committed)
        temporary.deleteFile();
}

// The length is counted in UTF-8 bytes, not characters, so names with non-ASCII letters are
// written whole. After commit the stream is gone and a further write throws.
void TraceFileWriter::write (const juce::String& text)
{
    if (stream == nullptr || ! stream->write (text.toRawUTF8(), text.getNumBytesAsUTF8()))
        throwWriteError (target);
}

// Usable once: a second call finds no stream and throws. If any step throws, committed stays false
// and the destructor removes the temporary file, leaving the target as it was.
void TraceFileWriter::commit()
{
    if (stream == nullptr)
        throwWriteError (target);
    // Pushes the buffered bytes out first, so that a late failure such as a full disk shows in the
    // status before the old target is replaced.
    stream->flush();
    if (stream->getStatus().failed())
        throwWriteError (target);
    // Closes the file so that the rename acts on a finished, unlocked file.
    stream.reset();
    // One rename over the target: a reader sees the old file or the new one, never none.
    if (! lab::replaceFileAtomically (temporary, target))
        throwWriteError (target);
    committed = true;
}

//==============================================================================
juce::var TestTrace::summary() const
{
    // An empty var marks a figure without data, as opposed to a measured 0. For example, a
    // cpuWeightedSum of 70000 over a cpuIntervalSum of 800 gives an average of 87.5 percent of one
    // core, and with 4 logical CPUs 21.875 normalized.
    auto* object = new juce::DynamicObject();
    juce::var result (object);
    // At least 1, so the normalized figures never divide by zero.
    const auto logical = static_cast<double> (juce::jmax (1, logicalCpuCount));
    const bool haveIntervals = cpuIntervalSum > 0.0;
    const bool haveCpu = validCpuIntervalCount > 0;

    object->setProperty ("schema_version", 1);
    object->setProperty ("cpu_average_one_core_percent", haveIntervals ? juce::var (cpuWeightedSum / cpuIntervalSum) : juce::var());
    object->setProperty ("cpu_peak_one_core_percent", haveCpu ? juce::var (cpuPeak) : juce::var());
    object->setProperty ("cpu_average_normalized_percent",
                         haveIntervals ? juce::var (cpuWeightedSum / cpuIntervalSum / logical) : juce::var());
    object->setProperty ("cpu_peak_normalized_percent", haveCpu ? juce::var (cpuPeak / logical) : juce::var());
    object->setProperty ("logical_cpu_count", juce::jmax (1, logicalCpuCount));
    object->setProperty ("thread_count_max", threadSamplingAvailable ? juce::var (threadCountMax) : juce::var());
    object->setProperty ("thread_sampling_available", threadSamplingAvailable);
    object->setProperty ("retained_thread_rows", static_cast<juce::int64> (retainedThreadRows));
    object->setProperty ("dropped_thread_rows", static_cast<juce::int64> (droppedThreadRows));
    object->setProperty ("thread_row_capacity", threadRowCapacity);
    object->setProperty ("sampling_failures", samplingFailures.load());
    object->setProperty ("sampling_interval_ms", samplingIntervalMs);
    object->setProperty ("sample_count", samples.size());
    object->setProperty ("sample_attempt_count", static_cast<juce::int64> (sampleAttemptCount));
    object->setProperty ("cpu_valid_interval_count", validCpuIntervalCount);
    // Stamps are microseconds, so the span from first to last sample is divided by 1000. The
    // attempts are tested too, because samples can be empty when attempts were made but none was
    // kept.
    object->setProperty ("sample_coverage_ms",
                         samples.isEmpty() && sampleAttemptCount == 0 ? 0.0
                                                                      : static_cast<double> (lastSampleStamp - firstSampleStamp) / 1000.0);
    object->setProperty ("main_thread_stall_threshold_ms", stallThresholdMs);
    object->setProperty ("main_thread_monitoring_available", mainThreadMonitoringAvailable.load());

    const auto responses = heartbeatResponseCount.load();
    object->setProperty ("main_thread_response_count", static_cast<juce::int64> (responses));
    object->setProperty ("main_thread_stall_count", static_cast<juce::int64> (stallCount.load()));
    // Without a single answered heartbeat there is no delay to report, so the maximum is left
    // empty instead of claiming 0 ms.
    object->setProperty ("main_thread_stall_max_ms",
                         responses > 0 ? juce::var (static_cast<double> (maxQueueDelay.load()) / 1000.0) : juce::var());
    const auto pendingAtStop = heartbeatPendingAtStop.load();
    object->setProperty ("main_thread_pending_at_stop_ms",
                         pendingAtStop > 0 ? juce::var (static_cast<double> (pendingAtStop) / 1000.0) : juce::var());

    const auto intervals = displayIntervalCount.load();
    const auto gapSum = displayGapSum.load();
    const auto maxGap = displayMaxGap.load();
    object->setProperty ("display_callback_interval_count", static_cast<juce::int64> (intervals));
    // The average rate is the number of intervals over their total time: 60 intervals summing to
    // 1000000 microseconds give 60 fps. The sum is tested as well as the count to rule out a
    // division by zero.
    object->setProperty ("display_callback_fps_average",
                         intervals >= 1 && gapSum >= 1
                             ? juce::var (static_cast<double> (intervals) * 1000000.0 / static_cast<double> (gapSum))
                             : juce::var());
    // The lowest rate comes from the longest gap: 50000 microseconds give 20 fps here and 50 ms
    // below.
    object->setProperty ("display_callback_fps_minimum",
                         maxGap >= 1 ? juce::var (1000000.0 / static_cast<double> (maxGap)) : juce::var());
    object->setProperty ("display_callback_gap_max_ms",
                         maxGap >= 1 ? juce::var (static_cast<double> (maxGap) / 1000.0) : juce::var());
    object->setProperty ("display_callback_late_interval_count", static_cast<juce::int64> (displayLateIntervalCount.load()));

    // The index can run past the capacity, and the excess is the number of lost events. With a
    // capacity of 131072 and 131100 claims, 131072 are counted and 28 dropped. The comparison
    // before the subtraction keeps the unsigned difference from wrapping.
    const auto claimed = nextEventIndex.load();
    object->setProperty ("event_count", static_cast<juce::int64> (juce::jmin (claimed, eventCapacityValue)));
    object->setProperty ("event_capacity", static_cast<juce::int64> (eventCapacityValue));
    object->setProperty ("dropped_events", static_cast<juce::int64> (claimed > eventCapacityValue ? claimed - eventCapacityValue : 0));
    object->setProperty ("dropped_samples", static_cast<juce::int64> (droppedSampleCount));
    object->setProperty ("trace_file", runFiles::testTrace);
    object->setProperty ("performance_file", runFiles::performance);
    return result;
}

juce::var TestTrace::coverage() const
{
    // A new object on each call, so the export can add its own key to one copy without changing
    // another.
    auto* object = new juce::DynamicObject();
    juce::var result (object);
    object->setProperty ("clock", "monotonic microseconds relative to capture creation");
    object->setProperty ("clock_origin_us", static_cast<juce::int64> (clockOriginMicros));
    object->setProperty ("cpu_convention", "100 percent equals one logical CPU; total process CPU may exceed 100 percent. "
                                           "Normalized divides by logical CPU count.");
    object->setProperty ("tasks", "Instrumented host tasks only; queued/started/completed/cancelled share an ID. "
                                  "Unfinished tasks may be pending at capture end.");
    object->setProperty ("span_argument", "Span args.argument is caller-defined: audio callback frames, plug-in instance "
                                          "index, or scheduled event sample position, as named by the span.");
    object->setProperty ("scheduler", "Sampled current-process threads, not a kernel scheduler trace. Hidden plug-in task "
                                      "queues, other processes, out-of-process AUv3 work, and OS-wide tasks are unavailable.");
    object->setProperty ("main_thread", "At most one heartbeat queued every 200 ms. Queue delay >=50 ms is a stall "
                                        "observation; an unanswered final heartbeat is censored, not a completed stall.");
    object->setProperty ("display", "Display callback arrival intervals; these are not measured GPU/presented frames. "
                                    "No repaint or fixed refresh rate is forced.");
    object->setProperty ("observer_overhead",
                         "CPU includes sampling and trace overhead. Resource-sampling spans and sampler_wall_ms expose "
                         "observer cost. Event/sample buffers are bounded; losses are counted. Event counts refer to "
                         "recorded host records; export also synthesizes resource counters and thread names from "
                         "retained samples.");
    object->setProperty ("exclusions", "Final trace serialization and subsequent report delivery lie outside the capture "
                                       "window; they cannot recursively trace their own final export.");
    return result;
}

//==============================================================================
juce::var TestTrace::exportFiles (const juce::File& folder)
{
    // Held for the whole export: a second caller waits here and then finds the cached summary
    // instead of writing the same files concurrently.
    const std::lock_guard<std::mutex> lock (exportMutex);
    // A clone, so that a caller who edits the returned object does not change what later callers
    // get.
    if (exported)
        return cachedSummary.clone();
    return exportLocked (folder);
}

juce::var TestTrace::exportLocked (const juce::File& folder)
{
    // Capture must still be on here, otherwise the records of the final sample and the stop marker
    // below would be lost.
    stopSampler();
    instant ("trace_capture_stopped");

    // Turns new records away, then waits for the writers already inside. The slots are plain
    // memory, so reading them while a writer is still storing would be a data race. Capture is not
    // turned on again, even if the export fails further on.
    capturing.exchange (false);
    while (writersInFlight.load() != 0)
        std::this_thread::yield();

    if (! folder.createDirectory().wasOk() || ! folder.isDirectory())
        throw std::runtime_error ("Cannot create telemetry directory");

    // Taken after the writers have left, so the event counts agree with the slots read below.
    // summaryObject points into result and is valid only as long as result holds it.
    auto result = summary();
    auto* summaryObject = result.getDynamicObject();
    // The index also counts claims that found no room, so it must be capped before it is used to
    // walk the array.
    const auto slotCount = juce::jmin (nextEventIndex.load(), eventCapacityValue);
    const bool truncated = nextEventIndex.load() > eventCapacityValue;

    // Maps each task id to whether its latest record in slot order left it open. When the store
    // overflowed, an end record may be among the lost ones, so a finished task can count as open;
    // truncated tells the reader so.
    std::map<std::uint64_t, bool> taskOpen;
    int unfinished = 0;

    {
        // The scope ends the first writer before the second file begins. Each file commits on its
        // own, so a failure in the second leaves this one in place, and a repeated call writes
        // both again.
        TraceFileWriter writer (folder.getChildFile (runFiles::testTrace));
        writer.write ("{\"traceEvents\":[");
        bool first = true;
        // Puts the comma before each item but the first, so no count is needed in advance and no
        // comma trails. Items go straight to the stream, so the whole document is never held in
        // memory.
        auto writeItem = [&] (const juce::var& item)
        {
            writer.write (first ? toJson (item) : "," + toJson (item));
            first = false;
        };

        for (std::uint64_t i = 0; i < slotCount; ++i)
        {
            const auto& event = events[i];
            // valid is a writer's last store, so a slot without it holds no complete record.
            if (! event.valid)
                continue;
            const auto kind = static_cast<TraceEventKind> (event.kind);
            if (kind == TraceEventKind::queued || kind == TraceEventKind::started)
                taskOpen[event.taskId] = true;
            else if (kind == TraceEventKind::completed || kind == TraceEventKind::cancelled)
                taskOpen[event.taskId] = false;
            writeItem (eventObject (event, clockOriginMicros));
        }

        for (const auto& entry : taskOpen)
            if (entry.second)
                ++unfinished;
        // Must come before the second file is written, because result is serialized there and
        // cached afterwards.
        summaryObject->setProperty ("unfinished_task_count", unfinished);
        summaryObject->setProperty ("unfinished_tasks_may_be_truncated", truncated);

        std::map<juce::String, juce::String> threadNames; // ordered by the id text
        for (const auto& sample : samples)
        {
            const auto ts = counterStamp (sample);
            writeItem (processCounter (sample, ts));

            // A sample without thread rows gives a null pointer and is skipped. The temporary var
            // dies at once, but the sample still shares the same reference-counted array, so rows
            // stays valid.
            if (const auto* rows = sample.getProperty ("threads", juce::var()).getArray())
            {
                for (const auto& row : *rows)
                {
                    const auto id = row.getProperty ("id", juce::var()).toString();
                    if (id.isEmpty())
                        continue;
                    // A row without a CPU figure gets no counter but still supplies its name
                    // below.
                    if (finiteNumber (row.getProperty ("cpu_percent", juce::var())))
                        writeItem (threadCounter (row, id, ts));

                    // The lookup creates an empty entry for a new id, so unnamed threads also get
                    // a name record. The last non-empty name wins, which follows a thread that is
                    // renamed during the capture.
                    auto& name = threadNames[id];
                    const auto rowText = rowName (row).toString();
                    if (rowText.isNotEmpty())
                        name = rowText;
                }
            }
        }

        for (const auto& entry : threadNames)
            writeItem (threadNameRecord (entry.first, entry.second));

        auto coverageObject = coverage();
        coverageObject.getDynamicObject()->setProperty ("unfinished_task_count", unfinished);
        writer.write ("],\"displayTimeUnit\":\"ms\",\"otherData\":");
        writer.write (toJson (coverageObject));
        writer.write ("}");
        writer.commit();
    }

    {
        TraceFileWriter writer (folder.getChildFile (runFiles::performance));
        writer.write ("{\"schema_version\":1,\"summary\":");
        writer.write (toJson (result));
        writer.write (",\"samples\":[");
        bool first = true;
        for (const auto& sample : samples)
        {
            writer.write (first ? toJson (sample) : "," + toJson (sample));
            first = false;
        }
        auto coverageObject = coverage();
        coverageObject.getDynamicObject()->setProperty ("unfinished_task_count", unfinished);
        writer.write ("],\"coverage\":");
        writer.write (toJson (coverageObject));
        writer.write ("}");
        writer.commit();
    }

    // Reached only after both commits, so an exception above leaves the trace unexported and the
    // next call tries again.
    cachedSummary = result;
    exported = true;
    return result.clone();
}
} // namespace lab::telemetry
