#pragma once

#include "analysis/FftBank.h"
#include "analysis/RecordingDecode.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace lab::evidence
{
// A multi-resolution spectrogram raster of a time range and frequency span: dB level and RGB
// colour of every cell, rows from the highest band down, each row left to right.
struct SpectrogramTile
{
    bool valid = false;
    bool preview = false;
    int columns = 0;
    int rows = 0;
    int64_t startFrame = 0;
    int64_t length = 0;
    double lowFrequency = 0.0;
    double highFrequency = 30000.0;
    bool linearFrequency = false;
    double sampleRate = 0.0;
    double nyquist = 0.0;
    int baseWindowSize = 0;
    int largestWindowSize = 0;
    int hop = 0;              // hop of the smallest window
    double binSpacing = 0.0;  // rate / largest window size
    double topLevel = 0.0;    // level drawn at full intensity
    std::vector<float> levels;    // rows x columns, -120 where nothing was measured
    std::vector<uint8_t> pixels;  // rows x columns x 3
};

struct SpectrogramSettings
{
    bool preview = false;                                // coarse raster, two window sizes per octave
    lab::mobile_analysis::detail::FftBank* bank = nullptr; // may be null
};

SpectrogramTile computeSpectrogramTile (juce::AudioFormatManager& formats, const juce::File& wavFile,
                                        const RecordingSummary& summary, int64_t startFrame, int64_t length,
                                        double lowHz, double highHz, int width, int height, bool linearFrequency,
                                        const CancelToken& cancelled, const SpectrogramSettings& settings);

// At most `wanted` contiguous frame ranges [begin, end) covering frameCount frames, never splitting
// the frames of one raster column (column of frame f: clamp(floor(hop * f * pixelsPerSample), 0,
// columns - 1)).
std::vector<std::pair<int64_t, int64_t>> splitColumns (int64_t frameCount, int wanted, int hop,
                                                       double pixelsPerSample, int columns);

namespace detail
{
// The window family of a spectrogram at a rate: sizes in increasing order.
struct SpectrogramWindowFamily
{
    int baseSize = 0;
    int largestSize = 0;
    int stepsPerOctave = 4;
    int baseHop = 1;
    std::vector<int> sizes;
};
SpectrogramWindowFamily spectrogramWindowFamily (double sampleRate, bool preview);

// One window pass of a spectrogram tile (for measuring the work a tile does).
struct SpectrogramPass
{
    int windowSize = 0, fftSize = 0, hop = 0;
    int64_t frames = 0;   // frame u is centred on firstCentre + u * hop
    int rows = 0;         // raster rows that use the window
    int highestBin = 0;   // highest bin whose power the rows need
    int64_t firstCentre = 0;
    int margin = 0;
};
std::vector<SpectrogramPass> spectrogramPasses (const RecordingSummary& summary, int64_t startFrame, int64_t length,
                                                double lowHz, double highHz, int width, int height,
                                                bool linearFrequency, bool preview);

// The transform size of a window: twice the next power of two (zero padding) below 2^16 points.
int spectrogramFftSize (int windowSize);
} // namespace detail
} // namespace lab::evidence
