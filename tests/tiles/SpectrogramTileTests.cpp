#include "TileTestSupport.h"

#include "analysis/ColourScale.h"
#include "analysis/FrequencyAxis.h"
#include "analysis/SpectrogramTile.h"
#include "analysis/TileBlockReader.h"

#include <climits>

using namespace lab::evidence;
using namespace lab::test::tiles;

namespace
{
SpectrogramTile spectrogram (Formats& f, const Recording& r, int64_t start, int64_t length, double low, double high, int width,
                             int height, bool preview = false, const CancelToken& t = {},
                             lab::mobile_analysis::detail::FftBank* bank = nullptr, bool linear = false)
{
    return computeSpectrogramTile (f.manager, r.wav, r.summary, start, length, low, high, width, height, linear, t,
                                   SpectrogramSettings { preview, bank });
}

std::array<int, 3> pixel (const SpectrogramTile& tile, int row, int column)
{
    const auto* p = tile.pixels.data() + ((size_t) row * (size_t) tile.columns + (size_t) column) * 3;
    return { p[0], p[1], p[2] };
}

const std::array<int, 3> lowestColour { 10, 16, 28 };
} // namespace

TEST (SpectrogramTile, WindowFamilyByRate)
{
    struct Case
    {
        double rate;
        bool preview;
        int base, largest;
        size_t count;
    };
    for (const auto& c : { Case { 48000, false, 512, 32768, 25 }, Case { 44100, false, 512, 32768, 25 },
                           Case { 48000, true, 512, 32768, 13 }, Case { 8000, false, 256, 16384, 25 },
                           Case { 96000, false, 1024, 65536, 25 }, Case { 384000, false, 4096, 131072, 21 } })
    {
        SCOPED_TRACE (juce::String (c.rate) + (c.preview ? " preview" : ""));
        const auto family = detail::spectrogramWindowFamily (c.rate, c.preview);
        EXPECT_EQ (family.baseSize, c.base);
        EXPECT_EQ (family.largestSize, c.largest);
        EXPECT_EQ (family.baseHop, c.base / 8);
        ASSERT_EQ (family.sizes.size(), c.count);
        EXPECT_EQ (family.sizes.front(), c.base);
        EXPECT_EQ (family.sizes.back(), c.largest);
    }
    const auto family = detail::spectrogramWindowFamily (48000, false);
    EXPECT_EQ (std::vector<int> (family.sizes.begin(), family.sizes.begin() + 9),
               (std::vector<int> { 512, 610, 724, 862, 1024, 1218, 1448, 1722, 2048 }));
    EXPECT_EQ (family.sizes[23], 27554);
    EXPECT_EQ (detail::spectrogramWindowFamily (48000, true).sizes[1], 724);

    for (const auto& [window, fft] : { std::pair { 512, 1024 }, { 610, 2048 }, { 32768, 65536 }, { 65536, 65536 }, { 131072, 131072 } })
        EXPECT_EQ (detail::spectrogramFftSize (window), fft) << window;
}

TEST (SpectrogramTile, SplitColumnsKeepsEachColumnInOneChunk)
{
    using Ranges = std::vector<std::pair<int64_t, int64_t>>;
    // One frame per column (hop 1, one pixel per sample).
    EXPECT_EQ (splitColumns (10, 4, 1, 1.0, 10), (Ranges { { 0, 2 }, { 2, 5 }, { 5, 7 }, { 7, 10 } }));
    // Frames 4 and 5 share a column (columns 0,0,1,2,3,3,4,5,6,7): the second chunk takes frame 5 too.
    EXPECT_EQ (splitColumns (10, 4, 1, 0.78, 10), (Ranges { { 0, 2 }, { 2, 6 }, { 6, 7 }, { 7, 10 } }));
    const auto shared = splitColumns (10, 4, 2, 0.25, 10); // columns 0,0,1,1,2,2,3,3,4,4
    EXPECT_EQ (shared, (Ranges { { 0, 2 }, { 2, 6 }, { 6, 8 }, { 8, 10 } }));
    EXPECT_EQ (splitColumns (0, 4, 1, 1.0, 10), Ranges {});
    EXPECT_EQ (splitColumns (3, 4, 1, 1.0, 10), (Ranges { { 0, 1 }, { 1, 2 }, { 2, 3 } }));
    // All frames in one column: a single chunk.
    EXPECT_EQ (splitColumns (100, 4, 1, 0.001, 10), (Ranges { { 0, 100 } }));
}

