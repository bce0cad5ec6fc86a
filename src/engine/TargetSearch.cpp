/*
 * Filters the target rows by the typed words and prepares the texts around the list. The kept
 * target is looked up among the matches but described from the full lists, so its name is still
 * found when the filter hides it.
 */
#include "engine/TargetSearch.h"

#include "engine/SlotRules.h"

namespace lab
{
TargetMatches matchTargets (const TargetRows& rows, const TargetDescriptions& descriptions,
                            const juce::String& searchText, const juce::String& keptTarget)
{
    const auto query = searchText.trim().toLowerCase();
    const bool hasWords = query.isNotEmpty();
    // Doubled spaces give empty words, which every text contains, so they filter nothing.
    const auto words = hasWords ? juce::StringArray::fromTokens (query, " ", "") : juce::StringArray();

    TargetMatches matches;
    for (const auto& row : rows)
    {
        bool matchesAll = true;
        // Words may match in any order. Of the four built-in rows, "diag synth" keeps synth, click
        // and dropout but not gain, giving "3 of 4 matching plug-ins".
        for (const auto& word : words)
            matchesAll = matchesAll && row.searchText.contains (word);
        if (! matchesAll)
            continue;
        // Both lists grow together, so one index addresses the same target in each.
        matches.identifiers.add (row.identifier);
        matches.items.push_back ({ row.identifier, row.name, row.detail });
    }

    matches.keptTarget = keptTarget.isEmpty() ? juce::String (defaultTarget) : keptTarget;
    matches.keptBoxId = boxIdForTarget (matches.identifiers, matches.keptTarget);
    const auto keptName = targetDisplayName (rows, descriptions, matches.keptTarget);
    matches.hiddenText = hasWords ? "Match hidden (keeping: " + keptName + ")" : "Unavailable: " + keptName;
    matches.summary = hasWords ? juce::String ((int) matches.items.size()) + " of " + juce::String ((int) rows.size())
                                     + " matching plug-ins"
                               : juce::String ((int) rows.size()) + " plug-ins available";
    return matches;
}
} // namespace lab
