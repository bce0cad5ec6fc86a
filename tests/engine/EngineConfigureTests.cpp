// Engine configuration: every limit at its boundary, instance set-up, audio-file sources.
#include "EngineTestSupport.h"

#include "engine/Fixture.h"
#include "model/Timeline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using lab::Engine;
using lab::ProcessorList;
using lab::test::exceptionMessageOf;
using lab::test::Probe;

namespace
{
// The tests compare whole message texts, so a reworded exception in the engine needs the same edit
// here. Messages that more than one case uses are kept as constants.
constexpr const char* captureBudget = "Capture exceeds bounded memory budget; shorten the take";
constexpr const char* timingBudget = "Timing capture exceeds bounded memory budget; shorten the take or increase buffer size";
constexpr const char* channelOrGain = "Invalid instance MIDI channel or gain";
constexpr const char* layoutMessage = "Unsupported channel layout";
constexpr const char* outputRouting = "Selected output channel does not exist; select valid output indices";
// Standing in for the empty result, this text lets an accepted configuration go through the same
// string comparison as a refused one.
constexpr const char* accepted = "(no exception)";  // exceptionMessageOf when nothing is thrown

// Builds an engine and runs checkConfiguration on it. Callers do this outside exceptionMessageOf,
// so a configuration refused at that stage fails the test instead of matching an expected
// configure message. Every configuration used here must therefore get past that first check.
std::shared_ptr<Engine> checkedEngine (const juce::var& config, juce::File folder = {})
{
    // A default File means the caller does not care about the folder. The random suffix keeps such
    // passes apart, because configure writes and deletes initial-state files there. A folder that
    // is given is used as it stands, even one that does not exist.
    if (folder == juce::File())
        folder = lab::test::makeTempFolder ("pass-" + juce::String (juce::Random::getSystemRandom().nextInt64()));
    auto engine = std::make_shared<Engine> (config, folder, nullptr);
    engine->checkConfiguration();
    return engine;
}

// The table below fills this aggregate by position, so a field inserted in the middle shifts the
// values of every row. Append new fields at the end, with a default.
struct ConfigureCase
{
    const char* name;
    juce::var config;
    // Device rate handed to configure, separate from the rate stored in config. The row
    // rate_7999_9 uses this to fail the device check while its configuration stays at an ordinary
    // 48000.
    double rate = 48000.0;
    // Also decides how many timing records a take needs: 32,000,000 frames at block 16 make
    // 2,000,000 records, far over the 500,000 that pass.
    int block = 256;
    // A factory instead of a finished list, so building the table creates no processors and each
    // run of a case gets fresh ones.
    std::function<ProcessorList()> processors;  // empty: the engine creates fixtures
    bool warm = false;
    // Decides whether preset_path is read at all: the same missing file is an error with true and
    // goes unnoticed with false.
    bool restore = false;
    juce::String expected;  // empty: accepted
};

// GoogleTest finds this overload through the parameter's namespace, so it has to stay beside
// ConfigureCase. Without it a failing case would be printed as raw bytes.
void PrintTo (const ConfigureCase& c, std::ostream* os) { *os << c.name; }

// The defaults give a probe with no inputs and a stereo output, a layout the engine accepts, so a
// case needs to spell out channels only when the layout is what it tests.
ProcessorList probes (int count, int inputs = 0, int outputs = 2)
{
    ProcessorList list;
    for (int i = 0; i < count; ++i)
        list.push_back (std::make_unique<lab::test::ProbeProcessor> (inputs, outputs));
    return list;
}

std::function<ProcessorList()> probeList (int count, int inputs = 0, int outputs = 2)
{
    // Captures by value because the lambda runs long after probeList has returned; references to
    // its parameters would dangle.
    return [=] { return probes (count, inputs, outputs); };
}

// The length counts frames at the configuration's own rate. If the device runs at another rate the
// engine converts it: 1000 frames at 48000 become 919 at 44100. Further top-level properties, such
// as tail or instances, go into extra as JSON.
juce::var frames (juce::int64 n, double rate = 48000.0, const juce::String& extra = "{}")
{
    return lab::test::passConfiguration (n, rate, extra);
}

// Duration and tail in seconds, exactly as given.
juce::var take (double duration, double tail, double rate)
{
    // The single frame is only a placeholder, since duration is overwritten next. Working in
    // seconds lets a case land one frame past a limit: 20.00001 s at 100000 Hz is 2,000,001
    // frames.
    auto c = frames (1, rate);
    lab::setJsonProperty (c, "duration", duration);
    lab::setJsonProperty (c, "tail", tail);
    return c;
}

// The settings are a JSON array with one object per instance, in instance order. Copying a
// juce::var shares the object behind it, so pass a fresh configuration, as the callers do, not one
// that is still needed unchanged.
juce::var withSettings (const juce::String& settingsJson, juce::var config = frames (256))
{
    lab::setJsonProperty (config, "instance_settings", juce::JSON::parse (settingsJson));
    return config;
}

class ConfigureLimit : public testing::TestWithParam<ConfigureCase>
{
};
} // namespace

