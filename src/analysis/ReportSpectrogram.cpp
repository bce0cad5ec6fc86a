/*
 * Renders a capture as a spectrogram image with frequency bands as rows and time as columns, using
 * a family of window lengths instead of a single FFT size. Samples are scaled, then each window
 * measures the bands it serves into its own level matrix, and columns it did not reach are
 * interpolated. The short-window envelope is taken before the longer windows are corrected in
 * place, so those stages cannot be swapped. The lowest level among a band's windows is then
 * coloured. Worker jobs share the matrices but write separate parts of them, each with its own
 * scratch memory.
 */
#include "analysis/ReportSpectrogram.h"

#include "analysis/ColourScale.h"
#include "analysis/FftBank.h"
#include "analysis/FrequencyAxis.h"
#include "analysis/WorkerPool.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
namespace lab::mobile_analysis
{
namespace
{
// Also the height of the image, one pixel row per band.
constexpr int bandCount = reportSpectrogramBands;
constexpr float floorDb = -120.0f;

// One row of the image: its edges and centre in Hz and the range of windows that serve it.
struct Band
{
    double lower = 0.0, upper = 0.0, centre = 0.0;
    // Fractional positions in the window family, where 0 is the shortest window. A value of 2.5
    // lies halfway between windows 2 and 3 and is resolved by interpolatedLevel.
    double shortIndex = 0.0, longIndex = 0.0;
};

// Where one window finds one band in its spectrum. Positions are FFT bins of that window, so the
// same band has a different entry in each window.
struct Entry
{
    int band = 0;
    // The bin pairs on either side of the lower and upper band edge; fLo and fHi are the weights
    // of the second bin of each pair.
    int lo = 0, lo1 = 0, hi = 0, hi1 = 0;
    double fLo = 0.0, fHi = 0.0;
    // Whole bins inside the band. The range is empty when innerLo exceeds innerHi, as happens for
    // bands narrower than a bin.
    int innerLo = 0, innerHi = -1;
};

// One member of the window family with its measurements. A window that serves no band keeps
// entries, levels and centres empty, and later stages skip it.
struct AnalysisWindow
{
    int size = 0;
    int transformSize = 0;
    int order = 0;
    int ownHop = 0;
    int64_t nativeColumns = 0;
    std::shared_ptr<const detail::BlackmanHarrisWindow> window;
    std::vector<Entry> entries;
    std::vector<int> bandEntry;   // band -> entry index or -1
    std::vector<int> neededBins;  // ascending, each once
    // The last bin any entry reads; it sets the length of the power arrays and how much of the
    // spectrum has to be computed.
    int highestBin = 0;
    std::vector<float> levels;    // entries x columns, dB
    std::vector<int64_t> centres; // per output column: centre sample of its last native column or -1
};

using detail::AlignedFloats;
using detail::LowBinPlan;
using detail::RealTransformPlan;

// Working memory of one worker, reused from job to job. As no two workers share one, no locking is
// needed.
struct WorkerScratch
{
    AlignedFloats input, output, grouped;
    std::vector<double> power, db, spectrum;
    std::vector<double> smoothed, scratchA, scratchB;
};

inline bool isFiniteSample (float value) noexcept
{
    uint32_t bits;
    std::memcpy (&bits, &value, sizeof (bits));
    return (bits & 0x7f800000u) != 0x7f800000u;
}

// window[k] * channel[frameStart + k] for k < size, 0 outside the capture.
inline void fillFrame (const float* channel, int64_t numFrames, int64_t frameStart, const float* coefficients,
                       int size, float* out) noexcept
{
    // Counts the leading samples that lie before the capture. With frameStart -256, size 1024 and
    // 500 frames, first is 256 and last is 756: 256 zeros, 500 windowed samples, 268 zeros.
    const auto first = (int) std::clamp<int64_t> (-frameStart, 0, size);
    // The lower limit keeps last from falling below first when the frame lies wholly outside the
    // capture; the result is then all zeros.
    const auto last = (int) std::clamp<int64_t> (numFrames - frameStart, first, size);
    std::fill (out, out + first, 0.0f);
    if (last > first)
    {
        const float* source = channel + (frameStart + first);
        const float* w = coefficients + first;
        float* target = out + first;
        const int count = last - first;
        for (int j = 0; j < count; ++j)
            target[j] = source[j] * w[j];
    }
    std::fill (out + last, out + size, 0.0f);
}

inline double powerToDb (double power) noexcept
{
    return detail::powerToDecibels (power);
}

// Level of a band at a fractional window index, interpolated towards the next window when it
// also serves the band.
inline double interpolatedLevel (const std::vector<AnalysisWindow>& windows, int band, double index,
                                 int columns, int t) noexcept
{
    const int count = (int) windows.size();
    const int i0 = (int) std::floor (index);
    const auto& w0 = windows[(size_t) i0];
    // Valid for any index between the band's shortIndex and longIndex, because makeWindows gives
    // the band an entry in each window from the floor of the first to the ceiling of the second.
    const int e0 = w0.bandEntry[(size_t) band];
    double value = w0.levels[(size_t) e0 * (size_t) columns + (size_t) t];
    const double fraction = index - (double) i0;

    // Blends in dB: with fraction 0.25, levels of -40 and -60 give -45. A whole index needs only
    // one window.
    if (fraction > 0.0)
    {
        const auto& w1 = windows[(size_t) std::min (i0 + 1, count - 1)];
        const int e1 = w1.bandEntry[(size_t) band];
        if (e1 >= 0)
            value = (1.0 - fraction) * value + fraction * (double) w1.levels[(size_t) e1 * (size_t) columns + (size_t) t];
    }
    return value;
}
} // namespace

// Expects tightly packed red, green, blue bytes without row padding. The image may pad its rows,
// so each one is addressed through its own line pointer.
juce::Image copyRgbToImage (const uint8_t* rgb, int width, int height)
{
    // At least 1 x 1 pixel, so that a zero width or height still gives a valid image.
    juce::Image image (juce::Image::RGB, std::max (1, width), std::max (1, height), false,
                       juce::SoftwareImageType());
    juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < height; ++y)
    {
        const uint8_t* source = rgb + (size_t) y * (size_t) width * 3;
        uint8_t* line = data.getLinePointer (y);

        if (data.pixelStride == 4)
        {
            for (int x = 0; x < width; ++x, source += 3, line += 4)
            {
                line[0] = source[2];
                line[1] = source[1];
                line[2] = source[0];
                line[3] = 255;
            }
        }
        else if (data.pixelStride == 3)
        {
            for (int x = 0; x < width; ++x, source += 3, line += 3)
            {
                line[0] = source[2];
                line[1] = source[1];
                line[2] = source[0];
            }
        }
        else
        {
            // Any other pixel layout goes through the slower per-pixel call, which handles the
            // format itself.
            for (int x = 0; x < width; ++x, source += 3)
                data.setPixelColour (x, y, juce::Colour (source[0], source[1], source[2]));
        }
    }

