/*
 * Checks computeFrequencyTile, which turns a range of a recording into one level in dB per
 * frequency bin. Recordings are synthesised, written as WAV files and summarised, then passed
 * through the frequencyTile helper. The tests fix the choice of transform size and bins, the level
 * of a known sine, equal results from decoded samples and from the file, and the invalid tile
 * given on cancellation or a lost file.
 */
#include "TileTestSupport.h"

#include "analysis/FrequencyTile.h"

#include <limits>

using namespace lab::evidence;
using namespace lab::test::tiles;

namespace
{
// By default a call uses order 0, an empty cancel token and no shared FftBank, so a test names
// just what it varies.
FrequencyTile frequencyTile (Formats& f, const Recording& r, int64_t start, int64_t length, double low, double high,
                             int order = 0, const CancelToken& t = {}, lab::mobile_analysis::detail::FftBank* bank = nullptr)
{
    return computeFrequencyTile (f.manager, r.wav, r.summary, start, length, low, high, false, order, t, bank);
}

float levelAt (const FrequencyTile& tile, double hz)
{
    for (size_t k = 0; k < tile.frequencies.size(); ++k)
        if (std::abs (tile.frequencies[k] - hz) < tile.binSpacing / 2)
            return tile.levels[k];
    ADD_FAILURE() << "no bin at " << hz;
    return 0.0f;
}
} // namespace

TEST (FrequencyTile, FramePlanFollowsSpanAndRate)
{
    Formats formats;
    const auto r48 = makeRecording ("48k.wav", makeSignal (2, 480000, [] (int, int) { return 0.0f; }), 48000.0, formats);
    const auto r192 = makeRecording ("192k.wav", makeSignal (1, 200000, [] (int, int) { return 0.0f; }), 192000.0, formats);

    // One request, then the expected transform size and hop, the limits really used, the number of
    // bins and the first bin's frequency.
    struct Case
    {
        const Recording* recording;
        double low, high;
        int order;
        int n, hop;
        double usedLow, usedHigh;
        size_t bins;
        double firstHz;
    };
    // The hop is a quarter of the size in every row. For 1000 to 1500 Hz the bins are 48000 /
    // 65536 = 0.732 Hz apart and run from 1364 (999.0 Hz) to 2049 (1500.7 Hz), which makes 686. A
    // range above half the sample rate is valid but has no bins, and 29995 to 40000 is cut at
    // 30000 and widened down to 29990. Order 13 gives 2^13 = 8192 points, while 9 and 18 both end
    // at 32768.
    const Case cases[] = {
        { &r48, 0, 30000, 0, 8192, 2048, 0, 30000, 4097, 0.0 },
        { &r48, 1000, 1500, 0, 65536, 16384, 1000, 1500, 686, 1364 * 48000.0 / 65536 },
        { &r48, 25000, 30000, 0, 16384, 4096, 25000, 30000, 0, 0.0 },
        { &r48, 29995, 40000, 0, 65536, 16384, 29990, 30000, 0, 0.0 },
        { &r192, 0, 2000, 0, 131072, 32768, 0, 2000, 1368, 0.0 },
        { &r192, 0, 2000, 13, 8192, 2048, 0, 2000, 87 + 1, 0.0 },
        { &r192, 0, 96000, 9, 32768, 8192, 0, 96000, 16385, 0.0 },
        { &r192, 0, 96000, 18, 32768, 8192, 0, 96000, 16385, 0.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.low) + " .. " + juce::String (c.high) + " Hz, order " + juce::String (c.order));
        const auto tile = frequencyTile (formats, *c.recording, 0, c.recording->summary.frames, c.low, c.high, c.order);
        ASSERT_TRUE (tile.valid);
        EXPECT_EQ (tile.fftSize, c.n);
        EXPECT_EQ (tile.hop, c.hop);
        // The spacing follows the recording's own rate, so it compares exactly: 48000 / 8192 is
        // 5.859375 Hz.
        EXPECT_EQ (tile.binSpacing, c.recording->summary.sampleRate / c.n);
        EXPECT_EQ (tile.lowFrequency, c.usedLow);
        EXPECT_EQ (tile.highFrequency, c.usedHigh);
        ASSERT_EQ (tile.frequencies.size(), c.bins);
        ASSERT_EQ (tile.levels.size(), c.bins);
        if (c.bins > 0)
        {
            EXPECT_EQ (tile.frequencies.front(), c.firstHz);
            EXPECT_EQ (*std::max_element (tile.levels.begin(), tile.levels.end()), -120.0f); // silence
        }
    }
}

