/*
 * Turns a time and frequency range of a recording into a coloured raster in which each row blends
 * window lengths suited to its frequency. layoutPasses assigns rows to windows and fixes each
 * window's bins and hop. The frame runners then fill one raster per window, either from samples in
 * memory or from blocks read one after another. Afterwards gaps between sparse frames are
 * interpolated, short-window levels become an envelope, that envelope pulls the long-window levels
 * down, and paintTile blends and colours the result. These steps share the WindowPass rasters and
 * must run in that order. Cancellation or a standard exception yields an empty tile.
 */
#include "analysis/SpectrogramTile.h"

#include "analysis/ColourScale.h"
#include "analysis/FrequencyAxis.h"
#include "analysis/FrequencyTile.h"
#include "analysis/TileBlockReader.h"
#include "analysis/TileSource.h"
#include "analysis/WorkerPool.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace lab::evidence
{
namespace ma = lab::mobile_analysis;

namespace detail
{
// Builds the ladder of window lengths from the smallest to the largest power of two, with 4 steps
// per octave, or 2 in the preview. Both ends are included, hence the + 1 in the count. A position
// i in sizes stands for baseSize * 2^(i / stepsPerOctave), which is the relation layoutPasses
// inverts with a logarithm to find a row's window.
SpectrogramWindowFamily spectrogramWindowFamily (double sampleRate, bool preview)
{
    SpectrogramWindowFamily family;
    const auto e = ma::detail::smallestWindowExponent (sampleRate);
    const int t = ma::detail::largestWindowExponent (e);
    family.stepsPerOctave = preview ? 2 : 4;
    family.baseSize = 1 << e;
    family.largestSize = 1 << t;
    family.baseHop = std::max (1, family.baseSize / 8);
    const int count = (t - e) * family.stepsPerOctave + 1;
    for (int i = 0; i < count; ++i)
    {
        auto size = std::min<long> (std::lround (std::pow (2.0, (double) i / family.stepsPerOctave) * family.baseSize),
                                    family.largestSize);
        // Sizes are kept even so that size / 2 is an exact centre. From a base of 256 with 4
        // steps, the first sizes are 256, 304, 362 and 432, the last rounded to 431 and then
        // raised by one.
        if ((size & 1) != 0)
            ++size;
        family.sizes.push_back ((int) std::min<long> (size, family.largestSize));
    }
    return family;
}

// Rounds the window up to a power of two and doubles it, so that the zero padding gives closer
// bins: 256 becomes 512, and 304 becomes 1024. Windows above 32768 samples are only rounded up, so
// 40000 gives 65536 and not 131072.
int spectrogramFftSize (int windowSize)
{
    int bits = 0;
    while ((1 << bits) < windowSize)
        ++bits;
    return bits < 16 ? 1 << (bits + 1) : 1 << bits;
}
} // namespace detail

namespace
{
constexpr double levelFloor = -120.0;      // dB of a cell where nothing was measured
// Equals the amplitude of levelFloor, 10^(-120 / 20), so a row without a short window looks the
// same as one measured at the floor.
constexpr double silentEnvelope = 1e-6;    // envelope amplitude of a row no short window serves
constexpr double correctionOffset = 1e-5;  // keeps the correction's logarithm finite in silence
constexpr int cancelCheckFrames = 8;       // frames between two looks at the cancel token
constexpr int poolWorkers = 4;
// The smallest preview, 160 x 110 = 17600 cells, reaches this limit, while the smallest full
// raster, 64 x 64 = 4096 cells, does not.
constexpr int64_t parallelCells = 16000;   // the pool works for rasters of at least this many cells

// Raster column of a frame from its offset u * hop in the range: exact integer arithmetic.
inline int columnOfOffset (int64_t offset, int columns, int64_t length) noexcept
{
    // Multiplying before dividing keeps the fraction: offset 995 of 1000 samples in 100 columns
    // gives column 99. Frame splitting and cell writing both use this function, so they agree on
    // which frames share a column.
    return (int) std::clamp<int64_t> (offset * columns / length, 0, columns - 1);
}

// Frames [first, last) split into at most `wanted` ranges that keep each column's frames together.
template <typename ColumnOf>
std::vector<std::pair<int64_t, int64_t>> splitFrameRange (int64_t first, int64_t last, int wanted, ColumnOf&& columnOf)
{
    // Two ranges that shared a column would let two workers update the same cells and position at
    // once, so a range is extended until the column changes. This relies on columnOf not
    // decreasing with the frame number.
    std::vector<std::pair<int64_t, int64_t>> ranges;
    const int64_t count = last - first;
    if (count <= 0)
        return ranges;
    const int64_t n = std::max<int64_t> (1, std::min<int64_t> (count, wanted));
    int64_t begin = 0;
    for (int64_t k = 1; k <= n && begin < count; ++k)
    {
        int64_t end = count;
        if (k < n)
        {
            // With 10 frames, 3 wanted ranges and 2 frames per column, the first cut at 3 moves to
            // 4, the second stays at 6, and the ranges are [0, 4), [4, 6) and [6, 10). Taking at
            // least begin + 1 keeps a range from being empty when an earlier one was extended past
            // this cut.
            end = std::max (begin + 1, count * k / n);
            while (end < count && columnOf (first + end) == columnOf (first + end - 1))
                ++end;
        }
        ranges.emplace_back (first + begin, first + end);
        begin = end;
    }
    return ranges;
}

// How one row reads its level from a window's spectrum: the bins inside its band, plus two
// interpolated points at the band's edges. The interior is an inclusive range of bin numbers and
// is empty when interiorLast is below interiorFirst, which happens for bands narrower than the bin
// spacing.
struct RowRecord
{
    int row = 0, slot = 0;
    int interiorFirst = 0, interiorLast = -1;
    int lower0 = 0, lower1 = 0, upper0 = 0, upper1 = 0; // indices into the window's dB bins
    double lowerWeight = 0.0, upperWeight = 0.0;
};

// One window length with the rows it serves and the levels measured for them. rowList and
// slotOfRow are inverses of each other, and a slot selects a line of raster, so memory is spent
// only on served rows. longRows is the part of rowList that uses this window as its long one and
// is therefore corrected later. A pass with an empty rowList keeps its place in the vector but has
// no size, frames or raster.
struct WindowPass
{
    int size = 0, fftSize = 0, order = 0, hop = 1;
    int64_t frames = 0;
    std::vector<int> rowList;  // slot -> row
    std::vector<int> longRows;
    std::vector<int> slotOfRow; // row -> slot or -1
    std::vector<RowRecord> records;
    std::vector<int> dbBins;    // bins that need a dB value, ascending
    int maxBin = 0;
    std::shared_ptr<const ma::detail::BlackmanHarrisWindow> window;
    double inner = 0.0, edge = 0.0;
    std::vector<float> raster;           // slots x columns
    std::vector<int64_t> positions;      // per column, -1 before any frame
};

// Scratch memory of one worker, picked by the worker number so that threads do not share it. It is
// sized for the largest pass and reused for every window, so what an earlier chunk left in it must
// be overwritten or cleared.
struct WorkerBuffers
{
    ma::detail::AlignedFloats input, output; // transform input (zero padded) and its bins
    ma::detail::AlignedFloats grouped;       // the short transforms' inputs (low-bin passes)
    std::vector<double> spectrum;            // low-bin passes: complex bins being summed
    std::vector<double> power;
    std::vector<double> db;
    std::vector<double> smoothed, scratchA, scratchB;
};

// The band edges of a row in Hz and its ideal long and short windows as fractional positions in
// the family's sizes. The fraction is a blend weight: 2.25 means three quarters of window 2 and
// one quarter of window 3.
struct RowPlan
{
    double upper = 0.0, lower = 0.0, longIndex = 0.0, shortIndex = 0.0;
};

// Rows of the raster assigned to the window sizes that serve them, with each window's bins and hop.
struct PassLayout
{
    std::vector<RowPlan> plan;
    std::vector<WindowPass> passes;
    int margin = 0;
    int largestFft = 0, largestPowerBins = 0, largestDbBins = 0;
};

// Works in two stages: first every row below Nyquist is entered into the windows that serve it,
// then each window in use gets its transform size, bins, hop and cleared raster. It touches no
// audio, so spectrogramPasses can call it to describe the work alone. The span's length must be at
// least 1, because the frame count is derived from length - 1.
PassLayout layoutPasses (double rate, const detail::SpectrogramWindowFamily& family, const detail::TileSpan& span,
                         int columns, int rows, bool linearFrequency, bool preview, int channels, double scale)
{
    PassLayout layout;
    const double nyquist = rate / 2.0;
    const int windowCount = (int) family.sizes.size();
    const int steps = family.stepsPerOctave;

    // Row plan and assignment of rows to windows.
    auto& plan = layout.plan;
    auto& passes = layout.passes;
    plan.resize ((size_t) rows);
    passes.resize ((size_t) windowCount);
    for (auto& pass : passes)
        pass.slotOfRow.assign ((size_t) rows, -1);

    // Gives the row a slot on its first entry only, since the same window may serve a row as both
    // its short and its long one. Rows arrive in ascending order, so comparing with the last long
    // row is enough to keep duplicates out.
    const auto enter = [&] (int windowIndex, int row, bool isLong)
    {
        auto& pass = passes[(size_t) windowIndex];
        if (pass.slotOfRow[(size_t) row] < 0)
        {
            pass.slotOfRow[(size_t) row] = (int) pass.rowList.size();
            pass.rowList.push_back (row);
        }
        if (isLong && (pass.longRows.empty() || pass.longRows.back() != row))
            pass.longRows.push_back (row);
    };

    // Without this lower limit, centres near 0 Hz would make the wanted window length grow without
    // bound. The limit is 20 Hz, or one cycle per largest window if that is higher, but at most a
    // quarter of the rate.
    const double floorCentre = std::min (rate / 4.0, std::max (rate / family.largestSize, 20.0));
    const double lastIndex = (double) (windowCount - 1);
    for (int r = 0; r < rows; ++r)
    {
        auto& p = plan[(size_t) r];
        p.upper = ma::axisToFrequency ((double) r / rows, span.low, span.high, linearFrequency);
        p.lower = ma::axisToFrequency ((double) (r + 1) / rows, span.low, span.high, linearFrequency);
        const double shift = ma::shiftedLogShiftHz;
        // The centre is the geometric mean of the edges on the shifted axis, which also works for
        // a band that starts at 0 Hz.
        const double centre = std::max (std::sqrt ((p.upper + shift) * (p.lower + shift)) - shift, floorCentre);
        // The wanted length is longWindowCycles periods of the centre, and the logarithm turns it
        // into a ladder position: a length of twice baseSize with 4 steps per octave gives 4.0.
        // Clamping makes the end windows serve the rows that ask for shorter or longer ones.
        p.longIndex = std::clamp (steps * std::log2 (ma::detail::longWindowCycles * rate / (family.baseSize * centre)), 0.0,
                                  lastIndex);
        p.shortIndex = std::clamp (steps * std::log2 (ma::detail::shortWindowCycles * rate / (family.baseSize * centre)), 0.0,
                                   lastIndex);
        // A row wholly above Nyquist keeps its plan but gets no slot, so later steps must ask
        // hasSlot before they read a level for it.
        if (p.lower >= nyquist)
            continue;

        const auto enterPair = [&] (double index, bool isLong)
        {
            // An index of 2.25 enters windows 2 and 3, while exactly 2.0 enters only window 2. The
            // readers later split the index in the same way, so the two windows they blend have a
            // slot for the row.
            const int i0 = (int) std::floor (index);
            enter (i0, r, isLong);
            const int i1 = std::min (i0 + 1, windowCount - 1);
            if (index - i0 > 0.0 && i1 != i0)
                enter (i1, r, isLong);
        };
        enterPair (p.shortIndex, false);
        enterPair (p.longIndex, true);
    }

    auto& margin = layout.margin;
    // The margin ends up as half the longest window in use: the number of samples that a frame
    // centred on the first or last sample of the range reaches beyond it.
    margin = family.baseSize / 2;
    auto& largestFft = layout.largestFft;
    auto& largestPowerBins = layout.largestPowerBins;
    auto& largestDbBins = layout.largestDbBins;
    for (int i = 0; i < windowCount; ++i)
    {
        auto& pass = passes[(size_t) i];
        if (pass.rowList.empty())
            continue;
        pass.size = family.sizes[(size_t) i];
        margin = std::max (margin, pass.size / 2);
        pass.fftSize = detail::spectrogramFftSize (pass.size);
        pass.order = 0;
        while ((1 << pass.order) < pass.fftSize)
            ++pass.order;
        pass.window = ma::detail::getBlackmanHarrisWindow (pass.size);
        // A sine of amplitude A peaks at A * sum / 2 in the transform, so 2 / sum restores A and
        // the square makes it a power. The factor scale undoes the gain of 1 / scale applied to
        // the samples, and the division by channels averages their powers.
        pass.inner = std::pow (2.0 * scale / pass.window->sum, 2.0) / channels;
        // A quarter of the power is half the amplitude factor, 1 instead of 2, as suits bins
        // without a mirrored partner: those at 0 Hz and at Nyquist.
        pass.edge = pass.inner * 0.25;

        const int fftSize = pass.fftSize;
        const int half = fftSize / 2;
        std::vector<int> bins;
        struct EdgeBins { int a0, a1, b0, b1; double aw, bw; int first, last; };
        std::vector<EdgeBins> edges;
        for (size_t slot = 0; slot < pass.rowList.size(); ++slot)
        {
            const auto& p = plan[(size_t) pass.rowList[slot]];
            // Band edges are expressed in fractional bins. At 48000 Hz with 1024 points a bin is
            // 46.875 Hz wide, so a band from 100 to 200 Hz runs from 2.13 to 4.27. Its interior is
            // bins 3 and 4, the lower edge lies between bins 2 and 3 with weight 0.13, and the
            // upper edge between 4 and 5 with weight 0.27. A band from 100 to 110 Hz has first 3
            // and last 2, so only its edges count.
            const double upper = fftSize * std::min (nyquist, p.upper) / rate;
            const double lower = fftSize * p.lower / rate;
            EdgeBins e {};
            e.first = std::max ((int) std::ceil (lower), 0);
            e.last = std::min ((int) std::floor (upper), half);
            e.a0 = std::clamp ((int) std::floor (lower), 0, half);
            e.a1 = std::min (e.a0 + 1, half);
            e.aw = std::clamp (lower - e.a0, 0.0, 1.0);
            e.b0 = std::clamp ((int) std::floor (upper), 0, half);
            e.b1 = std::min (e.b0 + 1, half);
            e.bw = std::clamp (upper - e.b0, 0.0, 1.0);
            // The upper edge's second bin is the highest one a row reads, so the power spectrum is
            // needed only up to here.
            pass.maxBin = std::max (pass.maxBin, e.b1);
            bins.insert (bins.end(), { e.a0, e.a1, e.b0, e.b1 });
            edges.push_back (e);
        }
        std::sort (bins.begin(), bins.end());
        bins.erase (std::unique (bins.begin(), bins.end()), bins.end());
        pass.dbBins = bins;
        // Every bin asked for was put into the list above, so the lower bound is an exact hit. The
        // records need a second loop because these positions are known only once the list is
        // sorted and free of duplicates.
        const auto indexOf = [&] (int bin)
        { return (int) (std::lower_bound (bins.begin(), bins.end(), bin) - bins.begin()); };
        for (size_t slot = 0; slot < pass.rowList.size(); ++slot)
        {
            const auto& e = edges[slot];
            RowRecord record;
            record.row = pass.rowList[slot];
            record.slot = (int) slot;
            record.interiorFirst = e.first;
            record.interiorLast = e.last;
            record.lower0 = indexOf (e.a0);
            record.lower1 = indexOf (e.a1);
            record.upper0 = indexOf (e.b0);
            record.upper1 = indexOf (e.b1);
            record.lowerWeight = e.aw;
            record.upperWeight = e.bw;
            pass.records.push_back (record);
        }

        // Hop: about two frames per column (one in the preview), never finer than a sample.
        const int natural = std::clamp (pass.size / 8, family.baseHop, 24 * family.baseHop);
        // Rounding the division up keeps the frame count within the target: 1000000 samples in
        // 1000 columns allow 2000 frames, so the hop is at least 500.
        const int64_t targetFrames = preview ? columns : 2 * (int64_t) columns;
        const int64_t minimum = std::max<int64_t> ((span.length + targetFrames - 1) / targetFrames, 1);
        // This bounds the overlap when zoomed in. The smallest window may move by single samples,
        // but a longer one moves by at least 1/32 of its size (1/16 in the preview), because
        // closer frames would show hardly anything new.
        const int64_t m = i == 0 ? 1 : (preview ? pass.size / 16 : pass.size / 32);
        const int64_t cap = std::max<int64_t> (span.length / columns, m);
        // With a base hop of 32 and a 4096-sample window, 1000000 samples in 1000 columns give a
        // natural hop of 512, a cap of 1000 and a minimum of 500, hence 512. For only 1000 samples
        // the cap is 128, so 8 frames serve 1000 columns and fillUnreachedColumns interpolates the
        // others.
        pass.hop = (int) std::max<int64_t> (minimum, std::max<int64_t> (1, std::min<int64_t> (natural, cap)));
        // The last frame's offset stays inside the range: 999999 / 512 + 1 gives 1954 frames, the
        // last at 999936.
        pass.frames = (span.length - 1) / pass.hop + 1;

        // Starting at the floor lets processFrame keep the maximum of the frames that fall into a
        // cell.
        pass.raster.assign (pass.rowList.size() * (size_t) columns, (float) levelFloor);
        pass.positions.assign ((size_t) columns, -1);
        largestFft = std::max (largestFft, fftSize);
        largestPowerBins = std::max (largestPowerBins, pass.maxBin + 1);
        largestDbBins = std::max (largestDbBins, (int) pass.dbBins.size());
    }

    return layout;
}

// Raster size of a tile: the plot's size, halved for the preview, within fixed limits.
int rasterColumns (int width, bool preview)
{
    // A plot 1500 wide gives 1280 columns, or 480 in the preview. The lower limits mean that the
    // raster of a small plot can be larger than the plot.
    return preview ? std::clamp (width / 2, 160, 480) : std::clamp (width, 64, 1280);
}

int rasterRows (int height, bool preview)
{
    return preview ? std::clamp (height / 2, 110, 224) : std::clamp (height, 64, 512);
}

// What every analysis frame of a tile reads besides its window pass.
struct FrameContext
{
    detail::TileSpan span;
    int columns = 0;
    double gain = 1.0; // the amplitude normaliser's inverse
};

// Samples in memory: the decoded ones (no reader given), or one block around the range read
// through the reader when it fits (none when it does not: the range is then read block by block).
struct SamplesInMemory
{
    detail::MemorySamples memory;
    std::unique_ptr<TileBlockReader> blockReader; // holds the block's samples
};

// The block spans the range plus the margin on both sides, cut at the recording's ends. If the
// read returns false, memory keeps its default state, which the caller takes as the sign to stream
// the range, so cancellation has to be tested first.
SamplesInMemory loadSamples (const RecordingSummary& summary, juce::AudioFormatReader* reader, int channels,
                             const detail::TileSpan& span, int margin, const CancelToken& cancelled)
{
    SamplesInMemory samples;
    if (reader == nullptr)
    {
        samples.memory = detail::MemorySamples::of (summary.decoded->samples, channels, summary.frames, 0);
    }
    else
    {
        auto& blockReader = samples.blockReader;
        blockReader = std::make_unique<TileBlockReader> (*reader, summary.frames, channels);
        const int64_t from = std::max<int64_t> (span.start - margin, 0);
        const int64_t to = std::min<int64_t> (span.start + margin + span.length, summary.frames);
        if (blockReader->read (from, to - from, cancelled))
            samples.memory = detail::MemorySamples::of (blockReader->blockSamples(), channels,
                                                        blockReader->blockLength(), blockReader->blockStart());
    }
    return samples;
}

// One analysis frame of one window: power spectrum, then each row's band level into its cell.
// The input's zero padding [pass.size, fftSize) is cleared once per run of frames (the
// transform preserves its input), so each frame only writes its windowed samples.
void processFrame (WindowPass& pass, int64_t u, WorkerBuffers& b, const detail::MemorySamples& source,
                   const ma::detail::RealTransformPlan* transform, const ma::detail::LowBinPlan* lowBins,
                   const FrameContext& context)
{
    const auto& span = context.span;
    const int columns = context.columns;
    const double gain = context.gain;
    const int64_t centre = span.start + u * pass.hop;
    // Counted from the first sample held in source, not from the start of the recording. It is
    // negative where the window reaches back before that sample: a centre at 0 with a 1024-sample
    // window starts at -512.
    const int64_t frameStart = centre - pass.size / 2 - source.origin;
    double* power = b.power.data();
    // The channels are added into this array one after another, so the previous frame's power has
    // to be removed first.
    std::fill (power, power + pass.maxBin + 1, 0.0);
    if (lowBins != nullptr)
    {
        // Windows that feed only low rows take their few bins from short transforms.
        for (int ch = 0; ch < source.numChannels; ++ch)
        {
            ma::detail::fillWindowedFrame (source.channels[ch], source.frames, frameStart, *pass.window, gain,
                                           b.input.data(), pass.size);
            lowBins->accumulatePower (b.input.data(), pass.size, b.grouped.data(), b.output.data(),
                                      b.spectrum.data(), pass.inner, pass.edge, power);
        }
    }
    else
    {
        ma::detail::accumulateFramePower (source.channels, source.numChannels, source.frames, frameStart,
                                          *pass.window, gain, *transform, pass.inner, pass.edge, 0, pass.maxBin,
                                          b.input.data(), b.output.data(), power);
    }
    // Only the bins used for edge interpolation are converted here, which keeps the number of
    // logarithms per frame small. b.db is indexed by position in dbBins, not by bin number.
    for (size_t j = 0; j < pass.dbBins.size(); ++j)
        b.db[j] = ma::detail::powerToDecibels (power[(size_t) pass.dbBins[j]]);

    const int column = columnOfOffset (u * pass.hop, columns, span.length);
    // Frames of a column run in ascending order, so the entry ends up as the offset of its last
    // frame. It marks the column as reached for fillUnreachedColumns.
    pass.positions[(size_t) column] = std::min<int64_t> (u * pass.hop, INT_MAX);
    float* cells = pass.raster.data() + column;
    for (const auto& record : pass.records)
    {
        // The band's level is the loudest of its two edges, interpolated in dB, and its interior
        // bins. The edges give a level to bands that contain no bin at all, and the interior keeps
        // a narrow peak visible in a wide band.
        double value = std::max ((1.0 - record.lowerWeight) * b.db[(size_t) record.lower0]
                                     + record.lowerWeight * b.db[(size_t) record.lower1],
                                 (1.0 - record.upperWeight) * b.db[(size_t) record.upper0]
                                     + record.upperWeight * b.db[(size_t) record.upper1]);
        if (record.interiorFirst <= record.interiorLast)
        {
            const auto* p = b.power.data();
            // The maximum is searched in power, and as the logarithm preserves order, one
            // conversion for the whole interior is enough.
            const double largest = *std::max_element (p + record.interiorFirst, p + record.interiorLast + 1);
            value = std::max (value, ma::detail::powerToDecibels (largest));
        }
        float& cell = cells[(size_t) record.slot * (size_t) columns];
        // Several frames can fall into one column, and across a block boundary they come from
        // separate runFrames calls. Keeping the maximum makes the cell show the loudest of them.
        cell = std::max (cell, (float) value);
    }
}

// The frames [first, last) of one window pass.
struct FrameRange
{
    WindowPass* pass = nullptr;
    int64_t first = 0, last = 0;
};

// The pool, the workers' buffers and each window's low-bin plan of one tile.
struct FrameWorkers
{
    ma::detail::WorkerPool& pool;
    std::vector<WorkerBuffers>& buffers;
    const std::vector<std::unique_ptr<ma::detail::LowBinPlan>>& lowBinPlans;
    const std::vector<WindowPass>& passes;
};

// Frames of windows from samples in memory, each range split by columns, and all the chunks of
// all the windows in one batch of the pool, the costliest first, so that no worker waits at the
// end of each window for the others.
void runFrames (const std::vector<FrameRange>& ranges, const detail::MemorySamples& source, const FrameWorkers& workers,
                const FrameContext& context, const CancelToken& cancelled)
{
    struct Chunk
    {
        WindowPass* pass = nullptr;
        int64_t first = 0, last = 0;
        const ma::detail::RealTransformPlan* transform = nullptr;
        const ma::detail::LowBinPlan* lowBins = nullptr;
        double cost = 0.0;
    };
    const int workerCount = workers.pool.workerCount();
    std::vector<Chunk> chunks;
    for (const auto& range : ranges)
    {
        auto& pass = *range.pass;
        // The pointer's distance from the start of the vector is the window's index, which also
        // selects its low-bin plan.
        const auto& lowBinPlan = *workers.lowBinPlans[(size_t) (&pass - workers.passes.data())];
        const auto* lowBins = lowBinPlan.isAvailable() ? &lowBinPlan : nullptr;
        const auto* transform = lowBins != nullptr ? nullptr : &ma::detail::RealTransformPlan::forSize (pass.fftSize);
        // The cost is estimated as frames times transform size: 100 frames of 65536 points count
        // 6553600 and start before 2000 frames of 1024 points, which count 2048000.
        const auto add = [&] (int64_t first, int64_t last)
        { chunks.push_back ({ &pass, first, last, transform, lowBins, (double) (last - first) * pass.fftSize }); };
        // Short ranges stay in one piece: with 4 workers, 15 frames form one chunk, while 16 are
        // split into at most 4.
        if (range.last - range.first < 4 * (int64_t) workerCount)
            add (range.first, range.last);
        else
            for (const auto& [first, last] : splitFrameRange (range.first, range.last, workerCount, [&] (int64_t u)
                                                              { return columnOfOffset (u * pass.hop, context.columns,
                                                                                       context.span.length); }))
                add (first, last);
    }
    // Chunks of equal cost keep the order of their ranges.
    std::stable_sort (chunks.begin(), chunks.end(), [] (const Chunk& a, const Chunk& b) { return a.cost > b.cost; });

    workers.pool.parallelFor ((int) chunks.size(), [&] (int item, int worker)
    {
        const auto& chunk = chunks[(size_t) item];
        auto& pass = *chunk.pass;
        auto& b = workers.buffers[(size_t) worker];
        // The same worker may have just run a longer window, whose samples would otherwise remain
        // behind this one's and enter its transform.
        std::fill (b.input.data() + pass.size, b.input.data() + pass.fftSize, 0.0f); // the zero padding
        for (int64_t u = chunk.first; u < chunk.last; ++u)
        {
            // Leaving here abandons the rest of the chunk and leaves the rasters incomplete, so
            // the callers test the token again after runFrames and discard the result.
            if (u % cancelCheckFrames == 0 && isCancelled (cancelled))
                return;
            processFrame (pass, u, b, source, chunk.transform, chunk.lowBins, context);
        }
    });
}

// Every frame of every window from the samples in memory; false when cancelled.
bool runFramesInMemory (std::vector<WindowPass>& passes, const detail::MemorySamples& memory, const FrameWorkers& workers,
                        const FrameContext& context, const CancelToken& cancelled)
{
    // All windows go into one call, so the pool can balance long and short windows against each
    // other.
    std::vector<FrameRange> ranges;
    for (auto& pass : passes)
        if (! pass.rowList.empty())
            ranges.push_back ({ &pass, 0, pass.frames });
    if (isCancelled (cancelled))
        return false;
    runFrames (ranges, memory, workers, context, cancelled);
    return ! isCancelled (cancelled);
}

// Every frame of every window with the range read once, block by block; every window takes the
// frames centred in the block's core, whose margins cover the longest window. False when cancelled.
bool runFramesBlockByBlock (std::vector<WindowPass>& passes, juce::AudioFormatReader& reader,
                            const RecordingSummary& summary, int channels, int margin, const FrameWorkers& workers,
                            const FrameContext& context, const CancelToken& cancelled)
{
    const auto& span = context.span;
    // A block holds the core plus a margin on both sides, so margin must stay below half of
    // maxTileBlockFrames, or coreStart would not advance.
    const int64_t core = maxTileBlockFrames - 2 * (int64_t) margin;
    const int64_t rangeEnd = span.start + span.length;
    juce::AudioBuffer<float> block;
    std::vector<FrameRange> ranges;
    for (int64_t coreStart = span.start; coreStart < rangeEnd; coreStart += core)
    {
        const int64_t coreEnd = std::min (coreStart + core, rangeEnd);
        const int64_t from = std::max<int64_t> (coreStart - margin, 0);
        const int64_t to = std::min<int64_t> (coreEnd + margin, summary.frames);
        // The memory is reused from block to block without being cleared, so every chunk below has
        // to be either read or explicitly silenced.
        block.setSize (channels, (int) (to - from), false, false, true);
        for (int64_t done = 0; done < to - from;)
        {
            if (isCancelled (cancelled))
                return false;
            const int count = (int) std::min<int64_t> (recordingChunkFrames, to - from - done);
            float* destinations[2] = { block.getWritePointer (0, (int) done),
                                       channels > 1 ? block.getWritePointer (1, (int) done) : nullptr };
            if (! reader.read (destinations, channels, from + done, count))
                for (int c = 0; c < channels; ++c)
                    block.clear (c, (int) done, count); // what a failed read misses is silence
            done += count;
        }
        // The block's first sample is passed as the origin, so processFrame can turn positions in
        // the recording into positions in the block.
        const auto source = detail::MemorySamples::of (block, channels, to - from, from);

        ranges.clear();
        for (auto& pass : passes)
        {
            if (pass.rowList.empty())
                continue;
            // Both bounds round up, so one block's last equals the next block's first and each
            // frame runs once. With a hop of 512 and a core of 1000 samples, the first block takes
            // frames 0 and 1 at offsets 0 and 512, and the second takes frames 2 and 3 at 1024 and
            // 1536.
            const int64_t first = (coreStart - span.start + pass.hop - 1) / pass.hop;
            const int64_t last = std::min<int64_t> ((coreEnd - span.start + pass.hop - 1) / pass.hop, pass.frames);
            if (first < last)
                ranges.push_back ({ &pass, first, last });
        }
        if (isCancelled (cancelled))
            return false;
        runFrames (ranges, source, workers, context, cancelled);
    }
    return ! isCancelled (cancelled);
}

// Columns that no frame reached are interpolated from their neighbours.
void fillUnreachedColumns (std::vector<WindowPass>& passes, int64_t length, int columns)
{
    for (auto& pass : passes)
    {
        // From 2^31 samples on, the stored positions may have been capped at INT_MAX and could no
        // longer be told apart, so such ranges are not interpolated.
        if (pass.rowList.empty() || length >= ((int64_t) 1 << 31))
            continue;
        // A window that reached every column keeps its measured levels unchanged.
        if (std::find (pass.positions.begin(), pass.positions.end(), -1) == pass.positions.end())
            continue;
        const auto map = ma::buildInterpolationMap (pass.positions.data(), length, columns);
        if (map.empty())
            continue;
        // The results are written back in place, so the sources are read from a copy. Otherwise a
        // column could be interpolated from a neighbour that had already been replaced.
        std::vector<float> row ((size_t) columns);
        for (size_t slot = 0; slot < pass.rowList.size(); ++slot)
        {
            float* cells = pass.raster.data() + slot * (size_t) columns;
            std::copy (cells, cells + columns, row.begin());
            for (int c = 0; c < columns; ++c)
            {
                const auto& entry = map[(size_t) c];
                cells[c] = (float) (entry.weight * row[(size_t) entry.second] + (1.0 - entry.weight) * row[(size_t) entry.first]);
            }
        }
    }
}

// The level of a row in a window pass that serves it, at a column.
inline double levelAt (const std::vector<WindowPass>& passes, int windowIndex, int row, int column, int columns) noexcept
{
    // The row must have a slot in this window, as a slot of -1 would point outside the row's
    // levels. Callers check hasSlot first.
    const auto& pass = passes[(size_t) windowIndex];
    return pass.raster[(size_t) pass.slotOfRow[(size_t) row] * (size_t) columns + (size_t) column];
}

inline bool hasSlot (const std::vector<WindowPass>& passes, int windowIndex, int row) noexcept
{
    return passes[(size_t) windowIndex].slotOfRow[(size_t) row] >= 0;
}

// Envelope amplitude of each row from its short window(s), rows x columns.
std::vector<double> shortWindowEnvelope (const std::vector<WindowPass>& passes, const std::vector<RowPlan>& plan,
                                         int rows, int columns)
{
    const int windowCount = (int) passes.size();
    std::vector<double> envelope ((size_t) rows * (size_t) columns, silentEnvelope);
    for (int r = 0; r < rows; ++r)
    {
        // The index is split as in layoutPasses, and the two windows are blended in dB before the
        // conversion to amplitude. At 2.25, levels of -20 and -24 dB give -21 dB, an amplitude of
        // about 0.089.
        const double x = plan[(size_t) r].shortIndex;
        const int i0 = (int) std::floor (x);
        const double f = x - i0;
        const int i1 = std::min (i0 + 1, windowCount - 1);
        if (! hasSlot (passes, i0, r))
            continue;
        const bool blend = f > 0.0 && hasSlot (passes, i1, r);
        double* out = envelope.data() + (size_t) r * (size_t) columns;
        for (int c = 0; c < columns; ++c)
        {
            const double v = blend ? (1.0 - f) * levelAt (passes, i0, r, c, columns) + f * levelAt (passes, i1, r, c, columns)
                                   : levelAt (passes, i0, r, c, columns);
            out[c] = std::pow (10.0, v / 20.0);
        }
    }
    // The envelope is a separate copy, so the correction can overwrite rasters that also served as
    // short windows without changing its own reference.
    return envelope;
}

// Long windows are pulled down where the short-window envelope dips below its smoothed self;
// false when cancelled.
bool correctLongWindows (std::vector<WindowPass>& passes, const std::vector<double>& envelope, double rate,
                         int64_t length, int columns, ma::detail::WorkerPool& pool, std::vector<WorkerBuffers>& buffers,
                         const CancelToken& cancelled)
{
    // Starts at 1 because the smallest window has no shorter one to sharpen it in time.
    for (size_t i = 1; i < passes.size(); ++i)
    {
        auto& pass = passes[i];
        if (pass.longRows.empty() || pass.raster.empty())
            continue;
        if (isCancelled (cancelled))
            return false;
        // Half the window's duration in columns.
        const int radius = (int) std::clamp<double> (
            std::ceil ((double) pass.size / rate * 0.5 / ((double) length / ((double) columns * rate))), 1.0,
            (double) columns);
        // The radius is half the window measured in columns: 4096 samples, in a range of 100000
        // samples over 1000 columns, give 20.48, rounded up to 21. Smoothing over that span
        // imitates the blur of the long window, so the difference from the raw envelope shows what
        // the window smeared.
        const auto kernel = ma::smoothingKernel (radius);

        pool.parallelFor ((int) pass.longRows.size(), [&] (int item, int worker)
        {
            auto& b = buffers[(size_t) worker];
            // A row occurs once in longRows, so each item writes a line of the raster that no
            // other item touches.
            const int row = pass.longRows[(size_t) item];
            const double* a = envelope.data() + (size_t) row * (size_t) columns;
            ma::smoothSpectrum (a, columns, radius, kernel.empty() ? nullptr : kernel.data(), false,
                                b.smoothed.data(), b.scratchA.data(), b.scratchB.data());
            float* cells = pass.raster.data() + (size_t) pass.slotOfRow[(size_t) row] * (size_t) columns;
            for (int c = 0; c < columns; ++c)
            {
                double e = cells[c];
                const double g = b.smoothed[(size_t) c];
                // Levels are only lowered, where the envelope lies below its smoothed value. With
                // a = 0.01 and g = 0.1 the cell loses about 20 dB, so -30 becomes -50. In near
                // silence the offset damps the change: 1e-6 against 1e-5 costs about 5 dB instead
                // of 20.
                if (e > levelFloor && a[c] < g)
                    e += 20.0 * std::log10 ((a[c] + correctionOffset) / (g + correctionOffset));
                cells[c] = (float) std::max (e, levelFloor);
            }
        });
    }
    return true;
}

// Final raster from the (corrected) long-window levels.
void paintTile (SpectrogramTile& tile, const std::vector<WindowPass>& passes, const std::vector<RowPlan>& plan)
{
    const int rows = tile.rows, columns = tile.columns;
    const int windowCount = (int) passes.size();
    tile.levels.assign ((size_t) rows * (size_t) columns, (float) levelFloor);
    tile.pixels.resize ((size_t) rows * (size_t) columns * 3);
    // Maps levelFloor to 0 and topLevel to 1: with a top of 0 dB, a level of -60 gives 0.5. The
    // minimum span of 1 dB avoids a division by zero or a reversed scale.
    const double intensityScale = 1.0 / std::max (tile.topLevel - levelFloor, 1.0);
    for (int r = 0; r < rows; ++r)
    {
        const double x = plan[(size_t) r].longIndex;
        const int i0 = (int) std::floor (x);
        const double f = x - i0;
        const int i1 = std::min (i0 + 1, windowCount - 1);
        float* levels = tile.levels.data() + (size_t) r * (size_t) columns;
        // Rows without a slot, those wholly above Nyquist, stay at the floor and are painted in
        // the colour for 0.
        if (hasSlot (passes, i0, r))
        {
            const bool blend = f > 0.0 && hasSlot (passes, i1, r);
            for (int c = 0; c < columns; ++c)
                levels[c] = blend ? (float) (f * levelAt (passes, i1, r, c, columns) + (1.0 - f) * levelAt (passes, i0, r, c, columns))
                                  : (float) levelAt (passes, i0, r, c, columns);
        }
        uint8_t* rgb = tile.pixels.data() + (size_t) r * (size_t) columns * 3;
        for (int c = 0; c < columns; ++c)
        {
            const auto colour = ma::colourForLevel (((double) levels[c] - levelFloor) * intensityScale);
            rgb[3 * c] = colour.red;
            rgb[3 * c + 1] = colour.green;
            rgb[3 * c + 2] = colour.blue;
        }
    }
}
} // namespace

// Reports the windows a tile would use, in ascending size, without opening the recording. The
// raster size, span, family, channels and scale are derived just as in computeSpectrogramTile, and
// the two must be changed together for the answer to match the tile.
std::vector<detail::SpectrogramPass> detail::spectrogramPasses (const RecordingSummary& summary, int64_t startFrame,
                                                                int64_t length, double lowHz, double highHz, int width,
                                                                int height, bool linearFrequency, bool preview)
{
    std::vector<SpectrogramPass> result;
    if (! summary.valid)
        return result;
    const int columns = rasterColumns (width, preview);
    const int rows = rasterRows (height, preview);
    const auto span = clampTileSpan (summary, startFrame, length, lowHz, highHz);
    const auto family = spectrogramWindowFamily (summary.sampleRate, preview);
    const auto layout = layoutPasses (summary.sampleRate, family, span, columns, rows, linearFrequency, preview,
                                      std::min (summary.channels, 2), std::max (summary.amplitudeScale, 1.0));
    for (const auto& pass : layout.passes)
        if (! pass.rowList.empty())
            result.push_back ({ pass.size, pass.fftSize, pass.hop, pass.frames, (int) pass.rowList.size(), pass.maxBin,
                                span.start, layout.margin });
    return result;
}

// Applies splitFrameRange to a drawing in which columns follow from a floating-point scale. With a
// hop of 512 and 0.001 pixels per sample, frames 0 and 1 fall into column 0 and frame 2 into
// column 1, so a cut between the first two is moved behind frame 1.
std::vector<std::pair<int64_t, int64_t>> splitColumns (int64_t frameCount, int wanted, int hop,
                                                       double pixelsPerSample, int columns)
{
    // With no columns the upper limit of the clamp would fall below its lower one, which
    // std::clamp does not allow.
    columns = std::max (columns, 1);
    return splitFrameRange (0, frameCount, wanted, [&] (int64_t frame)
    {
        const double x = std::floor ((double) hop * (double) frame * pixelsPerSample);
        return (int) std::clamp (x, 0.0, (double) (columns - 1));
    });
}

// Runs the whole chain on the calling thread and hands the frames and the correction to the pool.
// A default tile is returned for an invalid summary, unavailable samples, cancellation or a
// standard exception, so callers have to check valid before using the raster.
SpectrogramTile computeSpectrogramTile (juce::AudioFormatManager& formats, const juce::File& wavFile,
                                        const RecordingSummary& summary, int64_t startFrame, int64_t length,
                                        double lowHz, double highHz, int width, int height, bool linearFrequency,
                                        const CancelToken& cancelled, const SpectrogramSettings& settings)
{
    try
    {
        if (! summary.valid)
            return {};

        const int channels = std::min (summary.channels, 2);
        auto samples = detail::openTileSamples (formats, wavFile, summary, channels);
        if (! samples.available())
            return {};
        const bool useDecoded = samples.decoded != nullptr;
        auto& reader = samples.reader;

        const bool preview = settings.preview;
        auto* bank = settings.bank;
        const int columns = rasterColumns (width, preview);
        const int rows = rasterRows (height, preview);
        const auto span = detail::clampTileSpan (summary, startFrame, length, lowHz, highHz);
        const double rate = summary.sampleRate;
        const auto family = detail::spectrogramWindowFamily (rate, preview);
        // With the scale held at 1 or more, the gain 1 / scale can only turn samples down. A scale
        // of 4 multiplies them by 0.25, and pass.inner contains 4 squared to restore the level.
        const double scale = std::max (summary.amplitudeScale, 1.0);

        SpectrogramTile tile;
        tile.valid = true;
        tile.preview = preview;
        tile.columns = columns;
        tile.rows = rows;
        tile.startFrame = span.start;
        tile.length = span.length;
        tile.lowFrequency = span.low;
        tile.highFrequency = span.high;
        tile.linearFrequency = linearFrequency;
        tile.sampleRate = rate;
        tile.nyquist = rate / 2.0;
        tile.baseWindowSize = family.baseSize;
        tile.largestWindowSize = family.largestSize;
        tile.hop = family.baseHop;
        tile.binSpacing = rate / family.largestSize;
        tile.topLevel = summary.topLevel;

        auto layout = layoutPasses (rate, family, span, columns, rows, linearFrequency, preview, channels, scale);
        auto& plan = layout.plan;
        auto& passes = layout.passes;
        const int margin = layout.margin;
        // The nominal hop is replaced by the one chosen for this range, provided the smallest
        // window serves any row at all.
        if (! passes.empty() && ! passes.front().rowList.empty())
            tile.hop = passes.front().hop;

        const auto samplesInMemory = loadSamples (summary, useDecoded ? nullptr : reader.get(), channels, span, margin,
                                                  cancelled);
        const auto& memory = samplesInMemory.memory;
        // Tested before memory.available(), so that a cancelled load is not mistaken for a range
        // that has to be streamed.
        if (isCancelled (cancelled))
            return {};
        const bool streamed = ! memory.available();

        const int requested = bank != nullptr ? std::min (poolWorkers, bank->size()) : poolWorkers;
        ma::detail::WorkerPool pool (requested, (int64_t) columns * rows >= parallelCells);
        // Per window: the short-transform split of its low bins, when it pays.
        std::vector<std::unique_ptr<ma::detail::LowBinPlan>> lowBinPlans;
        // Unused windows get an entry too, with size 0, because runFrames looks plans up by the
        // window's index in passes.
        for (const auto& pass : passes)
            lowBinPlans.push_back (std::make_unique<ma::detail::LowBinPlan> (pass.rowList.empty() ? 0 : pass.fftSize,
                                                                             pass.maxBin + 1));

        std::vector<WorkerBuffers> buffers ((size_t) pool.workerCount());
        for (auto& b : buffers)
        {
            b.input.reserve ((size_t) std::max (layout.largestFft, 2));
            // A real transform of N points yields N / 2 + 1 complex bins, which take N + 2 floats.
            b.output.reserve ((size_t) std::max (layout.largestFft, 2) + 2);
            b.spectrum.assign ((size_t) std::max (2 * layout.largestPowerBins, 2), 0.0);
            for (const auto& lowBins : lowBinPlans)
                if (lowBins->isAvailable())
                    b.grouped.reserve ((size_t) lowBins->groupedFloats());
            b.power.assign ((size_t) std::max (layout.largestPowerBins, 1), 0.0);
            b.db.assign ((size_t) std::max (layout.largestDbBins, 1), 0.0);
            b.smoothed.assign ((size_t) columns, 0.0);
            b.scratchA.assign ((size_t) columns, 0.0);
            b.scratchB.assign ((size_t) columns, 0.0);
        }

        const FrameContext context { span, columns, 1.0 / scale };
        // Holds references only, so the pool, the buffers, the plans and the passes must outlive
        // it and keep their places.
        const FrameWorkers workers { pool, buffers, lowBinPlans, passes };
        const bool measured = streamed ? runFramesBlockByBlock (passes, *reader, summary, channels, margin, workers, context,
                                                                cancelled)
                                       : runFramesInMemory (passes, memory, workers, context, cancelled);
        if (! measured)
            return {};

        // Has to come before the envelope: columns still at the floor would look like silence
        // there and pull the long-window levels down.
        fillUnreachedColumns (passes, span.length, columns);
        const auto envelope = shortWindowEnvelope (passes, plan, rows, columns);
        if (! correctLongWindows (passes, envelope, rate, span.length, columns, pool, buffers, cancelled))
            return {};
        paintTile (tile, passes, plan);
        return tile;
    }
    catch (const std::exception&)
    {
        return {};
    }
}
} // namespace lab::evidence
