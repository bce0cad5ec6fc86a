/*
 * Computes the peak spectrum of one stretch of a recording, limited to the frequency band on view.
 * computeFrequencyTile clamps the request, picks an FFT size and then takes samples from decoded
 * memory, from one loaded block or, if that block cannot be read, frame by frame. Workers keep
 * their own peaks and non-finite counts, which are merged once the pool has finished. Cancellation
 * is checked between the stages and before each frame, and a cancelled or failed run returns a
 * default tile instead of partial peaks.
 */
#include "analysis/FrequencyTile.h"

#include "analysis/FrequencyAxis.h"
#include "analysis/StereoTiles.h"
#include "analysis/TileBlockReader.h"
#include "analysis/TileSource.h"
#include "analysis/WorkerPool.h"

#include <algorithm>
#include <cmath>

namespace lab::evidence
{
namespace ma = lab::mobile_analysis;

namespace detail
{
// Fits a request to the recording and keeps the band at least 10 Hz wide. With a ceiling of 30000,
// a low limit of 40000 and a high limit of 50 become 29990 and 30000.
TileSpan clampTileSpan (const RecordingSummary& summary, int64_t start, int64_t length, double lowHz, double highHz)
{
    TileSpan span;
    span.start = start;
    span.length = length;
    clampTileRange (summary.frames, span.start, span.length);
    span.ceiling = ma::displayMaxFrequency (summary.sampleRate);
    // NaN has to go before the clamps below, which would let it through.
    if (std::isnan (lowHz))
        lowHz = 0.0;
    if (std::isnan (highHz))
        highHz = span.ceiling;
    // The low limit is settled first, leaving 10 Hz of room, because the high limit is clamped
    // against it.
    span.low = std::clamp (lowHz, 0.0, span.ceiling - 10.0);
    span.high = std::clamp (highHz, span.low + 10.0, span.ceiling);
    return span;
}
} // namespace detail

namespace
{
// Working memory indexed by worker, so threads never write to the same buffers. The peaks and the
// non-finite count carry over from frame to frame, while the accumulator is cleared for each one.
struct WorkerState
{
    ma::detail::AlignedFloats input, output; // transform input and its bins
    std::vector<double> accumulator;
    std::vector<double> peaks;
    int64_t nonfinite = 0;
    juce::AudioBuffer<float> frame; // frame-by-frame reading only
};
} // namespace

FrequencyTile computeFrequencyTile (juce::AudioFormatManager& formats, const juce::File& wavFile,
                                    const RecordingSummary& summary, int64_t startFrame, int64_t length,
                                    double lowHz, double highHz, bool linearFrequency, int fftOrder,
                                    const CancelToken& cancelled, ma::detail::FftBank* bank)
{
    try
    {
        if (! summary.valid)
            return {};

        const int channels = std::min (summary.channels, 2);
        auto samples = detail::openTileSamples (formats, wavFile, summary, channels);
        if (! samples.available())
            return {};
        // The samples come either decoded in memory or through a reader, and this flag picks the
        // branch further down.
        const bool useDecoded = samples.decoded != nullptr;
        auto& reader = samples.reader;

        const auto span = detail::clampTileSpan (summary, startFrame, length, lowHz, highHz);
        const double rate = summary.sampleRate;
        // An explicit order counts only from 10 to 17, that is 1024 to 131072 points; other values
        // let the rate and band decide.
        const int order = (fftOrder >= 10 && fftOrder <= 17) ? fftOrder : ma::fftOrderForSpan (rate, span.low, span.high);
        const int n = 1 << order;
        const int hop = std::max (256, n / 4);
        // Samples are multiplied by the gain before the transform, and the power scale below
        // carries the factor back squared, so levels keep their true size.
        const double scale = std::max (summary.amplitudeScale, 1.0);
        const double gain = 1.0 / scale;

        FrequencyTile tile;
        tile.valid = true;
        tile.fftSize = n;
        tile.hop = hop;
        tile.sampleRate = rate;
        tile.nyquist = rate / 2.0;
        tile.binSpacing = rate / n;
        tile.lowFrequency = span.low;
        tile.highFrequency = span.high;
        tile.linearFrequency = linearFrequency;
        tile.startFrame = span.start;
        tile.length = span.length;

        // One more bin is taken on each side so that a curve can run past the edges of the band.
        // At 48000 Hz with 8192 points, 1000 to 2000 Hz covers bins 169 to 343.
        const int first = std::max ((int) std::floor (span.low / tile.binSpacing) - 1, 0);
        const int last = std::min ((int) std::ceil (std::min (tile.nyquist, span.high) / tile.binSpacing) + 1, n / 2);
        // A band wholly above Nyquist has no bins. The tile is still valid, with its limits filled
        // in and no levels.
        if (last < first)
            return tile;
        const int bins = last - first + 1;

        const auto window = ma::detail::getBlackmanHarrisWindow (n);
        // The factor 2 accounts for the one-sided spectrum, and the division by channels gives
        // mean power. A quarter of this value takes that doubling back out, since it is squared
        // here.
        const double inner = std::pow (2.0 * scale / window->sum, 2.0) / channels;
        const double edge = inner * 0.25;

        // Sample source: decoded samples, one loaded block, or frame by frame.
        detail::MemorySamples memory;
        std::unique_ptr<TileBlockReader> blockReader;
        if (useDecoded)
        {
            memory = detail::MemorySamples::of (summary.decoded->samples, channels, summary.frames, 0);
        }
        else
        {
            blockReader = std::make_unique<TileBlockReader> (*reader, summary.frames, channels);
            // The block reaches half a transform beyond the span on both sides, because frames are
            // centred on their positions. It is cut at the ends of the recording.
            const int64_t from = std::max<int64_t> (span.start - n / 2, 0);
            const int64_t to = std::min<int64_t> (span.start + n / 2 + span.length, summary.frames);
            // If the read fails, memory stays unavailable and the frames are fetched one at a time
            // instead.
            if (blockReader->read (from, to - from, cancelled))
                memory = detail::MemorySamples::of (blockReader->blockSamples(), channels, blockReader->blockLength(),
                                                    blockReader->blockStart());
        }
        if (isCancelled (cancelled))
            return {};

        // Frames are centred at the start of the span and then one hop apart while still inside
        // it. A length of 5000 with a hop of 2048 gives 3 frames, at offsets 0, 2048 and 4096.
        const int64_t frames = (span.length - 1) / hop + 1;
        const bool inMemory = memory.available();
        // The bank serves here only to limit the number of workers; its size can lower the default
        // of 4.
        const int requested = bank != nullptr ? std::min (4, bank->size()) : 4;
        // Frame-by-frame reading goes through the one shared blockReader, so it must stay on a
        // single worker.
        ma::detail::WorkerPool pool (inMemory ? requested : 1, inMemory && frames >= 8);
        const int workers = pool.workerCount();
        // Work is split only when there are at least two frames for each worker.
        const int chunks = (inMemory && frames >= 2 * workers) ? workers : 1;

        const auto& transform = ma::detail::RealTransformPlan::forSize (n);
        std::vector<WorkerState> states ((size_t) workers);
        for (auto& state : states)
        {
            state.input.reserve ((size_t) n);
            state.output.reserve ((size_t) n + 2);
            state.accumulator.assign ((size_t) bins, 0.0);
            state.peaks.assign ((size_t) bins, 0.0);
        }

        pool.parallelFor (chunks, [&] (int chunk, int worker)
        {
            // The state belongs to the worker, not the chunk. A worker that takes several chunks
            // keeps raising the same peaks, which is harmless for a maximum.
            auto& state = states[(size_t) worker];
            const int64_t begin = (int64_t) chunk * frames / chunks;
            const int64_t end = (int64_t) (chunk + 1) * frames / chunks;
            for (int64_t e = begin; e < end; ++e)
            {
                // Leaving early makes the peaks incomplete, so the check after the loop must
                // discard them.
                if (isCancelled (cancelled))
                    return;
                const int64_t centre = span.start + e * hop;
                std::fill (state.accumulator.begin(), state.accumulator.end(), 0.0);
                if (inMemory)
                {
                    // Subtracting the origin turns a position in the recording into an index in
                    // the loaded block. With a span start of 100000 and 8192 points the block
                    // begins at 95904, so the first frame starts at index 0.
                    state.nonfinite += ma::detail::accumulateFramePower (
                        memory.channels, memory.numChannels, memory.frames, centre - n / 2 - memory.origin, *window,
                        gain, transform, inner, edge, first, last, state.input.data(), state.output.data(),
                        state.accumulator.data());
                }
                else
                {
                    // The frame is cut out around the centre beforehand, which is why the call
                    // below passes n as the length and 0 as the start.
                    blockReader->copyCentredFrame (centre, n, state.frame);
                    const float* frameChannels[2] = { state.frame.getReadPointer (0),
                                                      channels > 1 ? state.frame.getReadPointer (1) : nullptr };
                    state.nonfinite += ma::detail::accumulateFramePower (
                        frameChannels, channels, n, 0, *window, gain, transform, inner, edge, first, last,
                        state.input.data(), state.output.data(), state.accumulator.data());
                }
                // Holding the maximum of whole-frame power, after the channels are combined, keeps
                // the channels of one moment together.
                for (int k = 0; k < bins; ++k)
                    state.peaks[(size_t) k] = std::max (state.peaks[(size_t) k], state.accumulator[(size_t) k]);
            }
        });

        if (isCancelled (cancelled))
            return {};

        std::vector<double> peaks ((size_t) bins, 0.0);
        for (int w = 0; w < std::min (workers, chunks); ++w)
        {
            for (int k = 0; k < bins; ++k)
                peaks[(size_t) k] = std::max (peaks[(size_t) k], states[(size_t) w].peaks[(size_t) k]);
            tile.nonfiniteSamples += states[(size_t) w].nonfinite;
        }

        tile.frequencies.resize ((size_t) bins);
        tile.levels.resize ((size_t) bins);
        for (int k = first; k <= last; ++k)
        {
            tile.frequencies[(size_t) (k - first)] = tile.binSpacing * k;
            // Silence would give log10(0), so power is held at 1e-12 or more, which reads as -120
            // dB.
            tile.levels[(size_t) (k - first)] = (float) (10.0 * std::log10 (std::max (peaks[(size_t) (k - first)], 1e-12)));
        }
        return tile;
    }
    catch (const std::exception&)
    {
        // Exceptions derived from std::exception end here, so the caller sees a failure only as a
        // default tile.
        return {};
    }
}
} // namespace lab::evidence