// An exact message shows which check refused the input, so each refused row has to satisfy the
// checks that come before its own. Reordering the checks in configure can change the expected text
// of rows that break more than one limit.
TEST_P (ConfigureLimit, FirstFailingCheckGivesItsMessage)
{
    const auto& c = GetParam();
    auto engine = checkedEngine (c.config);
    const auto message = exceptionMessageOf ([&] {
        // An empty std::function throws when called, so it is tested first and replaced by an
        // empty list. The processors are created inside the guarded lambda and handed straight to
        // configure.
        engine->configure (c.rate, c.block, c.processors ? c.processors() : ProcessorList(), c.warm, c.restore);
    });
    EXPECT_EQ (message, c.expected.isEmpty() ? accepted : c.expected.toStdString());
}

// Limits are tried as pairs, the last accepted value and the first refused one. Some rows aim at
// arithmetic instead. 0.00005 s at 8000 Hz is 0.4 frames and rounds to none, which is refused. 330
// s at 192000 Hz is 63,360,000 frames, over the capture budget although the duration looks modest.
// MIDI channel 4294967297 is 2^32 + 1 and would become a valid 1 if cut to 32 bits before the
// range check. NaN fails every ordered comparison, so a check that merely looks for values outside
// the range would let it through.
INSTANTIATE_TEST_SUITE_P (
    EveryLimit, ConfigureLimit,
    testing::Values (
        ConfigureCase { "rate_8000", frames (256, 8000), 8000.0, 256, probeList (1), false, false, "" },
        ConfigureCase { "rate_7999_9", frames (256), 7999.9, 256, probeList (1), false, false,
                        "Unsupported actual device sample rate" },
        ConfigureCase { "rate_768000", frames (256), 768000.0, 256, probeList (1), false, false, "" },
        ConfigureCase { "rate_768001", frames (256), 768001.0, 256, probeList (1), false, false,
                        "Unsupported actual device sample rate" },
        ConfigureCase { "rate_nan", frames (256), std::numeric_limits<double>::quiet_NaN(), 256, probeList (1), false,
                        false, "Unsupported actual device sample rate" },
        ConfigureCase { "block_16", frames (256), 48000.0, 16, probeList (1), false, false, "" },
        ConfigureCase { "block_15", frames (256), 48000.0, 15, probeList (1), false, false,
                        "Unsupported actual device buffer size" },
        ConfigureCase { "block_8192", frames (256), 48000.0, 8192, probeList (1), false, false, "" },
        ConfigureCase { "block_8193", frames (256), 48000.0, 8193, probeList (1), false, false,
                        "Unsupported actual device buffer size" },
        // 32,000,000 frames pass the capture budget (the timing budget at block 16 then refuses
        // them, before anything is allocated); one frame more does not.
        ConfigureCase { "capture_32000000", take (300.0, 20.0, 100000), 100000.0, 16, probeList (1), false, false,
                        timingBudget },
        ConfigureCase { "capture_32000001", take (300.0, 20.00001, 100000), 100000.0, 16, probeList (1), false, false,
                        captureBudget },
        ConfigureCase { "capture_rounds_to_zero", take (0.00005, 0.0, 8000), 8000.0, 256, probeList (1), false, false,
                        captureBudget },
        ConfigureCase { "capture_330s_at_192k", take (300.0, 30.0, 192000), 192000.0, 256, probeList (1), false, false,
                        captureBudget },
        // 8,000,015 / 16 = 500,000 timing records pass (a bad gain then stops the set-up);
        // 8,000,016 frames do not.
        ConfigureCase { "timing_500000",
                        withSettings (R"([{"gain":5}])", take (8000015.0 / 48000.0, 0.0, 48000)), 48000.0, 16,
                        probeList (1), false, false, channelOrGain },
        ConfigureCase { "timing_500001", take (8000016.0 / 48000.0, 0.0, 48000), 48000.0, 16, probeList (1), false,
                        false, timingBudget },
        ConfigureCase { "preloaded_count", frames (256), 48000.0, 256, probeList (2), false, false,
                        "Preloaded processor count must match the instance count" },
        ConfigureCase { "warm_without_processors", frames (256), 48000.0, 256, {}, true, false,
                        "Warm reuse requires all prepared instances" },
        ConfigureCase { "preloaded_missing", frames (256, 48000, R"({"instances":2})"), 48000.0, 256,
                        []
                        {
                            // One probe plus one null entry makes two, matching the configured
                            // instances. The count check therefore passes and the check for a
                            // missing processor is the one that answers.
                            auto list = probes (1);
                            list.push_back (nullptr);
                            return list;
                        },
                        false, false, "A preloaded processor is missing" },
        ConfigureCase { "builtin_created", withSettings (R"([{"target":"builtin:gain"}])"), 48000.0, 256, {}, false,
                        false, "" },
        ConfigureCase { "builtin_unknown", withSettings (R"([{"target":"builtin:Synth"}])"), 48000.0, 256, {}, false,
                        false, "Unknown built-in target" },
        ConfigureCase { "channel_16_gain_4", withSettings (R"([{"midi_channel":16,"gain":4}])"), 48000.0, 256,
                        probeList (1), false, false, "" },
        ConfigureCase { "channel_17", withSettings (R"([{"midi_channel":17}])"), 48000.0, 256, probeList (1), false,
                        false, channelOrGain },
        ConfigureCase { "channel_minus_1", withSettings (R"([{"midi_channel":-1}])"), 48000.0, 256, probeList (1),
                        false, false, channelOrGain },
        ConfigureCase { "channel_huge", withSettings (R"([{"midi_channel":4294967297}])"), 48000.0, 256,
                        probeList (1), false, false, channelOrGain },
        ConfigureCase { "gain_4_0001", withSettings (R"([{"gain":4.0001}])"), 48000.0, 256, probeList (1), false,
                        false, channelOrGain },
        ConfigureCase { "gain_negative", withSettings (R"([{"gain":-0.001}])"), 48000.0, 256, probeList (1), false,
                        false, channelOrGain },
        ConfigureCase { "gain_nan",
                        []
                        {
                            auto c = frames (256);
                            auto s = lab::test::parseJson ("{}");
                            // JSON text has no way to write NaN, so the value is set on the parsed
                            // object. Unlike the processor factories, this lambda is called on the
                            // spot, while the table is being built.
                            lab::setJsonProperty (s, "gain", std::numeric_limits<double>::quiet_NaN());
                            lab::setJsonProperty (c, "instance_settings", juce::Array<juce::var> { s });
                            return c;
                        }(),
                        48000.0, 256, probeList (1), false, false, channelOrGain },
        ConfigureCase { "outputs_0", frames (256), 48000.0, 256, probeList (1, 2, 0), false, false, layoutMessage },
        ConfigureCase { "outputs_32", frames (256), 48000.0, 256, probeList (1, 0, 32), false, false, "" },
        ConfigureCase { "outputs_33", frames (256), 48000.0, 256, probeList (1, 0, 33), false, false, layoutMessage },
        ConfigureCase { "inputs_33", frames (256), 48000.0, 256, probeList (1, 33, 2), false, false, layoutMessage },
        ConfigureCase { "mono_output_default_routing", frames (256), 48000.0, 256, probeList (1, 0, 1), false, false, "" },
        ConfigureCase { "mono_output_routing_0_2", frames (256, 48000, R"({"routing":{"output_channels":[0,2]}})"),
                        48000.0, 256, probeList (1, 0, 1), false, false, outputRouting },
        ConfigureCase { "mono_output_routing_1_0", frames (256, 48000, R"({"routing":{"output_channels":[1,0]}})"),
                        48000.0, 256, probeList (1, 0, 1), false, false, outputRouting },
        ConfigureCase { "stereo_output_routing_1_0", frames (256, 48000, R"({"routing":{"output_channels":[1,0]}})"),
                        48000.0, 256, probeList (1, 0, 2), false, false, "" },
        ConfigureCase { "stereo_output_routing_0_2", frames (256, 48000, R"({"routing":{"output_channels":[0,2]}})"),
                        48000.0, 256, probeList (1, 0, 2), false, false, outputRouting },
        ConfigureCase { "parameter_value_1_5", withSettings (R"([{"target":"builtin:gain","parameters":{"gain":1.5}}])"),
                        48000.0, 256, {}, false, false, "Parameter values must be normalized 0-1" },
        ConfigureCase { "preset_missing", withSettings (R"([{"preset_path":"/nowhere/state.bin"}])"), 48000.0, 256,
                        probeList (1), false, true, "Cannot read preset/state" },
        ConfigureCase { "preset_relative", withSettings (R"([{"preset_path":"state.bin"}])"), 48000.0, 256,
                        probeList (1), false, true, "Cannot read preset/state" },
        ConfigureCase { "preset_not_restored", withSettings (R"([{"preset_path":"/nowhere/state.bin"}])"), 48000.0,
                        256, probeList (1), false, false, "" }),
    [] (const testing::TestParamInfo<ConfigureCase>& info) { return std::string (info.param.name); });

