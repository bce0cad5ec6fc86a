// Block processing: sub-block splitting, mixing, channel filters, sources, stops and the device
// callbacks.
#include "EngineTestSupport.h"

#include "model/Timeline.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using lab::Engine;
using lab::test::Probe;

namespace
{
// Builds an engine that is ready for process: the configuration is checked first, then configure
// takes ownership of the processors. The rate and block given here go to configure separately from
// the JSON, so a test with another rate has to state it in both places, as the DeviceRate test
// does with 44100.
std::shared_ptr<Engine> configuredList (const juce::var& config, lab::ProcessorList processors, double rate = 48000.0,
                                        int block = 256)
{
    // The random 64-bit number in the folder name keeps takes apart, since one test may build
    // several engines.
    auto engine = std::make_shared<Engine> (
        config, lab::test::makeTempFolder ("pass-" + juce::String (juce::Random::getSystemRandom().nextInt64())), nullptr);
    engine->checkConfiguration();
    engine->configure (rate, block, std::move (processors), false, false);
    return engine;
}

// Takes pointers, so the Probe objects stay with the test, which reads blocks and received from
// them after the render.
std::shared_ptr<Engine> configured (const juce::var& config, std::vector<Probe*> probes, double rate = 48000.0,
                                    int block = 256)
{
    return configuredList (config, lab::test::listOf (std::move (probes)), rate, block);
}

// For tests that look only at the engine's own state and need no handle on the processor.
lab::ProcessorList oneProbe()
{
    lab::ProcessorList list;
    list.push_back (std::make_unique<lab::test::ProbeProcessor> (0, 2));
    return list;
}

// Offline rendering as the render thread does it; returns the number of calls.
int renderOffline (Engine& engine)
{
    // The loop ends only when the engine sets finished, so an engine that never reaches its end
    // hangs the test instead of failing it.
    int calls = 0;
    while (! engine.finished.load())
    {
        // The last call is cut to the frames that are left: a take of 1000 frames in blocks of 256
        // asks for 256, 256, 256 and then 1000 - 768 = 232.
        engine.process (nullptr, 0, nullptr, 0, (int) juce::jmin ((juce::int64) engine.blockSize, engine.totalFrames - engine.position));
        ++calls;
    }
    return calls;
}

// Reduces the recorded blocks to pairs of start position and length, so that one comparison checks
// both where the engine split and that no frame was skipped or rendered twice.
std::vector<std::pair<juce::int64, int>> blocksOf (const lab::test::ProbeProcessor& p)
{
    std::vector<std::pair<juce::int64, int>> out;
    for (const auto& b : p.blocks)
        out.emplace_back (b.position, b.length);
    return out;
}

using Blocks = std::vector<std::pair<juce::int64, int>>;

// The tests push the result straight onto scheduledMidi, with samples and sequence numbers both
// rising, so the list is already in delivery order.
Engine::ScheduledMidi midiAt (juce::int64 sample, const juce::MidiMessage& message, juce::int64 sequence)
{
    Engine::ScheduledMidi m;
    m.sample = sample;
    m.message = message;
    m.sequence = sequence;
    return m;
}
} // namespace

TEST (EngineProcess, OfflineTakeInBlocks)
{
    Probe probe (0, 2);
    auto engine = configured (lab::test::passConfiguration (1000), { &probe });
    ASSERT_EQ (engine->totalFrames, 1000);

    // Collected after each call to show that the published count moves once per call and ends
    // exactly at the total.
    std::vector<juce::int64> published;
    while (! engine->finished.load())
    {
        engine->process (nullptr, 0, nullptr, 0, (int) juce::jmin ((juce::int64) 256, engine->totalFrames - engine->position));
        published.push_back (engine->publishedFrames.load());
    }
    EXPECT_EQ (published, (std::vector<juce::int64> { 256, 512, 768, 1000 }));
    EXPECT_EQ (blocksOf (*probe.raw), (Blocks { { 0, 256 }, { 256, 256 }, { 512, 256 }, { 768, 232 } }));
    ASSERT_EQ (engine->timings.size(), (size_t) 4);
    EXPECT_EQ (engine->timings[3].startSample, 768);
    EXPECT_EQ (engine->timings[3].frames, 232);
    // The first call has no earlier call to measure a gap from, so its gap is zero.
    EXPECT_EQ (engine->timings[0].arrivalGapMs, 0.0);
    EXPECT_EQ (engine->status.load(), Engine::ok);

    // After the end every call only silences the device outputs.
    lab::test::DeviceBuffers device (0, 2, 64);
    // A loud fill value makes the silence check meaningful: zeros can only be there if the engine
    // wrote them. Other tests use the same 9.0f for this.
    device.fillOutputs (9.0f);
    engine->process (device.out.getArrayOfWritePointers(), 2, nullptr, 0, 64);
    EXPECT_EQ (device.out.getMagnitude (0, 64), 0.0f);
    // A call after the end adds no timing record and moves no counter.
    EXPECT_EQ (engine->timings.size(), (size_t) 4);
    EXPECT_EQ (engine->publishedFrames.load(), 1000);
}

