// The live player against a scripted device: preparing on start, pending while stopped, chunked
// processing with each chunk's MIDI, the play head, output routing for mono and stereo devices and
// buses, and the failures of preparation.
#include "engine/LiveBusLayout.h"
#include "engine/LivePlayback.h"
#include "engine/LivePlayer.h"
#include "support/ScriptedDevice.h"
#include "support/StubProcessor.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace
{
using Set = juce::AudioChannelSet;

// A device with the given number of active outputs and no inputs.
class ScriptedDevice : public lab::test::ScriptedDevice
{
public:
    ScriptedDevice (double sampleRate, int bufferSize, int outputChannels)
        : lab::test::ScriptedDevice ("Scripted", sampleRate, bufferSize, outputMask (outputChannels), {})
    {
    }

private:
    // Sets the lowest bits, one for each channel: for 2 channels the mask is binary 11, so outputs
    // 0 and 1 are active.
    static juce::BigInteger outputMask (int channels)
    {
        juce::BigInteger mask;
        mask.setRange (0, channels, true);
        return mask;
    }
};

// Writes 0.25 on its first output channel and 0.5 on its second, and records what it is given.
class ProbeProcessor : public lab::test::StubProcessor
{
public:
    using Buses = BusesProperties;

    // The accepted list decides which layouts the player can negotiate. The default takes mono and
    // stereo; a test passes a shorter list to force one of them.
    explicit ProbeProcessor (const BusesProperties& buses, std::vector<Set> accepted = { Set::mono(), Set::stereo() })
        : StubProcessor (buses), acceptedOutputs (std::move (accepted))
    {
    }

    // Only the main output is compared, so inputs never cause a refusal. A layout without an
    // output bus yields a disabled set, which is in none of the lists used here, and is refused.
    bool isBusesLayoutSupported (const BusesLayout& layout) const override
    {
        const auto out = layout.getMainOutputChannelSet();
        return std::find (acceptedOutputs.begin(), acceptedOutputs.end(), out) != acceptedOutputs.end();
    }
    bool acceptsMidi() const override { return true; }

    // The throw comes before the counter changes, so prepares counts completed preparations only.
    void prepareToPlay (double rate, int block) override
    {
        if (throwOnPrepare)
            throw std::runtime_error ("prepare failed");
        ++prepares;
        preparedRate = rate;
        preparedBlock = block;
    }
    void releaseResources() override { ++releases; }

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        if (throwOnProcess)
        {
            // Full-scale samples are written before the throw, so a test that then hears 0.0 knows
            // that the player discarded a partly written block. The buffer needs at least one
            // channel here.
            juce::FloatVectorOperations::fill (buffer.getWritePointer (0), 1.0f, buffer.getNumSamples());
            throw std::runtime_error ("process failed");
        }
        // The block's size and notes are recorded before the audio is overwritten, one entry per
        // call, so blocks and blockNotes share their indices.
        blocks.push_back (buffer.getNumSamples());
        std::vector<std::pair<int, int>> notes;
        for (const auto metadata : midi)
            notes.emplace_back (metadata.getMessage().getNoteNumber(), metadata.samplePosition);
        blockNotes.push_back (notes);
        // A position is recorded only when a play head is set and answers. The value -1 marks an
        // answer without a sample time, which cannot be confused with a real start at 0.
        if (auto* head = getPlayHead())
            if (const auto position = head->getPosition())
                positions.push_back (position->getTimeInSamples().orFallback (-1));
        // Every channel is cleared first, so a channel beyond the second would stay silent. The
        // two different levels written next show which plug-in channel reached which device
        // output.
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            buffer.clear (channel, 0, buffer.getNumSamples());
        if (buffer.getNumChannels() > 0)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (0), 0.25f, buffer.getNumSamples());
        if (buffer.getNumChannels() > 1)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (1), 0.5f, buffer.getNumSamples());
    }

    std::vector<Set> acceptedOutputs;
    bool throwOnPrepare = false, throwOnProcess = false;
    int prepares = 0, releases = 0;
    double preparedRate = 0.0;
    int preparedBlock = 0;
    std::vector<int> blocks;
    // One inner list per processed block, holding pairs of note number and sample offset inside
    // that block. A block without notes still adds an empty list.
    std::vector<std::vector<std::pair<int, int>>> blockNotes;
    std::vector<juce::int64> positions;
};