TEST (EngineConfigure, OnlyOnce)
{
    auto engine = checkedEngine (frames (256));
    // Not wrapped in exceptionMessageOf: this call has to succeed, since the test is about a
    // second call on an engine that is already set up.
    engine->configure (48000.0, 256, probes (1), false, false);
    // Even a call that would fail later checks reports the second configuration first.
    EXPECT_EQ (exceptionMessageOf ([&] { engine->configure (1.0, 1, ProcessorList(), true, false); }),
               "An engine can only be configured once; create a fresh engine for each pass");
}

TEST (EngineConfigure, SizesEverythingUpFront)
{
    auto engine = checkedEngine (frames (1000, 48000, R"({"tail":0.01,"instances":2})"));
    // The device rate differs on purpose from the configuration's 48000, so any size still
    // computed from the configured rate shows up below.
    engine->configure (44100.0, 128, probes (2), false, false);
    EXPECT_EQ (engine->sampleRate, 44100.0);
    EXPECT_EQ (engine->blockSize, 128);
    // 1000 / 48000 * 44100 is 918.75, which rounds to 919 frames.
    EXPECT_EQ (engine->sourceFrames, std::llround (1000.0 / 48000.0 * 44100.0));
    // The 0.01 s tail is 441 frames at the device rate, giving 919 + 441 = 1360 in total.
    EXPECT_EQ (engine->totalFrames, engine->sourceFrames + 441);
    EXPECT_EQ (engine->masterCapture.getNumChannels(), 2);
    EXPECT_EQ (engine->masterCapture.getNumSamples(), (int) engine->totalFrames);
    EXPECT_EQ (engine->dryCapture.getNumSamples(), (int) engine->totalFrames);
    // Working buffers hold one device block, whereas the captures above hold the whole pass
    // including its tail.
    EXPECT_EQ (engine->mixBus.getNumSamples(), 128);
    EXPECT_EQ (engine->sourceBlock.getNumSamples(), 128);
    // 1360 / 128 gives 10 whole blocks, so 4106 records are expected. The comparison is exact: a
    // container that reserves more than it was asked for would fail here.
    EXPECT_EQ (engine->timings.capacity(), (size_t) (engine->totalFrames / 128 + 4096));
    EXPECT_EQ (engine->fixtureEvents.capacity(), (size_t) 100000);
    ASSERT_EQ (engine->instances.size(), (size_t) 2);
    for (auto& instance : engine->instances)
    {
        EXPECT_EQ (instance.buffer.getNumSamples(), 128);
        EXPECT_EQ (instance.processor->getPlayHead(), engine->timeline.get());
        EXPECT_TRUE (instance.processor->isNonRealtime());  // offline pass
        // The cast is valid because this test handed in the probes itself. Each must have been
        // prepared exactly once, with the device's rate and block size.
        auto* probe = static_cast<lab::test::ProbeProcessor*> (instance.processor.get());
        EXPECT_EQ (probe->prepareCount, 1);
        EXPECT_EQ (probe->preparedRate, 44100.0);
        EXPECT_EQ (probe->preparedBlock, 128);
    }
}

