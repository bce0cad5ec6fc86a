/*
 * Checks the mid/side and stereo density tiles against signals whose mid M = (L + R) / 2 and side
 * S = (L - R) / 2 can be worked out by hand. Each test writes a synthetic recording, computes a
 * tile through one of two thin wrappers, and compares columns, cells, levels or pixels with the
 * expected numbers. The last test runs the same requests with and without decoded samples in the
 * summary and expects identical results, then expects cancelled requests to give invalid tiles.
 */
#include "TileTestSupport.h"

#include "analysis/StereoTiles.h"

#include <limits>

using namespace lab::evidence;
using namespace lab::test::tiles;

namespace
{
MidSideTile midSide (Formats& f, const Recording& r, int64_t start, int64_t length, int width, const CancelToken& t = {})
{
    return computeMidSideTile (f.manager, r.wav, r.summary, start, length, width, t);
}

// The x range is S and the y range is M. The default length runs past any recording and relies on
// the tile to cut it at the end, so a call without a range covers every frame.
StereoTile stereoTile (Formats& f, const Recording& r, double x0, double x1, double y0, double y1, int side,
                       int64_t start = 0, int64_t length = std::numeric_limits<int64_t>::max(), const CancelToken& t = {})
{
    return computeStereoTile (f.manager, r.wav, r.summary, x0, x1, y0, y1, start, length, side, t);
}

// The sign flips every 50 samples but the magnitude is constant, so RMS and peak both equal the
// amplitude over any stretch, wherever a column's borders fall.
float square (int i, float amplitude)
{
    return (i / 50) % 2 == 0 ? amplitude : -amplitude;
}
} // namespace

TEST (MidSideTile, ColumnLayoutFollowsWidthAndRange)
{
    Formats formats;
    // The channels are sines of 100 and 101 Hz, so they drift apart and the side signal is not
    // zero.
    const auto r = makeRecording ("ms.wav", makeSignal (2, 480000, [] (int c, int i) { return sine (100.0 + c, 48000.0, i, 0.3); }),
                                  48000.0, formats);
    auto tile = midSide (formats, r, 0, 480000, 640);
    ASSERT_TRUE (tile.valid);
    EXPECT_FALSE (tile.exact);
    ASSERT_EQ (tile.positions.size(), 640u);
    // Each column covers 480000 / 640 = 750 frames and is placed at its centre: 375, then 375 +
    // 750 = 1125.
    EXPECT_EQ (tile.positions[0], 375.0);
    EXPECT_EQ (tile.positions[1], 1125.0);
    EXPECT_EQ (tile.midRms.size(), 640u);
    // Per-sample values are filled only in the exact layout; here the columns carry RMS and peak
    // instead.
    EXPECT_EQ (tile.midSamples.size(), 0u);
    EXPECT_EQ (std::count (tile.columnValid.begin(), tile.columnValid.end(), 1), 640);

    // The requested width is held within 64 to 2048 columns.
    EXPECT_EQ (midSide (formats, r, 0, 480000, 10).positions.size(), 64u);
    EXPECT_EQ (midSide (formats, r, 0, 480000, 5000).positions.size(), 2048u);

    // A range no longer than the columns: one column per sample, exact values.
    tile = midSide (formats, r, 1000, 300, 640);
    ASSERT_TRUE (tile.exact);
    ASSERT_EQ (tile.positions.size(), 300u);
    // Positions are frames of the recording, not offsets into the range: 1000 up to 1000 + 300 - 1
    // = 1299.
    EXPECT_EQ (tile.positions.front(), 1000.0);
    EXPECT_EQ (tile.positions.back(), 1299.0);
    // Column 10 of a range starting at 1000 is frame 1010. The sum below is taken in double and
    // narrowed to float only after halving.
    const float l = r.summary.decoded->samples.getSample (0, 1010), rr = r.summary.decoded->samples.getSample (1, 1010);
    EXPECT_FLOAT_EQ (tile.midSamples[10], (float) (((double) l + rr) / 2));
    EXPECT_FLOAT_EQ (tile.sideSamples[10], (float) (((double) l - rr) / 2));
    // A column of one sample has that sample's magnitude as its peak.
    EXPECT_FLOAT_EQ (tile.sidePeak[10], std::abs (tile.sideSamples[10]));

    // Range clamping: a start past the end uses the last frame.
    tile = midSide (formats, r, 10'000'000, 50, 640);
    EXPECT_EQ (tile.startFrame, 479999);
    EXPECT_EQ (tile.length, 1);
}