ProbeProcessor::Buses stereoOut()
{
    return ProbeProcessor::Buses().withOutput ("Out", Set::stereo(), true);
}

// One device callback into fresh output buffers; returns them.
std::vector<std::vector<float>> runCallback (lab::detail::LivePlayer& player, int outputChannels, int frames,
                                             const juce::AudioIODeviceCallbackContext& context = {})
{
    // The buffers start at -1, a value the probe never writes, so a sample the player left
    // untouched cannot pass for silence or for one of the probe's levels.
    std::vector<std::vector<float>> outputs ((size_t) outputChannels, std::vector<float> ((size_t) frames, -1.0f));
    std::vector<float*> pointers;
    for (auto& channel : outputs)
        pointers.push_back (channel.data());
    // The callback is called directly on the test's thread, so its results and the probe's records
    // can be read as soon as it returns.
    player.audioDeviceIOCallbackWithContext (nullptr, 0, pointers.data(), outputChannels, frames, context);
    return outputs;
}
} // namespace

// Follows one processor through pending, active, pending again and removed. Each device start must
// add one preparation, and each stop or removal while active one release.
TEST (LivePlayer, preparesOnDeviceStartAndWaitsWhileStopped)
{
    lab::detail::LivePlayer player;
    ProbeProcessor processor (stereoOut());

    // Before the device runs the processor only waits.
    EXPECT_EQ (player.setProcessor (&processor), "");
    EXPECT_EQ (player.getPendingProcessor(), &processor);
    EXPECT_EQ (processor.prepares, 0);
    // With nothing prepared the player must still overwrite the device's buffer: the sample has to
    // change from -1 to 0.
    EXPECT_EQ (runCallback (player, 2, 64)[0][0], 0.0f);

    ScriptedDevice device (44100.0, 128, 2);
    player.audioDeviceAboutToStart (&device);
    EXPECT_EQ (player.getActiveProcessor(), &processor);
    EXPECT_EQ (processor.prepares, 1);
    EXPECT_EQ (processor.preparedRate, 44100.0);
    EXPECT_EQ (processor.preparedBlock, 128);
    // The play head is in place once the processor is prepared, so a plug-in can ask for the
    // position from its first block on.
    EXPECT_EQ (processor.getPlayHead(), &player.getPlayHead());

    player.audioDeviceStopped();
    EXPECT_EQ (player.getActiveProcessor(), nullptr);
    // A stop releases the processor but does not forget it. It goes back to pending, which is what
    // lets the next start prepare it without another setProcessor call.
    EXPECT_EQ (player.getPendingProcessor(), &processor);
    EXPECT_EQ (processor.releases, 1);

    player.audioDeviceAboutToStart (&device);
    EXPECT_EQ (processor.prepares, 2);
    // Removal while the device runs must release the processor and take the player's head off it,
    // since the processor may outlive the player.
    EXPECT_EQ (player.setProcessor (nullptr), "");
    EXPECT_EQ (processor.releases, 2);
    EXPECT_EQ (processor.getPlayHead(), nullptr);
    EXPECT_EQ (player.getActiveProcessor(), nullptr);
    EXPECT_EQ (player.getPendingProcessor(), nullptr);
}