// The timing records give each instance the time spent in its own processBlock: in parallel the
// instances run back to back, and the time of one is not counted again in the next.
TEST (EngineProcess, EachInstancesTimeCoversOnlyItsOwnProcessBlock)
{
    for (const auto* topology : { "parallel", "serial" })
    {
        SCOPED_TRACE (topology);
        Probe slow (0, 2), idle (0, 2), quick (0, 2);
        // The slow instance comes first, so a clock that was not restarted between instances would
        // charge its 20 ms to the two after it.
        slow->onProcess = [] (juce::AudioBuffer<float>&, juce::MidiBuffer&) { std::this_thread::sleep_for (std::chrono::milliseconds (20)); };
        quick->onProcess = [] (juce::AudioBuffer<float>&, juce::MidiBuffer&) { std::this_thread::sleep_for (std::chrono::milliseconds (2)); };
        // The topology is spliced in between the quotes of the JSON text, so both topologies run
        // through the same checks.
        auto engine = configured (lab::test::passConfiguration (1024, 48000, R"({"instances":3,"topology":")" + juce::String (topology) + "\"}"),
                                  { &slow, &idle, &quick });
        renderOffline (*engine);
        // 1024 frames in blocks of 256 give four calls, so slowMs ends at 80 or more and quickMs
        // at 8 or more.
        ASSERT_EQ (engine->timings.size(), (size_t) 4);
        double slowMs = 0.0, idleMs = 0.0, quickMs = 0.0;
        for (const auto& timing : engine->timings)
        {
            EXPECT_GE (timing.instanceMs[0], 20.0);
            EXPECT_GE (timing.instanceMs[2], 2.0);
            // With three instances the fourth slot of the record belongs to nobody and has to stay
            // zero.
            EXPECT_EQ (timing.instanceMs[3], 0.0);
            slowMs += timing.instanceMs[0];
            idleMs += timing.instanceMs[1];
            quickMs += timing.instanceMs[2];
        }
        // Bounds far from what a busy machine adds, and far below a sum that took in the others.
        EXPECT_LT (idleMs, 0.5 * slowMs);
        // Were the slow instance's time counted again here, each call would add at least 22 ms to
        // quickMs and the sum would exceed half of slowMs.
        EXPECT_LT (quickMs, 0.5 * slowMs);
    }
}

// An automation event starts a sub-block; events on one sample apply in schedule order before
// the instances process that frame.
TEST (EngineProcess, AutomationSplitsAtItsSample)
{
    Probe probe (0, 2);
    auto engine = configured (lab::test::passConfiguration (1024), { &probe });
    // The parameter has to come from the engine's own instance, because the events hold a pointer
    // to it.
    auto* level = engine->instances[0].processor->getParameters()[0];
    // Both events sit on sample 300 and differ only in value, so the level seen afterwards tells
    // which was applied last.
    engine->automation.push_back ({ 300, 0, level, 0.2f, "level" });
    engine->automation.push_back ({ 300, 0, level, 0.9f, "level" });

    renderOffline (*engine);
    // The block from 256 to 512 is cut at 300 into 44 and 212 frames. Two events on one sample
    // make one cut, with no empty block between them, and the next block starts at 512 again.
    EXPECT_EQ (blocksOf (*probe.raw), (Blocks { { 0, 256 }, { 256, 44 }, { 300, 212 }, { 512, 256 }, { 768, 256 } }));
    // Block 1 ends just before the events, so it still has the level that was there before any
    // automation. Block 2 has 0.9, not 0.2, because the later event overrides the earlier one.
    EXPECT_FLOAT_EQ (probe->blocks[1].level, 0.5f);
    EXPECT_FLOAT_EQ (probe->blocks[2].level, 0.9f);
    // The cursor has passed both events; one left at 1 would mean that the second was not
    // consumed.
    EXPECT_EQ (engine->nextAutomation, 2);
    EXPECT_EQ (engine->timings.size(), (size_t) 4);  // one record per call, not per sub-block
}

// A tempo point starts a sub-block and the play head reports the new tempo from its sample on.
TEST (EngineProcess, TempoPointSplitsAtItsSample)
{
    // At 120 bpm a beat lasts 0.5 s, so beat 0.0416667 falls at 0.0208333 s, which is sample 1000
    // at 48000 Hz. That is inside a block, so the engine has to split there.
    auto config = lab::test::passConfiguration (2048, 48000, R"({"tempo":{"mode":"variable","bpm":120,
        "points":[{"beat":0.041666666666666664,"bpm":240,"curve":"step"}]}})");
    Probe probe (0, 2);
    auto engine = configured (config, { &probe });
    // The timeline holds a point for the starting tempo as well as the configured one, which is
    // why the change is at index 1.
    ASSERT_EQ (engine->timeline->getPoints().size(), (size_t) 2);
    ASSERT_EQ (engine->timeline->getPoints()[1].sample, 1000);

    renderOffline (*engine);
    // The fourth call is split into 768 + 232 = 1000 and 1000 + 24 = 1024. Later blocks fall on
    // multiples of 256 again, so a split does not shift the grid.
    const Blocks expected { { 0, 256 }, { 256, 256 }, { 512, 256 }, { 768, 232 }, { 1000, 24 },
                            { 1024, 256 }, { 1280, 256 }, { 1536, 256 }, { 1792, 256 } };
    EXPECT_EQ (blocksOf (*probe.raw), expected);
    EXPECT_DOUBLE_EQ (probe->blocks[3].bpm, 120.0);
    EXPECT_DOUBLE_EQ (probe->blocks[4].bpm, 240.0);
    // Both points count as passed, the one at the start included.
    EXPECT_EQ (engine->nextTempoPoint, 2);
    // Nine blocks came from eight calls, and the records follow the calls.
    EXPECT_EQ (engine->timings.size(), (size_t) 8);
}