// Instances without their own target take the configuration's, and the engine creates fixtures
// itself when no processors are handed over; fixtures are linked to the engine's voice events.
TEST (EngineConfigure, CreatesAndLinksFixtures)
{
    // The first entry leaves out the target and the second leaves out gain and channel, so one
    // configuration covers both the inherited target and the defaults, gain 1 and channel 0.
    auto config = withSettings (R"([{"gain":0.5,"midi_channel":3},{"target":"builtin:gain"}])",
                                frames (256, 48000, R"({"instances":2,"target":"builtin:click"})"));
    auto folder = lab::test::makeTempFolder ("fixtures");
    auto engine = checkedEngine (config, folder);
    engine->configure (48000.0, 256, {}, false, false);
    // An ASSERT, because the lines below index both entries and a shorter list would be read out
    // of bounds.
    ASSERT_EQ (engine->instances.size(), (size_t) 2);
    EXPECT_EQ (engine->instances[0].target, "builtin:click");
    // The processor's own name shows that the right fixture was really created, not just that the
    // target string was copied.
    EXPECT_EQ (engine->instances[0].processor->getName(), "Injected Click Synth");
    EXPECT_EQ (engine->instances[0].midiChannel, 3);
    EXPECT_EQ (engine->instances[0].gain, 0.5f);
    EXPECT_EQ (engine->instances[1].target, "builtin:gain");
    EXPECT_EQ (engine->instances[1].midiChannel, 0);
    EXPECT_EQ (engine->instances[1].gain, 1.0f);
    for (auto& instance : engine->instances)
        EXPECT_TRUE (static_cast<lab::Fixture*> (instance.processor.get())->isLinkedToEngine());

    // Both fixtures have a state, so both initial states are on disk.
    EXPECT_TRUE (folder.getChildFile ("initial-state-0.bin").existsAsFile());
    EXPECT_TRUE (folder.getChildFile ("initial-state-1.bin").existsAsFile());

    // Releasing must undo both connections made by configure, the link to the engine and the play
    // head, so that a processor keeps no pointer into an engine that may go away before it.
    engine->releaseInstances();
    for (auto& instance : engine->instances)
    {
        EXPECT_FALSE (static_cast<lab::Fixture*> (instance.processor.get())->isLinkedToEngine());
        EXPECT_EQ (instance.processor->getPlayHead(), nullptr);
    }
}