// The device announces blocks of 256 samples but delivers 1024 at once. The player may not hand
// over more than it prepared for, so the processor should see four blocks of 256.
TEST (LivePlayer, largeDeviceBlocksRunInChunksWithTheirOwnNotes)
{
    lab::detail::LivePlayer player;
    ProbeProcessor processor (stereoOut());
    ScriptedDevice device (48000.0, 256, 2);
    player.audioDeviceAboutToStart (&device);
    ASSERT_EQ (player.setProcessor (&processor), "");

    // The collector places a message by its time stamp relative to the last callback and puts a
    // short backlog at the end of the block; each note lands 200 samples into its quarter, minus
    // the few samples that pass before the callback below.
    const auto now = juce::Time::getMillisecondCounterHiRes() * 0.001;
    for (int quarter = 0; quarter < 4; ++quarter)
    {
        auto note = juce::MidiMessage::noteOn (1, 60 + quarter, 1.0f);
        // Places the note relative to the end of the 1024-sample block. Quarter 0 gives 200 - 1024
        // = -824 samples, about 17 ms before now; quarter 3 gives 768 + 200 - 1024 = -56 samples.
        note.setTimeStamp (now + (quarter * 256 + 200 - 1024) / 48000.0);
        player.getCollector().addMessageToQueue (note);
    }
    // The context keeps only a pointer to this value, so it has to live until the callback has
    // returned.
    const std::uint64_t hostTime = 123456789;
    juce::AudioIODeviceCallbackContext context;
    context.hostTimeNs = &hostTime;
    const auto outputs = runCallback (player, 2, 1024, context);

    EXPECT_EQ (processor.blocks, (std::vector<int> { 256, 256, 256, 256 }));
    ASSERT_EQ (processor.blockNotes.size(), 4u);
    for (int quarter = 0; quarter < 4; ++quarter)
    {
        const auto& notes = processor.blockNotes[(size_t) quarter];
        ASSERT_EQ (notes.size(), 1u) << "quarter " << quarter;
        EXPECT_EQ (notes[0].first, 60 + quarter);
        EXPECT_GE (notes[0].second, 0);
        // Offsets must count from the start of the chunk. Left relative to the whole callback, the
        // note of quarter 1 would sit near 256 + 200 = 456 and break this limit.
        EXPECT_LE (notes[0].second, 200);
    }
    EXPECT_EQ (processor.positions, (std::vector<juce::int64> { 0, 256, 512, 768 }));
    // The last sample of the callback shows that the fourth chunk was written at its own place in
    // the device's buffer and not over the first.
    EXPECT_EQ (outputs[0][1023], 0.25f);
    EXPECT_EQ (outputs[1][0], 0.5f);

    // The play head keeps the last chunk's position; host time only comes with a callback's first chunk.
    const auto position = player.getPlayHead().getPosition();
    ASSERT_TRUE (position.hasValue());
    EXPECT_EQ (position->getTimeInSamples().orFallback (-1), 768);
    EXPECT_DOUBLE_EQ (position->getTimeInSeconds().orFallback (-1.0), 768.0 / 48000.0);
    EXPECT_FALSE (position->getHostTimeNs().hasValue());
    EXPECT_FALSE (position->getIsPlaying());
    EXPECT_FALSE (position->getBpm().hasValue());
    player.setProcessor (nullptr);
}

// Each case pairs a device width with the layouts a plug-in accepts, then checks the bus that was
// agreed on and the level heard on each device output.
TEST (LivePlayer, outputsFollowTheNegotiatedMainBus)
{
    struct Case
    {
        const char* name;
        int deviceOutputs;
        Set initialOutput;
        std::vector<Set> accepted;
        int expectedBusChannels;
        std::vector<float> expectedOutputs;
    };
    // The levels tell the routings apart. A stereo-only plug-in on one output is heard as 0.25,
    // its first channel, where an average of both would give 0.375. A mono plug-in on two outputs
    // gives 0.25 on both, so its channel is copied.
    const Case cases[] = {
        { "mono-capable on a one-output device", 1, Set::stereo(), { Set::mono(), Set::stereo() }, 1, { 0.25f } },
        { "stereo-only on a one-output device", 1, Set::stereo(), { Set::stereo() }, 2, { 0.25f } },
        { "mono-only on a stereo device", 2, Set::mono(), { Set::mono() }, 1, { 0.25f, 0.25f } },
        { "stereo on a stereo device", 2, Set::stereo(), { Set::mono(), Set::stereo() }, 2, { 0.25f, 0.5f } },
    };
    for (const auto& c : cases)
    {
        lab::detail::LivePlayer player;
        ProbeProcessor processor (ProbeProcessor::Buses().withOutput ("Out", c.initialOutput, true),
                                  c.accepted);
        ScriptedDevice device (48000.0, 64, c.deviceOutputs);
        player.audioDeviceAboutToStart (&device);
        ASSERT_EQ (player.setProcessor (&processor), "") << c.name;
        EXPECT_EQ (processor.getChannelCountOfBus (false, 0), c.expectedBusChannels) << c.name;

        const auto outputs = runCallback (player, c.deviceOutputs, 64);
        std::vector<float> heard;
        // One sample stands for the whole channel, because the probe writes a constant level.
        for (const auto& channel : outputs)
            heard.push_back (channel[10]);
        EXPECT_EQ (heard, c.expectedOutputs) << c.name;
        player.setProcessor (nullptr);
    }
}

