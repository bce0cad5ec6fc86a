#pragma once

#include <juce_core/juce_core.h>

// One of the main screen's 16 instance slots: the target and the state an instance of a test
// starts from. Slots 2-16 follow slot 1's target until they are customised.
struct InstanceSlot
{
    juce::String target { "builtin:synth" };
    bool customised = false;
    juce::File rawStateFile;              // imported raw plug-in state, used when it exists
    juce::MemoryBlock editedState;        // captured plug-in state, at most 16 MiB
    juce::String stateTarget;             // the target the edited state belongs to
    juce::var savedParameters;            // parameter values by key from a prepared saved test
    juce::Array<juce::var> automation;    // scheduled automation from a prepared saved test
    int midiChannel = 0;                  // 0 = any, 1-16
    double gain = 1.0;                    // mix gain 0-4
};
