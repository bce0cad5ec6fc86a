#pragma once

// Puts the program's X error handlers back after every call the host makes to a hosted plug-in's
// editor, whenever it makes it (a toolkit the editor starts can replace them with handlers that
// end the process, and the next X error of anyone would).
#include <juce_audio_processors/juce_audio_processors.h>

namespace lab
{
// After each call to the plug-in's editor, the handlers are put back before any other X call. A
// VST2 plug-in's dispatcher is routed through one that does it after each editor call (the size
// query, open, idle and close, all on the message thread); its own dispatcher is
// kept in the instance's host field, so the audio thread's calls look nothing up. For VST3 the
// host calls back right after every editor view is attached (for every instance, from the first
// watched one on). Any other processor, or one already watched, is left alone. Message thread,
// before the instance's editor is made.
void watchEditorOpens (juce::AudioProcessor& processor);
} // namespace lab
