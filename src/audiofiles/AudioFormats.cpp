/*
 * Fills a format manager with the program's readers, and opens a file by trying the formats that
 * accept its extension.
 */
#include "audiofiles/AudioFormats.h"

#include "audiofiles/CheckedAiffAudioFormat.h"
#include "audiofiles/CheckedFlacAudioFormat.h"
#include "audiofiles/CheckedWavAudioFormat.h"
#include "audiofiles/Mpg123AudioFormat.h"
#include "model/RegularFile.h"

namespace lab
{
void registerAudioFormats (juce::AudioFormatManager& formats)
{
    // The manager owns the formats from here on, and createRegularFileReader tries them in this
    // order.
    formats.registerFormat (new CheckedWavAudioFormat(), true);
    formats.registerFormat (new CheckedAiffAudioFormat(), false);
    formats.registerFormat (new CheckedFlacAudioFormat(), false);
    formats.registerFormat (new juce::OggVorbisAudioFormat(), false);
    formats.registerFormat (new Mpg123AudioFormat(), false);
}

std::unique_ptr<juce::AudioFormatReader> createRegularFileReader (juce::AudioFormatManager& formats,
                                                                  const juce::File& file)
{
    for (int i = 0; i < formats.getNumKnownFormats(); ++i)
    {
        auto* format = formats.getKnownFormat (i);
        if (format == nullptr || ! format->canHandleFile (file))
            continue;
        // Each try needs a new stream, because the format that failed before has deleted its own.
        auto stream = openRegularFileStream (file);
        if (stream == nullptr)
            return {};
        // The reader owns the stream on success; true has it deleted on failure.
        if (auto* reader = format->createReaderFor (stream.release(), true))
            return std::unique_ptr<juce::AudioFormatReader> (reader);
    }
    return {};
}
} // namespace lab
