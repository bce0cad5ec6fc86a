#pragma once

// Puts the program's X error handlers back after every open of a hosted VST2 plug-in's editor,
// whenever the host opens it (a toolkit the editor starts can replace them with handlers that end
// the process, and the next X error of anyone would).
#include <juce_audio_processors/juce_audio_processors.h>

namespace lab
{
// Routes a VST2 plug-in's dispatcher through one that, after the plug-in opened its editor, puts
// the handlers back before any other X call. The plug-in's own dispatcher is kept in the
// instance's host field, so the audio thread's calls look nothing up. Any other processor, or one
// already watched, is left alone. Message thread, before the instance's editor is made.
void watchVst2EditorOpens (juce::AudioProcessor& processor);
} // namespace lab
