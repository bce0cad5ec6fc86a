#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace lab
{
// The recorded signals of a shown test that can be auditioned and shown in the viewers: a label
// and the recording's path inside the run folder, in the order the signal box lists them.
struct AuditionSignal
{
    juce::String label;
    juce::String relativePath;
};

// The signals a report names: for a comparison of two saved tests the null residual, the
// reference and the candidate; for a compare run the online and offline recordings, the null
// residual and the dry input; for any other test the recorded output and the dry input.
std::vector<AuditionSignal> auditionSignals (const juce::var& report);

// A signal whose recording exists: its label and the recording's file.
struct ListedAuditionSignal
{
    juce::String label;
    juce::File file;
};

// The signals whose recordings are regular files inside the run folder (links resolved), in order
// (none without a run folder); the item id of entry i in the signal box is i + 1.
std::vector<ListedAuditionSignal> listedAuditionSignals (const std::vector<AuditionSignal>& signals, const juce::File& runFolder);

// The item id (1-based) to select among the listed labels, given the label chosen before (empty
// when the choice is not kept): the first equal label; else, when the remembered label holds
// " / ", the first label holding its text up to and including the first " / " (the same role for
// another plug-in); else 1. 0 when nothing is listed.
int auditionItemToSelect (const juce::StringArray& labels, const juce::String& rememberedLabel);
} // namespace lab
