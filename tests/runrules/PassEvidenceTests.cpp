// The evidence files of finished engine passes checked as files, the stub result, the save
// worker's completion of result.json and the null test's refusals.
#include "engine/Engine.h"
#include "analysis/FloatWav.h"
#include "model/Json.h"
#include "model/RunConfiguration.h"
#include "model/RunFolderFiles.h"
#include "runcontrol/PassEvidence.h"
#include "runcontrol/RunWorkers.h"
#include "support/TestSupport.h"
#include "telemetry/TestTrace.h"

#include <gtest/gtest.h>

using lab::test::keysOf;

namespace
{

// A finished offline pass of the built-in synth and gain, rendered on this thread.
std::shared_ptr<lab::Engine> renderedPass (const juce::File& folder, double seconds, bool withTrace = false,
                                           const juce::String& startMode = "cold")
{
    // The settings every test here shares: two instances, a synth feeding nothing the tests depend
    // on by name, and a length the caller chooses. Fields left alone keep the structure's
    // defaults, including the sample rate and block size.
    lab::RunConfigurationFields fields;
    fields.instances = 2;
    fields.duration = seconds;
    // With no tail the pass is exactly as long as its duration, so 1.0 s at 48000 Hz gives 48000
    // frames and 0.25 s gives 12000.
    fields.tail = 0.0;
    fields.startMode = startMode;
    fields.telemetryEnabled = withTrace;
    // One entry per instance, in instance order. The last argument is the MIDI channel filter: 0
    // accepts any channel, and the gain's 3 is what the MPE test relies on.
    fields.instanceSettings = juce::Array<juce::var> { lab::makeInstanceSettings ("builtin:synth", 1.0, 0),
                                                       lab::makeInstanceSettings ("builtin:gain", 0.5, 3) };
    std::shared_ptr<lab::telemetry::TestTrace> trace;
    if (withTrace)
    {
        // The trace is started before the engine receives it. Without tracing the pointer stays
        // null, which the engine's constructor is also given in the test without frames.
        trace = std::make_shared<lab::telemetry::TestTrace>();
        trace->start();
    }
    // The order matters: the configuration is checked, the engine is configured with its own
    // sample rate and block size, and only then is it rendered. Calling the worker directly keeps
    // it on this thread, so the pass has ended when the engine is returned.
    auto engine = std::make_shared<lab::Engine> (lab::makeRunConfiguration (fields), folder, trace);
    engine->checkConfiguration();
    engine->configure (engine->sampleRate, engine->blockSize, {}, false, true);
    lab::offlineRenderWorker (engine, 0);
    return engine;
}

std::unique_ptr<juce::AudioFormatReader> openWav (const juce::File& file)
{
    // The released stream belongs to the reader from here on. The true argument makes JUCE delete
    // the stream if the header cannot be read; the result is then null, so callers check it before
    // use.
    juce::WavAudioFormat wav;
    return std::unique_ptr<juce::AudioFormatReader> (wav.createReaderFor (file.createInputStream().release(), true));
}
} // namespace

TEST (PassEvidence, percentilesTakeTheFlooredIndex)
{
    // Each value equals its own index, so an expected percentile below shows directly which index
    // was taken.
    std::vector<double> thousand;
    for (int i = 0; i < 1000; ++i)
        thousand.push_back (i);
    // An empty list gives 0.0 instead of reading an element that does not exist.
    EXPECT_EQ (lab::percentileOfSorted ({}, 0.5), 0.0);
    EXPECT_EQ (lab::percentileOfSorted ({ 7.0 }, 0.999), 7.0);
    // The index is p times (n - 1), rounded down: 0.999 * 999 = 998.001 gives 998. Multiplying by
    // n would give 999.
    EXPECT_EQ (lab::percentileOfSorted (thousand, 0.999), 998.0);
    // Here 0.5 * 999 = 499.5 becomes 499, with no averaging of the two middle values.
    EXPECT_EQ (lab::percentileOfSorted (thousand, 0.5), 499.0);
    // With two values the index is 0.99 * 1 = 0.99, which floors to 0, so even a high percentile
    // returns the smaller one.
    EXPECT_EQ (lab::percentileOfSorted ({ 1.0, 2.0 }, 0.99), 1.0);
}