// A device may ask for more frames than the configured block size. The engine then has to feed the
// processor in pieces no larger than that size and still treat the whole as one call.
TEST (EngineProcess, DeviceCallSplitsIntoBlocks)
{
    Probe probe (0, 2);
    probe->onProcess = lab::test::constantOutput (0.25f);
    auto engine = configured (lab::test::passConfiguration (4096, 48000, R"({"mode":"live"})"), { &probe });
    lab::test::DeviceBuffers device (2, 2, 1024);
    engine->audioDeviceIOCallbackWithContext (device.in.getArrayOfReadPointers(), 2, device.out.getArrayOfWritePointers(),
                                              2, 1024, {});
    EXPECT_EQ (blocksOf (*probe.raw), (Blocks { { 0, 256 }, { 256, 256 }, { 512, 256 }, { 768, 256 } }));
    // Four blocks of 256 share one timing record, which holds the full 1024 frames of the call.
    ASSERT_EQ (engine->timings.size(), (size_t) 1);
    EXPECT_EQ (engine->timings[0].frames, 1024);
    EXPECT_EQ (engine->publishedFrames.load(), 1024);
    // The bus reaches device outputs 1 and 2 over the whole call.
    EXPECT_EQ (device.out.getSample (0, 1023), 0.25f);
    // Together with the last frame of the other channel, this first frame shows that the pieces
    // were written one after another and not all at the start of the device buffer.
    EXPECT_EQ (device.out.getSample (1, 0), 0.25f);

    // The last call of a take renders what is left; the rest of the device buffer stays silent.
    auto shortTake = configuredList (lab::test::passConfiguration (1000, 48000, R"({"mode":"live"})"), oneProbe());
    device.fillOutputs (9.0f);
    shortTake->process (device.out.getArrayOfWritePointers(), 2, nullptr, 0, 1024);
    EXPECT_TRUE (shortTake->finished.load());
    // The record keeps the size the device asked for, 1024, although only 1000 frames of the take
    // were left to render.
    EXPECT_EQ (shortTake->timings[0].frames, 1024);
    EXPECT_EQ (device.out.getMagnitude (1000, 24), 0.0f);
}

// An empty call must leave no trace: no block, no timing record, no position change and no end of
// the take, whether it comes through the device callback or straight through process.
TEST (EngineProcess, CallWithoutFramesDoesNothing)
{
    Probe probe (0, 2);
    auto engine = configured (lab::test::passConfiguration (512, 48000, R"({"mode":"live"})"), { &probe });
    engine->audioDeviceIOCallbackWithContext (nullptr, 0, nullptr, 0, 0, {});
    engine->process (nullptr, 0, nullptr, 0, 0);
    EXPECT_TRUE (probe->blocks.empty());
    EXPECT_TRUE (engine->timings.empty());
    // Had the empty calls stored an arrival time, the first real call below would report a gap
    // measured from them.
    EXPECT_EQ (engine->lastCallbackMs, 0.0);
    EXPECT_EQ (engine->position, 0);
    EXPECT_FALSE (engine->finished.load());

    engine->process (nullptr, 0, nullptr, 0, 256);
    ASSERT_EQ (engine->timings.size(), (size_t) 1);
    EXPECT_EQ (engine->timings[0].arrivalGapMs, 0.0);  // the first real call has no gap
}

//==============================================================================
TEST (EngineMixing, ParallelSumsAtGains)
{
    // Left and right differ in each probe, so swapped channels or gains applied to the wrong
    // instance change the expected sums.
    Probe a (0, 2), b (0, 2);
    a->onProcess = lab::test::stereoOutput (0.25f, 0.5f);
    b->onProcess = lab::test::stereoOutput (1.0f, -1.0f);
    auto config = lab::test::passConfiguration (512, 48000, R"({"instances":2,"mode":"live",
        "instance_settings":[{"gain":0.5},{"gain":2}]})");
    auto engine = configured (config, { &a, &b });
    // The third output is there to show that a device channel beyond the stereo bus is cleared and
    // not left with its old content.
    lab::test::DeviceBuffers device (0, 3, 512);
    device.fillOutputs (9.0f);
    engine->process (device.out.getArrayOfWritePointers(), 3, nullptr, 0, 512);

    // Each instance is scaled by its own gain before the sum: left is 0.25 x 0.5 + 1 x 2 = 2.125,
    // right is 0.5 x 0.5 - 1 x 2 = -1.75. The device outputs below must carry the same values.
    EXPECT_FLOAT_EQ (engine->masterCapture.getSample (0, 100), 0.125f + 2.0f);
    EXPECT_FLOAT_EQ (engine->masterCapture.getSample (1, 511), 0.25f - 2.0f);
    EXPECT_FLOAT_EQ (device.out.getSample (0, 7), 2.125f);
    EXPECT_FLOAT_EQ (device.out.getSample (1, 7), -1.75f);
    EXPECT_EQ (device.out.getMagnitude (2, 0, 512), 0.0f);  // only outputs 1 and 2 carry the bus
    // This take has no audio source, so the dry capture stays silent even though the instances
    // produce sound.
    EXPECT_EQ (engine->dryCapture.getMagnitude (0, 512), 0.0f);
}

