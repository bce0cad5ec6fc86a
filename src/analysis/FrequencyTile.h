#pragma once

#include "analysis/FftBank.h"
#include "analysis/RecordingDecode.h"

#include <cstdint>
#include <vector>

namespace lab::evidence
{
// Blackman-Harris peak hold of a time range and frequency span: the highest mean-channel power of
// each kept FFT bin over every analysis frame of the range, in dBFS.
struct FrequencyTile
{
    bool valid = false;
    int fftSize = 8192;
    int hop = 2048;
    double sampleRate = 0.0;
    double nyquist = 0.0;
    double binSpacing = 0.0;
    double lowFrequency = 0.0;
    double highFrequency = 30000.0;
    bool linearFrequency = false;
    int64_t startFrame = 0;
    int64_t length = 0;
    int64_t nonfiniteSamples = 0; // on the first channel, once per frame that covers the sample
    std::vector<double> frequencies;
    std::vector<float> levels; // dBFS, never below -120
};

// fftOrder 10 .. 17 is used as is; any other value picks the order from the span. bank may be null
// (the computation then makes its own FFT engines).
FrequencyTile computeFrequencyTile (juce::AudioFormatManager& formats, const juce::File& wavFile,
                                    const RecordingSummary& summary, int64_t startFrame, int64_t length,
                                    double lowHz, double highHz, bool linearFrequency, int fftOrder,
                                    const CancelToken& cancelled,
                                    lab::mobile_analysis::detail::FftBank* bank);

namespace detail
{
// Time range and frequency span a frequency or spectrogram tile actually uses.
struct TileSpan
{
    int64_t start = 0, length = 1;
    double low = 0.0, high = 30000.0, ceiling = 30000.0;
};
TileSpan clampTileSpan (const RecordingSummary& summary, int64_t start, int64_t length, double lowHz, double highHz);
} // namespace detail
} // namespace lab::evidence