TEST (SpectrogramTile, RasterSizesAndFramePlan)
{
    Formats formats;
    const auto r = makeRecording ("quiet.wav", makeSignal (2, 480000, [] (int, int) { return 0.0f; }), 48000.0, formats);

    struct Case
    {
        int width, height;
        bool preview;
        int columns, rows;
    };
    for (const auto& c : { Case { 30, 30, false, 64, 64 }, Case { 30, 30, true, 160, 110 }, Case { 5000, 5000, false, 1280, 512 },
                           Case { 5000, 5000, true, 480, 224 } })
    {
        const auto tile = spectrogram (formats, r, 0, 4800, 0, 30000, c.width, c.height, c.preview);
        ASSERT_TRUE (tile.valid);
        EXPECT_EQ (tile.columns, c.columns);
        EXPECT_EQ (tile.rows, c.rows);
        EXPECT_EQ (tile.preview, c.preview);
        ASSERT_EQ (tile.levels.size(), (size_t) (c.columns * c.rows));
        ASSERT_EQ (tile.pixels.size(), (size_t) (c.columns * c.rows * 3));
    }

    // The default view at 640 x 320: window 0 hops 375 frames; silence is -120 in the lowest colour.
    auto tile = spectrogram (formats, r, 0, 480000, 0, 30000, 640, 320);
    EXPECT_EQ (tile.hop, 375);
    EXPECT_EQ (tile.baseWindowSize, 512);
    EXPECT_EQ (tile.largestWindowSize, 32768);
    EXPECT_EQ (tile.binSpacing, 48000.0 / 32768);
    EXPECT_EQ (tile.topLevel, r.summary.topLevel);
    EXPECT_EQ (*std::max_element (tile.levels.begin(), tile.levels.end()), -120.0f);
    EXPECT_EQ (*std::min_element (tile.levels.begin(), tile.levels.end()), -120.0f);
    for (int row : { 0, 100, 319 })
        EXPECT_EQ (pixel (tile, row, 17), lowestColour);

    // A short range: window 0 hops 7 frames.
    EXPECT_EQ (spectrogram (formats, r, 1000, 4800, 0, 30000, 640, 320).hop, 7);
    // A start past the end gives the last frame.
    tile = spectrogram (formats, r, 900000, 100, 0, 30000, 64, 64);
    EXPECT_EQ (tile.startFrame, 479999);
    EXPECT_EQ (tile.length, 1);
}

TEST (SpectrogramTile, SineShowsInItsBand)
{
    Formats formats;
    const double rate = 48000.0;
    for (const bool preview : { false, true })
    {
        SCOPED_TRACE (preview ? "preview" : "final");
        // A full-scale 1 kHz sine that stops in the middle: the gap stays dark in the low rows too.
        const auto r = makeRecording ("sine.wav", makeSignal (2, 96000, [&] (int, int i)
                                      { return i >= 40000 && i < 56000 ? 0.0f : sine (1000.0, rate, i); }), rate, formats);
        const auto tile = spectrogram (formats, r, 0, 96000, 0, 30000, 640, 320, preview);
        ASSERT_TRUE (tile.valid);

        int sineRow = -1;
        for (int row = 0; row < tile.rows; ++row)
        {
            const double upper = lab::mobile_analysis::axisToFrequency ((double) row / tile.rows, 0, 30000, false);
            const double lower = lab::mobile_analysis::axisToFrequency ((double) (row + 1) / tile.rows, 0, 30000, false);
            if (lower <= 1000.0 && 1000.0 < upper)
                sineRow = row;
        }
        ASSERT_GE (sineRow, 0);
        const auto level = [&] (int row, int column) { return tile.levels[(size_t) (row * tile.columns + column)]; };

        for (const double seconds : { 0.3, 1.5 })
        {
            const int column = (int) (seconds * rate / 96000.0 * tile.columns);
            EXPECT_NEAR (level (sineRow, column), 0.0, 1.5) << column;
            int loudest = 0;
            for (int row = 0; row < tile.rows; ++row)
                if (level (row, column) > level (loudest, column))
                    loudest = row;
            EXPECT_LE (std::abs (loudest - sineRow), 1);
            EXPECT_NEAR (level (sineRow, column), level (loudest, column), 0.5);
            EXPECT_LT (level (sineRow - 40, column), -60.0); // far above the sine
            EXPECT_LT (level (sineRow + 30, column), -60.0); // far below
            // Full intensity at the top level (0 dB for a full-scale recording).
            const auto colour = lab::mobile_analysis::colourForLevel ((level (sineRow, column) + 120.0) / 120.0);
            EXPECT_EQ (pixel (tile, sineRow, column), (std::array<int, 3> { colour.red, colour.green, colour.blue }));
            EXPECT_EQ (pixel (tile, sineRow, column)[0], 255);
        }
        // Rows above Nyquist (the top rows of 24000 .. 30000 Hz) are never measured.
        for (int column : { 0, tile.columns / 2 })
        {
            EXPECT_EQ (level (0, column), -120.0f);
            EXPECT_EQ (pixel (tile, 0, column), lowestColour);
        }
        // Middle of the gap (0.83 .. 1.17 s).
        EXPECT_LT (level (sineRow, (int) (1.0 * rate / 96000.0 * tile.columns)), -60.0);
    }
}