TEST (EngineConfigure, InitialStateFiles)
{
    // An empty state leaves no file (and removes a stale one); a state is written byte for byte.
    auto folder = lab::test::makeTempFolder ("states");
    // Left by a supposed earlier pass. Were it to survive, it would look like the state of an
    // instance that has none.
    folder.getChildFile ("initial-state-0.bin").replaceWithText ("stale");
    Probe empty (0, 2), full (0, 2);
    full->state.append ("abc", 3);
    auto engine = checkedEngine (frames (256, 48000, R"({"instances":2})"), folder);
    // The position in the list decides the file number: the probe without state becomes instance
    // 0, the one holding "abc" instance 1.
    engine->configure (48000.0, 256, lab::test::listOf ({ &empty, &full }), false, false);
    EXPECT_FALSE (folder.getChildFile ("initial-state-0.bin").exists());
    EXPECT_EQ (folder.getChildFile ("initial-state-1.bin").loadFileAsString(), "abc");

    // A pass folder that cannot be written stops the set-up.
    Probe stateful (0, 2);
    // The state must not be empty here, because an empty one writes no file and the unwritable
    // folder would go unnoticed.
    stateful->state.append ("x", 1);
    auto missing = lab::test::makeTempFolder ("gone").getChildFile ("no/such/folder");
    auto second = checkedEngine (frames (256), missing);
    EXPECT_EQ (exceptionMessageOf ([&] { second->configure (48000.0, 256, lab::test::listOf ({ &stateful }), false, false); }),
               "Cannot save initial plug-in state");
}