// The device is already running in each block, so setProcessor prepares at once and a failure
// shows in that very call: as a message for a missing bus, as an exception when the plug-in
// throws.
TEST (LivePlayer, failedPreparationsInstallNothing)
{
    ScriptedDevice device (48000.0, 64, 2);
    {
        lab::detail::LivePlayer player;
        player.audioDeviceAboutToStart (&device);
        // The extra parentheses keep this from being parsed as a function declaration.
        ProbeProcessor noOutputs ((ProbeProcessor::Buses()));
        EXPECT_EQ (player.setProcessor (&noOutputs), "The plug-in could not configure an active audio output bus.");
        EXPECT_EQ (player.getActiveProcessor(), nullptr);
    }
    {
        lab::detail::LivePlayer player;
        player.audioDeviceAboutToStart (&device);
        ProbeProcessor throwing (stereoOut());
        throwing.throwOnPrepare = true;
        EXPECT_THROW (player.setProcessor (&throwing), std::runtime_error);
        EXPECT_EQ (throwing.getPlayHead(), nullptr);
        // One release is expected although the preparation never completed: a plug-in that threw
        // halfway may already hold resources.
        EXPECT_EQ (throwing.releases, 1);
        EXPECT_EQ (player.getActiveProcessor(), nullptr);
        EXPECT_EQ (runCallback (player, 2, 64)[1][5], 0.0f);
    }
    {
        // A processor that throws while it plays is heard as silence.
        lab::detail::LivePlayer player;
        player.audioDeviceAboutToStart (&device);
        ProbeProcessor throwing (stereoOut());
        ASSERT_EQ (player.setProcessor (&throwing), "");
        // Set only after setProcessor succeeded, so the failure happens in processing and not in
        // preparation.
        throwing.throwOnProcess = true;
        EXPECT_EQ (runCallback (player, 2, 64)[0][5], 0.0f);
        player.setProcessor (nullptr);
    }
}

// The player may take away only a play head it installed itself. In the first test the same
// removal leaves null; here the processor's own head must survive.
TEST (LivePlayer, processorWithItsOwnPlayHeadKeepsIt)
{
    struct OwnHead : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override { return {}; }
    } ownHead;
    lab::detail::LivePlayer player;
    ScriptedDevice device (48000.0, 64, 2);
    player.audioDeviceAboutToStart (&device);
    ProbeProcessor processor (stereoOut());
    processor.setPlayHead (&ownHead);
    ASSERT_EQ (player.setProcessor (&processor), "");
    player.setProcessor (nullptr);
    EXPECT_EQ (processor.getPlayHead(), &ownHead);
}

TEST (LivePlayback, dropsNotesWhileOffAndRefusesWithoutADevice)
{
    lab::LivePlayback playback;
    EXPECT_FALSE (playback.isActive());
    EXPECT_FALSE (playback.queueMidiMessage (juce::MidiMessage::noteOn (1, 60, 1.0f)));
    // An empty identifier means no MIDI device and is accepted even while off, whereas a named
    // input needs running playback.
    EXPECT_EQ (playback.connectMidiInput (""), "");
    EXPECT_EQ (playback.connectMidiInput ("some-input"), "Start live playback before connecting MIDI.");

    // This manager is never initialised, so it has no current device and start must refuse with a
    // message.
    juce::AudioDeviceManager closed;
    ProbeProcessor processor (stereoOut());
    EXPECT_EQ (playback.start (closed, processor), "Open an audio output device before playing the plug-in.");
    EXPECT_FALSE (playback.isActive());
}

// Box id 0 is JUCE's value for no selection and id 1 is the entry without a device, so real inputs
// start at id 2: id 3 reads ids[1], "b". Id 4 lies past the two inputs and gives an empty string.
TEST (LivePlayback, midiInputBoxItems)
{
    const juce::StringArray ids { "a", "b" };
    EXPECT_EQ (lab::midiInputForBoxId (ids, 0), "");
    EXPECT_EQ (lab::midiInputForBoxId (ids, 1), "");
    EXPECT_EQ (lab::midiInputForBoxId (ids, 2), "a");
    EXPECT_EQ (lab::midiInputForBoxId (ids, 3), "b");
    EXPECT_EQ (lab::midiInputForBoxId (ids, 4), "");
}