TEST (SpectrogramTile, SourcesAgreeAndCancellationGivesTheInvalidTile)
{
    Formats formats;
    // 8 kHz: margin 8192, so the whole range is too long for one block and is read block by block.
    const double rate = 8000.0;
    const int frames = 2100000;
    const auto signal = [&] (int c, int i)
    {
        const double chirp = 100.0 + 3000.0 * i / frames;
        return (float) (0.4 * std::sin (2.0 * juce::MathConstants<double>::pi * chirp * i / rate) + (c == 1 ? 0.1 : 0.0))
               * ((i / 40000) % 5 == 0 ? 0.0f : 1.0f);
    };
    const auto r = makeRecording ("chirp.wav", makeSignal (2, frames, signal), rate, formats);
    ASSERT_NE (r.summary.decoded, nullptr);
    const Recording fileRecording { r.wav, withoutDecoded (r.summary) };
    lab::mobile_analysis::detail::FftBank bank (4);

    struct Range
    {
        int64_t start, length;
        int width, height;
        bool preview;
    };
    for (const auto& range : { Range { 0, frames, 200, 100, false }, Range { 0, frames, 64, 64, true },
                               Range { 500000, 100000, 300, 120, false }, Range { 2090000, 100000, 64, 64, false } })
    {
        SCOPED_TRACE (juce::String (range.start) + " + " + juce::String (range.length));
        const auto a = spectrogram (formats, r, range.start, range.length, 0, 4000, range.width, range.height, range.preview, {}, &bank);
        const auto b = spectrogram (formats, fileRecording, range.start, range.length, 0, 4000, range.width, range.height,
                                    range.preview);
        ASSERT_TRUE (a.valid && b.valid);
        EXPECT_EQ (a.hop, b.hop);
        EXPECT_EQ (a.length, b.length);
        EXPECT_EQ (a.levels, b.levels);
        EXPECT_EQ (a.pixels, b.pixels);
        EXPECT_GT (*std::max_element (a.levels.begin(), a.levels.end()), -20.0f);
    }

    // Cancelled at any check, from memory, from a block or block by block: never a partial tile.
    for (const auto& [recording, length] : { std::pair { &r, (int64_t) frames }, { &fileRecording, (int64_t) 100000 },
                                             { &fileRecording, (int64_t) frames } })
        for (const int answers : { 0, 1, 3, 30, 300 })
            EXPECT_FALSE (spectrogram (formats, *recording, 0, length, 0, 4000, 200, 100, false, CancelAfter (answers)).valid)
                << answers << " of " << length;

    EXPECT_FALSE (spectrogram (formats, Recording {}, 0, 100, 0, 4000, 64, 64).valid);
    r.wav.deleteFile();
    EXPECT_FALSE (spectrogram (formats, fileRecording, 0, 100, 0, 4000, 64, 64).valid);
}

namespace
{
// A WAV format whose readers count the frames they deliver.
struct CountingWavFormat : juce::AudioFormat
{
    CountingWavFormat() : juce::AudioFormat ("Counting WAV", ".wav") {}