TEST (PassEvidence, aFinishedPassWritesEveryFileInItsFormat)
{
    const auto folder = lab::test::makeTempFolder ("pass");
    auto engine = renderedPass (folder, 1.0);
    // A folder in the way: the gain's final state cannot be written.
    folder.getChildFile ("state-1.bin").createDirectory();
    // The file inside keeps the folder from being empty, so a plain, non-recursive delete cannot
    // clear the way for the state file.
    folder.getChildFile ("state-1.bin").getChildFile ("occupied").replaceWithText ("x");
    // The blocked state does not abort the save. The result still comes back complete, and the
    // failure shows up among its warnings.
    const auto result = lab::saveAudioAndState (*engine, false);

    for (const auto* name : { "output.wav", "dry.wav" })
    {
        const auto reader = openWav (folder.getChildFile (name));
        ASSERT_NE (reader, nullptr) << name;
        EXPECT_EQ (reader->numChannels, 2u);
        EXPECT_EQ (reader->lengthInSamples, 48000);
        EXPECT_EQ (reader->bitsPerSample, 32u);
        EXPECT_TRUE (reader->usesFloatingPointData);
        EXPECT_EQ (reader->sampleRate, 48000.0);
    }

    // StringArray equality respects order, so adding, dropping or moving a key in the result
    // breaks this check.
    EXPECT_EQ (keysOf (result), juce::StringArray ({ "schema_version", "mode", "sample_rate", "block_size", "frames",
                                                     "duration_seconds", "capture_tap", "instances", "plugins",
                                                     "timing", "stopped", "midi_event_count", "source_kind",
                                                     "telemetry_capacity_reached", "artifacts", "warnings",
                                                     "requested_sample_rate", "requested_block_size",
                                                     "timing_reference" }));
    EXPECT_EQ (result["frames"], juce::var (48000));
    EXPECT_EQ (result["instances"], juce::var (2));
    EXPECT_EQ (result["plugins"].size(), 2);
    // The count is asserted first because the next line reads index 3. The failed state file is
    // the last of the four warnings.
    ASSERT_EQ (result["warnings"].size(), 4);
    EXPECT_EQ (result["warnings"][3].toString(), "Cannot write " + folder.getChildFile ("state-1.bin").getFullPathName());
    EXPECT_EQ (keysOf (result["timing"]), juce::StringArray ({ "callback_count", "p50_ms", "p95_ms", "p99_ms", "p999_ms",
                                                               "max_ms", "nominal_period_ms", "over_budget_count",
                                                               "arrival_gap_max_ms", "device_xruns",
                                                               "callback_frames_min", "callback_frames_max" }));
    // 187 full blocks cover 47872 frames, and the remaining 128 need one more callback, which
    // explains both the count of 188 and the minimum of 128 below.
    EXPECT_EQ (result["timing"]["callback_count"], juce::var (188));   // 48000 frames in blocks of 256
    EXPECT_EQ (result["timing"]["callback_frames_min"], juce::var (128));
    EXPECT_EQ (result["timing"]["callback_frames_max"], juce::var (256));
    // An offline pass has no device to report dropouts. The key is present, as the list above
    // shows, but its value is null rather than 0.
    EXPECT_TRUE (result["timing"]["device_xruns"].isVoid());

    const auto timing = juce::JSON::parse (folder.getChildFile (lab::runFiles::timing));
    // One entry per callback. A wrong size must stop the test here, since index 187 is read next.
    ASSERT_EQ (timing.size(), 188);
    EXPECT_EQ (keysOf (timing[187]), juce::StringArray ({ "sample", "frames", "callback_ms", "arrival_gap_ms", "instance_ms" }));
    // The last callback starts at 187 * 256 = 47872. Both sides are cast so that the integer width
    // chosen by the JSON parser does not matter.
    EXPECT_EQ ((juce::int64) timing[187]["sample"], (juce::int64) 47872);
    EXPECT_EQ (timing[187]["instance_ms"].size(), 2);

    const auto events = juce::JSON::parse (folder.getChildFile (lab::runFiles::events));
    ASSERT_GT (events.size(), 0);
    EXPECT_EQ (events[0]["kind"].toString(), "midi_requested");
    EXPECT_EQ (keysOf (events[0]), juce::StringArray ({ "kind", "sample", "channel", "description", "raw_hex" }));
    // Two hex digits stand for one byte, so an odd length would mean a broken dump.
    EXPECT_EQ (events[0]["raw_hex"].toString().length() % 2, 0);
    EXPECT_TRUE (folder.getChildFile (lab::runFiles::midiTimeline).existsAsFile());
    // The synth's state is written although the gain's was blocked: one failing instance does not
    // cost the other its file.
    EXPECT_TRUE (folder.getChildFile ("state-0.bin").existsAsFile());

    // replay.json read back: the actual rate and block, one entry per instance naming its saved
    // initial state only when that file exists.
    const auto replay = lab::readJsonFile (folder.getChildFile (lab::runFiles::replay));
    EXPECT_EQ (replay["sample_rate"], juce::var (48000.0));
    ASSERT_EQ (replay["instance_settings"].size(), 2);
    for (int i = 0; i < 2; ++i)
    {
        const auto entry = replay["instance_settings"][i];
        const auto initial = folder.getChildFile ("initial-state-" + juce::String (i) + ".bin");
        // Presence of the key is compared with presence of the file, so the check holds whether or
        // not an instance had an initial state to save.
        EXPECT_EQ (lab::hasJsonKey (entry, "preset_path"), initial.existsAsFile()) << i;
        if (initial.existsAsFile())
            EXPECT_EQ (entry["preset_path"].toString(), initial.getFullPathName());
    }
    // Entries keep the instance order, so index 1 is the gain.
    EXPECT_EQ (replay["instance_settings"][1]["target"].toString(), "builtin:gain");
    EXPECT_TRUE (engine->instancesReleased);
}

