#include "audiofiles/AudioFormats.h"

#include "audiofiles/CheckedAiffAudioFormat.h"
#include "audiofiles/CheckedFlacAudioFormat.h"
#include "audiofiles/CheckedWavAudioFormat.h"
#include "audiofiles/Mpg123AudioFormat.h"

namespace lab
{
void registerAudioFormats (juce::AudioFormatManager& formats)
{
    formats.registerFormat (new CheckedWavAudioFormat(), true);
    formats.registerFormat (new CheckedAiffAudioFormat(), false);
    formats.registerFormat (new CheckedFlacAudioFormat(), false);
    formats.registerFormat (new juce::OggVorbisAudioFormat(), false);
    formats.registerFormat (new Mpg123AudioFormat(), false);
}
} // namespace lab
