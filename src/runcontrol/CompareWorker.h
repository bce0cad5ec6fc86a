#pragma once

#include "platform/MobilePlatform.h"
#include "runcontrol/SavedTestComparison.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>

namespace lab
{
// The worker of a comparison of two saved tests and what it posts back. The worker runs on the
// screen's one worker thread at below-normal priority and touches only its own copies of the
// folders and the files it writes; the screen is reached only through the posted outcome, which
// carries the generation the comparison was started with, so that a screen that moved on (or is
// gone) drops it.

// The outcome of one comparison: the new folder and its report, or the error text.
struct ComparisonOutcome
{
    juce::int64 generation = 0;
    juce::File folder;     // empty on failure
    juce::var report;      // null on failure
    juce::String error;    // empty on success
};

// Runs lab::compareSavedTests and turns a thrown standard exception into the error text.
ComparisonOutcome runSavedTestComparison (juce::int64 generation, const juce::File& referenceFolder,
                                          const juce::File& candidateFolder, const juce::File& runsFolder);

// The status line after a comparison: "Compare failed: " + the error text, or "Compared / " + the
// new report's plug-in name (fallback "Plug-in").
juce::String comparisonStatusText (const ComparisonOutcome& outcome);

// Body of the worker thread: compares, then posts the outcome to screen->compareFinished on the
// message thread. Nothing is delivered once the screen is gone.
template <typename Screen>
void compareWorker (juce::Component::SafePointer<Screen> screen, juce::int64 generation, juce::File referenceFolder,
                    juce::File candidateFolder, juce::File runsFolder)
{
    mobilePlatform::lowerThreadPriority();
    auto outcome = runSavedTestComparison (generation, referenceFolder, candidateFolder, runsFolder);
    juce::MessageManager::callAsync ([screen, outcome = std::move (outcome)]
                                     {
                                         if (auto* target = screen.getComponent())
                                             target->compareFinished (outcome);
                                     });
}
} // namespace lab