    return image;
}

namespace
{
// The band axis: 1 / 512 of the shifted-log axis per band.
constexpr double bandStep = 1.0 / bandCount; // 0.001953125
// Window family steps: four window sizes per octave.
constexpr int windowsPerOctave = 4;
// Adding this shift before the logarithm gives 0 Hz a finite place at the bottom of the axis.
constexpr double axisShiftHz = shiftedLogShiftHz;
using detail::longWindowCycles;
using detail::shortWindowCycles;
// An envelope at or below this level has the amplitude envelopeFloorAmplitude (-120 dB).
constexpr double envelopeFloorDb = -119.9;
constexpr double envelopeFloorAmplitude = 1e-6;
// The corrected long-window level stays within correctionHeadroomDb above the envelope; an
// envelope at or below correctionFloorDb leaves the band at the floor.
constexpr double correctionHeadroomDb = 1.0;
// Slightly above the -120 dB floor, so an envelope that rounding has lifted a little off the floor
// still counts as silence.
constexpr double correctionFloorDb = -119.5;
constexpr double smallestAmplitude = 1e-12; // keeps the correction's logarithm finite
// The colour scale's top is a multiple of this step, never below 0 dB.
constexpr double colourScaleStepDb = 12.0;
// The colour of bands at or above Nyquist.
constexpr Rgb unavailableBandColour { 48, 56, 74 };

// The capture as the windows read it.
struct AnalysedCapture
{
    int64_t frames = 0;
    int channels = 0;
    int columns = 0;
    double normaliser = 1.0;        // the largest finite magnitude, at least 1
    // Points either into the caller's buffer or into prepared. The buffer must outlive this
    // object, and a copy of the object would still point into the original's vectors.
    const float* frameData[2] {};   // the samples the frames read
    std::vector<float> prepared[2]; // scaled copies with nonfinite samples as 0, when needed
};

// Window sizes, hop, columns and the frequency axis of a capture into the result; returns the
// window count.
int setUpRaster (SpectrogramImage& result, int64_t frames, double rate)
{
    const int e = detail::smallestWindowExponent (rate);
    const int m = detail::largestWindowExponent (e);
    const int baseWindow = 1 << e;
    const int largestWindow = 1 << m;
    // Both ends are included: five octaves between the smallest and largest window give 4 x 5 + 1
    // = 21 windows.
    const int windowCount = windowsPerOctave * (m - e) + 1;
    const int hop = baseWindow / 8;
    // One column per hop start inside the capture: 1000 frames with a hop of 32 give 999 / 32 + 1
    // = 32. A single frame still gives one column, and long captures are capped.
    const int columns = (int) std::min<int64_t> ((frames - 1) / hop + 1, reportSpectrogramMaxColumns);

    result.baseWindow = baseWindow;
    result.largestWindow = largestWindow;
    result.hop = hop;
    result.columns = columns;
    result.ceilingHz = displayMaxFrequency (rate);
    // The frequency of one cycle in the largest window, but at least 20 Hz; the outer limit of a
    // quarter of the rate takes over at very low rates. At 48000 Hz and 32768 points one cycle is
    // about 1.5 Hz, so 20 applies.
    result.lowestResolvedHz = std::min (rate / 4.0, std::max (rate / (double) largestWindow, 20.0));
    return windowCount;
}

// The normaliser and the samples the frames read: scaled once here (nonfinite ones as 0) rather
// than in every overlapping frame of every window; the values are those each frame would compute.
void prepareSamples (AnalysedCapture& capture, const juce::AudioBuffer<float>& buffer)
{
    const int channels = capture.channels;
    const int64_t frames = capture.frames;
    // For mono the second pointer repeats the first channel, but the loops run only up to the
    // channel count and do not read it.
    const float* channelData[2] = { buffer.getReadPointer (0), buffer.getReadPointer (channels > 1 ? 1 : 0) };

    float largest = 0.0f;
    bool allFinite = true;
    for (int c = 0; c < channels; ++c)
    {
        const float* data = channelData[c];
        for (int64_t i = 0; i < frames; ++i)
        {
            if (isFiniteSample (data[i]))
                largest = std::max (largest, std::abs (data[i]));
            else
                allFinite = false;
        }
    }
    // Never below 1, so quiet captures are not amplified. A peak of 2 gives a gain of 0.5, which
    // measureWindows undoes in its power scale.
    capture.normaliser = std::max (1.0, (double) largest);
    const double gain = 1.0 / capture.normaliser;

    capture.frameData[0] = channelData[0];
    capture.frameData[1] = channelData[1];
    // Captures that are finite and within full scale are read straight from the caller's buffer
    // without a copy.
    if (gain != 1.0 || ! allFinite)
    {
        for (int c = 0; c < channels; ++c)
        {
            capture.prepared[c].resize ((size_t) frames);
            const float* data = channelData[c];
            float* out = capture.prepared[c].data();
            for (int64_t i = 0; i < frames; ++i)
                out[i] = isFiniteSample (data[i]) ? (gain == 1.0 ? data[i] : (float) ((double) data[i] * gain)) : 0.0f;
            capture.frameData[c] = out;
        }
    }
}

// Bands on the shifted-log axis, row 0 at the top, with the windows that serve them.
std::vector<Band> makeBands (const SpectrogramImage& result, double rate, int windowCount)
{
    std::vector<Band> bands ((size_t) bandCount);
    // The axis length in log units, from 0 Hz to the ceiling.
    const double L = std::log1p (result.ceilingHz / axisShiftHz);
    for (int k = 0; k < bandCount; ++k)
    {
        auto& band = bands[(size_t) k];
        // Band k ends where band k + 1 begins, as both use the same expression, so the bands leave
        // no gaps. Row 0 reaches the ceiling and the last row starts at 0 Hz.
        band.lower = axisShiftHz * std::expm1 (L * (1.0 - (double) (k + 1) * bandStep));
        band.upper = axisShiftHz * std::expm1 (L * (1.0 - (double) k * bandStep));
        // The geometric mean of the shifted edges, which is the middle of the band on the log
        // axis.
        band.centre = std::sqrt ((band.lower + axisShiftHz) * (band.upper + axisShiftHz)) - axisShiftHz;
        // Bands below the lowest resolved frequency share its windows, which also keeps the
        // division below away from zero.
        const double f = std::max (band.centre, result.lowestResolvedHz);
        const double top = (double) (windowCount - 1);
        // Turns the wanted window length, a fixed number of cycles at f, into steps above the base
        // window. Four times the base length is two octaves, so index 8. The clamp keeps it within
        // the family.
        band.longIndex = std::clamp ((double) windowsPerOctave * std::log2 (longWindowCycles * rate / ((double) result.baseWindow * f)),
                                     0.0, top);
        band.shortIndex = std::clamp ((double) windowsPerOctave * std::log2 (shortWindowCycles * rate / ((double) result.baseWindow * f)),
                                      0.0, top);
    }
    return bands;
}

// Windows and the bands each serves, with the bins each band reads.
std::vector<AnalysisWindow> makeWindows (const SpectrogramImage& result, const std::vector<Band>& bands, int windowCount,
                                         int64_t frames, double rate)
{
    const int columns = result.columns;
    std::vector<AnalysisWindow> windows ((size_t) windowCount);
    for (int i = 0; i < windowCount; ++i)
    {
        auto& w = windows[(size_t) i];
        // With a base of 256, windows 1 and 2 get 304 and 362 points. Window 3 rounds to 431 and
        // is raised to 432, since an even size puts the centre at exactly size / 2. The second
        // limit keeps that step from passing the largest window.
        auto size = (int) std::lround (std::pow (2.0, (double) i / (double) windowsPerOctave) * (double) result.baseWindow);
        size = std::min (size, result.largestWindow);
        if (size % 2 != 0)
            ++size;
        size = std::min (size, result.largestWindow);
        w.size = size;

        // A 432-point window rounds up to 512 and is padded to a 1024-point transform.
        const int r = (int) std::ceil (std::log2 ((double) size));
        w.order = r < 16 ? r + 1 : r; // zero padding to twice the window below 2^16 points
        w.transformSize = 1 << w.order;
        // An eighth of the window, but never finer than the base hop and never coarser than 24 of
        // them. With hop 32, an 8192-point window would step 1024 and is held at 768.
        w.ownHop = std::max (result.hop, std::min (size / 8, 24 * result.hop));
        w.nativeColumns = (frames - 1) / w.ownHop + 1;
        w.bandEntry.assign ((size_t) bandCount, -1);

        const int n = w.transformSize;
        const int half = n / 2;
        std::vector<int> needed;

        for (int k = 0; k < bandCount; ++k)
        {
            const auto& band = bands[(size_t) k];
            // Rounded outwards so that both neighbours of each fractional index have the band, as
            // interpolatedLevel needs.
            const int first = (int) std::floor (band.shortIndex);
            const int last = std::min ((int) std::ceil (band.longIndex), windowCount - 1);
            if (i < first || i > last)
                continue;

            Entry entry;
            entry.band = k;
            // Band edges as fractional bins: 1000 Hz at 48000 Hz and 1024 points is 21.33, giving
            // lo 21 and fLo 0.33.
            const double loPos = band.lower * (double) n / rate;
            const double hiPos = band.upper * (double) n / rate;
            // Edges above Nyquist are held at the last bin. paintRaster later replaces bands that
            // lie wholly up there.
            entry.lo = (int) std::clamp (std::floor (loPos), 0.0, (double) half);
            entry.hi = (int) std::clamp (std::floor (hiPos), 0.0, (double) half);
            entry.lo1 = std::min (entry.lo + 1, half);
            entry.hi1 = std::min (entry.hi + 1, half);
            entry.fLo = std::clamp (loPos - (double) entry.lo, 0.0, 1.0);
            entry.fHi = std::clamp (hiPos - (double) entry.hi, 0.0, 1.0);
            entry.innerLo = (int) std::max (std::ceil (loPos), 0.0);
            entry.innerHi = (int) std::min (std::floor (hiPos), (double) half);

            needed.insert (needed.end(), { entry.lo, entry.lo1, entry.hi, entry.hi1 });
            // hi1 is the largest bin of an entry, so it alone bounds every later read.
            w.highestBin = std::max (w.highestBin, entry.hi1);
            // Taken before the push, so it is the index the new entry gets and its row in levels.
            w.bandEntry[(size_t) k] = (int) w.entries.size();
            w.entries.push_back (entry);
        }

        // Neighbouring bands often share edge bins; removing the repeats means each is converted
        // to dB once per column.
        std::sort (needed.begin(), needed.end());
        needed.erase (std::unique (needed.begin(), needed.end()), needed.end());
        w.neededBins = std::move (needed);

        if (! w.entries.empty())
        {
            w.window = detail::getBlackmanHarrisWindow (size);
            // Starting at the floor lets native columns be merged with a plain maximum.
            w.levels.assign (w.entries.size() * (size_t) columns, floorDb);
            w.centres.assign ((size_t) columns, -1);
        }
    }
    return windows;
}

// The output column of native column c of a window with its own hop.
inline int outputColumnOf (int64_t c, int64_t ownHop, int columns, int64_t frames) noexcept
{
    // Scales the native position to the output width: with 48000 frames, 1500 columns and a hop of
    // 768, native column 10 lands in 240. The result never decreases as c grows, which the job
    // split relies on.
    return (int) std::min<int64_t> (columns - 1, ownHop * (int64_t) columns * c / frames);
}

// One window's share of the native columns: job boundaries, power scale and transform.
struct WindowWork
{
    // Points into the caller's vector of windows, which must not be resized while jobs run.
    AnalysisWindow* w = nullptr;
    // Ascending limits of the jobs, one more than there are jobs.
    std::vector<int64_t> bounds;
    double scale = 0.0;
    std::unique_ptr<LowBinPlan> lowBins;
    // Null when the low-bin transforms are available; exactly one of the two paths is used per
    // window.
    const RealTransformPlan* plan = nullptr;
    size_t outputFloats = 0;
};

struct WindowJob
{
    // Refers to its work by index, because the list of works can still move in memory while jobs
    // are being added.
    size_t work = 0;
    int job = 0;
    double cost = 0.0;
};

// The native columns [bounds[job], bounds[job + 1]) of one window into its entry x column matrix.
void measureNativeColumns (const WindowWork& work, int job, WorkerScratch& s, const AnalysedCapture& capture)
{
    // Runs on several workers at once. That needs no locking because each job writes other output
    // columns of levels and centres and uses its worker's scratch.
    const auto& lowBins = *work.lowBins;
    const auto* plan = work.plan;
    const double scale = work.scale;
    const auto& w = *work.w;
    const int64_t ownHop = w.ownHop;
    const float* coefficients = w.window->coefficients.data();
    const int half = w.transformSize / 2;
    const int columns = capture.columns;
    const int64_t frames = capture.frames;

    float* input = s.input.reserve ((size_t) w.transformSize);
    float* spectrum = s.output.reserve (work.outputFloats);
    float* grouped = lowBins.isAvailable() ? s.grouped.reserve ((size_t) lowBins.groupedFloats()) : nullptr;
    s.spectrum.resize ((size_t) (2 * (w.highestBin + 1)));
    // fillFrame writes only the first size values, and the scratch may hold data from a job with a
    // longer window.
    std::fill (input + w.size, input + w.transformSize, 0.0f); // the zero padding
    s.power.resize ((size_t) w.highestBin + 1);
    s.db.resize ((size_t) w.highestBin + 1);
    auto& levels = work.w->levels;
    auto& centres = work.w->centres;

    for (int64_t c = work.bounds[(size_t) job]; c < work.bounds[(size_t) job + 1]; ++c)
    {
        const int64_t centre = c * ownHop;
        const int t = outputColumnOf (c, ownHop, columns, frames);
        // Power is summed over the channels, so it has to start from zero for each column.
        std::fill (s.power.begin(), s.power.end(), 0.0);
        double* power = s.power.data();
        const int top = w.highestBin;
        for (int ch = 0; ch < capture.channels; ++ch)
        {
            // Centred on the column's sample, so the first frame lies half before the capture and
            // reads zeros there.
            fillFrame (capture.frameData[ch], frames, centre - w.size / 2, coefficients, w.size, input);
            if (lowBins.isAvailable())
            {
                lowBins.accumulatePower (input, w.size, grouped, spectrum, s.spectrum.data(), scale, scale * 0.25, power);
            }
            else
            {
                plan->forward (input, spectrum);
                for (int k = 0; k <= top; ++k)
                {
                    const double re = spectrum[2 * k];
                    const double im = spectrum[2 * k + 1];
                    // The scale doubles amplitudes to make up for the unused mirrored half of the
                    // spectrum. These two bins have no mirror, and halving an amplitude quarters
                    // its power.
                    const double weight = (k == 0 || k == half) ? scale * 0.25 : scale; // DC and Nyquist count a quarter
                    power[k] += weight * (re * re + im * im);
                }
            }
        }

        for (const int b : w.neededBins)
            s.db[(size_t) b] = powerToDb (s.power[(size_t) b]);

        for (size_t entryIndex = 0; entryIndex < w.entries.size(); ++entryIndex)
        {
            const auto& entry = w.entries[entryIndex];
            // The louder of the two band edges, each interpolated in dB between its bins. This
            // gives a level even to bands that contain no whole bin.
            double value = std::max ((1.0 - entry.fLo) * s.db[(size_t) entry.lo] + entry.fLo * s.db[(size_t) entry.lo1],
                                     (1.0 - entry.fHi) * s.db[(size_t) entry.hi] + entry.fHi * s.db[(size_t) entry.hi1]);
            if (entry.innerLo <= entry.innerHi)
            {
                // The largest power is found first, so only one logarithm is needed however many
                // bins the band spans.
                double peak = 0.0;
                for (int b = entry.innerLo; b <= entry.innerHi; ++b)
                    peak = std::max (peak, s.power[(size_t) b]);
                value = std::max (value, powerToDb (peak));
            }

            float& cell = levels[entryIndex * (size_t) columns + (size_t) t];
            // Several native columns can fall into one output column; the loudest is kept so that
            // short events do not vanish.
            cell = std::max (cell, (float) value);
        }

        centres[(size_t) t] = centre;
    }
}

// Native columns of every window into its entry x column matrix: every window's jobs in one
// batch of the pool, the costliest first, so that no worker waits at the end of each window.
void measureWindows (std::vector<AnalysisWindow>& windows, detail::WorkerPool& pool, std::vector<WorkerScratch>& scratch,
                     const AnalysedCapture& capture)
{
    const int workers = pool.workerCount();
    const int columns = capture.columns;
    const int64_t frames = capture.frames;
    std::vector<WindowWork> works;
    std::vector<WindowJob> windowJobs;
    for (auto& w : windows)
    {
        if (w.entries.empty())
            continue;

        const int64_t native = w.nativeColumns;
        const int64_t ownHop = w.ownHop;

        // Several contiguous jobs per worker, claimed dynamically, keep all workers busy when one
        // is slowed down; jobs never share an output column, so the split does not change the result.
        WindowWork work;
        work.w = &w;
        // With four workers, fewer than 16 native columns stay in one job; from there on a window
        // is split into up to 16.
        const int jobs = native < 4 * (int64_t) workers ? 1 : (int) std::min<int64_t> (4 * (int64_t) workers, native);
        auto& bounds = work.bounds;
        bounds.push_back (0);
        for (int h = 0; h < jobs && bounds.back() < native; ++h)
        {
            const int64_t start = bounds.back();
            // At least one column beyond start, because the previous job may already have been
            // extended past this job's nominal end.
            int64_t end = h == jobs - 1 ? native : std::max (start + 1, native * (h + 1) / jobs);
            // Moves the limit on until the next native column opens a new output column. Otherwise
            // two workers could update the same cell.
            while (end < native
                   && outputColumnOf (end, ownHop, columns, frames) == outputColumnOf (end - 1, ownHop, columns, frames))
                ++end;
            bounds.push_back (std::min (end, native));
        }

        // A sine of amplitude A peaks at A times half the window sum, so this scale turns its
        // power into A squared. It also restores the level removed by prepareSamples and averages
        // over the channels.
        work.scale = std::pow (2.0 * capture.normaliser / w.window->sum, 2.0) / (double) capture.channels;

        // Windows that feed only low bands take their few bins from short transforms.
        work.lowBins = std::make_unique<LowBinPlan> (w.transformSize, w.highestBin + 1);
        work.plan = work.lowBins->isAvailable() ? nullptr : &RealTransformPlan::forSize (w.transformSize);
        // A full real transform yields transformSize / 2 + 1 complex bins, hence transformSize + 2
        // floats.
        work.outputFloats = work.lowBins->isAvailable() ? 2 * (size_t) work.lowBins->outputComplex()
                                                        : (size_t) w.transformSize + 2;
        for (int job = 0; job + 1 < (int) bounds.size(); ++job)
            windowJobs.push_back ({ works.size(), job,
                                    (double) (bounds[(size_t) job + 1] - bounds[(size_t) job]) * w.transformSize });
        works.push_back (std::move (work));
    }
    // Stable, so jobs of equal cost keep the order of their windows.
    std::stable_sort (windowJobs.begin(), windowJobs.end(),
                      [] (const WindowJob& x, const WindowJob& y) { return x.cost > y.cost; });

    pool.parallelFor ((int) windowJobs.size(), [&] (int item, int worker) {
        const auto& job = windowJobs[(size_t) item];
        measureNativeColumns (works[job.work], job.job, scratch[(size_t) worker], capture);
    });
}

// Output columns that no native column reached are filled by interpolation in dB.
void fillUnreachedColumns (std::vector<AnalysisWindow>& windows, int64_t frames, int columns)
{
    for (auto& w : windows)
    {
        if (w.entries.empty())
            continue;

        // Needed where a window's hop is wider than an output column: its native columns then land
        // only on some of them, and the others still have a centre of -1. An empty map leaves the
        // levels as they are.
        const auto map = buildInterpolationMap (w.centres.data(), frames, columns);
        if (! map.empty())
        {
            std::vector<float> row ((size_t) columns);
            for (size_t entryIndex = 0; entryIndex < w.entries.size(); ++entryIndex)
            {
                float* values = w.levels.data() + entryIndex * (size_t) columns;
                // Interpolation reads from this copy, since values is overwritten while later
                // columns may still need the measured levels.
                std::copy (values, values + columns, row.begin());
                for (int t = 0; t < columns; ++t)
                {
                    const auto& item = map[(size_t) t];
                    values[t] = (float) ((1.0 - item.weight) * (double) row[(size_t) item.first]
                                         + item.weight * (double) row[(size_t) item.second]);
                }
            }
        }
    }
}

// Short-window envelope of every band: levels in dB and amplitudes, bands x columns.
struct Envelope
{
    std::vector<double> levels, amplitudes;
};

Envelope shortWindowEnvelope (const std::vector<AnalysisWindow>& windows, const std::vector<Band>& bands,
                              detail::WorkerPool& pool, int columns)
{
    // One row of columns per band, so parallel bands write separate ranges.
    const auto cells = (size_t) bandCount * (size_t) columns;
    Envelope envelope { std::vector<double> (cells), std::vector<double> (cells) };
    pool.parallelFor (bandCount, [&] (int k, int) {
        const double s = bands[(size_t) k].shortIndex;
        double* env = envelope.levels.data() + (size_t) k * (size_t) columns;
        double* amp = envelope.amplitudes.data() + (size_t) k * (size_t) columns;
        for (int t = 0; t < columns; ++t)
        {
            const double v = interpolatedLevel (windows, k, s, columns, t);
            env[t] = v;
            // A level of -20 dB becomes an amplitude of 0.1. Anything close to the floor gets
            // exactly the floor amplitude, so silent stretches are uniform.
            amp[t] = v <= envelopeFloorDb ? envelopeFloorAmplitude : std::pow (10.0, v / 20.0);
        }
    });
    return envelope;
}

// Correction of the longer windows by the smoothed envelope: a long window's level is pulled
// down where the envelope dips below its smoothed self, and kept near the envelope.
void correctLongWindows (std::vector<AnalysisWindow>& windows, const Envelope& envelope, detail::WorkerPool& pool,
                         std::vector<WorkerScratch>& scratch, int64_t frames, int columns, double rate)
{
    // Starts at 1, so the shortest window keeps its measured levels.
    for (size_t i = 1; i < windows.size(); ++i)
    {
        auto& w = windows[i];
        if (w.entries.empty())
            continue;

        // Half the window's duration in output columns.
        const double halfDuration = (double) w.size / rate * 0.5;
        const double columnDuration = (double) frames / ((double) columns * rate);
        // For 8192 points at 48000 Hz, half the window lasts 85.3 ms. With 480000 frames in 1500
        // columns a column lasts 6.67 ms, so the radius is 12.8 rounded up to 13.
        const int radius = std::max (1, (int) std::ceil (halfDuration / columnDuration));
        const auto kernel = smoothingKernel (radius);

        pool.parallelFor ((int) w.entries.size(), [&] (int entryIndex, int worker) {
            auto& s = scratch[(size_t) worker];
            const int k = w.entries[(size_t) entryIndex].band;
            const double* env = envelope.levels.data() + (size_t) k * (size_t) columns;
            const double* amp = envelope.amplitudes.data() + (size_t) k * (size_t) columns;
            // Smoothing over the window's length imitates how that window spreads a short sound in
            // time.
            smoothSpectrum (amp, columns, radius, kernel.empty() ? nullptr : kernel.data(), true,
                            s.smoothed.data(), s.scratchA.data(), s.scratchB.data());

            float* levels = w.levels.data() + (size_t) entryIndex * (size_t) columns;
            for (int t = 0; t < columns; ++t)
            {
                // The most the long window may show: 1 dB above the envelope, or the floor where
                // the envelope is silent.
                const double a = env[t] <= correctionFloorDb ? (double) floorDb : env[t] + correctionHeadroomDb;
                double b = levels[t];
                const double smoothed = s.smoothed[(size_t) t];
                // Where the envelope lies below its smoothed self, the ratio is taken off the
                // level: amplitude 0.01 against 0.1 subtracts 20 dB. Levels already at the floor
                // are left alone.
                if (b > floorDb && a > floorDb && amp[t] < smoothed)
                    b += 20.0 * std::log10 (std::max (amp[t], smallestAmplitude) / std::max (smoothed, smallestAmplitude));
                // With an envelope of -50 and a level of -40 lowered to -60, the limit of -49 has
                // no effect and -60 is stored.
                levels[t] = (float) std::max (std::min (a, b), (double) floorDb);
            }
        });
    }
}

// Combination: the smallest level among the windows that serve each band.
void combineWindows (std::vector<float>& levelsDb, const std::vector<AnalysisWindow>& windows,
                     const std::vector<Band>& bands, detail::WorkerPool& pool, int columns)
{
    levelsDb.assign ((size_t) bandCount * (size_t) columns, floorDb);
    pool.parallelFor (bandCount, [&] (int k, int) {
        const auto& band = bands[(size_t) k];
        const double l = band.longIndex;
        // Keeps the lower index from passing the upper one, so the range below is well ordered.
        const double sp = std::min (band.shortIndex, l);
        // Whole windows between the two fractional ends: 2.5 and 5.2 give windows 3 to 5. For 2.3
        // and 2.7 there are none, and only the interpolated ends count.
        const int from = (int) std::ceil (sp);
        const int to = (int) std::floor (l);
        float* out = levelsDb.data() + (size_t) k * (size_t) columns;

        for (int t = 0; t < columns; ++t)
        {
            // Long windows blur in time and short ones in frequency; the minimum keeps only energy
            // that all of them show at this spot.
            double level = std::min (interpolatedLevel (windows, k, l, columns, t),
                                     interpolatedLevel (windows, k, sp, columns, t));
            for (int i = from; i <= to; ++i)
            {
                const auto& w = windows[(size_t) i];
                const int entry = w.bandEntry[(size_t) k];
                if (entry >= 0)
                    level = std::min (level, (double) w.levels[(size_t) entry * (size_t) columns + (size_t) t]);
            }
            out[t] = (float) level;
        }
    });
}

// Bands at or above Nyquist, the colour scale's top and the raster.
void paintRaster (SpectrogramImage& result, const std::vector<Band>& bands, double rate)
{
    const int columns = result.columns;
    std::vector<bool> unavailable ((size_t) bandCount, false);
    for (int k = 0; k < bandCount; ++k)
    {
        // Judged by the lower edge, so a band that straddles Nyquist keeps its measured levels.
        // The others are set to the floor so that they cannot raise the colour scale below.
        if (bands[(size_t) k].lower >= rate / 2.0)
        {
            unavailable[(size_t) k] = true;
            std::fill_n (result.levelsDb.begin() + (std::ptrdiff_t) ((size_t) k * (size_t) columns), columns, floorDb);
        }
    }

    double highest = floorDb;
    for (const float v : result.levelsDb)
        highest = std::max (highest, (double) v);
    // A highest level of 3 dB gives a top of 12, and anything at or below 0 gives 0. The range is
    // therefore at least 120 dB and can be divided by.
    result.topDb = std::max (0.0, colourScaleStepDb * std::ceil (highest / colourScaleStepDb));

    std::vector<uint8_t> rgb ((size_t) bandCount * (size_t) columns * 3);
    const double range = result.topDb - floorDb;
    for (int k = 0; k < bandCount; ++k)
    {
        uint8_t* pixel = rgb.data() + (size_t) k * (size_t) columns * 3;
        const float* levels = result.levelsDb.data() + (size_t) k * (size_t) columns;
        for (int t = 0; t < columns; ++t, pixel += 3)
        {
            // Maps the floor to 0 and the top to 1: with a top of 0 dB, a level of -60 becomes
            // 0.5.
            const Rgb colour = unavailable[(size_t) k] ? unavailableBandColour
                                                       : colourForLevel (((double) levels[t] - floorDb) / range);
            pixel[0] = colour.red;
            pixel[1] = colour.green;
            pixel[2] = colour.blue;
        }
    }

    result.image = copyRgbToImage (rgb.data(), columns, bandCount);
}
} // namespace

