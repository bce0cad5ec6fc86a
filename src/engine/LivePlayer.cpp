/*
 * Plays one processor on the audio device by moving it between two places, pending and active, as
 * processors are set and the device starts and stops. Such a change first empties both through
 * takeProcessorLocked under the lock; releasing and preparing then run with that lock free, and
 * prepareProcessor takes it again to install the result. The I/O callback drains the collector
 * once per device block and renders in chunks no longer than the prepared block. The play-head
 * position travels through atomics under a sequence counter, so a processor can ask for it without
 * the lock.
 */
#include "engine/LivePlayer.h"

#include "engine/LiveBusLayout.h"

#include <algorithm>

namespace lab::detail
{
namespace
{
// Reserved in both MIDI buffers when a processor is installed, so that adding events in the I/O
// callback does not grow them while they fit.
constexpr int midiBufferBytes = 8192;
constexpr int positionReadAttempts = 16;

bool onMessageThread()
{
    // Asking must not create a message manager. Without one the answer is false, and preparing and
    // releasing are put off as on a foreign thread.
    auto* manager = juce::MessageManager::getInstanceWithoutCreating();
    return manager != nullptr && manager->isThisTheMessageThread();
}

// A processor whose release fails is still detached; the failure has nowhere to go.
void releaseQuietly (juce::AudioProcessor& processor)
{
    try
    {
        processor.releaseResources();
    }
    catch (...)
    {
    }
}

void clearOutputs (float* const* outputs, int numOutputs, int offset, int length) noexcept
{
    for (int j = 0; j < numOutputs; ++j)
        if (outputs[j] != nullptr)
            juce::FloatVectorOperations::clear (outputs[j] + offset, length);
}
} // namespace

juce::Optional<juce::AudioPlayHead::PositionInfo> LivePlayer::LivePlayHead::getPosition() const
{
    // Retries instead of waiting for the writer, so a reader on any thread spends a bounded time
    // here.
    for (int attempt = 0; attempt < positionReadAttempts; ++attempt)
    {
        const auto before = owner.sequence.load (std::memory_order_acquire);
        // An odd count means a write is under way and the fields may be half new.
        if ((before & 1u) != 0)
            continue;
        const auto samples = owner.timeInSamples.load (std::memory_order_relaxed);
        const auto seconds = owner.timeInSeconds.load (std::memory_order_relaxed);
        const auto host = owner.hostTimeNs.load (std::memory_order_relaxed);
        const auto withHost = owner.hasHostTime.load (std::memory_order_relaxed);
        // Keeps the four relaxed loads above from moving below the second read of the counter. If
        // the count was 6 before and a write has since taken it to 8, the values may be mixed and
        // are thrown away.
        std::atomic_thread_fence (std::memory_order_acquire);
        if (owner.sequence.load (std::memory_order_relaxed) != before)
            continue;

        PositionInfo info;
        info.setTimeInSamples (samples);
        info.setTimeInSeconds (seconds);
        if (withHost)
            info.setHostTimeNs ((std::uint64_t) host);
        info.setIsPlaying (false);
        return info;
    }
    return {};
}

LivePlayer::LivePlayer()
{
    // The collector needs a rate before it takes messages; this one holds until
    // audioDeviceAboutToStart sets the device's.
    collector.reset (48000.0);
}

LivePlayer::~LivePlayer()
{
    // Also takes the play head back from the processor, which would otherwise keep a pointer to a
    // destroyed member.
    setProcessor (nullptr);
}

void LivePlayer::publishPosition (juce::int64 samples, double seconds, const std::uint64_t* hostTime) noexcept
{
    // A relaxed read is enough, as writers hold the lock and none can change the counter in
    // between.
    const auto start = sequence.load (std::memory_order_relaxed);
    sequence.store (start + 1, std::memory_order_relaxed);
    // Makes the odd count visible no later than the fields: a reader that sees one of the new
    // values also finds the counter changed.
    std::atomic_thread_fence (std::memory_order_release);
    timeInSamples.store (samples, std::memory_order_relaxed);
    timeInSeconds.store (seconds, std::memory_order_relaxed);
    hasHostTime.store (hostTime != nullptr, std::memory_order_relaxed);
    hostTimeNs.store (hostTime != nullptr ? (juce::int64) *hostTime : 0, std::memory_order_relaxed);
    // Even again, for example 4, then 5 while writing, then 6. The release order lets a reader
    // that sees 6 also see the fields stored before it.
    sequence.store (start + 2, std::memory_order_release);
}

void LivePlayer::resetPosition() noexcept
{
    publishPosition (0, 0.0, nullptr);
}

std::pair<juce::AudioProcessor*, bool> LivePlayer::takeProcessorLocked() noexcept
{
    // The caller holds the lock. The emptied configuration has block 0, which the I/O callback and
    // silenceProcessor treat as nothing to play.
    auto* current = activeProcessor != nullptr ? activeProcessor : pendingProcessor;
    const auto wasPrepared = prepared;
    activeProcessor = nullptr;
    pendingProcessor = nullptr;
    prepared = false;
    playingPrepared.store (false);
    configuration = {};
    resetPosition();
    return { current, wasPrepared };
}

void LivePlayer::releasePrepared (juce::AudioProcessor* processor, bool wasPrepared)
{
    releaseOwed();
    if (processor == nullptr || ! wasPrepared)
        return;
    // Off the message thread the processor is only noted; the next releasePrepared on the message
    // thread releases it through releaseOwed.
    if (! onMessageThread())
    {
        const juce::ScopedLock sl (lock);
        owedRelease = processor;
        return;
    }
    releaseQuietly (*processor);
}

void LivePlayer::releaseOwed()
{
    if (! onMessageThread())
        return;
    juce::AudioProcessor* owed = nullptr;
    {
        const juce::ScopedLock sl (lock);
        // Swapped out under the lock, so only one caller gets it, and released after unlocking, so
        // a slow release does not make the I/O callback miss the lock.
        std::swap (owed, owedRelease);
    }
    if (owed != nullptr)
        releaseQuietly (*owed);
}

juce::AudioProcessor* LivePlayer::getActiveProcessor() const
{
    const juce::ScopedLock sl (lock);
    return activeProcessor;
}

juce::AudioProcessor* LivePlayer::getPendingProcessor() const
{
    const juce::ScopedLock sl (lock);
    return pendingProcessor;
}

juce::String LivePlayer::setProcessor (juce::AudioProcessor* processor)
{
    juce::AudioProcessor* previousOwner = nullptr;
    std::pair<juce::AudioProcessor*, bool> previous;
    bool running = false;
    double rate = 0.0;
    int block = 0, inputs = 0, outputs = 0;
    {
        const juce::ScopedLock sl (lock);
        previous = takeProcessorLocked();
        previousOwner = playHeadOwner;
        // Setting the same processor again keeps its play head. prepareProcessor then finds one
        // present and installs none, so the owner has to stay recorded here.
        if (playHeadOwner != processor)
            playHeadOwner = nullptr;
        running = deviceRunning;
        rate = deviceRate;
        block = deviceBlock;
        inputs = deviceInputs;
        outputs = deviceOutputs;
    }

    // Only the player's own play head is removed; one that somebody else has set since then stays.
    if (previousOwner != nullptr && previousOwner != processor && previousOwner->getPlayHead() == &playHead)
        previousOwner->setPlayHead (nullptr);
    releasePrepared (previous.first, previous.second);

    if (processor == nullptr)
        return {};
    // No usable device configuration yet: audioDeviceAboutToStart picks the pending processor up.
    if (! running || rate <= 0.0 || block <= 0)
    {
        const juce::ScopedLock sl (lock);
        pendingProcessor = processor;
        return {};
    }
    return prepareProcessor (*processor, rate, block, inputs, outputs);
}

juce::String LivePlayer::prepareProcessor (juce::AudioProcessor& processor, double rate, int block, int inputs,
                                           int outputs)
{
    processor.setNonRealtime (false);
    // Comes before the channel counts are read, because negotiating can change them. Both error
    // returns leave before the play head is set and the processor prepared, so they have nothing
    // to undo.
    if (! negotiateLiveBusLayout (processor, outputs))
        return "The plug-in could not configure an active audio output bus.";
    if (! processor.isMidiEffect() && processor.getTotalNumOutputChannels() == 0)
        return "The plug-in has no active audio output channels.";

    Configuration next;
    next.rate = rate;
    next.block = block;
    // processBlock works in place, so the buffer needs the larger of the two totals: 2 inputs and
    // 6 outputs need 6 channels. Totals count every bus, while the device is connected to the main
    // buses only; a stereo main input with a stereo side-chain gives 4 channels but 2 main inputs.
    next.channels = std::max (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
    next.mainInputs = processor.getBusCount (true) > 0 ? processor.getChannelCountOfBus (true, 0) : 0;
    next.mainOutputs = processor.getBusCount (false) > 0 ? processor.getChannelCountOfBus (false, 0)
                                                         : processor.getTotalNumOutputChannels();

    // A play head that is already there is respected, and undo then leaves it alone too.
    const bool installPlayHead = processor.getPlayHead() == nullptr;
    if (installPlayHead)
        processor.setPlayHead (&playHead);

    const auto undo = [&processor, installPlayHead]
    {
        if (installPlayHead)
            processor.setPlayHead (nullptr);
        releaseQuietly (processor);
    };

    try
    {
        processor.setRateAndBufferSizeDetails (rate, block);
        processor.setProcessingPrecision (juce::AudioProcessor::singlePrecision);
        processor.prepareToPlay (rate, block);
    }
    catch (...)
    {
        undo();
        throw;
    }

    {
        const juce::ScopedLock sl (lock);
        // Preparing ran without the lock, so the device may have stopped or restarted since.
        // Installing a processor prepared for another rate or block size would break what the I/O
        // callback relies on.
        if (deviceRunning && deviceRate == rate && deviceBlock == block && deviceInputs == inputs
            && deviceOutputs == outputs)
        {
            // Allocation happens here, under the lock, so that the I/O callback can shrink and
            // regrow the buffer within this size without allocating.
            if (buffer.getNumChannels() != next.channels || buffer.getNumSamples() != block)
                buffer.setSize (next.channels, block);
            collected.ensureSize (midiBufferBytes);
            chunk.ensureSize (midiBufferBytes);
            activeProcessor = &processor;
            pendingProcessor = nullptr;
            prepared = true;
            playingPrepared.store (true);
            configuration = next;
            samplePosition = 0;
            if (installPlayHead)
                playHeadOwner = &processor;
            return {};
        }
    }
    // The device restarted with another configuration meanwhile: nothing is installed.
    undo();
    // No error is reported, so an empty result alone does not show that the processor is
    // installed; isPlayingPrepared does.
    return {};
}

void LivePlayer::silenceProcessor (const juce::MidiBuffer& messages)
{
    // Waits for the lock, unlike the I/O callback, which plays silence if it comes by meanwhile.
    const juce::ScopedLock sl (lock);
    if (activeProcessor == nullptr || ! prepared || configuration.block <= 0)
        return;
    const juce::ScopedLock processing (activeProcessor->getCallbackLock());
    // The last rendered chunk may have left the buffer shorter: with a prepared block of 512 and a
    // device block of 700 it holds 188 samples.
    buffer.setSize (configuration.channels, configuration.block, false, false, true);
    buffer.clear();
    chunk.clear();
    // A copy, because the processor may alter the MIDI buffer it is given. Events at or past the
    // block length are not taken over.
    chunk.addEvents (messages, 0, configuration.block, 0);
    try
    {
        activeProcessor->processBlock (buffer, chunk);
    }
    catch (...)
    {
        // A processor that fails here is about to be released anyway.
    }
    chunk.clear();
}

void LivePlayer::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    const auto rate = device != nullptr ? device->getCurrentSampleRate() : 0.0;
    const auto block = device != nullptr ? device->getCurrentBufferSizeSamples() : 0;
    const auto inputs = device != nullptr ? device->getActiveInputChannels().countNumberOfSetBits() : 0;
    const auto outputs = device != nullptr ? device->getActiveOutputChannels().countNumberOfSetBits() : 0;

    std::pair<juce::AudioProcessor*, bool> previous;
    bool running = false;
    {
        const juce::ScopedLock sl (lock);
        previous = takeProcessorLocked();
        deviceRate = rate;
        deviceBlock = block;
        deviceInputs = inputs;
        deviceOutputs = outputs;
        // A null device gives zeros above and so counts as not running.
        deviceRunning = rate > 0.0 && block > 0;
        running = deviceRunning;
        // Waits until it is prepared below (or for the device's next start).
        pendingProcessor = previous.first;
    }
    releasePrepared (previous.first, previous.second);
    // Resetting also drops messages still queued from before the restart.
    if (rate > 0.0)
        collector.reset (rate);

    // Preparing a hosted processor belongs on the message thread; elsewhere it stays pending.
    if (previous.first == nullptr || ! running || ! onMessageThread())
        return;
    // After an error or an exception the processor stays pending, so the next device start tries
    // again, and playingPrepared stays false until then.
    try
    {
        if (prepareProcessor (*previous.first, rate, block, inputs, outputs).isNotEmpty())
            return;
    }
    catch (...)
    {
    }
}

void LivePlayer::audioDeviceStopped()
{
    std::pair<juce::AudioProcessor*, bool> previous;
    {
        const juce::ScopedLock sl (lock);
        previous = takeProcessorLocked();
        // Kept as pending so that the next device start prepares it again. Clearing the device
        // values also makes a preparation still in progress fail its check before installing.
        pendingProcessor = previous.first;
        deviceRunning = false;
        deviceRate = 0.0;
        deviceBlock = deviceInputs = deviceOutputs = 0;
    }
    releasePrepared (previous.first, previous.second);
}

void LivePlayer::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
{
    collector.addMessageToQueue (message);
}

void LivePlayer::renderChunk (const float* const* inputs, int numInputs, float* const* outputs, int numOutputs,
                              int offset, int length, const juce::MidiBuffer& midi)
{
    const auto channels = configuration.channels;
    // Keeps the allocated memory, since length never exceeds the prepared block.
    buffer.setSize (channels, length, false, false, true);

    const auto mainInputs = std::min (channels, configuration.mainInputs);
    int channel = 0;
    // A single device input, such as one microphone, feeds every main input channel.
    if (numInputs == 1)
    {
        for (; channel < mainInputs; ++channel)
        {
            if (inputs[0] != nullptr)
                buffer.copyFrom (channel, 0, inputs[0] + offset, length);
            else
                buffer.clear (channel, 0, length);
        }
    }
    else
    {
        for (; channel < std::min (mainInputs, numInputs); ++channel)
        {
            if (inputs[channel] != nullptr)
                buffer.copyFrom (channel, 0, inputs[channel] + offset, length);
            else
                buffer.clear (channel, 0, length);
        }
    }
    // The buffer still holds the previous chunk's output. Channels without a device input,
    // side-chains included, must be cleared or the processor would hear that as input.
    for (; channel < channels; ++channel)
        buffer.clear (channel, 0, length);

    try
    {
        // The processor may write its own MIDI into this buffer. When the block is split it gets
        // chunk, never collected, so the events of later chunks stay intact.
        activeProcessor->processBlock (buffer, const_cast<juce::MidiBuffer&> (midi));
    }
    catch (...)
    {
        // A processor that throws is heard as silence; nothing leaves the device thread.
        buffer.clear();
    }

    const auto copied = std::min ({ channels, configuration.mainOutputs, numOutputs });
    for (int j = 0; j < copied; ++j)
        if (outputs[j] != nullptr)
            juce::FloatVectorOperations::copy (outputs[j] + offset, buffer.getReadPointer (j), length);
    for (int j = copied; j < numOutputs; ++j)
    {
        if (outputs[j] == nullptr)
            continue;
        // A mono processor is heard on all outputs: with 2 device outputs, copied is 1 and output
        // 1 gets channel 0 as well. A stereo one on 4 outputs leaves outputs 2 and 3 silent.
        if (configuration.mainOutputs == 1 && copied == 1)
            juce::FloatVectorOperations::copy (outputs[j] + offset, buffer.getReadPointer (0), length);
        else
            juce::FloatVectorOperations::clear (outputs[j] + offset, length);
    }
}

void LivePlayer::audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                                   int numOutputs, int numSamples,
                                                   const juce::AudioIODeviceCallbackContext& context)
{
    if (numSamples <= 0)
        return;
    const juce::ScopedNoDenormals noDenormals;

    const juce::ScopedTryLock sl (lock);
    if (! sl.isLocked() || activeProcessor == nullptr || ! prepared || configuration.block <= 0
        || configuration.rate <= 0.0)
    {
        // The outputs are written on the silent paths too, as the device plays whatever they
        // contain.
        clearOutputs (outputs, numOutputs, 0, numSamples);
        return;
    }

    const juce::ScopedTryLock processing (activeProcessor->getCallbackLock());
    if (! processing.isLocked() || activeProcessor->isSuspended())
    {
        clearOutputs (outputs, numOutputs, 0, numSamples);
        return;
    }

    // Drained only after both locks are held, so messages wait in the collector while the callback
    // plays silence.
    collected.clear();
    collector.removeNextBlockOfMessages (collected, numSamples);
    std::uint64_t hostTime = 0;
    const std::uint64_t* callbackHostTime = nullptr;
    // The time is stored as a signed value, so one that would turn negative counts as not given.
    if (context.hostTimeNs != nullptr && (juce::int64) *context.hostTimeNs >= 0)
    {
        hostTime = *context.hostTimeNs;
        callbackHostTime = &hostTime;
    }

    const bool split = numSamples > configuration.block;
    // With a prepared block of 512, 1200 samples are rendered as 512, 512 and 176.
    for (int offset = 0; offset < numSamples; offset += configuration.block)
    {
        const auto length = std::min (configuration.block, numSamples - offset);
        // Published before rendering, because the processor asks for it inside processBlock. The
        // host time belongs to the first sample of the device block, so later chunks carry none.
        publishPosition (samplePosition, (double) samplePosition / configuration.rate,
                         offset == 0 ? callbackHostTime : nullptr);
        if (split)
        {
            chunk.clear();
            // Event times become relative to the chunk: one at 600 falls into the chunk starting
            // at 512 and gets position 88.
            chunk.addEvents (collected, offset, length, -offset);
        }
        renderChunk (inputs, numInputs, outputs, numOutputs, offset, length, split ? chunk : collected);
        samplePosition += length;
    }
}
} // namespace lab::detail
