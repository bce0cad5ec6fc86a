#pragma once

#include "engine/InstanceSlot.h"

#include <juce_core/juce_core.h>

namespace lab
{
// Freezing what a run depends on into its run folder: the configuration's targets, the run
// folder's name, and the copies of its source file and instance states in "inputs".

// Largest source file a run retains (64 MiB) and largest state file it copies (16 MiB).
constexpr juce::int64 maxRetainedSourceBytes = 67108864;
constexpr juce::int64 maxRetainedStateBytes = 16777216;
// Most "instance_settings" entries a configuration may name.
constexpr int maxInstanceSettings = 16;

// The target of every instance: "instances" (fallback 1, truncated) entries, each element j's
// "target" of "instance_settings", else the configuration's "target" (fallback empty text); kept
// as they are (untrimmed, duplicates and empty texts included).
juce::StringArray instanceTargetsOf (const juce::var& configuration);

// The distinct display names of the trimmed targets of "instance_settings", else of "targets",
// else of "target", in order of first appearance, joined with " + "; "Plug-in" when none. An empty
// display name is not listed.
juce::String targetsLabelOf (const juce::var& configuration,
                             const std::function<juce::String (const juce::String&)>& displayName);

// "<local time %Y%m%d-%H%M%S>-<label sanitised to 26 characters>-<first 8 characters of uuid>".
juce::String runFolderName (const juce::Time& localStart, const juce::String& label, const juce::String& uuid);

// Copies the configuration's source file and every instance state into the inputs folder and
// points the configuration at the copies ("source" and then "instance_settings" move to the end).
// slots is null for a replay (slot states are not consulted). Throws the run's failure texts:
// "Import a source file under 64 MiB first", "Cannot retain input", "Cannot retain edited state",
// "Cannot retain plug-in state", and refuses more than 16 instance settings before copying.
void retainRunInputs (juce::var& configuration, const juce::File& inputsFolder, const InstanceSlots* slots);

// Deletes the copy of the source ("source" and its extension) from a run's inputs folder; the
// states and anything else stay. A test that failed before its capture began keeps no copy of its
// source: its folder is never a saved test, and the source is still where it was copied from.
// Returns true when a copy was deleted.
bool removeRetainedSource (const juce::File& inputsFolder);
} // namespace lab
