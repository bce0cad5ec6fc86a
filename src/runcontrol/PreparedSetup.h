#pragma once

#include "model/ControlBoxIds.h"

#include <juce_core/juce_core.h>

#include <array>

namespace lab
{
// A saved setup read back for editing ("Prepare saved test"): every value the setup controls and
// the 16 instance slots take, validated as a whole before the screen changes anything, with the
// retained inputs copied into a private folder. The screen only applies the answer.

// One instance slot as the saved setup gives it.
struct PreparedSlot
{
    juce::String target;
    bool customised = false;
    double gain = 1.0;
    int midiChannel = 0;
    juce::var savedParameters;           // the saved "parameters" values (void when none)
    juce::File rawStateFile;             // the copy of the saved initial state, when there is one
    juce::Array<juce::var> automation;   // the saved automation entries of this instance
};

// What Prepare loads into the controls.
struct PreparedSetup
{
    int instances = 1;
    std::array<PreparedSlot, 16> slots;  // slots past the instance count hold the setup's target
    int sourceChoice = 1;
    juce::File importedAudioFile;        // the copy behind "Imported audio", else empty
    juce::File importedMidiFile;         // the copy behind "Imported MIDI", else empty
    juce::var routing;                   // the saved "routing" object, else void
    juce::var notesSource;               // the saved "notes" source, else void
    bool variableTempo = false;
    double bpm = 120.0;
    juce::String tempoText;
    double duration = 8.0;
    double tail = 1.0;
    int sampleRate = 48000;
    int blockSize = 256;
    int modeChoice = 1;                  // 1 offline, 2 live, 3 compare
    int startModeChoice = 1;             // 1 cold, 2 warm
    int topologyChoice = 1;              // 1 parallel, 2 serial
    bool monitor = true;
    bool telemetryEnabled = true;
};

// Reads and validates a saved setup (lab::savedSetupConfig with manifests allowed) and copies its
// retained inputs into preparedFolder (created on the first copy): each slot's state as
// "state-<i>.bin" (i from 0, at most 16 MiB), the source file under its own name in the subfolder
// "source" (at most 64 MiB), so that no name of a source can take the place of a state copy.
// The sample rate and block size requested when the test started (the report's "manifest") win
// over those the pass ran with. Throws, checking in this order: "Invalid saved instance count",
// "Invalid gain or MIDI channel in saved slot <n>" (n from 1), the messages of
// lab::copySavedInput, "Invalid saved automation slot", "Saved factory MIDI is unavailable: <id>",
// "Missing saved source file", "Unsupported saved source: <kind>", the tempo text's parse error,
// "Invalid saved duration, release tail or tempo", "Invalid saved sample rate or buffer size".
// Copies already made stay in the folder: the caller deletes it on failure.
PreparedSetup prepareSavedSetup (const juce::var& configuration, const juce::var& reportManifest,
                                 const juce::File& preparedFolder);

// The tempo editor's text of a saved "tempo" object: one "beat:bpm" line per point ("beat:bpm>"
// for a linear point), numbers without a trailing ".0"; "0:<bpm>" without points.
juce::String savedTempoText (const juce::var& tempo);

// The slot targets (of the first `instances` slots) that name an existing plug-in file by an
// absolute path that plug-in discovery never listed and that is not among the added files yet;
// each once, in slot order.
juce::StringArray undiscoveredPluginFiles (const PreparedSetup& setup, const juce::StringArray& targetRowIdentifiers,
                                           const juce::StringArray& addedPluginFiles);

// "Prepared / <plug-in name> / edit the setup, then run", followed by " / added plug-in file: "
// (or "files: ") and the paths when Prepare added plug-in files, so the user sees which
// libraries the setup will load.
juce::String preparedStatusText (const juce::String& pluginName, const juce::StringArray& addedFiles);
} // namespace lab
