// Offline render of a 60 s take at 48 kHz / 256 frames through 1 and 16 "Diagnostic Gain"
// instances and through 16 "Diagnostic Synth" instances. Reports the render speed as times real
// time and the host overhead: engine time minus the time spent inside the processors, as a share
// of the engine time. The 16 gain instances are also rendered by a bare loop that does only the
// same copies, processing calls, gains and mixes on the same source; goal: engine time at most
// 1.05 times the bare loop's, with a bit-identical master capture.
#include "engine/Engine.h"
#include "engine/Fixture.h"
#include "model/Json.h"
#include "model/RunConfiguration.h"
#include "telemetry/TestTrace.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 256;
// 60 s at 48 kHz is 2,880,000 frames, or exactly 11,250 blocks of 256, so the default figures
// leave no short block at the end.
constexpr double seconds = 60.0;

// CPU time of the calling thread: unlike the wall clock, it does not grow while other programs
// hold the processor.
double threadCpuMs()
{
    timespec t {};
    // Only the calling thread is counted. Work that a render hands to other threads shows in the
    // wall time but not here.
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    // Seconds and nanoseconds both become milliseconds: 1 s and 500,000,000 ns give 1000 + 500 =
    // 1500.
    return (double) t.tv_sec * 1000.0 + (double) t.tv_nsec / 1.0e6;
}

// Both ratios divide by engineMs, so they have a meaning only after renderOnce has filled it. With
// 1000 ms of engine time and 960 ms in the processors, the speed is 60000 / 1000 = 60 times real
// time and the overhead is 40 / 1000 = 4 %.
struct Result
{
    double engineMs = 0.0;
    double cpuMs = 0.0;
    double processorMs = 0.0;
    double realTimeFactor() const { return seconds * 1000.0 / engineMs; }
    double overheadShare() const { return (engineMs - processorMs) / engineMs; }
};

// Noise from a fixed seed, between -0.25 and 0.25. The writer takes over the output stream, and
// its destruction on return completes the file, so callers can open it at once.
juce::File writeNoiseFile (const juce::File& folder)
{
    const auto file = folder.getChildFile ("noise.wav");
    juce::AudioBuffer<float> noise (2, (int) (rate * seconds));
    juce::Random random (1);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < noise.getNumSamples(); ++i)
            noise.setSample (c, i, random.nextFloat() * 0.5f - 0.25f);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), rate, 2, 32, {}, 0));
    writer->writeFromAudioSampleBuffer (noise, 0, noise.getNumSamples());
    return file;
}

juce::var configuration (const juce::String& target, int instances, const juce::var& source, bool telemetry)
{
    lab::RunConfigurationFields f;
    f.target = target;
    f.instances = instances;
    f.duration = seconds;
    // Without a tail the render should last just the 60 s that realTimeFactor and the bare loop
    // count with.
    f.tail = 0.0;
    f.sampleRate = (int) rate;
    f.blockSize = block;
    f.telemetryEnabled = telemetry;
    f.source = source;
    return lab::makeRunConfiguration (f);
}

// Each call builds a new engine, so no state passes from one run to the next. Checking and
// configuring happen before the clock starts, and summing the timings after it stops. The master
// capture is copied only on request.
Result renderOnce (const juce::var& config, const juce::File& folder, juce::AudioBuffer<float>* master = nullptr)
{
    auto engine = std::make_shared<lab::Engine> (config, folder, nullptr);
    engine->checkConfiguration();
    engine->configure (rate, block, {}, false, false);

    // BareLoop::render sets the same floating-point mode. If only one of them flushed denormals,
    // both the timing and the bit comparison could differ.
    juce::ScopedNoDenormals noDenormals;
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = threadCpuMs();
    // The loop relies on the engine to advance its position and raise finished. Each call asks for
    // one block or for what is left: with 100 frames remaining it asks for 100. The minimum is
    // taken in 64 bits and narrowed afterwards, when it is no larger than a block.
    while (! engine->finished.load())
        engine->process (nullptr, 0, nullptr, 0,
                         (int) juce::jmin ((juce::int64) engine->blockSize, engine->totalFrames - engine->position));
    const auto end = std::chrono::steady_clock::now();

    Result r;
    r.cpuMs = threadCpuMs() - cpuStart;
    r.engineMs = std::chrono::duration<double, std::milli> (end - start).count();
    // The time inside the processors is summed over the instances, so it can be subtracted from
    // the engine time as one figure.
    for (const auto& t : engine->timings)
        for (double ms : t.instanceMs)
            r.processorMs += ms;
    // The sampler is stopped after the clocks have been read, so stopping it costs the measurement
    // nothing. The trace may be null, hence the check.
    if (engine->trace != nullptr)
        engine->trace->stopSampler();
    // A deep copy is needed because this function's hold on the engine ends when it returns.
    if (master != nullptr)
        master->makeCopyOf (engine->masterCapture);
    return r;
}

