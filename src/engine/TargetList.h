#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

// The targets an instance slot can host: one row per target for the target search (the four
// built-in processors, then the discovered plug-ins) and one description per discovered plug-in.
// Plain values; the main screen owns both lists and uses them on the message thread.
namespace lab
{
// One row of the target list.
struct TargetRow
{
    juce::String identifier;  // unique within the list
    juce::String name;        // display name
    juce::String detail;      // "Built-in / Diagnostic", or the format label and " / " vendor
    juce::String searchText;  // lower case; what the target search matches
};

// One discovered plug-in (none for the built-in targets).
struct TargetDescription
{
    juce::String identifier;              // as discovered; never changed by resolution
    juce::PluginDescription description;  // a stub until resolved, then the full description
    bool resolved = false;                // the description is final
};

using TargetRows = std::vector<TargetRow>;
using TargetDescriptions = std::vector<TargetDescription>;

// The detail text of a built-in row.
inline constexpr const char* builtinTargetDetail = "Built-in / Diagnostic";

// The four built-in rows: synth, gain, click, dropout.
TargetRows builtinTargetRows();

// A description that needs no scan to be final: format "AudioUnit" and an "AudioUnit:" identifier.
bool isAudioUnitDescription (const juce::PluginDescription& description);

// The description with exactly this identifier (case-sensitive), or null.
const TargetDescription* findTargetDescription (const TargetDescriptions& descriptions, const juce::String& identifier);
TargetDescription* findTargetDescription (TargetDescriptions& descriptions, const juce::String& identifier);

// The name shown for a target: its first row with a name, else its description's name, else the
// name from the identifier, else the identifier itself.
juce::String targetDisplayName (const TargetRows& rows, const TargetDescriptions& descriptions,
                                const juce::String& identifier);
} // namespace lab
