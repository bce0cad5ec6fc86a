#pragma once

#include "engine/Engine.h"
#include "platform/MobilePlatform.h"
#include "runcontrol/PassEvidence.h"
#include "telemetry/TestTrace.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <utility>

namespace lab
{
// The thread bodies of run control and the messages that bring their outcomes back. Each body
// runs on the screen's one worker thread at below-normal priority; it touches the engine (which
// no audio callback or other thread uses meanwhile) and the files it writes, never the screen.
// Outcomes reach the screen only as posted messages carrying the generation the work was
// started with; a screen that is gone or has moved on to another generation drops them.

// What a pass hands back to the message thread.
struct PassOutcome
{
    juce::var result, analysis, comparison;
    juce::String error;  // empty on success
};

// What the save-and-analysis worker is given, prepared on the message thread.
struct SaveRequest
{
    std::shared_ptr<Engine> engine;
    juce::File passFolder, runFolder;
    juce::var deviceRecord;          // an independent copy, "device_xruns" added with an open device
    bool compareRun = false;
    juce::int64 generation = 0;
    std::uint64_t taskId = 0;        // the queued "save_and_analysis_worker" task (0 without a trace)
    int frames = 0;
    bool keepInstances = false;
};

// Renders the take through the engine until it is finished (block by block, no device buffers,
// denormals off). A throw sets status renderFailed and the finished flag.
void offlineRenderWorker (std::shared_ptr<Engine> engine, std::uint64_t taskId);

// The pass's evidence, its completed result, the analysis and, for the offline pass of a compare
// run, the null test against the online pass; then the final result write. Every standard
// exception becomes the outcome's error text.
PassOutcome saveAndAnalysePass (const SaveRequest& request);

// Posted to the message thread: calls screen->completePass while the generation is current.
template <typename Screen>
class PassResultMessage : public juce::CallbackMessage
{
public:
    PassResultMessage (juce::Component::SafePointer<Screen> target, juce::int64 passGeneration, PassOutcome passOutcome)
        : screen (target), generation (passGeneration), outcome (std::move (passOutcome))
    {
    }

    void messageCallback() override
    {
        if (auto* target = screen.getComponent())
            if (target->run.runGeneration == generation)
                target->completePass (outcome.result, outcome.analysis, outcome.comparison, outcome.error);
    }

private:
    juce::Component::SafePointer<Screen> screen;
    juce::int64 generation;
    PassOutcome outcome;
};

template <typename Screen>
void saveAndAnalysisWorker (juce::Component::SafePointer<Screen> screen, SaveRequest request)
{
    mobilePlatform::lowerThreadPriority();
    auto outcome = saveAndAnalysePass (request);
    const auto generation = request.generation;
    request.engine.reset();
    (new PassResultMessage<Screen> (screen, generation, std::move (outcome)))->post();
}

// A pass stopped before audio: adds the telemetry to the stub result, writes it and posts it.
template <typename Screen>
void stoppedPassWorker (juce::Component::SafePointer<Screen> screen, juce::int64 generation,
                        std::shared_ptr<Engine> engine, juce::var stub, juce::var analysis)
{
    mobilePlatform::lowerThreadPriority();
    PassOutcome outcome;
    outcome.result = stub;
    outcome.analysis = analysis;
    writePassResult (*engine, outcome.result, outcome.error);
    engine.reset();
    (new PassResultMessage<Screen> (screen, generation, std::move (outcome)))->post();
}

// The outcome of exporting a failed run's trace.
struct FailureExportOutcome
{
    juce::int64 generation = 0;
    juce::String failure, exportError;
};

// Records "harness_failure" and exports the trace files into the folder; a failure becomes the
// export error.
FailureExportOutcome exportFailureTrace (telemetry::TestTrace& trace, juce::int64 generation,
                                         const juce::File& folder, const juce::String& failure);

template <typename Screen>
void harnessFailureWorker (juce::Component::SafePointer<Screen> screen, std::shared_ptr<telemetry::TestTrace> trace,
                           juce::int64 generation, juce::File folder, juce::String failure)
{
    mobilePlatform::lowerThreadPriority();
    auto outcome = exportFailureTrace (*trace, generation, folder, failure);
    trace.reset();
    juce::MessageManager::callAsync ([screen, outcome = std::move (outcome)]
                                     {
                                         if (auto* target = screen.getComponent())
                                             target->harnessFailureFinished (outcome);
                                     });
}
} // namespace lab
