#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace lab
{
// Registers the audio formats the program reads sources and recordings in: WAV (the default,
// behind the RIFF chunk check), AIFF (without frames its reader cannot read, its frame count
// bounded by the file's length), FLAC (its frame count the frames the stream holds), Ogg Vorbis
// and MP3 through libmpg123. Every format manager of the program is filled by this.
void registerAudioFormats (juce::AudioFormatManager& formats);

// A reader of the file by the first format that takes its extension and its content, reading
// through a descriptor opened without blocking and checked as a regular file (openRegularFileStream);
// nullptr when no format reads it or it is no regular file.
std::unique_ptr<juce::AudioFormatReader> createRegularFileReader (juce::AudioFormatManager& formats,
                                                                  const juce::File& file);
} // namespace lab