// The reference: the same source blocks, input copies, processing calls, instance gains and bus
// mixes as the engine's parallel render, with nothing else around them. Every buffer is allocated
// and touched before the clock starts.
struct BareLoop
{
    // source, dry and master span the whole take, while sourceBlock and bus hold one block and are
    // reused. Instance i keeps to processors[i] and buffers[i], so the two vectors must have the
    // same length.
    juce::AudioBuffer<float> source, dry, master, sourceBlock, bus;
    std::vector<std::unique_ptr<lab::Fixture>> processors;
    std::vector<juce::AudioBuffer<float>> buffers;
    // Nothing here adds events; it exists because processBlock needs a MIDI buffer.
    juce::MidiBuffer midi;
    float gain = 1.0f; // the default instance gain

    BareLoop (const juce::File& wav, int instances)
    {
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (new juce::FileInputStream (wav), true));
        // The whole file is loaded here, which keeps disk reads out of render(). That method reads
        // rate x seconds frames from source without checking, so the file must be at least that
        // long.
        source.setSize (2, (int) reader->lengthInSamples);
        reader->read (&source, 0, source.getNumSamples(), 0, true, true);
        for (int i = 0; i < instances; ++i)
            processors.push_back (std::make_unique<lab::Fixture> ("builtin:gain"));
        buffers.resize ((size_t) instances);
    }

    // Wall and thread CPU milliseconds of one render.
    std::pair<double, double> render()
    {
        const int frames = (int) (rate * seconds);
        for (auto* b : { &dry, &master })
        {
            b->setSize (2, frames);
            // Zeros are written straight through the pointers, so the memory is really touched,
            // whatever the buffer's own record of being cleared says.
            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::clear (b->getWritePointer (c), frames);
        }
        sourceBlock.setSize (2, block);
        bus.setSize (2, block);
        // render() is called repeatedly on one object, so every call prepares the processors
        // again. Non-realtime mode is set before prepareToPlay so that a processor can take it
        // into account there.
        for (size_t i = 0; i < processors.size(); ++i)
        {
            buffers[i].setSize (2, block);
            buffers[i].clear();
            processors[i]->setRateAndBufferSizeDetails (rate, block);
            processors[i]->setNonRealtime (true);
            processors[i]->prepareToPlay (rate, block);
        }

        juce::ScopedNoDenormals noDenormals;
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = threadCpuMs();
        for (int at = 0; at < frames; at += block)
        {
            // A take that isn't a multiple of the block size ends in a shorter block: 1000 frames
            // would give 256, 256, 256 and 232.
            const int n = std::min (block, frames - at);
            for (int c = 0; c < 2; ++c)
            {
                juce::FloatVectorOperations::copy (sourceBlock.getWritePointer (c), source.getReadPointer (c, at), n);
                // The dry copy is not read again. It stays because the loop must do the same
                // copies as the engine for the ratio to be fair.
                juce::FloatVectorOperations::copy (dry.getWritePointer (c, at), sourceBlock.getReadPointer (c), n);
            }
            for (size_t i = 0; i < processors.size(); ++i)
            {
                auto& b = buffers[i];
                // Processing is in place, so each instance needs the input afresh; otherwise it
                // would process its own output from the previous block.
                for (int c = 0; c < 2; ++c)
                    juce::FloatVectorOperations::copy (b.getWritePointer (c), sourceBlock.getReadPointer (c), n);
                // The view refers to the instance's memory without copying samples and limits the
                // processor to n frames, which matters for a short last block.
                juce::AudioBuffer<float> view (b.getArrayOfWritePointers(), 2, n);
                processors[i]->processBlock (view, midi);
                for (int c = 0; c < 2; ++c)
                {
                    // The first instance overwrites the bus and the others add to it. This saves
                    // clearing the bus for each block, and without it the previous block would
                    // leak into the mix.
                    if (i == 0)
                        juce::FloatVectorOperations::copyWithMultiply (bus.getWritePointer (c), b.getReadPointer (c), gain, n);
                    else
                        juce::FloatVectorOperations::addWithMultiply (bus.getWritePointer (c), b.getReadPointer (c), gain, n);
                }
            }
            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::copy (master.getWritePointer (c, at), bus.getReadPointer (c), n);
        }
        const double cpu = threadCpuMs() - cpuStart;
        return { std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count(), cpu };
    }
};

// The shapes are compared first, because memcmp would otherwise read past a shorter buffer.
// Comparing bytes is stricter than comparing values: 0.0 and -0.0 count as different, while NaNs
// with equal bits count as the same.
bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    for (int c = 0; c < a.getNumChannels(); ++c)
        if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;
    return true;
}