SpectrogramImage renderSpectrogramImage (const juce::AudioBuffer<float>& capture, double sampleRate)
{
    SpectrogramImage result;
    const int64_t frames = capture.getNumSamples();
    // Channels after the second are ignored.
    const int channels = std::min (capture.getNumChannels(), 2);

    // Empty captures and unusable rates return the result as default-constructed, before any
    // division by the rate or frame count.
    if (frames <= 0 || channels <= 0 || ! std::isfinite (sampleRate) || sampleRate <= 0.0)
        return result;

    const double rate = sampleRate;
    const int windowCount = setUpRaster (result, frames, rate);
    const int columns = result.columns;

    AnalysedCapture analysed;
    analysed.frames = frames;
    analysed.channels = channels;
    analysed.columns = columns;
    prepareSamples (analysed, capture);

    const auto bands = makeBands (result, rate, windowCount);
    auto windows = makeWindows (result, bands, windowCount, frames, rate);

    // The pool: this many workers, used for captures of at least parallelSamples samples and
    // parallelColumns columns.
    constexpr int poolWorkers = 4;
    constexpr int64_t parallelSamples = 16384;
    constexpr int parallelColumns = 64;
    detail::WorkerPool pool (poolWorkers, (int64_t) channels * frames >= parallelSamples && columns >= parallelColumns);
    // One element per worker, indexed by the worker number that parallelFor passes to its jobs.
    std::vector<WorkerScratch> scratch ((size_t) pool.workerCount());
    for (auto& s : scratch)
    {
        s.smoothed.resize ((size_t) columns);
        s.scratchA.resize ((size_t) columns);
        s.scratchB.resize ((size_t) columns);
    }

    // Each stage needs the previous one finished: gaps must be filled before the envelope is read,
    // and the envelope must come from uncorrected levels.
    measureWindows (windows, pool, scratch, analysed);
    fillUnreachedColumns (windows, frames, columns);
    const auto envelope = shortWindowEnvelope (windows, bands, pool, columns);
    correctLongWindows (windows, envelope, pool, scratch, frames, columns, rate);
    combineWindows (result.levelsDb, windows, bands, pool, columns);
    paintRaster (result, bands, rate);
    return result;
}
} // namespace lab::mobile_analysis