// An MPE zone is announced by RPN 6 on channel 1 (lower zone) or 16 (upper zone), its value being
// the number of member channels. Each case swaps the rendered pass's MIDI for one such
// announcement and looks only at the warnings of the save.
TEST (PassEvidence, anMpeZoneOfOneToFifteenChannelsWarnsAboutInstancesFilteredToOneChannel)
{
    struct Case
    {
        const char* name;
        int channel, value;
        bool fourteenBit, delivered, warns;
    };
    // The warning does not depend on where the filter lies. A lower zone of 1 uses channels 1 and
    // 2 and an upper zone of 8 uses 8 to 16; channel 3 is in neither, yet both warn.
    const Case cases[] = {
        { "lower zone of 15", 1, 15, false, true, true },
        { "lower zone of 1", 1, 1, false, true, true },
        { "no member channels", 1, 0, false, true, false },
        { "16 member channels", 1, 16, false, true, false },
        { "upper zone of 8", 16, 8, false, true, true },
        { "RPN 6 on a member channel", 2, 15, false, true, false },
        { "14-bit value", 1, 15, true, true, false },
        { "scheduled but not delivered", 1, 15, false, false, false },
    };
    // The synth takes any channel; the gain is filtered to channel 3.
    const juce::String warning = "Instance 2 filters MIDI to channel 3, which drops MPE zone channels; set MIDI channel "
                                 "to 0 (Any) for MPE.";
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto folder = lab::test::makeTempFolder ("pass");
        auto engine = renderedPass (folder, 0.05);
        // Events scheduled by the render are dropped so that the RPN alone decides the outcome.
        engine->scheduledMidi.clear();
        // The generator yields several controller messages for one RPN. All are placed at sample
        // 0, and the list's size before each insertion numbers them 0, 1, 2 and so on, which keeps
        // their order.
        for (const auto metadata : juce::MidiRPNGenerator::generate (c.channel, 6, c.value, false, c.fourteenBit))
            engine->scheduledMidi.push_back ({ 0, metadata.getMessage(), (juce::int64) engine->scheduledMidi.size() });
        // nextMidi is the index after the last delivered event. At 0 nothing counts as delivered,
        // so an announcement that was merely scheduled must not warn.
        engine->nextMidi = c.delivered ? (juce::int64) engine->scheduledMidi.size() : 0;

        const auto result = lab::saveAudioAndState (*engine, false);
        juce::StringArray mpeWarnings;
        // Other warnings may accompany a pass, so only the texts about MPE are collected.
        for (const auto& text : *result["warnings"].getArray())
            if (text.toString().contains ("MPE"))
                mpeWarnings.add (text.toString());
        // Comparing whole lists also rejects a repeated warning. "Instance 2" is the gain at index
        // 1, as the text counts from one.
        EXPECT_EQ (mpeWarnings, c.warns ? juce::StringArray (warning) : juce::StringArray());
    }
}