TEST (MidSideTile, LevelsOfKnownMixes)
{
    Formats formats;
    // Full-scale square on the left only: M and S both +-0.5.
    const auto leftOnly = makeRecording ("left.wav", makeSignal (2, 48000, [] (int c, int i) { return c == 0 ? square (i, 1.0f) : 0.0f; }),
                                         48000.0, formats);
    // The two widths take both layouts: 48000 frames in 640 columns make 75 frames a column, while
    // 1000 frames fit in 2048 columns and are exact. The levels must not depend on which one is
    // used.
    for (const int width : { 640, 2048 })
    {
        const auto tile = midSide (formats, leftOnly, 0, width == 640 ? 48000 : 1000, width);
        ASSERT_TRUE (tile.valid);
        EXPECT_TRUE (tile.stereo);
        // 20 * log10(0.5) = -6.0206 dB.
        EXPECT_NEAR (tile.midLevel, -6.0206, 1e-4);
        EXPECT_NEAR (tile.sideLevel, -6.0206, 1e-4);
        EXPECT_TRUE (tile.midLevelValid && tile.sideLevelValid);
        // The top is a linear amplitude, unlike the two levels, which are in dB.
        EXPECT_FLOAT_EQ ((float) tile.levelTop, 0.5f);
        // In the 640-column case column 3 holds frames 225 to 299, where the square changes sign
        // at 250; the RMS still comes to 0.5.
        EXPECT_FLOAT_EQ (tile.midRms[3], 0.5f);
        EXPECT_FLOAT_EQ (tile.sidePeak[3], 0.5f);
    }

    // Identical channels: no side at all.
    const auto same = makeRecording ("same.wav", makeSignal (2, 48000, [] (int, int i) { return sine (300.0, 48000.0, i, 0.25); }),
                                     48000.0, formats);
    auto tile = midSide (formats, same, 0, 48000, 640);
    EXPECT_FALSE (tile.sideLevelValid);
    // Silence has no finite level in dB, so the value rests at the -120 floor and the valid flag
    // tells it from a measured level.
    EXPECT_EQ (tile.sideLevel, -120.0);
    EXPECT_EQ (*std::max_element (tile.sideRms.begin(), tile.sideRms.end()), 0.0f);
    // The range holds 300 whole cycles, so the RMS is the amplitude over the square root of 2:
    // 0.1768, or about -15.05 dB.
    EXPECT_NEAR (tile.midLevel, 20 * std::log10 (0.25 / std::sqrt (2.0)), 1e-3);

    // Mono: M is the channel, S is zero. A NaN-only stretch leaves its columns invalid.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const auto mono = makeRecording ("mono.wav", makeSignal (1, 6400, [&] (int, int i) { return i < 100 ? nan : square (i, 0.5f); }),
                                     48000.0, formats);
    // 6400 frames in 64 columns make 100 a column, so the 100 NaN frames fill column 0 exactly and
    // leave column 1 untouched.
    tile = midSide (formats, mono, 0, 6400, 64);
    EXPECT_FALSE (tile.stereo);
    EXPECT_EQ (tile.columnValid[0], 0);
    EXPECT_EQ (tile.midRms[0], 0.0f);
    EXPECT_EQ (tile.columnValid[1], 1);
    // The level is that of the finite frames alone: one NaN let into the sum would make it NaN,
    // and counting the stretch as silence would lower it.
    EXPECT_NEAR (tile.midLevel, -6.0206, 1e-4);
    EXPECT_FALSE (tile.sideLevelValid);
}

