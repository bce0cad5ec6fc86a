#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace lab
{
// Registers the audio formats the program reads sources and recordings in: WAV (the default,
// behind the RIFF chunk check), AIFF (without frames its reader cannot read), FLAC (both with frame
// counts bounded by the file's length), Ogg Vorbis and MP3 through libmpg123. Every format manager of the program is filled by this.
void registerAudioFormats (juce::AudioFormatManager& formats);
} // namespace lab