// Keeps the whole Result of the fastest run instead of separate minima, so the engine and
// processor times behind overheadShare() belong to one render. The first run is accepted
// unconditionally because chosen starts with an engine time of 0.
Result best (const juce::var& config, const juce::File& folder, int runs)
{
    Result chosen;
    for (int i = 0; i < runs; ++i)
    {
        const auto r = renderOnce (config, folder);
        if (i == 0 || r.engineMs < chosen.engineMs)
            chosen = r;
    }
    return chosen;
}
} // namespace

// An optional argument picks one row (1-4, 5 the bare-loop comparison), for profiling.
int main (int argc, char** argv)
{
    // atoi gives 0 for text that isn't a number, and 0 means every row and the comparison.
    const int only = argc > 1 ? std::atoi (argv[1]) : 0;
    juce::ScopedJuceInitialiser_GUI juceInit;
    const auto folder = juce::File::createTempFile ("zolv-engine-bench");
    folder.createDirectory();

    const auto noiseFile = writeNoiseFile (folder);
    auto audioSource = lab::makeFileSource ("audio_file", noiseFile.getFullPathName());
    auto factorySource = lab::makeFactorySource ("envelope");

    struct Row
    {
        const char* label;
        juce::var config;
    };
    // The order matters: the command-line argument counts these rows from 1. The label of the
    // second row is also compared as text below to find the goal row.
    const Row rows[] = {
        { "1 x Diagnostic Gain", configuration ("builtin:gain", 1, audioSource, true) },
        { "16 x Diagnostic Gain", configuration ("builtin:gain", 16, audioSource, true) },
        { "16 x Diagnostic Gain (no trace)", configuration ("builtin:gain", 16, audioSource, false) },
        { "16 x Diagnostic Synth", configuration ("builtin:synth", 16, factorySource, true) },
    };

    std::printf ("Offline render of %.0f s at %.0f Hz / %d frames (best of 3)\n", seconds, rate, block);
    std::printf ("%-34s %12s %12s %14s %10s\n", "instances", "engine ms", "plugins ms", "x real time", "overhead");
    bool goalMet = true;
    bool goalMeasured = false;
    int index = 0;
    for (const auto& row : rows)
    {
        // The increment comes first in the condition so that index advances for skipped rows too.
        if (++index != only && only != 0)
            continue;
        const auto r = best (row.config, folder, 3);
        std::printf ("%-34s %12.1f %12.1f %14.1f %9.2f%%\n", row.label, r.engineMs, r.processorMs, r.realTimeFactor(),
                     100.0 * r.overheadShare());
        // An exact match, so the "(no trace)" row with the same 16 instances does not decide the
        // goal.
        if (juce::String (row.label) == "16 x Diagnostic Gain")
        {
            goalMeasured = true;
            goalMet = r.overheadShare() < 0.05;
        }
    }
    std::printf ("goal (host overhead under 5%% with 16 gain instances): %s\n",
                 ! goalMeasured ? "not measured" : goalMet ? "met" : "NOT met");

    if (only == 0 || only == 5)
    {
        // Engine and bare loop alternate, so that both meet the same load; the best run of each counts.
        const auto config = configuration ("builtin:gain", 16, audioSource, true);
        // Built once for all seven runs, so the file is read a single time; render() prepares its
        // processors and buffers again on each call.
        BareLoop bare (noiseFile, 16);
        // The four minima are independent, so the best wall time and the best CPU time may come
        // from different runs.
        double engineMs = 1e30, bareMs = 1e30, engineCpu = 1e30, bareCpu = 1e30;
        bool identical = true;
        for (int run = 0; run < 7; ++run)
        {
            juce::AudioBuffer<float> engineMaster;
            const auto r = renderOnce (config, folder, &engineMaster);
            const auto b = bare.render();
            // One differing run is enough to make the final verdict "DIFFERENT".
            identical = identical && sameSamples (engineMaster, bare.master);
            engineMs = std::min (engineMs, r.engineMs);
            engineCpu = std::min (engineCpu, r.cpuMs);
            bareMs = std::min (bareMs, b.first);
            bareCpu = std::min (bareCpu, b.second);
        }
        std::printf ("\n16 x Diagnostic Gain against a bare loop of the same copies, gains and mixes (best of 7)\n");
        std::printf ("%-34s %12s %12s %10s %8s\n", "", "engine ms", "bare ms", "ratio", "goal");
        std::printf ("%-34s %12.1f %12.1f %10.3f %8s\n", "wall clock", engineMs, bareMs, engineMs / bareMs, "<= 1.05");
        std::printf ("%-34s %12.1f %12.1f %10.3f %8s\n", "thread CPU time", engineCpu, bareCpu, engineCpu / bareCpu, "<= 1.05");
        std::printf ("master capture of the engine and the bare loop: %s\n", identical ? "bit-identical" : "DIFFERENT");
    }
    folder.deleteRecursively();
    // The goals and the bit comparison are reported as text only; the exit code does not depend on
    // them.
    return 0;
}
