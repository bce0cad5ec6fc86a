#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Naming rules for target identifiers: what a slot, the roster, the run label and the reports show
// for a target. Pure functions; any thread.
namespace lab
{
// The name of a built-in target ("Diagnostic Synth" for "builtin:synth" ...), else empty.
juce::String builtinTargetName (const juce::String& identifier);

// True for an identifier that begins with "AudioUnit:", in any case.
bool isAudioUnitIdentifier (const juce::String& identifier);

// The name derived from the identifier alone: the built-in name, or the file name of a path
// without its plug-in extension (".vst3", ".vst", ".component", ".lv2", ".dll", ".so", cut at the
// last dot unless that dot is the first character), or what follows "AudioUnit:"; trimmed.
juce::String targetNameFromIdentifier (const juce::String& identifier);

// The label a format name is shown with: "VST" (any case) is "VST2"; others are unchanged.
juce::String formatLabel (const juce::String& formatName);

// Format text of an instance: "Fixture" for a built-in target, else the label of the hosted
// plug-in's format when its description names one, else guessed from the identifier's extension
// ("AudioUnit", "VST3", "VST2", "LV2"; "VST3" when nothing matches).
juce::String targetFormatName (juce::AudioProcessor& processor, const juce::String& identifier);
} // namespace lab
