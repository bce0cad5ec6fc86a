/*
 * Builds the MIDI file and automation list for the first run and compares the parameter states of
 * two runs.
 */
#include "smoke/PrepareSavedCheck.h"

#include "model/Json.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

namespace lab::smoke::prepare
{
juce::MemoryBlock testMidiFileData()
{
    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::noteOn (2, 64, 0.8f), 0.0);
    track.addEvent (juce::MidiMessage::noteOff (2, 64, (juce::uint8) 0), 240.0);
    track.updateMatchedPairs();

    juce::MidiFile file;
    file.setTicksPerQuarterNote (480);
    file.addTrack (track);
    juce::MemoryOutputStream stream (256);
    lab::require (file.writeTo (stream, 1), "Cannot create the test MIDI file");
    return stream.getMemoryBlock();
}

juce::var automationEvents()
{
    return juce::JSON::parse (R"([{"time":0.1,"instance":1,"id":"gain","value":0.93}])");
}

// A first state that is not an object also gives an empty name. Parameters found only in the
// second state are not looked at.
juce::String changedParameter (const juce::var& firstState, const juce::var& secondState)
{
    auto* first = firstState.getDynamicObject();
    if (first == nullptr)
        return {};
    for (const auto& property : first->getProperties())
    {
        const auto name = property.name.toString();
        const auto second = secondState.hasProperty (property.name) ? (double) secondState[property.name] : -1.0;
        // The negated test also reports NaN. A first value of 0.5 missing from the second state
        // differs by 1.5, so its name is returned.
        if (! (std::abs (second - (double) property.value) < 1.0e-6))
            return name;
    }
    return {};
}
} // namespace lab::smoke::prepare
