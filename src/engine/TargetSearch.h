#pragma once

#include "engine/TargetList.h"

#include <juce_core/juce_core.h>

#include <vector>

// One row of the target match list.
struct MatchItem
{
    juce::String identifier;
    juce::String name;
    juce::String detail;
};

namespace lab
{
// What the target search shows for one search text: the target box's items and match rows, the
// item to select, the box's text when nothing is selected and the match-count line.
struct TargetMatches
{
    juce::StringArray identifiers;  // the target box's identifiers; item id = index + 1
    std::vector<MatchItem> items;   // the match list's rows (the box's item texts are their names)
    juce::String keptTarget;        // the active slot's target
    int keptBoxId = 0;              // its item id; 0 = nothing selected (it is not among the matches)
    juce::String hiddenText;        // the box's text when nothing is selected
    juce::String summary;           // "<m> of <n> matching plug-ins" or "<n> plug-ins available"
};

// The rows whose search text contains every space-separated word of the trimmed, lower-cased
// search text (all rows for an empty one), in row order. keptTarget is the active slot's stored
// target ("builtin:synth" when empty).
TargetMatches matchTargets (const TargetRows& rows, const TargetDescriptions& descriptions,
                            const juce::String& searchText, const juce::String& keptTarget);
} // namespace lab