TEST (EngineConfigure, RestoresStateFilesWithinTheLimit)
{
    auto folder = lab::test::makeTempFolder ("presets");
    // 16 MiB is 16,777,216 bytes and still accepted; the second file is one byte longer.
    const auto exact = lab::test::writeSparseFile (folder.getChildFile ("exact.bin"), 16 * 1024 * 1024);
    const auto over = lab::test::writeSparseFile (folder.getChildFile ("over.bin"), 16 * 1024 * 1024 + 1);

    Probe a (0, 2);
    // JSON::toString adds the quotes and escapes the path, which matters for the backslashes in
    // Windows paths.
    auto engine = checkedEngine (withSettings ("[{\"preset_path\":" + juce::JSON::toString (exact.getFullPathName()) + "}]"));
    // The last argument has to be true, otherwise the preset is not read and neither size would be
    // tested.
    engine->configure (48000.0, 256, lab::test::listOf ({ &a }), false, true);
    EXPECT_EQ (a->state.getSize(), (size_t) 16 * 1024 * 1024);

    Probe b (0, 2);
    auto refused = checkedEngine (withSettings ("[{\"preset_path\":" + juce::JSON::toString (over.getFullPathName()) + "}]"));
    EXPECT_EQ (exceptionMessageOf ([&] { refused->configure (48000.0, 256, lab::test::listOf ({ &b }), false, true); }),
               "State blob too large");
}

// Processors left over from a failed set-up are released and deleted; the one that failed is
// detached and released too.
TEST (EngineConfigure, FailedSetUpReleasesEveryProcessor)
{
    // Declared before the probes and the engine, so the counters outlive everything whose
    // callbacks write to them by reference, even if the test ends early.
    int deleted = 0, released = 0;
    std::vector<Probe> list;
    for (int i = 0; i < 3; ++i)
    {
        list.emplace_back (0, 2);
        list.back()->onDestroy = [&deleted] { ++deleted; };
        list.back()->onRelease = [&released] { ++released; };
    }
    // Gain 9 is over the limit of 4 and sits in the middle, giving one instance that is set up,
    // one that fails and one that is not reached.
    auto engine = checkedEngine (withSettings (R"([{}, {"gain":9}, {}])", frames (256, 48000, R"({"instances":3})")));
    EXPECT_EQ (exceptionMessageOf ([&] { engine->configure (48000.0, 256, lab::test::listOf ({ &list[0], &list[1], &list[2] }), false, false); }),
               channelOrGain);
    EXPECT_EQ (engine->instances.size(), (size_t) 1);  // the first stays with the engine
    // The failed processor and the unreached one are gone by now, each released once and deleted
    // once.
    EXPECT_EQ (deleted, 2);
    EXPECT_EQ (released, 2);
    // Destroying the engine must release and delete the first processor as well, taking both
    // counters from 2 to 3.
    engine.reset();
    EXPECT_EQ (deleted, 3);
    EXPECT_EQ (released, 3);
}

