#pragma once

#include "analysis/RecordingDecode.h"

#include <cstdint>
#include <vector>

namespace lab::evidence
{
// Level history of mid M = (L + R) / 2 and side S = (L - R) / 2 over a time range: RMS and peak per
// column, or the exact sample values when the range is no longer than the number of columns.
struct MidSideTile
{
    bool valid = false;
    bool stereo = false;
    bool exact = false;
    int64_t startFrame = 0;
    int64_t length = 0;
    double sampleRate = 0.0;
    double levelTop = 0.05;
    double midLevel = -120.0;
    double sideLevel = -120.0;
    bool midLevelValid = false;
    bool sideLevelValid = false;
    std::vector<double> positions; // sample position of each column
    std::vector<float> midRms, sideRms, midPeak, sidePeak;
    std::vector<float> midSamples, sideSamples; // exact mode only
    std::vector<uint8_t> columnValid;
};

// Density of the (S, M) pairs of a time range inside a view box, with the range's correlation.
struct StereoTile
{
    bool valid = false;
    bool stereo = false;
    int side = 0;
    double xLow = -1.0, xHigh = 1.0; // S range
    double yLow = -1.0, yHigh = 1.0; // M range
    int64_t startFrame = 0;
    int64_t length = 0;
    int64_t finitePairs = 0;
    int64_t pairsInView = 0;
    int64_t nonfinitePairs = 0;
    int largestCellCount = 0;
    double recordingCorrelation = 0.0;
    bool recordingCorrelationValid = false;
    double rangeCorrelation = 0.0;
    bool rangeCorrelationValid = false;
    std::vector<int> counts;       // side x side, top (largest M) row first, each row from the smallest S
    std::vector<uint8_t> pixels;   // side x side x 3, RGB in the same order
};

// The time range a tile actually uses: start in 0 .. max(frames - 1, 0), length in 1 .. frames - start.
void clampTileRange (int64_t frames, int64_t& start, int64_t& length) noexcept;

MidSideTile computeMidSideTile (juce::AudioFormatManager& formats, const juce::File& wavFile,
                                const RecordingSummary& summary, int64_t startFrame, int64_t length,
                                int width, const CancelToken& cancelled);

StereoTile computeStereoTile (juce::AudioFormatManager& formats, const juce::File& wavFile,
                              const RecordingSummary& summary, double xLow, double xHigh, double yLow,
                              double yHigh, int64_t startFrame, int64_t length, int side,
                              const CancelToken& cancelled);
} // namespace lab::evidence
