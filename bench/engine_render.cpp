// Offline render of a 60 s take at 48 kHz / 256 frames through 1 and 16 "Diagnostic Gain"
// instances and through 16 "Diagnostic Synth" instances. Reports the render speed as times real
// time and the host overhead: engine time minus the time spent inside the processors, as a share
// of the engine time. Goal: host overhead under 5 % with 16 gain instances.
#include "engine/Engine.h"
#include "model/Json.h"
#include "model/RunConfiguration.h"
#include "telemetry/TestTrace.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 256;
constexpr double seconds = 60.0;

struct Result
{
    double engineMs = 0.0;
    double processorMs = 0.0;
    double realTimeFactor() const { return seconds * 1000.0 / engineMs; }
    double overheadShare() const { return (engineMs - processorMs) / engineMs; }
};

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
    f.tail = 0.0;
    f.sampleRate = (int) rate;
    f.blockSize = block;
    f.telemetryEnabled = telemetry;
    f.source = source;
    return lab::makeRunConfiguration (f);
}

Result renderOnce (const juce::var& config, const juce::File& folder)
{
    auto engine = std::make_shared<lab::Engine> (config, folder, nullptr);
    engine->checkConfiguration();
    engine->configure (rate, block, {}, false, false);

    juce::ScopedNoDenormals noDenormals;
    const auto start = std::chrono::steady_clock::now();
    while (! engine->finished.load())
        engine->process (nullptr, 0, nullptr, 0,
                         (int) juce::jmin ((juce::int64) engine->blockSize, engine->totalFrames - engine->position));
    const auto end = std::chrono::steady_clock::now();

    Result r;
    r.engineMs = std::chrono::duration<double, std::milli> (end - start).count();
    for (const auto& t : engine->timings)
        for (double ms : t.instanceMs)
            r.processorMs += ms;
    if (engine->trace != nullptr)
        engine->trace->stopSampler();
    return r;
}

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

// An optional argument picks one row (1-4), for profiling.
int main (int argc, char** argv)
{
    const int only = argc > 1 ? std::atoi (argv[1]) : 0;
    juce::ScopedJuceInitialiser_GUI juceInit;
    const auto folder = juce::File::createTempFile ("zolv-engine-bench");
    folder.createDirectory();

    auto audioSource = lab::makeFileSource ("audio_file", writeNoiseFile (folder).getFullPathName());
    auto factorySource = lab::makeFactorySource ("envelope");

    struct Row
    {
        const char* label;
        juce::var config;
    };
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
        if (++index != only && only != 0)
            continue;
        const auto r = best (row.config, folder, 3);
        std::printf ("%-34s %12.1f %12.1f %14.1f %9.2f%%\n", row.label, r.engineMs, r.processorMs, r.realTimeFactor(),
                     100.0 * r.overheadShare());
        if (juce::String (row.label) == "16 x Diagnostic Gain")
        {
            goalMeasured = true;
            goalMet = r.overheadShare() < 0.05;
        }
    }
    std::printf ("goal (host overhead under 5%% with 16 gain instances): %s\n",
                 ! goalMeasured ? "not measured" : goalMet ? "met" : "NOT met");
    folder.deleteRecursively();
    return 0;
}
