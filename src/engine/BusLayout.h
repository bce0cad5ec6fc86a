#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace lab
{
// Asks a processor for a stereo main input and main output with every other bus off. A processor
// that refuses (a mono effect with a side input, say) is asked again with its main buses as they
// are and every other bus off. A layout counts only when no input bus but the main one is left
// enabled; the outcome is judged by the caller through the processor's channel counts.
void requestMainBusLayout (juce::AudioProcessor& processor);

// Channels of the enabled main input bus (0 without one): the only input channels that receive
// the source. They come first in the processor's buffer.
int mainInputChannelCount (const juce::AudioProcessor& processor);

// Names of the enabled input buses other than the main one: buses the processor would not turn
// off. Their channels receive silence, never the source.
juce::StringArray silencedInputBusNames (const juce::AudioProcessor& processor);
} // namespace lab