TEST (EngineMixing, SerialChainsAtGains)
{
    Probe first (0, 2), second (2, 2);
    first->onProcess = lab::test::constantOutput (1.0f);
    // Starts at a value the chain cannot produce, so it also shows if the second instance never
    // ran.
    float seenInput = -1.0f;
    second->onProcess = [&seenInput] (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
    {
        // Read before the addition below, which changes the same buffer in place.
        seenInput = buffer.getSample (1, 10);
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::add (buffer.getWritePointer (c), 0.25f, buffer.getNumSamples());
    };
    auto config = lab::test::passConfiguration (256, 48000, R"({"instances":2,"topology":"serial",
        "instance_settings":[{"gain":0.5},{"gain":2}]})");
    auto engine = configured (config, { &first, &second });
    renderOffline (*engine);
    EXPECT_FLOAT_EQ (seenInput, 0.5f);                                  // instance 1's output x 0.5
    // The second instance adds to its input, so the result depends on the chain: without the first
    // instance's signal it would be 0.25 x 2 = 0.5.
    EXPECT_FLOAT_EQ (engine->masterCapture.getSample (0, 10), 1.5f);    // (0.5 + 0.25) x 2
    EXPECT_FLOAT_EQ (engine->masterCapture.getSample (1, 255), 1.5f);
}

TEST (EngineMixing, OutputRoutingPicksInstanceChannels)
{
    Probe wide (0, 4);
    // Each channel holds its zero-based index plus one, so an output value names the channel it
    // came from.
    wide->onProcess = [] (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
    {
        for (int c = 0; c < 4; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), (float) (c + 1), buffer.getNumSamples());
    };
    // The order in output_channels matters: bus left takes channel 3, which holds 4, and bus right
    // takes channel 2, which holds 3. A routing that ignored the list would give 1 and 2.
    auto engine = configured (lab::test::passConfiguration (256, 48000, R"({"routing":{"output_channels":[3,2]}})"), { &wide });
    renderOffline (*engine);
    EXPECT_EQ (engine->masterCapture.getSample (0, 0), 4.0f);
    EXPECT_EQ (engine->masterCapture.getSample (1, 0), 3.0f);

    // A mono instrument feeds its only channel into both bus channels.
    Probe mono (0, 1);
    mono->onProcess = lab::test::constantOutput (0.3f);
    auto monoEngine = configured (lab::test::passConfiguration (256), { &mono });
    renderOffline (*monoEngine);
    EXPECT_FLOAT_EQ (monoEngine->masterCapture.getSample (0, 200), 0.3f);
    EXPECT_FLOAT_EQ (monoEngine->masterCapture.getSample (1, 200), 0.3f);
}

namespace
{
// A mono effect with a mono side input "Key" that refuses a stereo main input; it may refuse to
// turn the key off. It keeps the largest level each input received.
class KeyedProcessor : public lab::test::StubProcessor
{
public:
    // The key is declared as the second input, so it is input bus 1 in the layout check, in
    // processBlock and in the test.
    explicit KeyedProcessor (bool keyCanBeOff)
        : StubProcessor (BusesProperties()
                             .withInput ("Input", juce::AudioChannelSet::mono(), true)
                             .withOutput ("Output", juce::AudioChannelSet::stereo(), true)
                             .withInput ("Key", juce::AudioChannelSet::mono(), true)),
          keyMayBeOff (keyCanBeOff)
    {
    }

    // The engine has to find a layout this accepts: a mono main input, a stereo output, and a key
    // that is mono or, only when keyMayBeOff is set, disabled.
    bool isBusesLayoutSupported (const BusesLayout& layout) const override
    {
        const auto key = layout.getChannelSet (true, 1);
        return layout.getMainInputChannelSet() == juce::AudioChannelSet::mono()
               && layout.getMainOutputChannelSet() == juce::AudioChannelSet::stereo()
               && (key == juce::AudioChannelSet::mono() || (keyMayBeOff && key.isDisabled()));
    }

