/*
 * Turns a finished pass held by the engine into its evidence: recordings, plug-in states, JSON
 * documents and the result object. saveAudioAndState does most of the work and calls the helpers
 * for events, timing, replay and warnings while the engine still holds its instances.
 * writePassResult comes afterwards, adds the performance trace and writes the result file.
 * stubPassResult supplies a minimal result for a pass without audio. The functions share the
 * engine's fields and its pass folder, and the documents refer to files by full path.
 */
#include "runcontrol/PassEvidence.h"

#include "analysis/FloatWav.h"
#include "model/Json.h"
#include "model/RunFolderFiles.h"
#include "runcontrol/DeviceContext.h"
#include "telemetry/TestTrace.h"

#include <algorithm>
#include <cmath>

namespace lab
{
namespace
{
// The var holds the object by reference count, so copies of it share one object and a property set
// through one shows in the others.
juce::var newObject()
{
    return juce::var (new juce::DynamicObject());
}

// Group size 0 leaves out the spaces between bytes: a note-on for note 60 at velocity 100 on
// channel 1 gives "903c64".
juce::String rawHex (const juce::MidiMessage& message)
{
    return juce::String::toHexString (message.getRawData(), message.getRawDataSize(), 0).toLowerCase();
}

// The three kinds are appended one after another and not merged by sample, so a reader that needs
// a timeline has to sort. The MIDI part is the whole schedule, including messages past nextMidi.
juce::var eventsDocument (const Engine& engine)
{
    juce::Array<juce::var> events;
    for (const auto& scheduled : engine.scheduledMidi)
    {
        auto event = newObject();
        setJsonProperty (event, "kind", "midi_requested");
        setJsonProperty (event, "sample", scheduled.sample);
        setJsonProperty (event, "channel", scheduled.message.getChannel());
        setJsonProperty (event, "description", scheduled.message.getDescription());
        setJsonProperty (event, "raw_hex", rawHex (scheduled.message));
        events.add (event);
    }
    for (const auto& automation : engine.automation)
    {
        auto event = newObject();
        setJsonProperty (event, "kind", "parameter_requested");
        setJsonProperty (event, "sample", automation.sample);
        setJsonProperty (event, "instance", automation.instance);
        setJsonProperty (event, "id", automation.parameterId);
        setJsonProperty (event, "value", (double) automation.value);
        events.add (event);
    }
    for (const auto& fixture : engine.fixtureEvents)
    {
        auto event = newObject();
        setJsonProperty (event, "kind", juce::String (fixture.kind));
        setJsonProperty (event, "sample", (juce::int64) fixture.sample);
        setJsonProperty (event, "instance", fixture.instance);
        setJsonProperty (event, "voice", fixture.voice);
        setJsonProperty (event, "note", fixture.note);
        setJsonProperty (event, "channel", fixture.channel);
        setJsonProperty (event, "value", (double) fixture.value);
        events.add (event);
    }
    return events;
}

// True when the delivered MIDI configures an MPE zone: a completed 7-bit RPN 6 with a value of
// 1-15 on channel 1 or 16.
bool deliveredMidiConfiguresMpe (const Engine& engine)
{
    // Clamps nextMidi to the schedule: with 3 messages, 5 becomes 3 and -1 becomes 0.
    const auto delivered = std::min<juce::int64> ((juce::int64) engine.scheduledMidi.size(),
                                                  std::max<juce::int64> (engine.nextMidi, 0));
    // One detector serves the whole loop because an RPN is spread over several controllers and the
    // detector remembers the earlier ones. On channel 1, controller 101 = 0, 100 = 6 and 6 = 15
    // complete RPN 6 with the value 15.
    juce::MidiRPNDetector detector;
    for (juce::int64 i = 0; i < delivered; ++i)
    {
        const auto& message = engine.scheduledMidi[(size_t) i].message;
        if (! message.isController())
            continue;
        const auto channel = message.getChannel();
        if (channel != 1 && channel != 16)
            continue;
        juce::MidiRPNMessage rpn {};
        // A value of 0 switches a zone off and does not count. The first match decides, so a zone
        // that is closed later still gives true.
        if (detector.parseControllerMessage (channel, message.getControllerNumber(), message.getControllerValue(), rpn)
            && ! rpn.isNRPN && ! rpn.is14BitValue && rpn.parameterNumber == 6 && rpn.value >= 1 && rpn.value <= 15)
            return true;
    }
    return false;
}

// The first three warnings describe limits of the method and go into every result; the others
// depend on what happened in this pass.
juce::Array<juce::var> passWarnings (const Engine& engine, const juce::StringArray& stateWriteFailures)
{
    juce::Array<juce::var> warnings;
    warnings.add ("Capture is the stereo master bus before device output; it cannot certify downstream delivery.");
    warnings.add ("Parallel instances are summed at selected gains; automatic plug-in delay compensation is not applied.");
    warnings.add ("Automation is delivered by splitting processing at event samples; native format queue conformance "
                  "is not tested.");
    if (engine.live)
    {
        const auto rates = detectSampleRateMismatch (engine.requestedSampleRate, engine.sampleRate);
        if (rates.mismatch)
            warnings.add (rateWarningText (rates).trimEnd());
    }
    // A source rate of 0 or below is skipped as no rate to compare. A 44100 file in a 48000 pass
    // gets the warning.
    if (engine.sourceSampleRate > 0.0 && std::abs (engine.sourceSampleRate - engine.sampleRate) > 0.1)
        warnings.add ("Audio-file sample-rate conversion uses linear interpolation; match source and processing rates "
                      "for precision/aliasing tests.");
    if (deliveredMidiConfiguresMpe (engine))
    {
        for (size_t i = 0; i < engine.instances.size(); ++i)
        {
            const auto channel = engine.instances[i].midiChannel;
            // Channel 0 lets all channels through and needs no warning. The text counts instances
            // from 1, while the state file names count from 0.
            if (channel != 0)
                warnings.add ("Instance " + juce::String ((int) i + 1) + " filters MIDI to channel " + juce::String (channel)
                              + ", which drops MPE zone channels; set MIDI channel to 0 (Any) for MPE.");
        }
    }
    if (engine.status.load() != Engine::ok)
        warnings.add ("Capture/telemetry error code: " + juce::String (engine.status.load()));
    // A state that could not be written is reported here and does not end the pass.
    for (const auto& failure : stateWriteFailures)
        warnings.add (failure);
    return warnings;
}
} // namespace

// The vector must be in ascending order and q must not be negative. The index is rounded down
// without interpolation: for 5 values and q = 0.95, 4 * 0.95 = 3.8 picks index 3, the second
// largest. A q above 1 gives the last value.
double percentileOfSorted (const std::vector<double>& sorted, double q)
{
    if (sorted.empty())
        return 0.0;
    const auto index = (size_t) std::floor ((double) (sorted.size() - 1) * q);
    return sorted[std::min (index, sorted.size() - 1)];
}

// Frames 0 and stopped true mark a pass without a recording. No artifacts are named, and
// writePassResult can still add the trace to it.
juce::var stubPassResult (bool live, double sampleRate, int blockSize)
{
    auto result = newObject();
    setJsonProperty (result, "schema_version", 1);
    setJsonProperty (result, "mode", live ? "live" : "offline");
    setJsonProperty (result, "sample_rate", sampleRate);
    setJsonProperty (result, "block_size", blockSize);
    setJsonProperty (result, "frames", 0);
    setJsonProperty (result, "stopped", true);
    return result;
}

// One walk over the timings yields both the summary, which is returned, and the list of single
// callbacks, which replaces whatever records held.
juce::var timingSummary (const Engine& engine, juce::var& records)
{
    juce::Array<juce::var> list;
    std::vector<double> durations;
    durations.reserve (engine.timings.size());
    double arrivalGapMax = 0.0;
    int framesMin = 0, framesMax = 0, overBudget = 0;
    for (const auto& timing : engine.timings)
    {
        durations.push_back (timing.callbackMs);
        arrivalGapMax = std::max (arrivalGapMax, timing.arrivalGapMs);
        // Empty callbacks are left out, which frees 0 to mean "none seen yet" in framesMin.
        // Callbacks of 512, 0 and 256 frames give a minimum of 256 and a maximum of 512.
        if (timing.frames > 0)
        {
            framesMin = framesMin == 0 ? timing.frames : std::min (framesMin, timing.frames);
            framesMax = std::max (framesMax, timing.frames);
        }
        // The budget follows the frames of this callback, not the nominal block: 480 frames at
        // 48000 allow 10 ms, and exactly 10 ms is still within it.
        const double budget = (double) (timing.frames * 1000) / engine.sampleRate;
        if (timing.callbackMs > budget)
            ++overBudget;

        auto record = newObject();
        setJsonProperty (record, "sample", timing.startSample);
        setJsonProperty (record, "frames", timing.frames);
        setJsonProperty (record, "callback_ms", timing.callbackMs);
        setJsonProperty (record, "arrival_gap_ms", timing.arrivalGapMs);
        juce::Array<juce::var> instanceMs;
        // Bounded by maxInstances as well, so the index stays within the engine's limit however
        // many instances there are.
        for (size_t i = 0; i < engine.instances.size() && i < (size_t) Engine::maxInstances; ++i)
            instanceMs.add (timing.instanceMs[i]);
        setJsonProperty (record, "instance_ms", instanceMs);
        list.add (record);
    }
    records = list;
    // Only the durations are sorted, for the percentiles and the maximum; the records keep the
    // order of the callbacks.
    std::sort (durations.begin(), durations.end());

    auto summary = newObject();
    setJsonProperty (summary, "callback_count", (int) engine.timings.size());
    setJsonProperty (summary, "p50_ms", percentileOfSorted (durations, 0.5));
    setJsonProperty (summary, "p95_ms", percentileOfSorted (durations, 0.95));
    setJsonProperty (summary, "p99_ms", percentileOfSorted (durations, 0.99));
    setJsonProperty (summary, "p999_ms", percentileOfSorted (durations, 0.999));
    setJsonProperty (summary, "max_ms", durations.empty() ? 0.0 : durations.back());
    setJsonProperty (summary, "nominal_period_ms", (double) (engine.blockSize * 1000) / engine.sampleRate);
    setJsonProperty (summary, "over_budget_count", overBudget);
    setJsonProperty (summary, "arrival_gap_max_ms", arrivalGapMax);
    // Nothing here measures device dropouts, so the key holds null instead of a 0 that would read
    // as a measurement.
    setJsonProperty (summary, "device_xruns", juce::var());
    // deviceContext reads these two keys from the result. With no callback that carried frames
    // they are null.
    setJsonProperty (summary, "callback_frames_min", framesMin > 0 ? juce::var (framesMin) : juce::var());
    setJsonProperty (summary, "callback_frames_max", framesMax > 0 ? juce::var (framesMax) : juce::var());
    return summary;
}

// Works on a copy of the configuration, so the engine's own stays as it was. The rates, block size
// and instance list are then overwritten with what the pass really used.
juce::var makeReplayDocument (const Engine& engine)
{
    auto replay = copyJsonDocument (engine.config);
    if (! isJsonObject (replay))
        replay = newObject();
    setJsonProperty (replay, "sample_rate", engine.sampleRate);
    setJsonProperty (replay, "block_size", engine.blockSize);

    const auto copied = jsonArray (jsonProperty (replay, "instance_settings", {}));
    juce::Array<juce::var> settings;
    for (size_t i = 0; i < engine.instances.size(); ++i)
    {
        // The list ends up with one entry per instance: surplus settings are dropped, and a
        // missing or mistyped one starts as an empty object.
        auto entry = (int) i < copied.size() && isJsonObject (copied[(int) i]) ? copied[(int) i] : newObject();
        setJsonProperty (entry, "target", engine.instances[i].target);
        // Only a state the engine saved is named: an instance that started from an empty state has none.
        const auto initialState = engine.passFolder.getChildFile ("initial-state-" + juce::String ((int) i) + ".bin");
        if (initialState.existsAsFile())
            setJsonProperty (entry, "preset_path", initialState.getFullPathName());
        else if (auto* object = entry.getDynamicObject())
            object->removeProperty ("preset_path");
        settings.add (entry);
    }
    setJsonProperty (replay, "instance_settings", settings);

    // Live input cannot be played again, so the replay reads the dry recording of this pass. The
    // input routing is set to channels 0 and 1 to go with that file.
    if (engine.sourceKind == "live_audio")
    {
        auto source = newObject();
        setJsonProperty (source, "kind", "audio_file");
        setJsonProperty (source, "path", engine.passFolder.getChildFile (runFiles::dry).getFullPathName());
        setJsonProperty (replay, "source", source);
        auto routing = jsonProperty (replay, "routing", {});
        if (! isJsonObject (routing))
            routing = newObject();
        setJsonProperty (routing, "input_channels", juce::Array<juce::var> { 0, 1 });
        setJsonProperty (replay, "routing", routing);
    }
    return replay;
}

// The order matters. Instance results are captured before their states are written, timing is
// summarised before the result refers to it, and the instances are released last.
juce::var saveAudioAndState (Engine& engine, bool keepInstances)
{
    telemetry::TaskScope scope (engine.trace, "save_audio_and_state");
    // The published count is 64-bit while the writers take an int, so a longer capture is cut to
    // the largest int.
    const auto frames = (int) std::min<juce::int64> (engine.publishedFrames.load(), std::numeric_limits<int>::max());
    require (frames >= 1, "No audio captured");

    const auto folder = engine.passFolder;
    writeFloatWav (folder.getChildFile (runFiles::output), engine.masterCapture, frames, engine.sampleRate);
    writeFloatWav (folder.getChildFile (runFiles::dry), engine.dryCapture, frames, engine.sampleRate);

    // Fills engine.results, which the loop below reads.
    engine.captureInstanceResults (keepInstances);

    juce::Array<juce::var> plugins;
    juce::StringArray stateWriteFailures;
    for (size_t i = 0; i < engine.results.size(); ++i)
    {
        const auto& instanceResult = engine.results[i];
        plugins.add (instanceResult.description);
        const auto stateFile = folder.getChildFile ("state-" + juce::String ((int) i) + ".bin");
        // An empty state removes a file of that name, so a state left in the folder earlier cannot
        // pass for this instance's.
        if (instanceResult.state.isEmpty())
            stateFile.deleteFile();
        else if (! stateFile.replaceWithData (instanceResult.state.getData(), instanceResult.state.getSize()))
            stateWriteFailures.add ("Cannot write " + stateFile.getFullPathName());
    }

    juce::var records;
    // Also fills records, so it has to run before the timing file is written.
    const auto timing = timingSummary (engine, records);
    writeJsonFileAtomically (folder.getChildFile (runFiles::timing), records);
    writeJsonFileAtomically (folder.getChildFile (runFiles::events), eventsDocument (engine));
    engine.writeMidiTimeline (frames);

    auto result = newObject();
    setJsonProperty (result, "schema_version", 1);
    setJsonProperty (result, "mode", engine.live ? "live" : "offline");
    setJsonProperty (result, "sample_rate", engine.sampleRate);
    setJsonProperty (result, "block_size", engine.blockSize);
    setJsonProperty (result, "frames", frames);
    setJsonProperty (result, "duration_seconds", (double) frames / engine.sampleRate);
    setJsonProperty (result, "capture_tap", "master_output_pre_device");
    setJsonProperty (result, "instances", (int) engine.instances.size());
    setJsonProperty (result, "plugins", plugins);
    setJsonProperty (result, "timing", timing);
    setJsonProperty (result, "stopped", engine.stopRequested.load());
    setJsonProperty (result, "midi_event_count", (int) engine.scheduledMidi.size());
    setJsonProperty (result, "source_kind", engine.sourceKind);
    // A list that is exactly full counts as reached, because further events may have been lost.
    setJsonProperty (result, "telemetry_capacity_reached", engine.fixtureEvents.size() >= Engine::fixtureEventCapacity);

    writeJsonFileAtomically (folder.getChildFile (runFiles::replay), makeReplayDocument (engine));

    auto artifacts = newObject();
    setJsonProperty (artifacts, "wav", folder.getChildFile (runFiles::output).getFullPathName());
    setJsonProperty (artifacts, "dry", folder.getChildFile (runFiles::dry).getFullPathName());
    setJsonProperty (artifacts, "events", folder.getChildFile (runFiles::events).getFullPathName());
    setJsonProperty (artifacts, "midi_timeline", folder.getChildFile (runFiles::midiTimeline).getFullPathName());
    setJsonProperty (artifacts, "timing", folder.getChildFile (runFiles::timing).getFullPathName());
    setJsonProperty (result, "artifacts", artifacts);
    setJsonProperty (result, "warnings", passWarnings (engine, stateWriteFailures));
    setJsonProperty (result, "requested_sample_rate", engine.requestedSampleRate);
    setJsonProperty (result, "requested_block_size", engine.requestedBlockSize);
    // Must follow the block sizes, the rate and the timing, which it reads back from the result.
    // Without a device record, and with no latencies in the result, a live pass gets the status
    // "unavailable".
    setJsonProperty (result, "timing_reference", deviceContext (result, {}));

    // The replay document and the warnings read engine.instances, so the release waits until both
    // are done. An exception further up skips it.
    if (! keepInstances)
        engine.releaseInstances();
    return result;
}

// Changes the caller's result in place and reports a standard exception through error instead of
// throwing it.
void writePassResult (Engine& engine, juce::var& result, juce::String& error)
{
    if (! isJsonObject (result))
        result = newObject();
    try
    {
        if (engine.trace != nullptr)
        {
            // The trace is exported first so that its summary and paths are part of the result
            // file. If the export throws, the result file is not written either.
            const auto summary = engine.trace->exportFiles (engine.passFolder);
            setJsonProperty (result, "performance", summary);
            auto artifacts = jsonProperty (result, "artifacts", {});
            if (! isJsonObject (artifacts))
                artifacts = newObject();
            setJsonProperty (artifacts, "performance", engine.passFolder.getChildFile (runFiles::performance).getFullPathName());
            setJsonProperty (artifacts, "test_trace", engine.passFolder.getChildFile (runFiles::testTrace).getFullPathName());
            setJsonProperty (result, "artifacts", artifacts);
        }
        writeJsonFileAtomically (engine.passFolder.getChildFile (runFiles::result), result);
    }
    catch (const std::exception& e)
    {
        // An error the caller already holds is kept, since the earlier failure says more about the
        // pass than a later one in writing.
        if (error.isEmpty())
            error = e.what();
    }
}
} // namespace lab
