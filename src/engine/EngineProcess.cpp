// Block processing, the audio device callback and capture. Nothing here allocates, locks or
// touches files: every buffer, MIDI store and timing record was reserved by configure().
#include "engine/Engine.h"

#include "model/Timeline.h"
#include "telemetry/TestTrace.h"

#include <chrono>

namespace lab
{
namespace
{
// One reading of the steady clock, in nanoseconds: milliseconds for the timing records and
// microseconds for the trace (the trace's own clock) come from the same reading.
std::int64_t steadyNanos() noexcept
{
    return (std::int64_t) std::chrono::duration_cast<std::chrono::nanoseconds> (
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double toMs (std::int64_t nanos) noexcept { return (double) nanos / 1.0e6; }
std::int64_t toMicros (std::int64_t nanos) noexcept { return nanos / 1000; }

// Plain loops the compiler vectorises: the bus and the instance buffers never overlap.
void copyScaled (float* __restrict dst, const float* __restrict src, float gain, int n) noexcept
{
    for (int j = 0; j < n; ++j)
        dst[j] = src[j] * gain;
}

void addScaled (float* __restrict dst, const float* __restrict src, float gain, int n) noexcept
{
    for (int j = 0; j < n; ++j)
        dst[j] += src[j] * gain;
}

void zeroOutputs (float* const* outputs, int numOutputs, int n) noexcept
{
    if (outputs == nullptr || n <= 0)
        return;
    for (int c = 0; c < numOutputs; ++c)
        if (outputs[c] != nullptr)
            juce::FloatVectorOperations::clear (outputs[c], n);
}
} // namespace

void Engine::fillSourceBlock (const float* const* inputs, int numInputs, int offset, int length) noexcept
{
    // Every channel is written in full: the source where there is one, zeros after it.
    sourceBlock.setNotClear();

    const bool audioFile = sourceKind == "audio_file";
    for (int c = 0; c < 2; ++c)
    {
        auto* dst = sourceBlock.getWritePointer (c);
        const int k = routing[c];
        int written = 0;

        if (liveInput && inputs != nullptr && k >= 0 && k < numInputs && inputs[k] != nullptr)
        {
            const auto* src = inputs[k] + offset;
            for (int j = 0; j < length; ++j)
                dst[j] = position + j < sourceFrames ? src[j] : 0.0f;
            written = length;
        }
        else if (audioFile && k >= 0 && k < sourceAudio.getNumChannels())
        {
            const auto* v = sourceAudio.getReadPointer (k);
            const auto fileLength = (juce::int64) sourceAudio.getNumSamples();
            const double step = sourceSampleRate / sampleRate;
            if (step == 1.0)
            {
                // Same rate: the interpolation weights are exactly 1 and 0. The second term is
                // kept so that a non-finite neighbour propagates as the general formula does; in
                // single precision it gives the same value as in double (the sum is v[i], a
                // signed zero or a NaN, all exact in float).
                const auto count = (int) juce::jlimit ((juce::int64) 0, (juce::int64) length,
                                                       juce::jmin (sourceFrames, fileLength) - position);
                const auto last = fileLength - 1;
                // Every frame but the file's last one has its neighbour in the file.
                const auto inside = (int) juce::jlimit ((juce::int64) 0, (juce::int64) count, last - position);
                for (int j = 0; j < inside; ++j)
                    dst[j] = v[position + j] + v[position + j + 1] * 0.0f;
                for (int j = inside; j < count; ++j)
                    dst[j] = v[last] + v[last] * 0.0f;
                written = count;
            }
            else
            {
                for (int j = 0; j < length; ++j)
                {
                    const auto frame = position + j;
                    if (frame >= sourceFrames)
                        break;
                    const double d = (double) frame * step;
                    const auto i = (juce::int64) d;
                    if (i >= fileLength)
                        break;
                    const double fraction = d - (double) i;
                    const auto next = juce::jmin (i + 1, fileLength - 1);
                    dst[j] = (float) ((double) v[i] * (1.0 - fraction) + (double) v[next] * fraction);
                    written = j + 1;
                }
            }
        }

        if (written < length)
            juce::FloatVectorOperations::clear (dst + written, length - written);
    }
}

void Engine::feedInstance (size_t i, int L, juce::int64 midiBegin, juce::int64 midiEnd) noexcept
{
    auto& instance = instances[i];
    const auto channels = instance.buffer.getNumChannels();

    // The buffer shares its samples with the view the processor writes into, so its "clear" mark
    // says nothing: every channel is written explicitly, with the source where the processor takes
    // its main input and zeros elsewhere (side inputs included).
    int fed = 0;
    if (instance.mainInputs > 0)
    {
        const auto& source = serial && i > 0 ? mixBus : sourceBlock;
        if (! source.hasBeenCleared())
        {
            fed = juce::jmin (instance.mainInputs, 2, channels);
            for (int ch = 0; ch < fed; ++ch)
                juce::FloatVectorOperations::copy (instance.buffer.getWritePointer (ch), source.getReadPointer (ch), L);
        }
    }
    for (int ch = fed; ch < channels; ++ch)
        juce::FloatVectorOperations::clear (instance.buffer.getWritePointer (ch), L);

    instance.midi.clear();
    for (auto k = midiBegin; k < midiEnd; ++k)
    {
        const auto& event = scheduledMidi[(size_t) k];
        if (event.sample < position)
            continue;
        if (instance.midiChannel == 0 || event.message.getChannel() == instance.midiChannel)
            instance.midi.addEvent (event.message, (int) (event.sample - position));
    }

    if (instance.view.getNumSamples() != L)
        instance.view.setDataToReferTo (instance.buffer.getArrayOfWritePointers(), channels, L);
}

void Engine::mixInstance (size_t i, int L) noexcept
{
    auto& instance = instances[i];
    const auto channels = instance.buffer.getNumChannels();
    const auto outputChannels = instance.processor->getTotalNumOutputChannels();
    for (int c = 0; c < 2; ++c)
    {
        auto from = outputChannels == 1 ? 0 : routing[2 + c];
        from = juce::jlimit (0, channels - 1, from);
        const auto* x = instance.buffer.getReadPointer (from);
        auto* bus = mixBus.getWritePointer (c);
        // In parallel the first instance meets a bus of zeros: a plain copy equals the sum.
        if (serial || i == 0)
            copyScaled (bus, x, instance.gain, L);
        else
            addScaled (bus, x, instance.gain, L);
    }
}

void Engine::noteProcessTime (size_t i, std::int64_t startNanos, std::int64_t endNanos, double* instanceMs,
                              std::int64_t* startMicros, std::int64_t* durationMicros) noexcept
{
    if (i >= (size_t) maxInstances)
        return;
    instanceMs[i] += toMs (endNanos - startNanos);
    startMicros[i] = toMicros (startNanos);
    durationMicros[i] = juce::jmax<std::int64_t> (0, toMicros (endNanos) - startMicros[i]);
}

void Engine::process (float* const* outputs, int numOutputs, const float* const* inputs, int numInputs, int n)
{
    // A call without frames is no processing call at all.
    if (n <= 0)
        return;

    const bool tracing = trace != nullptr;
    const auto threadId = tracing ? telemetry::currentThreadId() : 0;
    const auto callStart = steadyNanos();
    const auto callStartMicros = toMicros (callStart);

    const auto t0 = toMs (callStart);
    const auto arrivalGap = lastCallbackMs != 0.0 ? t0 - lastCallbackMs : 0.0;
    lastCallbackMs = t0;

    zeroOutputs (outputs, numOutputs, n);

    if (finished.load() || stopRequested.load())
    {
        finished.store (true);
        return;
    }

    // An engine that was never configured has nothing to render.
    if (timeline == nullptr)
        return;

    const auto startSample = position;
    double instanceMs[maxInstances] {};
    const auto& tempoPoints = timeline->getPoints();
    const auto tempoPointCount = (juce::int64) tempoPoints.size();
    const auto automationCount = (juce::int64) automation.size();
    const auto midiCount = (juce::int64) scheduledMidi.size();
    int offset = 0;

    while (position < totalFrames)
    {
        while (nextAutomation < automationCount && automation[(size_t) nextAutomation].sample <= position)
        {
            const auto& event = automation[(size_t) nextAutomation++];
            if (event.parameter != nullptr)
                event.parameter->setValue (event.value);
            if (tracing)
                trace->span ("automation_delivered", telemetry::steadyMicros(), 0, threadId, (std::int32_t) event.sample);
        }

        while (nextTempoPoint < tempoPointCount && tempoPoints[(size_t) nextTempoPoint].sample <= position)
        {
            if (tracing)
                trace->span ("tempo_delivered", telemetry::steadyMicros(), 0, threadId,
                             (std::int32_t) tempoPoints[(size_t) nextTempoPoint].sample);
            ++nextTempoPoint;
        }

        auto span = juce::jmin ((juce::int64) (n - offset), (juce::int64) blockSize, totalFrames - position);
        if (nextAutomation < automationCount)
            span = juce::jmin (span, automation[(size_t) nextAutomation].sample - position);
        if (nextTempoPoint < tempoPointCount)
            span = juce::jmin (span, tempoPoints[(size_t) nextTempoPoint].sample - position);
        if (span <= 0)
            break;
        const auto L = (int) span;
        const auto at = (int) position;

        fillSourceBlock (inputs, numInputs, offset, L);
        for (int c = 0; c < 2; ++c)
            dryCapture.copyFrom (c, at, sourceBlock, c, 0, L);

        timeline->setCurrentPosition (position);
        // Every instance writes the bus (the first one replaces it); without instances it is cleared.
        if (instances.empty())
            mixBus.clear (0, L);

        auto midiEnd = nextMidi;
        while (midiEnd < midiCount && scheduledMidi[(size_t) midiEnd].sample < position + L)
        {
            if (tracing)
                trace->span ("midi_delivered", telemetry::steadyMicros(), 0, threadId,
                             (std::int32_t) scheduledMidi[(size_t) midiEnd].sample);
            ++midiEnd;
        }

        // In parallel every instance reads the source block, so all are fed first, processed back
        // to back (one clock reading between two calls times both) and mixed afterwards, in
        // instance order as ever; in series each one reads the bus its predecessor wrote.
        const auto count = instances.size();
        std::int64_t processStart[maxInstances] {}, processMicros[maxInstances] {};
        if (! serial)
        {
            for (size_t i = 0; i < count; ++i)
                feedInstance (i, L, nextMidi, midiEnd);
            auto mark = steadyNanos();
            for (size_t i = 0; i < count; ++i)
            {
                instances[i].processor->processBlock (instances[i].view, instances[i].midi);
                const auto end = steadyNanos();
                noteProcessTime (i, mark, end, instanceMs, processStart, processMicros);
                mark = end;
            }
            for (size_t i = 0; i < count; ++i)
                mixInstance (i, L);
        }
        else
        {
            for (size_t i = 0; i < count; ++i)
            {
                feedInstance (i, L, nextMidi, midiEnd);
                const auto start = steadyNanos();
                instances[i].processor->processBlock (instances[i].view, instances[i].midi);
                noteProcessTime (i, start, steadyNanos(), instanceMs, processStart, processMicros);
                mixInstance (i, L);
            }
        }
        if (tracing)
            trace->spans ("plugin_process", processStart, processMicros, (int) juce::jmin (count, (size_t) maxInstances),
                          threadId, 0);

        for (int c = 0; c < 2; ++c)
        {
            masterCapture.copyFrom (c, at, mixBus, c, 0, L);
            if (outputs != nullptr && monitor && numOutputs > c && outputs[c] != nullptr)
                juce::FloatVectorOperations::copy (outputs[c] + offset, mixBus.getReadPointer (c), L);
        }

        position += L;
        nextMidi = midiEnd;
        offset += L;
        if (offset >= n)
            break;
    }

    const auto callEnd = steadyNanos();
    const auto callMs = toMs (callEnd - callStart);
    if (timings.size() < timings.capacity())
    {
        CallbackTiming record;
        record.startSample = startSample;
        record.frames = n;
        record.callbackMs = callMs;
        record.arrivalGapMs = arrivalGap;
        for (int i = 0; i < maxInstances; ++i)
            record.instanceMs[i] = instanceMs[i];
        timings.push_back (record);
    }
    else
    {
        status.store (timingStoreFull);
    }

    if (tracing)
        trace->span (live ? "audio_callback" : "offline_block", callStartMicros, toMicros (callEnd) - callStartMicros,
                     threadId, (std::int32_t) n);

    publishedFrames.store (position);
    if (position >= totalFrames)
        finished.store (true, std::memory_order_release);
}

//==============================================================================
void Engine::audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                               float* const* outputChannelData, int numOutputChannels,
                                               int numSamples, const juce::AudioIODeviceCallbackContext&)
{
    juce::ScopedNoDenormals noDenormals;
    try
    {
        process (outputChannelData, numOutputChannels, inputChannelData, numInputChannels, numSamples);
    }
    catch (...)
    {
        status.store (renderFailed);
        finished.store (true);
        zeroOutputs (outputChannelData, numOutputChannels, numSamples);
    }
}

void Engine::failDevice() noexcept
{
    status.store (deviceFailed);
    finished.store (true);
}

void Engine::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    if (device != nullptr && std::abs (device->getCurrentSampleRate() - sampleRate) > deviceRateTolerance)
        failDevice();
}

void Engine::audioDeviceStopped()
{
    if (! finished.load() && publishedFrames.load() > 0)
        failDevice();
}

void Engine::audioDeviceError (const juce::String&)
{
    failDevice();
}
} // namespace lab