TEST (FrequencyTile, SineReadsItsLevelAtItsBin)
{
    Formats formats;
    // 1500 Hz is bin 256 of 8192 points at 48 kHz. Amplitude 2 raises the amplitude scale to 2
    // and the level to +6 dB; a NaN on channel 1 is skipped and counted once per frame over it.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Both amplitudes must read their own level: 20 log10 of 1 is 0 dB, of 2 about 6.02 dB.
    for (const double amplitude : { 1.0, 2.0 })
    {
        SCOPED_TRACE (amplitude);
        const auto r = makeRecording ("sine.wav", makeSignal (2, 96000, [&] (int c, int i)
                                      { return c == 0 && i == 10000 ? nan : sine (1500.0, 48000.0, i, amplitude); }),
                                      48000.0, formats);
        const auto tile = frequencyTile (formats, r, 0, r.summary.frames, 0, 30000);
        ASSERT_TRUE (tile.valid);
        const double expected = 20 * std::log10 (amplitude);
        EXPECT_NEAR (levelAt (tile, 1500.0), expected, 0.01);
        EXPECT_EQ (*std::max_element (tile.levels.begin(), tile.levels.end()), levelAt (tile, 1500.0));
        // A frame centred on c covers c - 4096 to c + 4095, so sample 10000 lies in those with c
        // from 5905 to 14096. At a hop of 2048 that makes four.
        EXPECT_EQ (tile.nonfiniteSamples, 4); // frames centred on 6144, 8192, 10240 and 12288

        // Away from the edges and the NaN the window's side lobes keep other bins far down.
        const auto middle = frequencyTile (formats, r, 20000, 40000, 0, 30000);
        EXPECT_NEAR (levelAt (middle, 1500.0), expected, 0.01);
        EXPECT_LT (levelAt (middle, 3000.0), expected - 90);
        EXPECT_EQ (middle.nonfiniteSamples, 0);
    }
}

// Runs the same ranges over decoded samples and over the file and demands equal results, bit for
// bit. One side also uses a shared FftBank and the other none, so the bank must not change the
// values either.
TEST (FrequencyTile, SourcesAgreeAndCancellationGivesTheInvalidTile)
{
    Formats formats;
    // Longer than a block: the file path reads frame by frame through the read-ahead buffer.
    const int frames = 2100000;
    // The channels differ in frequency and the gain rises every 300000 frames, so samples taken
    // from a wrong channel or position would change the levels.
    const auto r = makeRecording ("long.wav", makeSignal (2, frames, [] (int c, int i)
                                  { return sine (c ? 700.0 : 1234.5, 8000.0, i, 0.5) * (float) (1 + (i / 300000)) * 0.3f; }),
                                  8000.0, formats);
    ASSERT_NE (r.summary.decoded, nullptr);
    const Recording memoryRecording = r;
    // Same file and summary, but without the decoded copy, which forces the samples to come from
    // disk.
    const Recording fileRecording { r.wav, withoutDecoded (r.summary) };
    lab::mobile_analysis::detail::FftBank bank (4);

    struct Range
    {
        int64_t start, length;
        double low, high;
    };
    // The ranges are the whole recording, a part from its middle, and one whose last 4000 frames
    // lie past the end and whose upper limit is far above half the sample rate.
    for (const auto& range : { Range { 0, frames, 0, 4000 }, Range { 1000000, 500000, 500, 1500 }, Range { 2099000, 5000, 0, 30000 } })
    {
        SCOPED_TRACE (juce::String (range.start) + " + " + juce::String (range.length));
        const auto a = frequencyTile (formats, memoryRecording, range.start, range.length, range.low, range.high, 0, {}, &bank);
        const auto b = frequencyTile (formats, fileRecording, range.start, range.length, range.low, range.high);
        ASSERT_TRUE (a.valid && b.valid);
        EXPECT_EQ (a.fftSize, b.fftSize);
        EXPECT_EQ (a.frequencies, b.frequencies);
        EXPECT_EQ (a.levels, b.levels);
        EXPECT_EQ (a.nonfiniteSamples, b.nonfiniteSamples);
    }

    // A cancelled computation must give the invalid tile from either source, not levels averaged
    // over the frames done so far.
    for (const auto* recording : { &memoryRecording, &fileRecording })
        for (const int answers : { 0, 1, 20 })
            EXPECT_FALSE (frequencyTile (formats, *recording, 0, frames, 0, 4000, 0, CancelAfter (answers)).valid) << answers;

    EXPECT_FALSE (frequencyTile (formats, Recording {}, 0, 10, 0, 100).valid);
    // This has to stay at the end, since the comparisons above read the same file.
    r.wav.deleteFile();
    EXPECT_FALSE (frequencyTile (formats, fileRecording, 0, 10, 0, 100).valid);
    EXPECT_TRUE (frequencyTile (formats, memoryRecording, 0, 10, 0, 100).valid); // decoded samples need no file
}
