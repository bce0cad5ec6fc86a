/*
 * Builds the rows of the built-in targets and looks up descriptions and display names by
 * identifier. Lookups are linear and the first match wins; display names fall back from rows to
 * descriptions to the identifier's own text.
 */
#include "engine/TargetList.h"

#include "engine/TargetNames.h"

#include <utility>

namespace lab
{
TargetRows builtinTargetRows()
{
    TargetRows rows;
    for (const auto* identifier : { "builtin:synth", "builtin:gain", "builtin:click", "builtin:dropout" })
    {
        const auto name = builtinTargetName (identifier);
        // The search text is lower-cased because the target search compares lower-cased words
        // against it: the synth row holds "diagnostic synth built-in / diagnostic builtin:synth".
        rows.push_back ({ identifier, name, builtinTargetDetail,
                          (name + " " + builtinTargetDetail + " " + identifier).toLowerCase() });
    }
    return rows;
}

bool isAudioUnitDescription (const juce::PluginDescription& description)
{
    return description.pluginFormatName == "AudioUnit" && isAudioUnitIdentifier (description.fileOrIdentifier);
}

const TargetDescription* findTargetDescription (const TargetDescriptions& descriptions, const juce::String& identifier)
{
    // The result points into the vector, so it is valid only until the list is changed or rebuilt.
    for (const auto& entry : descriptions)
        if (entry.identifier == identifier)
            return &entry;
    return nullptr;
}

TargetDescription* findTargetDescription (TargetDescriptions& descriptions, const juce::String& identifier)
{
    // as_const selects the const overload; without it this function would call itself forever. The
    // cast only removes the constness added here.
    return const_cast<TargetDescription*> (findTargetDescription (std::as_const (descriptions), identifier));
}

juce::String targetDisplayName (const TargetRows& rows, const TargetDescriptions& descriptions,
                                const juce::String& identifier)
{
    for (const auto& row : rows)
        if (row.identifier == identifier && row.name.isNotEmpty())
            return row.name;

    if (const auto* entry = findTargetDescription (descriptions, identifier))
        if (entry->description.name.isNotEmpty())
            return entry->description.name;

    if (const auto name = targetNameFromIdentifier (identifier); name.isNotEmpty())
        return name;
    return identifier;
}
} // namespace lab