    // Keeps the peak over all blocks, so a source that leaked into the key for a single block
    // would still show at the end. The buffer holds the channels of all enabled buses, and
    // getBusBuffer picks those of one bus.
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        const auto n = buffer.getNumSamples();
        mainLevel = juce::jmax (mainLevel, getBusBuffer (buffer, true, 0).getMagnitude (0, n));
        // A disabled bus has no channels to measure, so keyLevel then stays at its initial zero.
        if (getBus (true, 1)->isEnabled())
            keyLevel = juce::jmax (keyLevel, getBusBuffer (buffer, true, 1).getMagnitude (0, n));
    }
    using juce::AudioProcessor::processBlock;

    const bool keyMayBeOff;
    float mainLevel = 0.0f, keyLevel = 0.0f;
};
} // namespace

// A side input never receives the source: the key is turned off when the processor lets it, and
// fed silence (and named in the description) when it does not.
TEST (EngineMixing, SideInputsNeverReceiveTheSource)
{
    for (const bool keyCanBeOff : { true, false })
    {
        SCOPED_TRACE (keyCanBeOff ? "key can be off" : "key stays on");
        // The two source channels have different levels, so the level that reaches the mono main
        // input shows where it came from.
        const auto config = lab::test::constantStereoFileConfiguration (lab::test::makeTempFolder ("keyed"), 1024,
                                                                        0.5f, -0.25f);
        lab::ProcessorList list;
        list.push_back (std::make_unique<KeyedProcessor> (keyCanBeOff));
        // Taken before the list is moved into the engine. The move passes on ownership but not the
        // object's address, so the pointer is good for as long as the engine keeps the processor.
        auto* keyed = static_cast<KeyedProcessor*> (list.back().get());
        auto engine = configuredList (config, std::move (list));
        renderOffline (*engine);

        EXPECT_EQ (keyed->getMainBusNumInputChannels(), 1);
        EXPECT_EQ (keyed->getBus (true, 1)->isEnabled(), ! keyCanBeOff);
        // The mono input gets the left channel as it is: 0.5. An average of both channels would
        // give (0.5 - 0.25) / 2 = 0.125.
        EXPECT_FLOAT_EQ (keyed->mainLevel, 0.5f);
        EXPECT_EQ (keyed->keyLevel, 0.0f);

        // Fills results, so it has to run before the description is read.
        engine->captureInstanceResults (false);
        const auto& description = engine->results[0].description;
        // The count covers all enabled inputs: the main channel alone, or that channel plus the
        // key that could not be turned off.
        EXPECT_EQ ((int) description["input_channels"], keyCanBeOff ? 1 : 2);
        if (keyCanBeOff)
            EXPECT_FALSE (description.hasProperty ("silenced_input_buses"));
        else
            EXPECT_EQ (juce::JSON::toString (description["silenced_input_buses"], true), R"(["Key"])");
    }
}

TEST (EngineMixing, ZeroGainSilencesTheBusButNotTheDrySource)
{
    auto folder = lab::test::makeTempFolder ("zero");
    // Left and right get different values and signs, so the dry check also catches swapped
    // channels.
    juce::AudioBuffer<float> tone (2, 512);
    for (int i = 0; i < 512; ++i)
    {
        tone.setSample (0, i, 0.5f);
        tone.setSample (1, i, -0.25f);
    }
    const auto file = lab::test::writeFloatWavFile (folder.getChildFile ("tone.wav"), tone, 48000);
    auto config = lab::test::passConfiguration (512, 48000, R"({"instance_settings":[{"gain":0}]})");
    auto source = lab::test::parseJson (R"({"kind":"audio_file"})");
    // Set as a property and not pasted into the JSON text, where the backslashes of a Windows path
    // would need escaping.
    lab::setJsonProperty (source, "path", file.getFullPathName());
    lab::setJsonProperty (config, "source", source);

    Probe gain (2, 2);  // passes its input through
    auto engine = configured (config, { &gain });
    renderOffline (*engine);
    // The gain applies to the instance's output on its way to the bus, while the dry capture holds
    // the source before any instance, so only the bus goes silent.
    EXPECT_EQ (engine->masterCapture.getMagnitude (0, 512), 0.0f);
    EXPECT_EQ (engine->dryCapture.getSample (0, 300), 0.5f);
    EXPECT_EQ (engine->dryCapture.getSample (1, 300), -0.25f);
}

