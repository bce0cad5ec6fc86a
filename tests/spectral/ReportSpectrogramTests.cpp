/*
 * Tests the rendering of a capture as a spectrogram: renderSpectrogramImage takes a buffer and a
 * rate and returns levels in dB, an RGB image of them and the settings it chose. The helpers build
 * gated sines and find the band a frequency falls into, so that a test can compare one band and
 * column with a level worked out by hand. Levels and image share one layout of 512 bands, with the
 * highest frequencies in row 0.
 */
#include "analysis/ColourScale.h"
#include "analysis/ReportSpectrogram.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace lab::mobile_analysis;

namespace
{
// The sine sounds for from <= t < to, in seconds, and the rest stays silent; the defaults cover
// the whole buffer. Its phase runs from the buffer's start, so a gate can open in mid-cycle, and
// all channels carry the same samples.
juce::AudioBuffer<float> sine (int channels, double rate, double seconds, double frequency, float amplitude,
                               double from = 0.0, double to = 1e9)
{
    const int frames = (int) std::lround (seconds * rate);
    juce::AudioBuffer<float> buffer (channels, frames);
    buffer.clear();
    for (int i = 0; i < frames; ++i)
    {
        const double t = i / rate;
        if (t < from || t >= to)
            continue;
        const auto v = (float) (amplitude * std::sin (2.0 * M_PI * frequency * t));
        for (int c = 0; c < channels; ++c)
            buffer.setSample (c, i, v);
    }
    return buffer;
}

// Band whose edges hold a frequency (row 0 at the top of the shifted-log axis).
int bandOf (double frequency, double ceiling)
{
    // Searches the edges 20 * expm1 (L * (1 - k / 512)), which run from the ceiling at k = 0 down
    // to 0 Hz at k = 512. With a ceiling of 30000, L = ln(1501) = 7.314 and 1000 Hz lies in band
    // 236, about 996 to 1011 Hz. The upper edge is excluded, so a frequency at or above the
    // ceiling gives -1.
    const double L = std::log1p (ceiling / 20.0);
    for (int k = 0; k < reportSpectrogramBands; ++k)
    {
        const double lower = 20.0 * std::expm1 (L * (1.0 - (k + 1) / 512.0));
        const double upper = 20.0 * std::expm1 (L * (1.0 - k / 512.0));
        if (frequency >= lower && frequency < upper)
            return k;
    }
    return -1;
}

float level (const SpectrogramImage& s, int band, int column)
{
    // Levels are stored band by band, each a run of s.columns values. The band must be a real row,
    // not the -1 that bandOf can return.
    return s.levelsDb[(size_t) band * (size_t) s.columns + (size_t) column];
}

juce::Colour pixel (const SpectrogramImage& s, int band, int column)
{
    return s.image.getPixelAt (column, band);
}

void expectRgb (juce::Colour c, int r, int g, int b, const std::string& where)
{
    EXPECT_EQ ((int) c.getRed(), r) << where;
    EXPECT_EQ ((int) c.getGreen(), g) << where;
    EXPECT_EQ ((int) c.getBlue(), b) << where;
}
} // namespace

TEST (ReportSpectrogram, SetUpFollowsTheRateAndLength)
{
    // The hop is an eighth of the base window, and the largest window is 64 times the base.
    // Columns are frames / hop, rounded up and capped at 2048: 22050 / 64 = 344.5 gives 345, 48000
    // / 256 = 187.5 gives 188, and ten seconds at 48 kHz would need 7500.
    const struct { double rate; double seconds; int base, hop, largest, columns; double lowest, ceiling; } cases[] = {
        { 48000, 1.0, 512, 64, 32768, 750, 20, 30000 },
        { 44100, 0.5, 512, 64, 32768, 345, 20, 30000 },
        { 96000, 0.5, 1024, 128, 65536, 375, 20, 48000 },
        { 192000, 0.25, 2048, 256, 131072, 188, 20, 96000 },
        { 8000, 1.0, 256, 32, 16384, 250, 20, 30000 },
        { 48000, 10.0, 512, 64, 32768, 2048, 20, 30000 },
    };
    for (const auto& c : cases)
    {
        const auto buffer = sine (1, c.rate, c.seconds, 440, 0.1f);
        const auto s = renderSpectrogramImage (buffer, c.rate);
        EXPECT_EQ (s.baseWindow, c.base) << c.rate;
        EXPECT_EQ (s.hop, c.hop) << c.rate;
        EXPECT_EQ (s.largestWindow, c.largest) << c.rate;
        EXPECT_EQ (s.columns, c.columns) << c.rate << " " << c.seconds;
        EXPECT_DOUBLE_EQ (s.lowestResolvedHz, c.lowest) << c.rate;
        EXPECT_DOUBLE_EQ (s.ceilingHz, c.ceiling) << c.rate;
        EXPECT_EQ (s.levelsDb.size(), (size_t) c.columns * 512);
        EXPECT_EQ (s.image.getWidth(), c.columns);
        EXPECT_EQ (s.image.getHeight(), 512);
        EXPECT_TRUE (s.image.getFormat() == juce::Image::RGB);
    }

    // A single sample must still give one column, not zero.
    juce::AudioBuffer<float> one (2, 1);
    one.clear();
    EXPECT_EQ (renderSpectrogramImage (one, 48000).columns, 1);
}

