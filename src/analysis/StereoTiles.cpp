/*
 * Turns a time range of a recording into plain data tiles: mid and side levels per column, or a
 * coloured density grid of side against mid with its correlation. Both compute functions clamp the
 * range, then hand detail::walkRange a visitor that gathers sums in local variables, and derive
 * levels, correlation or pixels once the walk ends. Frames holding a non-finite sample are left
 * out of those sums. A cancelled walk gives back a default tile with valid false, while a failed
 * read keeps whatever was gathered before it.
 */
#include "analysis/StereoTiles.h"

#include "analysis/TileSource.h"

#include <algorithm>
#include <cmath>

namespace lab::evidence
{
// The start is settled first because the upper bound of the length depends on it: with 100 frames,
// start 90 and length 50 become 90 and 10. With 0 frames the result is start 0 and length 1, so
// later divisions by the length never meet zero.
void clampTileRange (int64_t frames, int64_t& start, int64_t& length) noexcept
{
    start = std::clamp<int64_t> (start, 0, std::max<int64_t> (frames - 1, 0));
    length = std::clamp<int64_t> (length, 1, std::max<int64_t> (frames - start, 1));
}

namespace
{
inline bool finite (float x) noexcept
{
    return std::isfinite (x);
}

// Accumulator of one column. The count covers finite frames only, which makes it the right divisor
// for the mean squares.
struct ColumnSums
{
    double m2 = 0.0, s2 = 0.0;
    int64_t count = 0;
    float midPeak = 0.0f, sidePeak = 0.0f;
};
} // namespace

MidSideTile computeMidSideTile (juce::AudioFormatManager& formats, const juce::File& wavFile,
                                const RecordingSummary& summary, int64_t startFrame, int64_t length,
                                int width, const CancelToken& cancelled)
{
    if (! summary.valid)
        return {};

    const bool stereo = summary.stereo;
    const int channels = stereo ? 2 : 1;
    auto samples = detail::openTileSamples (formats, wavFile, summary, channels);
    if (! samples.available())
        return {};
    const DecodedAudio* decoded = samples.decoded;
    auto& reader = samples.reader;

    MidSideTile tile;
    // Besides bounding the output size, this limits the exact branch below, which runs only when
    // the length does not exceed the column count.
    const int columns = std::clamp (width, 64, 2048);
    clampTileRange (summary.frames, startFrame, length);
    tile.valid = true;
    tile.stereo = stereo;
    tile.startFrame = startFrame;
    tile.length = length;
    tile.sampleRate = summary.sampleRate;

    double rangeM2 = 0.0, rangeS2 = 0.0;
    int64_t rangeCount = 0;
    // The floor keeps the top of the level scale above zero for a silent range.
    double levelTop = 0.05;

    // More frames than columns means that each column spans at least one frame. An equal number
    // goes to the exact branch.
    if (columns < length)
    {
        std::vector<ColumnSums> sums ((size_t) columns);
        const auto walk = detail::walkRange (
            decoded, reader.get(), channels, startFrame, length, cancelled,
            [&] (const float* left, const float* right, int count, int64_t offset)
            {
                for (int i = 0; i < count; ++i)
                {
                    double m = 0.0, s = 0.0;
                    if (! detail::midSideOf (left[i], right != nullptr ? right + i : nullptr, m, s))
                        continue;
                    rangeM2 += m * m;
                    rangeS2 += s * s;
                    ++rangeCount;

                    const int64_t k = offset + i;
                    // Multiplying before dividing keeps the integer division from collapsing to 0.
                    // With 64 columns over 1000 frames, frame 15 gives 960 / 1000 = column 0,
                    // frame 16 gives 1024 / 1000 = column 1, and frame 999 gives column 63.
                    const auto column = (size_t) std::clamp<int64_t> ((int64_t) columns * k / length, 0, columns - 1);
                    auto& c = sums[column];
                    c.m2 += m * m;
                    c.s2 += s * s;
                    ++c.count;
                    c.midPeak = std::max (c.midPeak, (float) std::abs (m));
                    c.sidePeak = std::max (c.sidePeak, (float) std::abs (s));
                }
            });
        // Only cancellation discards the tile. After a failed read the columns not reached keep
        // columnValid 0.
        if (walk == detail::RangeWalk::cancelled)
            return {};

        tile.positions.resize ((size_t) columns);
        tile.midRms.assign ((size_t) columns, 0.0f);
        tile.sideRms.assign ((size_t) columns, 0.0f);
        tile.midPeak.assign ((size_t) columns, 0.0f);
        tile.sidePeak.assign ((size_t) columns, 0.0f);
        tile.columnValid.assign ((size_t) columns, 0);
        for (int i = 0; i < columns; ++i)
        {
            // Position of the column's centre, which may be fractional: 1000 frames from 0 in 64
            // columns put column 0 at 7.8125.
            tile.positions[(size_t) i] = (double) startFrame + (double) length * (i + 0.5) / columns;
            const auto& c = sums[(size_t) i];
            // A column without finite frames keeps its zeros and stays marked invalid, which also
            // avoids dividing by zero.
            if (c.count < 1)
                continue;
            const double n = (double) c.count;
            tile.midRms[(size_t) i] = (float) std::sqrt (c.m2 / n);
            tile.sideRms[(size_t) i] = (float) std::sqrt (c.s2 / n);
            tile.midPeak[(size_t) i] = c.midPeak;
            tile.sidePeak[(size_t) i] = c.sidePeak;
            tile.columnValid[(size_t) i] = 1;
            levelTop = std::max ({ levelTop, (double) tile.midRms[(size_t) i], (double) tile.sideRms[(size_t) i],
                                   (double) c.midPeak, (double) c.sidePeak });
        }
    }
    else
    {
        // Here the arrays have one entry per frame, so they can be shorter than the requested
        // width, and positions are whole frames instead of column centres.
        tile.exact = true;
        const auto n = (size_t) length;
        tile.positions.resize (n);
        for (size_t i = 0; i < n; ++i)
            tile.positions[i] = (double) (startFrame + (int64_t) i);
        tile.midRms.assign (n, 0.0f);
        tile.sideRms.assign (n, 0.0f);
        tile.midPeak.assign (n, 0.0f);
        tile.sidePeak.assign (n, 0.0f);
        tile.midSamples.assign (n, 0.0f);
        tile.sideSamples.assign (n, 0.0f);
        tile.columnValid.assign (n, 0);

        // At most 2048 samples: one read, not worth a cancellation check.
        detail::walkRange (decoded, reader.get(), channels, startFrame, length, {},
                           [&] (const float* left, const float* right, int count, int64_t offset)
                           {
                               for (int j = 0; j < count; ++j)
                               {
                                   double m = 0.0, s = 0.0;
                                   if (! detail::midSideOf (left[j], right != nullptr ? right + j : nullptr, m, s))
                                       continue;
                                   rangeM2 += m * m;
                                   rangeS2 += s * s;
                                   ++rangeCount;
                                   const auto i = (size_t) (offset + j);
                                   tile.midSamples[i] = (float) m;
                                   tile.sideSamples[i] = (float) s;
                                   // For a single sample RMS and peak both equal its magnitude, so
                                   // these arrays stay usable in either mode; the sign survives
                                   // only in midSamples and sideSamples.
                                   tile.midRms[i] = tile.midPeak[i] = (float) std::abs (m);
                                   tile.sideRms[i] = tile.sidePeak[i] = (float) std::abs (s);
                                   tile.columnValid[i] = 1;
                                   levelTop = std::max ({ levelTop, std::abs (m), std::abs (s) });
                               }
                           });
    }

    tile.levelTop = levelTop;
    // The levels come from sums over the whole range, not from averaging columns, so uneven column
    // sizes do not skew them.
    if (rangeCount > 0)
    {
        const double midRms = std::sqrt (rangeM2 / (double) rangeCount);
        const double sideRms = std::sqrt (rangeS2 / (double) rangeCount);
        // Guards the logarithm against zero; below it the level keeps its default and its flag
        // stays false. An RMS of 0.5 gives about -6.02 dB. A one-channel recording has side 0
        // throughout, so its side level is never valid.
        if (midRms > 1e-12)
        {
            tile.midLevel = 20.0 * std::log10 (midRms);
            tile.midLevelValid = true;
        }
        if (sideRms > 1e-12)
        {
            tile.sideLevel = 20.0 * std::log10 (sideRms);
            tile.sideLevelValid = true;
        }
    }
    return tile;
}

// Side runs along x and mid along y. A mono recording, or one whose samples cannot be opened,
// still gives a valid tile with its box, range and recording correlation, but counts and pixels
// stay empty, so callers must not index them on the strength of valid alone.
StereoTile computeStereoTile (juce::AudioFormatManager& formats, const juce::File& wavFile,
                              const RecordingSummary& summary, double xLow, double xHigh, double yLow,
                              double yHigh, int64_t startFrame, int64_t length, int side,
                              const CancelToken& cancelled)
{
    if (! summary.valid || ! wavFile.existsAsFile())
        return {};

    StereoTile tile;
    tile.valid = true;
    tile.stereo = summary.stereo;
    tile.side = std::clamp (side, 64, 512);
    // The negated comparison also catches NaN bounds, which a plain xLow >= xHigh would let
    // through.
    if (! (xLow < xHigh))
        xLow = -1.0, xHigh = 1.0;
    if (! (yLow < yHigh))
        yLow = -1.0, yHigh = 1.0;
    tile.xLow = xLow;
    tile.xHigh = xHigh;
    tile.yLow = yLow;
    tile.yHigh = yHigh;
    clampTileRange (summary.frames, startFrame, length);
    tile.startFrame = startFrame;
    tile.length = length;
    tile.recordingCorrelation = summary.correlation;
    tile.recordingCorrelationValid = summary.correlationValid;

    if (! summary.stereo)
        return tile;

    auto samples = detail::openTileSamples (formats, wavFile, summary, 2);
    if (! samples.available())
        return tile;
    const DecodedAudio* decoded = samples.decoded;
    auto& reader = samples.reader;

    const int n = tile.side;
    std::vector<int> counts ((size_t) n * (size_t) n, 0);
    double sumL = 0.0, sumR = 0.0, sumL2 = 0.0, sumR2 = 0.0, sumLR = 0.0;
    int64_t finitePairs = 0, inView = 0, nonfinite = 0;
    int largest = 0;
    const double xSpan = xHigh - xLow, ySpan = yHigh - yLow;

    const auto walk = detail::walkRange (
        decoded, reader.get(), 2, startFrame, length, cancelled,
        [&] (const float* left, const float* right, int count, int64_t)
        {
            for (int i = 0; i < count; ++i)
            {
                const float lf = left[i], rf = right[i];
                if (! finite (lf) || ! finite (rf))
                {
                    ++nonfinite;
                    continue;
                }
                const double l = lf, r = rf;
                // The correlation sums are updated before the view test, so moving or zooming the
                // box changes the counts but not the range correlation.
                ++finitePairs;
                sumL += l;
                sumR += r;
                sumL2 += l * l;
                sumR2 += r * r;
                sumLR += l * r;
                const double s = (l - r) * 0.5, m = (l + r) * 0.5;
                if (s < xLow || s > xHigh || m < yLow || m > yHigh)
                    continue;
                // The box includes its edges, and s == xHigh or m == yLow would otherwise land on
                // index n. Rows count down from yHigh: with n = 64 and a box of -1 to 1, the pair
                // s = 0, m = 1 falls in column 32, row 0. The clamps below absorb rounding.
                int column = s == xHigh ? n - 1 : (int) std::floor ((s - xLow) / xSpan * n);
                int row = m == yLow ? n - 1 : (int) std::floor ((yHigh - m) / ySpan * n);
                column = std::clamp (column, 0, n - 1);
                row = std::clamp (row, 0, n - 1);
                const int cell = ++counts[(size_t) row * (size_t) n + (size_t) column];
                largest = std::max (largest, cell);
                ++inView;
            }
        });
    if (walk == detail::RangeWalk::cancelled)
        return {};

    tile.finitePairs = finitePairs;
    tile.pairsInView = inView;
    tile.nonfinitePairs = nonfinite;
    tile.largestCellCount = largest;

    if (finitePairs >= 1)
    {
        const double count = (double) finitePairs;
        const double meanL = sumL / count, meanR = sumR / count;
        // Mean of squares minus squared mean can come out slightly negative through rounding,
        // hence the max with 0 before the square root.
        const double varL = sumL2 / count - meanL * meanL, varR = sumR2 / count - meanR * meanR;
        const double d = std::sqrt (std::max (varR, 0.0) * std::max (varL, 0.0));
        // A constant channel has no variance and so no defined correlation; the flag then stays
        // false.
        if (d > 1e-15)
        {
            tile.rangeCorrelation = std::clamp ((sumLR / count - meanL * meanR) / d, -1.0, 1.0);
            tile.rangeCorrelationValid = true;
        }
    }

    tile.pixels.resize ((size_t) n * (size_t) n * 3);
    // Logarithmic scaling keeps sparse cells visible beside dense ones: with a largest count of
    // 100, a single pair gets t = 0.693 / 4.615, about 0.15, instead of 0.01. When no cell was
    // hit, the value 1 is just a placeholder, since every cell takes the background colour.
    const double g = largest < 1 ? 1.0 : std::log1p ((double) largest);
    for (size_t i = 0; i < counts.size(); ++i)
    {
        auto* rgb = tile.pixels.data() + i * 3;
        const int c = counts[i];
        if (c < 1)
        {
            rgb[0] = 9, rgb[1] = 13, rgb[2] = 22;
            continue;
        }
        const double t = std::clamp (std::log1p ((double) c) / g, 0.0, 1.0);
        rgb[0] = (uint8_t) std::lround (14.0 + 235.0 * t * t);
        rgb[1] = (uint8_t) std::lround (115.0 + 140.0 * t);
        rgb[2] = (uint8_t) std::lround (180.0 + 75.0 * t);
    }
    // Moved only now because the colouring loop still reads the counts.
    tile.counts = std::move (counts);
    return tile;
}
} // namespace lab::evidence