    struct Reader : juce::AudioFormatReader
    {
        Reader (juce::AudioFormatReader* source, std::atomic<int64_t>& counter)
            : juce::AudioFormatReader (nullptr, "Counting WAV"), inner (source), frames (counter)
        {
            sampleRate = inner->sampleRate;
            bitsPerSample = inner->bitsPerSample;
            lengthInSamples = inner->lengthInSamples;
            numChannels = inner->numChannels;
            usesFloatingPointData = inner->usesFloatingPointData;
        }

        bool readSamples (int* const* destChannels, int numDestChannels, int offset, juce::int64 start, int numSamples) override
        {
            std::vector<int*> shifted ((size_t) numDestChannels);
            for (int c = 0; c < numDestChannels; ++c)
                shifted[(size_t) c] = destChannels[c] != nullptr ? destChannels[c] + offset : nullptr;
            frames += numSamples;
            return inner->read (shifted.data(), numDestChannels, start, numSamples, false);
        }

        std::unique_ptr<juce::AudioFormatReader> inner;
        std::atomic<int64_t>& frames;
    };

    juce::Array<int> getPossibleSampleRates() override { return {}; }
    juce::Array<int> getPossibleBitDepths() override { return {}; }
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return true; }
    juce::AudioFormatReader* createReaderFor (juce::InputStream* stream, bool deleteStreamIfOpeningFails) override
    {
        if (auto* reader = juce::WavAudioFormat().createReaderFor (stream, deleteStreamIfOpeningFails))
            return new Reader (reader, framesRead);
        return nullptr;
    }
    juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int, const juce::StringPairArray&, int) override
    {
        return nullptr;
    }

    std::atomic<int64_t> framesRead { 0 };
};
} // namespace

TEST (SpectrogramTile, LongRangeFromFileReadsEachBlockOnce)
{
    Formats formats;
    const double rate = 8000.0;
    const int frames = 2100000; // with the 8192-frame margin too long for one block
    const auto r = makeRecording ("long.wav", makeSignal (2, frames, [&] (int c, int i) { return sine (c ? 300.0 : 200.0, rate, i, 0.5); }),
                                  rate, formats);
    const Recording fileRecording { r.wav, withoutDecoded (r.summary) };

    juce::AudioFormatManager counting;
    auto* format = new CountingWavFormat();
    counting.registerFormat (format, true);
    const auto tile = computeSpectrogramTile (counting, fileRecording.wav, fileRecording.summary, 0, frames, 0, 4000, 200, 100,
                                              false, {}, {});
    ASSERT_TRUE (tile.valid);
    // Every window size reads from the same blocks: the range once plus the blocks' overlaps,
    // not once per window size (25 of them).
    EXPECT_GE (format->framesRead.load(), frames);
    EXPECT_LE (format->framesRead.load(), frames + 4 * 8192);

    const auto inMemory = spectrogram (formats, r, 0, frames, 0, 4000, 200, 100);
    EXPECT_EQ (tile.levels, inMemory.levels);
}

