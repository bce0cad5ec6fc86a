// The save-and-analysis worker on a 60 s stereo 48 kHz pass of the built-in synth, against the
// existing figure measured in the same run: the capture analysis alone (summary with click
// detector, report spectrogram, peak hold, SVG and frequency JSON) on the same samples. The
// worker reads the capture in place, so its analysis share should match that figure; the rest is
// the WAV, state, timing, event, MIDI timeline and replay files.
#include "analysis/AnalysisSvg.h"
#include "analysis/CaptureSummary.h"
#include "engine/Engine.h"
#include "model/MidiTimeline.h"
#include "model/RunConfiguration.h"
#include "runcontrol/RunWorkers.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <cstdio>

namespace
{
double secondsSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

std::shared_ptr<lab::Engine> renderedPass (const juce::File& folder)
{
    lab::RunConfigurationFields fields;
    fields.duration = 60.0;
    fields.tail = 0.0;
    fields.telemetryEnabled = false;
    auto engine = std::make_shared<lab::Engine> (lab::makeRunConfiguration (fields), folder, nullptr);
    engine->checkConfiguration();
    engine->configure (engine->sampleRate, engine->blockSize, {}, false, true);
    lab::offlineRenderWorker (engine, 0);
    engine->captureInstanceResults (false);
    return engine;
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto root = juce::File::createTempFile ("zolv-bench-pass");
    root.createDirectory();

    double analysisOnly = 1e30, worker = 1e30;
    for (int run = 0; run < 2; ++run)
    {
        const auto folder = root.getChildFile ("pass-" + juce::String (run));
        folder.createDirectory();
        auto engine = renderedPass (folder);
        const auto frames = (int) engine->publishedFrames.load();
        juce::AudioBuffer<float> capture (engine->masterCapture.getArrayOfWritePointers(), 2, frames);

        lab::midi::Timeline none;
        auto start = std::chrono::steady_clock::now();
        const auto summary = lab::mobile_analysis::summarizeCapture (capture, engine->sampleRate);
        lab::mobile_analysis::writeAnalysisSvg (folder.getChildFile ("reference.svg"), capture, engine->sampleRate,
                                                &none, &summary);
        analysisOnly = std::min (analysisOnly, secondsSince (start));

        lab::SaveRequest request;
        request.engine = engine;
        request.passFolder = folder;
        request.runFolder = folder;
        request.frames = frames;
        start = std::chrono::steady_clock::now();
        const auto outcome = lab::saveAndAnalysePass (request);
        worker = std::min (worker, secondsSince (start));
        if (outcome.error.isNotEmpty())
        {
            std::printf ("save failed: %s\n", outcome.error.toRawUTF8());
            root.deleteRecursively();
            return 1;
        }
    }
    root.deleteRecursively();

    std::printf ("60 s stereo 48 kHz pass of the built-in synth (best of two)\n");
    std::printf ("  capture analysis alone (existing figure): %7.3f s = %6.1fx real time\n", analysisOnly, 60.0 / analysisOnly);
    std::printf ("  save-and-analysis worker, all files:      %7.3f s = %6.1fx real time (goal >= 40x)\n", worker,
                 60.0 / worker);
    std::printf ("  worker / analysis alone:                  %7.2f\n", worker / analysisOnly);
    return 0;
}