TEST (StereoTile, DensityCellsOfKnownSignals)
{
    Formats formats;
    // Left-only constant 0.5: S = M = 0.25, one cell at column floor(1.25 / 2 * 64) = 40, row floor(0.75 / 2 * 64) = 24.
    const int n = 1000;
    const auto leftOnly = makeRecording ("left.wav", makeSignal (2, n, [] (int c, int) { return c == 0 ? 0.5f : 0.0f; }), 48000.0, formats);
    auto tile = stereoTile (formats, leftOnly, -1, 1, -1, 1, 64);
    ASSERT_TRUE (tile.valid);
    ASSERT_EQ (tile.counts.size(), 64u * 64u);
    ASSERT_EQ (tile.pixels.size(), 64u * 64u * 3u);
    // Counts are stored row by row, with the highest M in row 0, hence row * side + column.
    EXPECT_EQ (tile.counts[24 * 64 + 40], n);
    EXPECT_EQ (tile.largestCellCount, n);
    EXPECT_EQ (tile.finitePairs, n);
    EXPECT_EQ (tile.pairsInView, n);
    EXPECT_FALSE (tile.rangeCorrelationValid); // a constant channel has no variance
    // Three bytes a cell, in the same row order as the counts. The tile is captured by reference,
    // so the lambda reads whatever tile holds when it is called.
    const auto pixel = [&] (int row, int column)
    {
        const auto* p = tile.pixels.data() + (row * tile.side + column) * 3;
        return std::array<int, 3> { p[0], p[1], p[2] };
    };
    // The fullest cell gets the top colour of the scale and an empty cell the background.
    EXPECT_EQ (pixel (24, 40), (std::array<int, 3> { 249, 255, 255 }));
    EXPECT_EQ (pixel (0, 0), (std::array<int, 3> { 9, 13, 22 }));

    // Identical varying channels: every pair on S = 0 (column side / 2), correlation 1. A NaN
    // frame is a nonfinite pair.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Only the second channel is NaN at frame 5; one bad channel is enough to drop the pair.
    const auto same = makeRecording ("same.wav", makeSignal (2, n, [&] (int c, int i)
                                     { return c == 1 && i == 5 ? nan : sine (440.0, 48000.0, i, 0.8); }),
                                     48000.0, formats);
    tile = stereoTile (formats, same, -1, 1, -1, 1, 128);
    int inMiddle = 0;
    for (int row = 0; row < 128; ++row)
        inMiddle += tile.counts[(size_t) (row * 128 + 64)];
    // S = 0 falls on (0 + 1) / 2 * 128 = 64, the left border of column 64, so the remaining 999
    // pairs share that column whatever their M.
    EXPECT_EQ (inMiddle, n - 1);
    EXPECT_EQ (tile.nonfinitePairs, 1);
    ASSERT_TRUE (tile.rangeCorrelationValid);
    EXPECT_NEAR (tile.rangeCorrelation, 1.0, 1e-9);
    // This flag belongs to the whole recording and comes from the summary, not from the pairs of
    // the requested range.
    EXPECT_EQ (tile.recordingCorrelationValid, same.summary.correlationValid);

    // Pairs on the box's high S and low M edges land in the last column and row; pairs outside
    // count as finite but not in view. L = 0.5, R = -0.5 gives S = 0.5, M = 0.
    const auto edge = makeRecording ("edge.wav", makeSignal (2, 10, [] (int c, int i) { return i < 4 ? (c == 0 ? 0.5f : -0.5f) : 0.9f; }),
                                     48000.0, formats);
    tile = stereoTile (formats, edge, -0.5, 0.5, 0.0, 0.5, 64);
    // Both edges compute to 64, one past the last index: (0.5 + 0.5) / 1 * 64 for S and (0.5 - 0)
    // / 0.5 * 64 for M. They are held at 63 so that edge pairs are not lost.
    EXPECT_EQ (tile.counts[63 * 64 + 63], 4);
    // The other six frames have 0.9 in both channels, so M = 0.9 lies above the box.
    EXPECT_EQ (tile.pairsInView, 4);
    EXPECT_EQ (tile.finitePairs, 10);
    // A cell of count 1 when the largest is 1 is drawn at full colour too.
    tile = stereoTile (formats, edge, -0.5, 0.5, 0.0, 0.5, 64, 0, 1);
    EXPECT_EQ (tile.largestCellCount, 1);
    EXPECT_EQ (tile.pixels[(63 * 64 + 63) * 3], 249);
}

