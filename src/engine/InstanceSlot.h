#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

namespace lab
{
//==============================================================================
// The settings of one of the 16 instance slots: what the slot hosts and the state, MIDI channel
// filter and mix gain it carries into a test. A plain value owned by the main screen; copying a
// slot copies every field (the saved-parameter object stays shared until a capture replaces it by
// its own copy).
struct InstanceSlot
{
    static constexpr juce::int64 maxEditedStateBytes = 16 * 1024 * 1024;

    juce::String target { "builtin:synth" };  // slots 2-16 follow slot 1 unless customised
    bool customised = false;
    juce::File rawStateFile;                  // imported raw state; used when it exists as a file
    juce::MemoryBlock editedState;            // at most maxEditedStateBytes
    juce::String stateTarget;                 // the target the edited state belongs to
    juce::var savedParameters;                // {key: normalised value} from a prepared saved test
    juce::Array<juce::var> automation;        // scheduled automation from a prepared saved test
    int midiChannel = 0;                      // 0 = any, 1-16
    double gain = 1.0;                        // 0-4

    // Reads the processor's state into editedState (the caller sets stateTarget) and refreshes the
    // saved parameter values the slot already holds from the processor. Throws std::runtime_error
    // "Edited plug-in state exceeds 16 MiB" and leaves the slot unchanged when the state is larger.
    void captureState (juce::AudioProcessor& processor);

    // Forgets the imported and edited state and the saved parameters (automation, channel and
    // gain stay).
    void clearState();
};

inline constexpr int slotCount = 16;
using InstanceSlots = std::array<InstanceSlot, slotCount>;
} // namespace lab
