/*
 * Runs one comparison and packs its result or its failure into a single outcome, from which the
 * status line is later built. The error text alone tells the two apart.
 */
#include "runcontrol/CompareWorker.h"

#include "runcontrol/SavedRunReaders.h"

#include <exception>

namespace lab
{
ComparisonOutcome runSavedTestComparison (juce::int64 generation, const juce::File& referenceFolder,
                                          const juce::File& candidateFolder, const juce::File& runsFolder)
{
    ComparisonOutcome outcome;
    outcome.generation = generation;
    try
    {
        juce::var report;
        auto folder = compareSavedTests (referenceFolder, candidateFolder, runsFolder, report);
        outcome.folder = folder;
        outcome.report = report;
    }
    catch (const std::exception& e)
    {
        outcome.folder = juce::File();
        outcome.report = juce::var();
        outcome.error = juce::String::fromUTF8 (e.what());
        // An exception with an empty message still needs a text here, or comparisonStatusText
        // would report the failed comparison as a success.
        if (outcome.error.isEmpty())
            outcome.error = "Unknown error";
    }
    return outcome;
}

juce::String comparisonStatusText (const ComparisonOutcome& outcome)
{
    if (outcome.error.isNotEmpty())
        return "Compare failed: " + outcome.error;
    return "Compared / " + savedTestPluginName (outcome.report, "Plug-in");
}
} // namespace lab