TEST (ReportSpectrogram, InvalidInputGivesTheDefaults)
{
    const auto buffer = sine (2, 48000, 0.1, 440, 0.5f);
    juce::AudioBuffer<float> empty (2, 0), noChannels (0, 100);
    for (const auto& s : { renderSpectrogramImage (empty, 48000), renderSpectrogramImage (noChannels, 48000),
                           renderSpectrogramImage (buffer, 0), renderSpectrogramImage (buffer, -1),
                           renderSpectrogramImage (buffer, std::numeric_limits<double>::quiet_NaN()),
                           renderSpectrogramImage (buffer, std::numeric_limits<double>::infinity()) })
    {
        EXPECT_EQ (s.columns, 0);
        EXPECT_EQ (s.baseWindow, 0);
        EXPECT_TRUE (s.levelsDb.empty());
        EXPECT_TRUE (s.image.isNull());
        EXPECT_EQ (s.ceilingHz, 30000.0);
    }
}

// A stereo sine of amplitude 0.5 reads about -6 dBFS in its band, well above every band an octave
// away; bands above Nyquist are the floor in the unavailable colour.
TEST (ReportSpectrogram, PureSinePeaksInItsBand)
{
    for (const double frequency : { 1000.0, 9000.0, 110.0 })
    {
        auto buffer = sine (2, 48000, 2.0, frequency, 0.5f);
        buffer.setSample (0, 30000, std::numeric_limits<float>::quiet_NaN()); // counts as 0 in its frames
        const auto s = renderSpectrogramImage (buffer, 48000);
        const int band = bandOf (frequency, s.ceilingHz);
        const int column = s.columns / 2;
        ASSERT_GE (band, 0);

        int loudest = 0;
        for (int k = 0; k < 512; ++k)
        {
            ASSERT_TRUE (std::isfinite (level (s, k, column)));
            if (level (s, k, column) > level (s, loudest, column))
                loudest = k;
        }
        EXPECT_NEAR (loudest, band, 1) << frequency;
        EXPECT_NEAR (level (s, band, column), -6.02, 0.6) << frequency;
        EXPECT_LT (level (s, bandOf (frequency * 2.2, s.ceilingHz), column), -60.0) << frequency;
        EXPECT_LT (level (s, bandOf (frequency / 2.2, s.ceilingHz), column), -60.0) << frequency;
        EXPECT_EQ (s.topDb, 0.0);

        // With the scale top at 0, the 120 dB range maps to 0..1, so -6.02 becomes 113.98 / 120 =
        // 0.95.
        const auto colour = colourForLevel ((level (s, band, column) + 120.0) / 120.0);
        expectRgb (pixel (s, band, column), colour.red, colour.green, colour.blue, "peak pixel");

        for (int k = 0; k < 512; ++k)
        {
            const double L = std::log1p (s.ceilingHz / 20.0);
            // Skips bands whose lower edge is below the 24000 Hz Nyquist: a band that straddles it
            // still holds real signal, so only bands wholly above it are unavailable.
            if (20.0 * std::expm1 (L * (1.0 - (k + 1) / 512.0)) < 24000.0)
                continue;
            for (const int t : { 0, column, s.columns - 1 })
            {
                ASSERT_EQ (level (s, k, t), -120.0f);
                expectRgb (pixel (s, k, t), 48, 56, 74, "unavailable band");
            }
        }
    }
}