//==============================================================================
namespace
{
juce::var audioFileConfiguration (const juce::File& file, double rate, const juce::String& extra = "{}")
{
    // The pass length is fixed at 1024 frames whatever the file holds, so the decode limits are
    // tested on the file's own size and not on how much of it would be played.
    auto c = frames (1024, rate, extra);
    auto source = lab::test::parseJson (R"({"kind":"audio_file"})");
    lab::setJsonProperty (source, "path", file.getFullPathName());
    lab::setJsonProperty (c, "source", source);
    return c;
}

// Uses one rate for both configuration and device, and returns the message or the accepted text.
// The engine is gone on return, so a test that wants to inspect it has to build its own.
juce::String configureWithFile (const juce::File& file, double rate, const juce::String& extra = "{}")
{
    auto engine = checkedEngine (audioFileConfiguration (file, rate, extra));
    return exceptionMessageOf ([&] { engine->configure (rate, 256, probes (1), false, false); });
}
} // namespace

// Decode limits judged from the header of sparse files (nothing of them is read when refused).
TEST (EngineAudioSource, DecodeLimits)
{
    auto folder = lab::test::makeTempFolder ("audio");
    const auto limit = "Audio file exceeds bounded decode-memory limits";

    // Length at most 600 s at the engine's rate (8 kHz: 4,800,000 samples).
    EXPECT_EQ (configureWithFile (lab::test::writeSparseWavFile (folder.getChildFile ("ok.wav"), 1, 4800000, 8000), 8000), accepted);
    EXPECT_EQ (configureWithFile (lab::test::writeSparseWavFile (folder.getChildFile ("long.wav"), 1, 4800001, 8000), 8000), limit);
    // The limit follows the engine's rate, not the file's.
    EXPECT_EQ (configureWithFile (lab::test::writeSparseWavFile (folder.getChildFile ("long16.wav"), 1, 4800001, 8000), 16000), accepted);
    // At most 32 channels, and at most 64,000,000 samples over all channels.
    EXPECT_EQ (configureWithFile (lab::test::writeSparseWavFile (folder.getChildFile ("c33.wav"), 33, 16, 8000), 8000), limit);
    // 32 * 2,000,001 is 64,000,032 samples. Channel count and length, about 250 s, are both within
    // bounds, which leaves the total as the reason for refusal.
    EXPECT_EQ (configureWithFile (lab::test::writeSparseWavFile (folder.getChildFile ("c32.wav"), 32, 2000001, 8000), 8000), limit);

    EXPECT_EQ (configureWithFile (folder.getChildFile ("missing.wav"), 48000), "Cannot decode audio file");
    // The .wav name does not help: content that cannot be decoded gives the same message as a
    // missing file.
    folder.getChildFile ("text.wav").replaceWithText ("not audio");
    EXPECT_EQ (configureWithFile (folder.getChildFile ("text.wav"), 48000), "Cannot decode audio file");
}

TEST (EngineAudioSource, FileChannelRouting)
{
    auto folder = lab::test::makeTempFolder ("routing");
    juce::AudioBuffer<float> mono (1, 64);
    // A new juce::AudioBuffer holds uninitialised memory, so it is cleared before being written to
    // the file.
    mono.clear();
    const auto file = lab::test::writeFloatWavFile (folder.getChildFile ("mono.wav"), mono, 48000);

    // A mono file with the default (or explicit {0, 1}) input routing feeds both source channels.
    for (const auto* extra : { "{}", R"({"routing":{"input_channels":[0,1]}})" })
    {
        auto engine = checkedEngine (audioFileConfiguration (file, 48000, extra));
        engine->configure (48000.0, 256, probes (1), false, false);
        EXPECT_EQ (engine->routing[0], 0);
        // The default pair asks for file channel 1, which a mono file lacks, so the engine falls
        // back to channel 0.
        EXPECT_EQ (engine->routing[1], 0);
        EXPECT_EQ (engine->sourceSampleRate, 48000.0);
        // The source keeps the file's own 64 samples and is not padded to the 1024 frames of the
        // pass.
        EXPECT_EQ (engine->sourceAudio.getNumSamples(), 64);
    }
    // The mono fallback does not extend to this pair: asking for channel 1 on both sides is
    // refused instead of being redirected to channel 0.
    EXPECT_EQ (configureWithFile (file, 48000, R"({"routing":{"input_channels":[1,1]}})"),
               "Selected input-file channel does not exist");
}