//==============================================================================
TEST (EngineMidi, ChannelFilterAdmitsOnlyItsChannel)
{
    Probe filtered (0, 2), any (0, 2);
    // Channel 2 admits that channel alone, while 0 means no filter.
    auto config = lab::test::passConfiguration (1024, 48000, R"({"instances":2,
        "instance_settings":[{"midi_channel":2},{"midi_channel":0}]})");
    auto engine = configured (config, { &filtered, &any });
    engine->scheduledMidi.push_back (midiAt (10, juce::MidiMessage::noteOn (1, 60, 0.5f), 0));
    engine->scheduledMidi.push_back (midiAt (20, juce::MidiMessage::noteOn (2, 62, 0.5f), 1));
    // A clock message belongs to no channel, so the instance that filters on channel 2 must not
    // get it.
    engine->scheduledMidi.push_back (midiAt (30, juce::MidiMessage::midiClock(), 2));
    engine->scheduledMidi.push_back (midiAt (300, juce::MidiMessage::noteOff (2, 62), 3));
    engine->scheduledMidi.push_back (midiAt (1024, juce::MidiMessage::allNotesOff (1), 4));  // at the end: never delivered

    renderOffline (*engine);
    ASSERT_EQ (filtered->received.size(), (size_t) 2);
    EXPECT_EQ (filtered->received[0].sample, 20);
    // Received samples count from the start of the take, not of the block: 300 lies in the second
    // block, at offset 44.
    EXPECT_EQ (filtered->received[1].sample, 300);
    EXPECT_EQ (filtered->received[1].message.getChannel(), 2);

    ASSERT_EQ (any->received.size(), (size_t) 4);
    EXPECT_EQ (any->received[0].sample, 10);
    EXPECT_EQ (any->received[2].sample, 30);
    EXPECT_EQ (any->received[2].message.getChannel(), 0);  // system messages reach unfiltered instances only
    // Delivery covers samples 0 to 1023. The event at 1024 equals the length of the take, so the
    // cursor stops in front of it.
    EXPECT_EQ (engine->nextMidi, 4);
}

// A fixture linked to the engine writes its voice events into the engine's store.
TEST (EngineMidi, FixtureVoiceEventsReachTheEngine)
{
    auto config = lab::test::passConfiguration (2048, 48000, R"({"instances":2,
        "instance_settings":[{"target":"builtin:synth"},{"target":"builtin:synth","midi_channel":5}]})");
    auto engine = std::make_shared<Engine> (config, lab::test::makeTempFolder ("voices"), nullptr);
    engine->checkConfiguration();
    // The processor list is empty, so the instances come from the builtin:synth targets in the
    // configuration.
    engine->configure (48000.0, 256, {}, false, false);
    // The cast picks the overload with an integer velocity; a plain int would be ambiguous between
    // that one and the float one.
    engine->scheduledMidi.push_back (midiAt (100, juce::MidiMessage::noteOn (1, 69, (juce::uint8) 127), 0));
    renderOffline (*engine);

    ASSERT_FALSE (engine->fixtureEvents.empty());
    EXPECT_EQ (juce::String (engine->fixtureEvents[0].kind), "voice_allocated");
    EXPECT_EQ (engine->fixtureEvents[0].instance, 0);  // instance 1 filters channel 5 only
    // The event carries the note's position in the take, although it was raised inside a block
    // that starts at 0.
    EXPECT_EQ (engine->fixtureEvents[0].sample, 100);
    EXPECT_EQ (engine->fixtureEvents[0].note, 69);
    // Measured from frame 1000 on, well after the note starts at 100, so a slow onset does not
    // matter.
    EXPECT_GT (engine->masterCapture.getMagnitude (0, 1000, 1000), 0.0f);
}

//==============================================================================
TEST (EngineSource, AudioFileIsResampledLinearly)
{
    auto folder = lab::test::makeTempFolder ("resample");
    // On a ramp each frame has its own value, so reading from a wrong position or leaving out the
    // interpolation gives a wrong sample.
    juce::AudioBuffer<float> ramp (1, 1000);
    for (int i = 0; i < 1000; ++i)
        ramp.setSample (0, i, (float) i / 1000.0f);
    const auto file = lab::test::writeFloatWavFile (folder.getChildFile ("ramp.wav"), ramp, 44100);

    // The source part is longer than the file: 1000 frames at 44100 Hz last about 1088.4 frames at
    // 48000 Hz, and the part has 1200. The tail adds 480 more.
    auto config = lab::test::passConfiguration (1200, 48000, R"({"tail":0.01})");
    auto source = lab::test::parseJson (R"({"kind":"audio_file"})");
    lab::setJsonProperty (source, "path", file.getFullPathName());
    lab::setJsonProperty (config, "source", source);
    Probe probe (2, 2);
    auto engine = configured (config, { &probe });
    renderOffline (*engine);

    // The last two indices test the file's end: 1087 maps to about 998.7 and still has a right
    // neighbour, while 1088 maps to 999.6 and has none. Index 1089 would map to 1000.5, past the
    // file.
    for (int j : { 0, 1, 2, 37, 500, 1087, 1088 })
    {
        const double d = (double) j * 44100.0 / 48000.0;
        const auto i = (int) d;
        // Weights the two neighbouring file frames by the fraction of d. For j = 1, d is 0.91875,
        // so frame 0 counts 0.08125 and frame 1 counts 0.91875. The index is held at 999, so the
        // last frame stands in for its missing neighbour.
        const auto expected = (float) (ramp.getSample (0, i) * (1.0 - (d - i)) + ramp.getSample (0, juce::jmin (i + 1, 999)) * (d - i));
        EXPECT_FLOAT_EQ (engine->dryCapture.getSample (0, j), expected) << j;
        EXPECT_FLOAT_EQ (engine->dryCapture.getSample (1, j), expected) << j;  // mono file: both channels
    }
    // After the file's end the source is silent, and after the source part too.
    EXPECT_EQ (engine->dryCapture.getMagnitude (0, 1089, (int) engine->totalFrames - 1089), 0.0f);
    // The instance received the source as its input.
    EXPECT_FLOAT_EQ (engine->masterCapture.getSample (0, 500), engine->dryCapture.getSample (0, 500));
}

