// Any bytes as a recorded WAV file: decoded once, then every tile computed from the decoded
// samples and again from the file.
#include "FuzzSupport.h"

#include "analysis/FrequencyTile.h"
#include "analysis/RecordingDecode.h"
#include "analysis/SpectrogramTile.h"
#include "analysis/StereoTiles.h"
#include "audiofiles/AudioFormats.h"

namespace
{
// The length passed to all four tiles is capped: 150000 frames give 20000, while 500 stay 500.
void computeTiles (juce::AudioFormatManager& formats, const juce::File& wav, const lab::evidence::RecordingSummary& summary)
{
    using namespace lab::evidence;
    const auto length = std::min<int64_t> (summary.frames, 20000);
    computeSpectrogramTile (formats, wav, summary, 0, length, 20.0, summary.displayCeiling, 32, 16, false, {}, {});
    computeFrequencyTile (formats, wav, summary, 0, length, 20.0, summary.displayCeiling, false, 10, {}, nullptr);
    computeMidSideTile (formats, wav, summary, 0, length, 32, {});
    computeStereoTile (formats, wav, summary, -1.0, 1.0, -1.0, 1.0, 0, length, 0, {});
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static juce::AudioFormatManager formats;
    // The comma expression registers the formats and yields true. Being a static initialiser, it
    // runs on the first input only, and later inputs reuse the same manager.
    static const bool registered = (lab::registerAudioFormats (formats), true);
    juce::ignoreUnused (registered);

    const auto wav = lab::fuzz::writeInput ("output.wav", data, size);
    const auto summary = lab::evidence::decodeRecording (formats, wav, {}, {});
    // An invalid summary has nothing to tile, and above 200000 frames the input is dropped to keep
    // runs short.
    if (! summary.valid || summary.frames > 200000)
        return 0;
    computeTiles (formats, wav, summary);
    auto fromFile = summary;
    // The copy keeps the summary's other values but gives up the decoded samples, so the second
    // pass has to go back to the WAV file.
    fromFile.decoded.reset();
    computeTiles (formats, wav, fromFile);
    return 0;
}