TEST (PassEvidence, theSaveWorkerCompletesResultJsonAndAddsTheTelemetry)
{
    const auto folder = lab::test::makeTempFolder ("pass");
    lab::SaveRequest request;
    request.engine = renderedPass (folder, 0.25, true);
    // This goes between the render and the save, here and in the null test. The pass without
    // frames does without it.
    request.engine->captureInstanceResults (false);
    // A pass that stands alone uses one folder for both roles; the null test keeps them apart.
    request.passFolder = folder;
    request.runFolder = folder;
    request.deviceRecord = juce::JSON::parse (R"({"platform":"desktop_preview"})");
    request.frames = (int) request.engine->publishedFrames.load();
    // The lifecycle is put into the engine's configuration, and the key list below expects to find
    // it again in result.json.
    lab::setJsonProperty (request.engine->config, "instance_lifecycle", juce::JSON::parse (R"({"reused":false})"));

    const auto outcome = lab::saveAndAnalysePass (request);
    EXPECT_EQ (outcome.error, "");
    // No comparison was requested, so none is returned.
    EXPECT_TRUE (outcome.comparison.isVoid());
    const auto written = lab::readJsonFile (folder.getChildFile (lab::runFiles::result));
    const auto keys = keysOf (written);
    // Only the keys after requested_block_size are compared. In the bare result timing and
    // artifacts stand before that key; the completed one has them at the end, after the device and
    // lifecycle entries.
    EXPECT_EQ (keys.joinIntoString (",").fromFirstOccurrenceOf ("requested_block_size,", false, false),
               "device_context,timing_reference,instance_lifecycle,timing,performance,artifacts");
    EXPECT_EQ (keysOf (written["artifacts"]).joinIntoString (","),
               "wav,dry,events,midi_timeline,timing,performance,test_trace");
    EXPECT_TRUE (written["timing"]["device_xruns"].isVoid());
    for (const auto* name : { "analysis.json", "analysis.svg", "test-trace.json", "performance.json" })
        EXPECT_TRUE (folder.getChildFile (name).existsAsFile()) << name;
    // The save empties the dry capture, so whatever needs those samples must read them earlier.
    EXPECT_EQ (request.engine->dryCapture.getNumSamples(), 0);
}