TEST (StereoTile, ParametersAndMonoRecordings)
{
    Formats formats;
    const auto stereo = makeRecording ("s.wav", makeSignal (2, 500, [] (int c, int i) { return sine (100.0, 48000.0, i, c ? 0.1 : 0.2); }),
                                       48000.0, formats);
    // An empty x range and a reversed y range both come back as -1 to 1, and a side of 40 is
    // raised to 64.
    auto tile = stereoTile (formats, stereo, 0.5, 0.5, 0.3, -0.3, 40);
    EXPECT_EQ (tile.side, 64);
    EXPECT_EQ (tile.xLow, -1.0);
    EXPECT_EQ (tile.xHigh, 1.0);
    EXPECT_EQ (tile.yLow, -1.0);
    EXPECT_EQ (tile.yHigh, 1.0);
    EXPECT_EQ (stereoTile (formats, stereo, -1, 1, -1, 1, 1000).side, 512);

    const auto mono = makeRecording ("m.wav", makeSignal (1, 500, [] (int, int i) { return sine (100.0, 48000.0, i); }), 48000.0, formats);
    tile = stereoTile (formats, mono, -1, 1, -1, 1, 100);
    // A mono recording is no failure: the tile is valid but has no cells, so callers must check
    // stereo before indexing counts or pixels.
    EXPECT_TRUE (tile.valid);
    EXPECT_FALSE (tile.stereo);
    EXPECT_TRUE (tile.counts.empty());
    EXPECT_TRUE (tile.pixels.empty());

    // The stereo tile needs the file even with decoded samples.
    stereo.wav.deleteFile();
    EXPECT_FALSE (stereoTile (formats, stereo, -1, 1, -1, 1, 100).valid);
    EXPECT_FALSE (stereoTile (formats, Recording {}, -1, 1, -1, 1, 100).valid);
}

TEST (StereoTiles, CancellationAndFileReadingGiveTheSameOrInvalidTiles)
{
    Formats formats;
    // Long enough for several 32768-frame chunks.
    const auto r = makeRecording ("mix.wav", makeSignal (2, 200000, [] (int c, int i)
                                  { return sine (c ? 330.0 : 220.0, 48000.0, i, c ? 0.3 : 0.6) + (i % 997 == 0 ? 0.2f : 0.0f); }),
                                  48000.0, formats);
    const auto fromFile = withoutDecoded (r.summary);
    const Recording fileRecording { r.wav, fromFile };

    // Two ranges have columns of uneven size (200000 / 777 is about 257.4 frames), one of them
    // starting off any chunk border; the third, 1500 frames in 2048 columns, is exact.
    for (const auto& [start, length, width] : { std::tuple<int64_t, int64_t, int> { 0, 200000, 777 },
                                                { 12345, 100000, 300 }, { 5000, 1500, 2048 } })
    {
        SCOPED_TRACE (juce::String (start) + " + " + juce::String (length));
        const auto a = midSide (formats, r, start, length, width);
        const auto b = midSide (formats, fileRecording, start, length, width);
        ASSERT_TRUE (a.valid && b.valid);
        // The comparisons are for equality, without tolerance, so a change that sums the two
        // sources in a different order can fail here by rounding alone.
        EXPECT_EQ (a.exact, b.exact);
        EXPECT_EQ (a.midRms, b.midRms);
        EXPECT_EQ (a.sidePeak, b.sidePeak);
        EXPECT_EQ (a.midSamples, b.midSamples);
        EXPECT_EQ (a.columnValid, b.columnValid);
        EXPECT_EQ (a.midLevel, b.midLevel);
        EXPECT_EQ (a.levelTop, b.levelTop);

        const auto s = stereoTile (formats, r, -0.5, 0.5, -0.6, 0.6, 200, start, length);
        const auto t = stereoTile (formats, fileRecording, -0.5, 0.5, -0.6, 0.6, 200, start, length);
        EXPECT_EQ (s.counts, t.counts);
        EXPECT_EQ (s.pixels, t.pixels);
        EXPECT_EQ (s.rangeCorrelation, t.rangeCorrelation);
        // Finite pairs are counted over the whole range, also those outside the view box.
        EXPECT_EQ (s.finitePairs, length);
    }

    for (const auto* recording : { &r, &fileRecording })
    {
        // The token is tried with two limits on both sources; a cancelled request must show in
        // valid, never as a tile with part of its columns or counts.
        for (const int answers : { 0, 2 })
        {
            EXPECT_FALSE (midSide (formats, *recording, 0, 200000, 640, CancelAfter (answers)).valid);
            EXPECT_FALSE (stereoTile (formats, *recording, -1, 1, -1, 1, 256, 0, 200000, CancelAfter (answers)).valid);
        }
    }
    EXPECT_FALSE (midSide (formats, Recording {}, 0, 10, 640).valid);
}