// A burst in the second half shows in the columns it covers and not before it.
TEST (ReportSpectrogram, BurstPeaksInTheRightColumns)
{
    const double rate = 48000;
    const auto buffer = sine (2, rate, 2.0, 2000.0, 0.5f, 1.25, 1.5);
    const auto s = renderSpectrogramImage (buffer, rate);
    const int band = bandOf (2000.0, s.ceilingHz);
    // Two seconds make 96000 / 64 = 1500 columns, so a column is 64 samples: 1.25 s falls in
    // column 937 and 1.5 s in column 1125.
    const auto columnAt = [&] (double seconds) { return (int) (seconds * rate * s.columns / buffer.getNumSamples()); };

    int loudestColumn = 0;
    for (int t = 0; t < s.columns; ++t)
        if (level (s, band, t) > level (s, band, loudestColumn))
            loudestColumn = t;

    EXPECT_GE (loudestColumn, columnAt (1.25));
    EXPECT_LT (loudestColumn, columnAt (1.5));
    EXPECT_NEAR (level (s, band, columnAt (1.375)), -6.02, 0.6);
    // A 32768-sample window spans 0.68 s, so at 0.5 s none can reach the burst and the level must
    // be near the floor. At 1.2 s and 1.8 s long windows can still overlap it, hence the looser
    // bounds.
    EXPECT_LT (level (s, band, columnAt (0.5)), -100.0);
    EXPECT_LT (level (s, band, columnAt (1.2)), -40.0);
    EXPECT_LT (level (s, band, columnAt (1.8)), -40.0);

    // Just outside the burst the long windows are corrected down by the short-window envelope
    // taken as an amplitude (10^(dB/20)); the level falls off within a few columns of each end.
    EXPECT_NEAR (level (s, band, columnAt (1.25) - 1), -26.96, 1.0);
    EXPECT_NEAR (level (s, band, columnAt (1.5) + 1), -28.33, 1.0);
}

TEST (ReportSpectrogram, SilenceIsTheFloorInTheLowestColour)
{
    juce::AudioBuffer<float> silence (2, 24000);
    silence.clear();
    const auto s = renderSpectrogramImage (silence, 48000);
    ASSERT_EQ (s.columns, 375);
    EXPECT_EQ (s.topDb, 0.0);
    for (const float v : s.levelsDb)
        ASSERT_EQ (v, -120.0f);

    // 23999 Hz sits just under Nyquist, in band 15, so bands 0 to 14 are unavailable. Both regions
    // hold -120 dB, and only the colour tells them apart.
    const int firstAvailable = bandOf (23999.0, s.ceilingHz);
    for (int k = 0; k < 512; ++k)
        for (int t = 0; t < s.columns; t += 37)
        {
            if (k < firstAvailable)
                expectRgb (pixel (s, k, t), 48, 56, 74, "unavailable");
            else
                expectRgb (pixel (s, k, t), 10, 16, 28, "silence");
        }
}

// Only the first two channels count and the power is the channel mean: a mono capture equals the
// same signal on two channels, and a third channel changes nothing.
TEST (ReportSpectrogram, MonoCaptureEqualsTheSameSignalOnBothChannels)
{
    const auto mono = sine (1, 48000, 0.75, 3000.0, 0.25f);
    auto stereo = sine (3, 48000, 0.75, 3000.0, 0.25f);
    // The third channel is loud, 0.9 against 0.25, so it would clearly shift the levels if it were
    // mixed in.
    for (int i = 0; i < stereo.getNumSamples(); ++i)
        stereo.setSample (2, i, 0.9f * std::sin (i * 0.37f)); // ignored third channel

    const auto a = renderSpectrogramImage (mono, 48000);
    const auto b = renderSpectrogramImage (stereo, 48000);
    ASSERT_EQ (a.columns, b.columns);
    double worst = 0.0;
    for (size_t i = 0; i < a.levelsDb.size(); ++i)
        worst = std::max (worst, (double) std::abs (a.levelsDb[i] - b.levelsDb[i]));
    EXPECT_LT (worst, 1e-3);
    EXPECT_NEAR (level (a, bandOf (3000.0, a.ceilingHz), a.columns / 2), -12.04, 0.6);
}

// Over-range audio keeps its level: the normaliser scales the transform input only.
TEST (ReportSpectrogram, LoudSineRaisesTheScaleTop)
{
    const auto buffer = sine (2, 96000, 0.5, 5000.0, 2.0f);
    const auto s = renderSpectrogramImage (buffer, 96000);
    // Amplitude 2 is 20*log10(2) = +6.02 dB, above full scale, so the scale top has to rise from 0
    // to 12.
    EXPECT_NEAR (level (s, bandOf (5000.0, s.ceilingHz), s.columns / 2), 6.02, 0.6);
    EXPECT_EQ (s.topDb, 12.0);
    for (int k = 0; k < 512; ++k) // 96 kHz: the ceiling is Nyquist, nothing is unavailable
        EXPECT_NE (pixel (s, k, 0), juce::Colour (48, 56, 74));
}