TEST (EngineSource, LiveInputFollowsRouting)
{
    // Source part 256 frames, then a 256-frame tail; the right source channel is routed to a
    // device input that does not exist.
    auto config = lab::test::passConfiguration (256, 48000, R"({"mode":"live","source":{"kind":"live_audio"},
        "tail":0.005333333333333333,"routing":{"input_channels":[0,3]}})");
    Probe probe (2, 2);
    auto engine = configured (config, { &probe });
    // The tail of 0.0053333 s is 256 frames at 48000 Hz, which makes 512 with the source part.
    ASSERT_EQ (engine->totalFrames, 512);
    lab::test::DeviceBuffers device (2, 2, 512);
    for (int i = 0; i < 512; ++i)
    {
        device.in.setSample (0, i, 0.1f);
        device.in.setSample (1, i, 0.2f);
    }
    engine->audioDeviceIOCallbackWithContext (device.in.getArrayOfReadPointers(), 2, device.out.getArrayOfWritePointers(),
                                              2, 512, {});
    // Frame 255 is the last of the source part, so this check and the next one pin the boundary to
    // the exact frame.
    EXPECT_FLOAT_EQ (engine->dryCapture.getSample (0, 255), 0.1f);
    EXPECT_EQ (engine->dryCapture.getSample (0, 256), 0.0f);  // the tail takes no input
    // A routed input the device lacks gives silence; device input 1, which carries 0.2, is not
    // used in its place.
    EXPECT_EQ (engine->dryCapture.getMagnitude (1, 0, 512), 0.0f);
    EXPECT_FLOAT_EQ (device.out.getSample (0, 100), 0.1f);
}

TEST (EngineSource, MonitorOffKeepsDeviceSilent)
{
    Probe probe (0, 2);
    probe->onProcess = lab::test::constantOutput (0.5f);
    auto engine = configured (lab::test::passConfiguration (512, 48000, R"({"mode":"live","monitor":false})"), { &probe });
    lab::test::DeviceBuffers device (0, 2, 512);
    device.fillOutputs (9.0f);
    engine->process (device.out.getArrayOfWritePointers(), 2, nullptr, 0, 512);
    // With monitoring off the outputs are still cleared, since the device would otherwise play
    // what was left in its buffer. The capture below goes on as usual.
    EXPECT_EQ (device.out.getMagnitude (0, 512), 0.0f);
    EXPECT_EQ (engine->masterCapture.getSample (0, 511), 0.5f);
}

//==============================================================================
TEST (EngineTake, StopRequestEndsTheTakeAtTheNextCall)
{
    Probe probe (0, 2);
    auto engine = configured (lab::test::passConfiguration (2048), { &probe });
    engine->process (nullptr, 0, nullptr, 0, 256);
    // The flag takes effect at the start of the next call, which ends the take without rendering:
    // the position stays at 256 and the probe is not called again. A requested stop is no error,
    // so the status stays ok.
    engine->stopRequested.store (true);
    engine->process (nullptr, 0, nullptr, 0, 256);
    EXPECT_TRUE (engine->finished.load());
    EXPECT_EQ (engine->publishedFrames.load(), 256);
    EXPECT_EQ (engine->position, 256);
    EXPECT_EQ (engine->timings.size(), (size_t) 1);
    EXPECT_EQ (probe->blocks.size(), (size_t) 1);
    EXPECT_EQ (engine->status.load(), Engine::ok);
}

TEST (EngineTake, FullTimingStoreKeepsRendering)
{
    Probe probe (0, 2);
    probe->onProcess = lab::test::constantOutput (0.5f);
    auto engine = configured (lab::test::passConfiguration (8192), { &probe });
    const auto capacity = engine->timings.capacity();
    // One record for each regular block plus a reserve of 4096: 32 + 4096 = 4128.
    ASSERT_EQ (capacity, (size_t) (8192 / 256 + 4096));
    // One frame per call makes 8192 calls, more than the 4128 records the store can hold, so it
    // fills about halfway through the take.
    while (! engine->finished.load())
        engine->process (nullptr, 0, nullptr, 0, 1);
    EXPECT_EQ (engine->timings.size(), capacity);
    EXPECT_EQ (engine->timings.capacity(), capacity);  // never grown
    // The full store is reported in the status but does not end the take: all frames are still
    // rendered and captured, only the later timings are dropped.
    EXPECT_EQ (engine->status.load(), Engine::timingStoreFull);
    EXPECT_EQ (engine->publishedFrames.load(), 8192);
    EXPECT_EQ (engine->masterCapture.getSample (0, 8191), 0.5f);
}

