/*
 * Supplies the transforms of the spectral analysis and turns windowed frames into accumulated bin
 * power. A frame passes through fillWindowedFrame, then through a JUCE engine or a shared FFTW
 * plan, and its squared magnitudes are added to the caller's accumulator, which is not cleared
 * here. For long transforms of which just the lowest bins matter, LowBinTransform splits the work
 * into short transforms, and LowBinPlan runs these through FFTW. Windows and FFTW plans are cached
 * for the whole process behind mutexes, while the working buffers belong to the caller.
 */
#include "analysis/FftBank.h"

#include <fftw3.h>

// Part of the FFTW 3.3 library (the hooks behind fftwf_make_planner_thread_safe) but not of its
// header.
extern "C" void fftwf_set_planner_hooks (void (*before) (void), void (*after) (void));

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <new>
#include <utility>

namespace lab::mobile_analysis
{
int fftOrderForSampleRate (double sampleRate)
{
    if (! std::isfinite (sampleRate) || sampleRate <= 48000.0)
        return 13;

    // The factor is 8192 / 48000, so the transform keeps roughly the duration it has at 48 kHz. At
    // 96 kHz the product is 16384 points, order 14; at 192 kHz it is 32768, order 15. Rounding
    // takes place on the logarithm, so 88.2 kHz also gets 14.
    const auto order = std::lround (std::log2 (sampleRate) + std::log2 (0.17066666666666666));
    return (int) std::clamp<long> (order, 13, 16);
}

int fftOrderForSpan (double sampleRate, double lowHz, double highHz)
{
    // Reversed limits give a negative span, which like NaN is treated as 1 Hz and so selects a
    // long transform.
    auto span = highHz - lowHz;
    if (std::isnan (span) || span < 1.0)
        span = 1.0;

    int order = 13;
    if (span < 600.0)
        order = 16;
    else if (span < 2500.0)
        order = 15;
    else if (span < 8000.0)
        order = 14;

    // This runs after the span ladder because it overrides its result: at 192 kHz a 1000 Hz span
    // moves from 15 to 17, while at exactly 96 kHz it stays at 15.
    if (sampleRate > 96000.0 && span < 2500.0)
        order = 17;

    // A wide span never gets a shorter transform than the whole-signal analysis: at 192 kHz a 20
    // kHz span starts at 13 but is raised to 15.
    return std::clamp (std::max (order, fftOrderForSampleRate (sampleRate)), 13, 17);
}

namespace detail
{
// Orders 0 to 19 index the array directly and other values go to the map. The set owns the engines
// through unique_ptr, so a returned pointer stays valid when the map grows or the set is moved.
juce::dsp::FFT* FftEngineSet::engine (int order)
{
    if (order >= 0 && order < (int) fixed.size())
    {
        auto& slot = fixed[(size_t) order];
        if (slot == nullptr)
            slot = std::make_unique<juce::dsp::FFT> (order);
        return slot.get();
    }

    auto& entry = others[order];
    if (entry == nullptr)
        entry = std::make_unique<juce::dsp::FFT> (order);
    return entry.get();
}

// At least one set is made, so the clamp in fft() has a valid range even for a bank count of 0 or
// less.
FftBank::FftBank (int bankCount)
    : sets ((size_t) std::max (1, bankCount))
{
}

juce::dsp::FFT* FftBank::fft (int bankIndex, int order)
{
    const std::lock_guard<std::mutex> lock (mutex);
    // Clamping means that an index past the end shares the last set: with 4 sets, index 7 gets the
    // same engines as index 3. The lock ends on return and does not cover the use of the engine,
    // so such workers must not run at the same time.
    const auto index = std::clamp (bankIndex, 0, (int) sets.size() - 1);
    return sets[(size_t) index].engine (order);
}

// FFTW's planner is not thread-safe, and juce::dsp::FFT engines are planned on many threads (every
// worker builds its own). These hooks put every planner call of the process, ours and JUCE's,
// behind one lock; they are installed while the program loads, before any thread plans.
namespace
{
// A function-local static is constructed on first use, so the mutex exists whatever the
// initialisation order of other globals. Being recursive, it lets a thread that already holds it
// enter again.
std::recursive_mutex& fftwPlannerMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

// The constant exists for its initialiser, which runs during static initialisation. The mutex is
// touched first so that it is constructed before a hook can need it.
const bool fftwPlannerHooksInstalled = [] {
    fftwPlannerMutex();
    fftwf_set_planner_hooks ([] { fftwPlannerMutex().lock(); }, [] { fftwPlannerMutex().unlock(); });
    return true;
}();
} // namespace

const RealTransformPlan& RealTransformPlan::forSize (int size)
{
    // Plans live as long as the process: the cache is never destroyed, so a transform running
    // while the program exits never meets a destroyed plan, and the cache keeps them reachable.
    static std::mutex planMutex;
    static auto& plans = *new std::map<int, std::unique_ptr<RealTransformPlan>>();
    const std::lock_guard<std::mutex> lock (planMutex);
    // The returned reference outlives the lock because entries are not erased and each plan sits
    // in its own heap object. If the constructor throws, the slot stays null and the next request
    // for that size tries again.
    auto& slot = plans[size];
    if (slot == nullptr)
        slot.reset (new RealTransformPlan (size));
    return *slot;
}

RealTransformPlan::RealTransformPlan (int size) : n (size)
{
    if (n < 2)
        throw std::bad_alloc();
    // These buffers serve planning alone and need no contents, since FFTW_ESTIMATE does not touch
    // them. Their alignment matters: executing a plan on other arrays requires the alignment it
    // was planned with.
    auto* in = static_cast<float*> (fftwf_malloc (sizeof (float) * (size_t) n));
    auto* out = static_cast<fftwf_complex*> (fftwf_malloc (sizeof (fftwf_complex) * (size_t) (n / 2 + 1)));
    fftwf_plan made = nullptr;
    // FFTW_PRESERVE_INPUT must stay: the plan form of accumulateFramePower reuses an input buffer
    // whose zero padding was cleared just once, and a transform that overwrote its input would
    // corrupt the next frame.
    if (in != nullptr && out != nullptr)
        made = fftwf_plan_dft_r2c_1d (n, in, out, FFTW_ESTIMATE | FFTW_PRESERVE_INPUT);
    // Both buffers are released before the plan is checked, so the throw below leaks neither.
    fftwf_free (in);
    fftwf_free (out);
    if (made == nullptr)
        throw std::bad_alloc();
    plan = made;
}

void RealTransformPlan::forward (float* in, float* out) const noexcept
{
    fftwf_execute_dft_r2c (static_cast<fftwf_plan> (plan), in, reinterpret_cast<fftwf_complex*> (out));
}

// The source is left null with capacity 0, so the buffer has one owner and the moved-from object
// can reserve again.
AlignedFloats::AlignedFloats (AlignedFloats&& other) noexcept
    : values (std::exchange (other.values, nullptr)), capacity (std::exchange (other.capacity, 0))
{
}

AlignedFloats& AlignedFloats::operator= (AlignedFloats&& other) noexcept
{
    if (this != &other)
    {
        fftwf_free (values);
        values = std::exchange (other.values, nullptr);
        capacity = std::exchange (other.capacity, 0);
    }
    return *this;
}

AlignedFloats::~AlignedFloats()
{
    fftwf_free (values);
}

float* AlignedFloats::reserve (size_t count)
{
    if (count > capacity)
    {
        // Growing discards the old block before allocating, so earlier contents and pointers from
        // reserve() or data() are lost. If allocation fails, values is null and capacity 0, which
        // leaves the object consistent for a later attempt.
        fftwf_free (values);
        values = static_cast<float*> (fftwf_malloc (sizeof (float) * std::max<size_t> (count, 1)));
        if (values == nullptr)
        {
            capacity = 0;
            throw std::bad_alloc();
        }
        std::fill (values, values + count, 0.0f);
        capacity = count;
    }
    return values;
}

BlackmanHarrisWindow makeBlackmanHarrisWindow (int size)
{
    BlackmanHarrisWindow window;
    if (size <= 0)
        return window;

    window.size = size;
    window.coefficients.resize ((size_t) size);
    // Dividing by size rather than size - 1 makes the window periodic. For size 4, index 2 has the
    // angle pi, where the four terms add up to the peak value 1.
    const double step = 6.283185307179586 / (double) size;
    double sum = 0.0;

    for (int i = 0; i < size; ++i)
    {
        const double a = step * (double) i;
        const double w = 0.35875 - 0.48829 * std::cos (a) + 0.14128 * std::cos (2.0 * a)
                       - 0.01168 * std::cos (3.0 * a);
        const auto stored = (float) w;
        window.coefficients[(size_t) i] = stored;
        sum += (double) stored;
    }

    window.sum = sum;
    return window;
}

std::shared_ptr<const BlackmanHarrisWindow> getBlackmanHarrisWindow (int size)
{
    if (size <= 0)
        return {};

    static std::mutex cacheMutex;
    static std::unordered_map<int, std::shared_ptr<const BlackmanHarrisWindow>> cache;

    {
        const std::lock_guard<std::mutex> lock (cacheMutex);
        if (auto found = cache.find (size); found != cache.end())
            return found->second;
    }

    // Computed outside the lock; when another thread inserted the size meanwhile, its entry wins.
    auto fresh = std::make_shared<const BlackmanHarrisWindow> (makeBlackmanHarrisWindow (size));

    const std::lock_guard<std::mutex> lock (cacheMutex);
    auto inserted = cache.emplace (size, std::move (fresh));
    return inserted.first->second;
}

// Infinity and NaN have all exponent bits set. Testing the bits also works under compiler options
// that assume finite arithmetic.
static inline bool isFiniteSample (float value) noexcept
{
    uint32_t bits;
    std::memcpy (&bits, &value, sizeof (bits));
    return (bits & 0x7f800000u) != 0x7f800000u;
}

int64_t fillWindowedFrame (const float* channel, int64_t numFrames, int64_t frameStart,
                           const BlackmanHarrisWindow& window, double gain,
                           float* buffer, int transformSize) noexcept
{
    const int size = window.size;
    const float* w = window.coefficients.data();
    int64_t nonfinite = 0;

    // Part of the frame inside the capture: k in [first, last).
    const auto first = (int) std::clamp<int64_t> (-frameStart, 0, size);
    // With 1000 frames and a window of 512, frameStart -100 gives the range 100 to 512 and
    // frameStart 800 gives 0 to 200. A frame wholly outside gives last equal to first, so the
    // count is 0 and the buffer is filled with zeros.
    const auto last = (int) std::clamp<int64_t> (numFrames - frameStart, first, size);

    std::fill (buffer, buffer + first, 0.0f);
    const int count = last - first;
    const float* source = count > 0 ? channel + (frameStart + first) : channel; // sample of k = first
    const float* coefficients = w + first;
    float* out = buffer + first;

    // Straight loops the compiler vectorises: every sample is windowed and the nonfinite ones are
    // counted on the way; only when there are any are their products (NaN or infinity) set to 0.
    int bad = 0;
    if (gain == 1.0)
    {
        for (int j = 0; j < count; ++j)
        {
            const float s = source[j];
            uint32_t bits;
            std::memcpy (&bits, &s, sizeof (bits));
            bad += (bits & 0x7f800000u) == 0x7f800000u ? 1 : 0;
            out[j] = s * coefficients[j];
        }
    }
    else
    {
        for (int j = 0; j < count; ++j)
        {
            const float s = source[j];
            uint32_t bits;
            std::memcpy (&bits, &s, sizeof (bits));
            bad += (bits & 0x7f800000u) == 0x7f800000u ? 1 : 0;
            out[j] = (float) ((double) s * gain) * coefficients[j];
        }
    }

    // A single NaN left in the frame would spread to every bin of the transform, so the products
    // are replaced before it runs. Finite input skips this second pass.
    if (bad != 0)
    {
        for (int j = 0; j < count; ++j)
            if (! isFiniteSample (source[j]))
                out[j] = 0.0f;
        nonfinite = bad;
    }

    // Only the first half of the 2N-float buffer is the transform's input; the rest is its output
    // and scratch, so it needs no clearing.
    std::fill (buffer + last, buffer + std::max (transformSize, size), 0.0f);
    return nonfinite;
}

// Adds the weighted power of bins lo..hi of an interleaved (re, im) spectrum into accumulator[k - lo];
// bins 0 and N/2 get the edge weight.
static void addBinPower (const float* bins, int lo, int hi, int half, double innerWeight, double edgeWeight,
                         double* accumulator) noexcept
{
    for (int k = lo; k <= hi; ++k)
    {
        const double re = bins[2 * k];
        const double im = bins[2 * k + 1];
        // In the full spectrum of a real signal the inner bins have a mirrored twin, while bins 0
        // and N/2 occur once, hence the separate weight.
        const double weight = (k == 0 || k == half) ? edgeWeight : innerWeight;
        accumulator[k - lo] += weight * (re * re + im * im);
    }
}

int64_t accumulateFramePower (const float* const* channels, int numChannels, int64_t numFrames,
                              int64_t frameStart, const BlackmanHarrisWindow& window, double gain,
                              const juce::dsp::FFT& fft, double innerWeight, double edgeWeight,
                              int lo, int hi, float* buffer, double* accumulator) noexcept
{
    const int n = fft.getSize();
    const int half = n / 2;
    // Accumulator offsets count from the clamped lo: a caller passing -3 finds bin 0 in
    // accumulator[0], not in accumulator[3].
    lo = std::max (lo, 0);
    hi = std::min (hi, half);
    int64_t nonfiniteFirst = 0;

    for (int c = 0; c < numChannels; ++c)
    {
        // The buffer is refilled for each channel because the transform works in place and
        // overwrites it. Channels are summed as power, so signals of opposite phase do not cancel.
        const auto nonfinite = fillWindowedFrame (channels[c], numFrames, frameStart, window, gain, buffer, n);
        if (c == 0)
            nonfiniteFirst = nonfinite;

        fft.performRealOnlyForwardTransform (buffer, true);

        addBinPower (buffer, lo, hi, half, innerWeight, edgeWeight, accumulator);
    }

    return nonfiniteFirst;
}

int64_t accumulateFramePower (const float* const* channels, int numChannels, int64_t numFrames,
                              int64_t frameStart, const BlackmanHarrisWindow& window, double gain,
                              const RealTransformPlan& plan, double innerWeight, double edgeWeight,
                              int lo, int hi, float* input, float* output, double* accumulator) noexcept
{
    const int n = plan.size();
    const int half = n / 2;
    lo = std::max (lo, 0);
    hi = std::min (hi, half);
    int64_t nonfiniteFirst = 0;

    for (int c = 0; c < numChannels; ++c)
    {
        // Passing at most window.size as the transform size keeps fillWindowedFrame from writing
        // past the window, which spares the cleared padding. The window must not be longer than
        // the plan, since window.size values are written regardless.
        const auto nonfinite = fillWindowedFrame (channels[c], numFrames, frameStart, window, gain, input,
                                                  std::min (window.size, n));
        if (c == 0)
            nonfiniteFirst = nonfinite;

        plan.forward (input, output);

        addBinPower (output, lo, hi, half, innerWeight, edgeWeight, accumulator);
    }

    return nonfiniteFirst;
}

LowBinTransform::LowBinTransform (int transformSize, int binCount)
    : size (transformSize), bins (std::max (binCount, 1))
{
    // The early returns leave worthwhile false and the twiddles empty, so callers must check
    // isWorthwhile() before accumulating.
    if (transformSize <= 0 || (transformSize & (transformSize - 1)) != 0)
        return;

    subSize = 1024;
    // Every wanted bin has to lie below half the short size: 48 bins keep 1024, while 600 bins
    // need 2048.
    while (subSize < 2 * bins)
        subSize *= 2;
    // A 65536-point transform split by 1024 gives 64 blocks and goes ahead; an 8192-point one
    // gives 8 and is rejected.
    if (transformSize / subSize < 16)
        return; // not enough to gain

    order = 0;
    while ((1 << order) < subSize)
        ++order;
    blocks = transformSize / subSize;
    worthwhile = true;

    twiddles.resize ((size_t) blocks * (size_t) bins * 2);
    for (int p = 0; p < blocks; ++p)
        for (int k = 0; k < bins; ++k)
        {
            // exact angle reduction: (p * k) mod N keeps the argument small
            const auto turns = (int64_t) p * k % transformSize;
            const double angle = -6.283185307179586 * (double) turns / (double) transformSize;
            // Factors are stored block by block as (cos, sin) pairs, the layout addShortTransform
            // reads: with 48 bins, block 2 and bin 5 start at index 202.
            twiddles[((size_t) p * (size_t) bins + (size_t) k) * 2] = std::cos (angle);
            twiddles[((size_t) p * (size_t) bins + (size_t) k) * 2 + 1] = std::sin (angle);
        }
}

void LowBinTransform::accumulatePower (const float* frame, int frameLength, const juce::dsp::FFT& subFft, float* scratch,
                                       double* spectrum, double innerWeight, double edgeWeight,
                                       double* accumulator) const noexcept
{
    // The JUCE transform works in place and needs twice subSize floats, more than a row of the
    // grouped layout offers, so this path refills one scratch row per block.
    accumulatePowerWith (frame, frameLength, scratch,
                         [&subFft] (float* row) -> const float*
                         {
                             subFft.performRealOnlyForwardTransform (row, true);
                             return row;
                         },
                         spectrum, innerWeight, edgeWeight, accumulator);
}

LowBinPlan::LowBinPlan (int transformSize, int binCount) : split (transformSize, binCount)
{
    if (! split.isWorthwhile()) // too few short transforms to gain
        return;

    q = split.subTransformSize();
    static std::mutex planMutex;
    static auto& plans = *new std::map<int, fftwf_plan>(); // never destroyed, like the full-size plans
    // This lock guards the map of plans; the planner itself is serialised by the hooks installed
    // above.
    const std::lock_guard<std::mutex> lock (planMutex);
    auto& slot = plans[q];
    // Unlike RealTransformPlan, a failed plan does not throw: the slot stays null, isAvailable()
    // reports false and a later construction tries again.
    if (slot == nullptr)
    {
        auto* in = static_cast<float*> (fftwf_malloc (sizeof (float) * (size_t) q));
        auto* out = static_cast<fftwf_complex*> (fftwf_malloc (sizeof (fftwf_complex) * (size_t) outputComplex()));
        if (in != nullptr && out != nullptr)
            slot = fftwf_plan_dft_r2c_1d (q, in, out, FFTW_ESTIMATE | FFTW_PRESERVE_INPUT);
        fftwf_free (in);
        fftwf_free (out);
    }
    plan = slot;
}

void LowBinPlan::accumulatePower (const float* frame, int frameLength, float* row, float* output, double* spectrum,
                                  double innerWeight, double edgeWeight, double* accumulator) const noexcept
{
    const auto shortPlan = static_cast<fftwf_plan> (plan);
    // All short transforms can share one output buffer because accumulatePowerGrouped adds each
    // result to the spectrum before it starts the next. The plan must be non-null here, so
    // isAvailable() has to be checked first.
    split.accumulatePowerGrouped (frame, frameLength, row,
                               [shortPlan, output] (float* samples) -> const float*
                               {
                                   fftwf_execute_dft_r2c (shortPlan, samples, reinterpret_cast<fftwf_complex*> (output));
                                   return output;
                               },
                               spectrum, innerWeight, edgeWeight, accumulator);
}
} // namespace detail
} // namespace lab::mobile_analysis
