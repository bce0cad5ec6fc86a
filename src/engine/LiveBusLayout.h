#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace lab
{
// Gives a processor that is about to play live a bus layout with an active main output for a
// device with the given number of output channels: mono for a one-channel device, else stereo,
// trying the other width and a mono or disabled main input next, first with every other bus off
// and then with the others as they are. A MIDI effect needs no output. Returns false when no
// layout with output channels can be found. Call it while the processor is not prepared.
bool negotiateLiveBusLayout (juce::AudioProcessor& processor, int deviceOutputs);
} // namespace lab
