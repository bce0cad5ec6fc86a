#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <vector>

namespace lab::mobile_analysis
{
constexpr int reportSpectrogramBands = 512;
constexpr int reportSpectrogramMaxColumns = 2048;

// The report's adaptive multi-window spectrogram of a whole capture.
struct SpectrogramImage
{
    int baseWindow = 0;            // smallest window size in samples
    int largestWindow = 0;         // largest window size in samples
    int hop = 0;                   // samples between output columns (baseWindow / 8)
    int columns = 0;               // output columns, at most 2048
    double lowestResolvedHz = 0.0; // lowest centre frequency used to choose windows
    double ceilingHz = 30000.0;    // top of the frequency axis
    double topDb = 0.0;            // top of the colour scale (multiple of 12, never below 0)
    std::vector<float> levelsDb;   // 512 x columns dBFS, row-major, row 0 the highest band
    juce::Image image;             // RGB, columns x 512, row 0 the highest band
};

// 512 shifted-log bands from 0 Hz to the display ceiling over at most 2048 columns; the first two
// channels are analysed. Defaults (no image) for an empty capture or an invalid rate.
SpectrogramImage renderSpectrogramImage (const juce::AudioBuffer<float>& capture, double sampleRate);

// A new software RGB image from a packed raster of 3 bytes (red, green, blue) per pixel.
juce::Image copyRgbToImage (const uint8_t* rgb, int width, int height);
} // namespace lab::mobile_analysis