TEST (EngineTake, ThrowingProcessorFailsTheRender)
{
    Probe probe (0, 2);
    int calls = 0;
    probe->onProcess = [&calls] (juce::AudioBuffer<float>&, juce::MidiBuffer&)
    {
        // The device call below covers two blocks, so the first succeeds and the second throws,
        // which leaves the call half done.
        if (++calls == 2)
            throw std::runtime_error ("plug-in fault");
    };
    auto engine = configured (lab::test::passConfiguration (2048, 48000, R"({"mode":"live"})"), { &probe });
    lab::test::DeviceBuffers device (0, 2, 512);
    device.fillOutputs (9.0f);
    // The device callback has to catch the exception itself and turn it into a status, as it must
    // not escape into the audio driver.
    engine->audioDeviceIOCallbackWithContext (nullptr, 0, device.out.getArrayOfWritePointers(), 2, 512, {});
    EXPECT_EQ (engine->status.load(), Engine::renderFailed);
    EXPECT_TRUE (engine->finished.load());
    // This includes the first 256 frames, whose block was rendered before the fault.
    EXPECT_EQ (device.out.getMagnitude (0, 512), 0.0f);  // the failed call's outputs are silenced
    EXPECT_EQ (engine->position, 256);                    // the counters keep what the call reached

    // On the offline path the exception reaches the render thread's caller.
    Probe offline (0, 2);
    offline->onProcess = [] (juce::AudioBuffer<float>&, juce::MidiBuffer&) { throw std::runtime_error ("fault"); };
    auto second = configured (lab::test::passConfiguration (512), { &offline });
    EXPECT_THROW (second->process (nullptr, 0, nullptr, 0, 256), std::runtime_error);
}

//==============================================================================
namespace
{
struct RateCase
{
    double deviceRate;
    bool fails;
};

// Readable and stable test names: "44100_05Hz_holds", "48000Hz_fails".
void PrintTo (const RateCase& c, std::ostream* os)
{
    *os << juce::String (c.deviceRate, 2).trimCharactersAtEnd ("0").trimCharactersAtEnd (".").replace (".", "_")
        << "Hz_" << (c.fails ? "fails" : "holds");
}

class DeviceRate : public testing::TestWithParam<RateCase>
{
};
} // namespace

TEST_P (DeviceRate, ToleranceIsOneTenthHertz)
{
    // The take is configured for 44100 Hz, and each case then starts a device that reports its own
    // rate.
    auto engine = configuredList (lab::test::passConfiguration (4410, 44100, R"({"mode":"live"})"), oneProbe(), 44100.0);
    lab::test::FakeDevice device (GetParam().deviceRate);
    engine->audioDeviceAboutToStart (&device);
    // Deviations of 0.05 Hz hold and those of 0.2 Hz fail, in both directions. A rate outside the
    // tolerance also finishes the take before any frame is rendered.
    EXPECT_EQ (engine->status.load(), GetParam().fails ? Engine::deviceFailed : Engine::ok);
    EXPECT_EQ (engine->finished.load(), GetParam().fails);
}

// PrintToString finds PrintTo above, and the result becomes part of the test name, where a point
// is not allowed; hence 44100.05 turns into 44100_05Hz_holds. Two cases that print alike would
// clash.
INSTANTIATE_TEST_SUITE_P (Rates, DeviceRate,
                          testing::Values (RateCase { 44100.0, false }, RateCase { 44100.05, false },
                                           RateCase { 44099.95, false }, RateCase { 44100.2, true },
                                           RateCase { 44099.8, true }, RateCase { 48000.0, true }),
                          [] (const testing::TestParamInfo<RateCase>& info) { return testing::PrintToString (info.param); });

TEST (EngineDevice, StopAndErrorFailOnlyMidTake)
{
    auto make = [] { return configuredList (lab::test::passConfiguration (1024, 48000, R"({"mode":"live"})"), oneProbe()); };

    // A stop before the first frame loses nothing, so the take stays open and may still start. The
    // null device is accepted and skips the rate check.
    auto beforeFirstFrame = make();
    beforeFirstFrame->audioDeviceAboutToStart (nullptr);
    beforeFirstFrame->audioDeviceStopped();
    EXPECT_EQ (beforeFirstFrame->status.load(), Engine::ok);
    EXPECT_FALSE (beforeFirstFrame->finished.load());

    auto midTake = make();
    // 256 of 1024 frames are rendered, so a stop now cuts the take short and counts as a device
    // failure.
    midTake->process (nullptr, 0, nullptr, 0, 256);
    midTake->audioDeviceStopped();
    EXPECT_EQ (midTake->status.load(), Engine::deviceFailed);
    EXPECT_TRUE (midTake->finished.load());

    auto afterEnd = make();
    while (! afterEnd->finished.load())
        afterEnd->process (nullptr, 0, nullptr, 0, 256);
    // The take is already complete, so stopping the device is the normal end and must not turn the
    // ok status into a failure.
    afterEnd->audioDeviceStopped();
    EXPECT_EQ (afterEnd->status.load(), Engine::ok);

    // Unlike a stop, a reported device error fails the take even when no frame has been processed.
    auto error = make();
    error->audioDeviceError ("gone");
    EXPECT_EQ (error->status.load(), Engine::deviceFailed);
    EXPECT_TRUE (error->finished.load());
}