// The range read block by block: a block's core whose frames of a window come to exactly one, and
// a cancel while the last block is worked on.
TEST (SpectrogramTile, StreamedBlocksAgreeWithMemoryToTheLastFrameAndACancelInTheLastBlockGivesNoTile)
{
    Formats formats;
    // At 8 kHz a range this long, starting past the blocks' margin, is read as two blocks: the
    // first block's core ends maxTileBlockFrames less both margins after the start.
    const double rate = 8000.0;
    const int64_t start = 20000;
    const int frames = (int) (start + maxTileBlockFrames + 40000);
    // Quiet noise, then loud noise from just before the centre of the range's last frame on: that
    // frame sees more of it than any frame before it, so its column's levels are its own.
    const auto recordingLoudFrom = [&] (const juce::String& name, int64_t loudFrom)
    {
        juce::Random random (17);
        return makeRecording (name, makeSignal (1, frames, [&] (int, int i)
                              { return (random.nextFloat() - 0.5f) * (i >= loudFrom ? 1.6f : 0.02f); }),
                              rate, formats);
    };
    const auto probe = recordingLoudFrom ("probe.wav", frames);
    const auto passesOf = [&] (int64_t length, double low, double high)
    { return detail::spectrogramPasses (probe.summary, start, length, low, high, 200, 100, false, false); };
    const auto coreOf = [&] (int64_t length, double low, double high)
    {
        const auto passes = passesOf (length, low, high);
        return passes.empty() ? (int64_t) 0 : maxTileBlockFrames - 2 * (int64_t) passes.front().margin;
    };

    // A length whose second core holds exactly one frame of each window, the last of the range
    // (the windows' hops follow the length: found by a few rounds).
    const auto core = coreOf (maxTileBlockFrames, 0, 4000);
    ASSERT_GT (core, 1900000);
    const auto framesInLastCore = [&] (const detail::SpectrogramPass& pass)
    { return pass.frames - (core + pass.hop - 1) / pass.hop; };
    int64_t length = core + 1;
    for (int round = 0; round < 20; ++round)
    {
        auto longer = length;
        for (const auto& pass : passesOf (length, 0, 4000))
            if (framesInLastCore (pass) < 1)
                longer = std::max (longer, (core + pass.hop - 1) / pass.hop * pass.hop + 1);
        if (longer == length)
            break;
        length = longer;
    }
    ASSERT_EQ (coreOf (length, 0, 4000), core);
    const auto passes = passesOf (length, 0, 4000);
    ASSERT_GT (passes.size(), 4u);
    for (const auto& pass : passes)
        EXPECT_EQ (framesInLastCore (pass), 1) << "window " << pass.windowSize << ", length " << length;

    const auto r = recordingLoudFrom ("blocks.wav", start + length - 3);
    ASSERT_NE (r.summary.decoded, nullptr);
    const auto inMemory = spectrogram (formats, r, start, length, 0, 4000, 200, 100);
    const auto streamed = spectrogram (formats, { r.wav, withoutDecoded (r.summary) }, start, length, 0, 4000, 200, 100);
    ASSERT_TRUE (inMemory.valid && streamed.valid);
    EXPECT_EQ (streamed.levels, inMemory.levels);
    EXPECT_EQ (streamed.pixels, inMemory.pixels);

    // A cancel once the last block is read, at its first question or at one while its frames are
    // worked on (a wide tile, for many frames a block): no tile, also where the tile's rows need no
    // long-window pass after the frames (a band high in the spectrum).
    juce::AudioFormatManager counting;
    auto* format = new CountingWavFormat();
    counting.registerFormat (format, true);
    for (const auto& [low, high] : { std::pair { 0.0, 4000.0 }, std::pair { 3000.0, 4000.0 } })
    {
        const int64_t bandLength = coreOf (length, low, high) + 30000;
        const auto readWhole = bandLength + 2 * (maxTileBlockFrames - coreOf (length, low, high)); // both blocks, margins and all
        // A token that counts its questions once the last block is read, and answers true from the
        // given one on.
        const auto tokenFrom = [format, readWhole] (std::shared_ptr<std::atomic<int>> asked, int cancelAt) -> CancelToken
        { return [=] { return format->framesRead.load() >= readWhole && asked->fetch_add (1) >= cancelAt; }; };
        format->framesRead = 0;
        auto asked = std::make_shared<std::atomic<int>> (0);
        ASSERT_TRUE (computeSpectrogramTile (counting, probe.wav, withoutDecoded (probe.summary), start, bandLength, low, high,
                                             1280, 100, false, tokenFrom (asked, INT_MAX), {}).valid);
        ASSERT_EQ (format->framesRead.load(), readWhole);
        const int questionsInLastBlock = asked->load();
        ASSERT_GE (questionsInLastBlock, 2);
        for (const int questions : { 0, 1, questionsInLastBlock / 2, questionsInLastBlock - 1 })
        {
            SCOPED_TRACE (juce::String (low) + " - " + juce::String (high) + " Hz, question " + juce::String (questions) + " of "
                          + juce::String (questionsInLastBlock));
            format->framesRead = 0;
            asked = std::make_shared<std::atomic<int>> (0);
            EXPECT_FALSE (computeSpectrogramTile (counting, probe.wav, withoutDecoded (probe.summary), start, bandLength, low,
                                                  high, 1280, 100, false, tokenFrom (asked, questions), {}).valid);
            EXPECT_GT (asked->load(), questions) << "cancelled in the last block";
        }
    }
}
