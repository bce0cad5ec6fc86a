#pragma once

#include "engine/InstanceSlot.h"
#include "engine/SlotRules.h"

#include <juce_core/juce_core.h>

namespace lab::ui
{
// The values of the main screen's setup controls that a run configuration is built from: the
// selected ids of the boxes, the slider values and toggles as they stand, and the screen's
// prepared and imported inputs.
struct SetupControlValues
{
    SlotSelection selection;           // active slot and the target box's valid choice
    int lifecycleId = 1;
    int executionId = 1;
    int instanceCountId = 1;
    int routingId = 1;
    double duration = 8.0;
    double tail = 1.0;
    int sampleRateId = 48000;
    int bufferSizeId = 256;
    bool monitor = false;
    bool telemetry = true;
    juce::var preparedRouting;
    int tempoModeId = 1;
    double bpm = 120.0;
    juce::String tempoText;
    int sourceId = 1;
    juce::File importedAudioFile, importedMidiFile;
    juce::var preparedNotes;
};

// A fresh run configuration document from the controls and the instance slots, keys in the
// document's order. Values pass through unchecked (the run model's check judges them when the
// test starts). Throws std::runtime_error with the parser's text when variable tempo is chosen
// and the tempo map text does not parse.
juce::var runConfigurationFromControls (const SetupControlValues& controls, const InstanceSlots& slots);

// The "tempo" object of the controls (same failure).
juce::var tempoConfiguration (int tempoModeId, double bpm, const juce::String& tempoText);

// The "source" object of a source box id.
juce::var sourceConfiguration (int sourceId, const juce::File& importedAudioFile, const juce::File& importedMidiFile,
                               const juce::var& preparedNotes);
} // namespace lab::ui