TEST (PassEvidence, aPassWithoutFramesGetsTheStubAndNoReport)
{
    // The stub carries no timing, plug-ins or artifacts. The true passed to toString puts the JSON
    // on one line.
    EXPECT_EQ (juce::JSON::toString (lab::stubPassResult (true, 44100.0, 128), true),
               R"({"schema_version": 1, "mode": "live", "sample_rate": 44100.0, "block_size": 128, "frames": 0, "stopped": true})");

    const auto folder = lab::test::makeTempFolder ("pass");
    lab::RunConfigurationFields fields;
    fields.telemetryEnabled = false;
    auto engine = std::make_shared<lab::Engine> (lab::makeRunConfiguration (fields), folder, nullptr);
    engine->checkConfiguration();
    engine->configure (engine->sampleRate, engine->blockSize, {}, false, true);
    // The stop is requested before the worker starts, so it renders nothing and the pass ends with
    // 0 frames.
    engine->stopRequested.store (true);
    lab::offlineRenderWorker (engine, 0);

    lab::SaveRequest request;
    request.engine = engine;
    request.passFolder = folder;
    request.runFolder = folder;
    request.frames = 0;
    const auto outcome = lab::saveAndAnalysePass (request);
    EXPECT_EQ (outcome.error, "");
    EXPECT_EQ (outcome.result["frames"], juce::var (0));
    EXPECT_EQ (outcome.result["stopped"], juce::var (true));
    // Without callbacks there are no percentiles to report, and device_xruns is the sole timing
    // entry.
    EXPECT_EQ (keysOf (outcome.result["timing"]), juce::StringArray ("device_xruns"));
    EXPECT_TRUE (folder.getChildFile (lab::runFiles::replay).existsAsFile());
    // The analysis JSON and the replay are still written for an empty pass, while the chart and
    // the recording are left out.
    EXPECT_TRUE (folder.getChildFile (lab::runFiles::analysis).existsAsFile());
    EXPECT_FALSE (folder.getChildFile (lab::runFiles::analysisSvg).exists());
    EXPECT_FALSE (folder.getChildFile (lab::runFiles::output).exists());
}

TEST (PassEvidence, anOnlineCaptureTheNullTestCannotCompareLeavesAnInvalidComparison)
{
    struct Case { int channels; double rate; const char* reason; };
    // An empty reason marks the case that must be compared. Zero channels means that no recording
    // is written at all.
    const Case cases[] {
        { 1, 48000.0, "Cannot load bounded online capture for comparison" },
        { 2, 44100.0, "Comparison sample rates differ" },
        { 0, 48000.0, "Cannot load bounded online capture for comparison" },   // no online recording
        { 2, 48000.0, "" },
    };
    for (const auto& c : cases)
    {
        const auto run = lab::test::makeTempFolder ("run-" + juce::String (c.channels) + "-" + juce::String (c.rate));
        run.getChildFile ("online").createDirectory();
        if (c.channels > 0)
        {
            // 12000 frames match the 0.25 s offline pass at 48000 Hz, so length is never the cause
            // of a refusal.
            juce::AudioBuffer<float> online (c.channels, 12000);
            // A new AudioBuffer holds undefined samples until it is cleared.
            online.clear();
            lab::writeFloatWav (run.getChildFile ("online").getChildFile (lab::runFiles::output), online, 12000, c.rate);
        }

        const auto offline = run.getChildFile ("offline");
        offline.createDirectory();
        lab::SaveRequest request;
        request.engine = renderedPass (offline, 0.25);
        request.engine->captureInstanceResults (false);
        request.passFolder = offline;
        request.runFolder = run;
        request.compareRun = true;
        request.frames = (int) request.engine->publishedFrames.load();
        const auto outcome = lab::saveAndAnalysePass (request);
        // A refused comparison is a finding, not a failure of the save, so the error stays empty
        // in all four cases.
        EXPECT_EQ (outcome.error, "");
        ASSERT_TRUE (run.getChildFile (lab::runFiles::comparison).existsAsFile());
        const bool compared = juce::String (c.reason).isEmpty();
        // The residual and its chart exist just when the two recordings were compared;
        // comparison.json is written either way.
        EXPECT_EQ (run.getChildFile (lab::runFiles::nullResidual).existsAsFile(), compared);
        EXPECT_EQ (run.getChildFile (lab::runFiles::nullAnalysisSvg).existsAsFile(), compared);
        if (! compared)
        {
            EXPECT_EQ (outcome.comparison["status"].toString(), "invalid");
            EXPECT_EQ (outcome.comparison["reason"].toString(), c.reason);
        }
        // The pass's own result goes to the offline folder, while the comparison files go to the
        // run folder above it.
        EXPECT_TRUE (offline.getChildFile (lab::runFiles::result).existsAsFile());
    }
}
