// The MIDI timeline reader on any file, and the marker texts of what it accepts.
#include "FuzzSupport.h"

#include "model/MidiTimeline.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto timeline = lab::midi::readTimeline (lab::fuzz::writeInput ("midi-timeline.json", data, size));
    for (const auto& event : timeline.events)
        juce::ignoreUnused (lab::midi::describeEvent (event));
    return 0;
}
