/*
 * Measures the highest level each FFT bin reaches over a capture and turns the result into a JSON
 * document. computeFrequencyPeakHold cuts the capture into overlapping centred frames, spreads
 * them over a worker pool and merges the maxima of the jobs into decibels. writeFrequencyEvidence
 * passes that result through frequencyPeakHoldJson and writes the text to the file it is given,
 * whose name frequencyEvidenceFileFor can derive from a report. The jobs share the samples and the
 * window but write to separate scratch memory, so they need no locks.
 */
#include "analysis/FrequencyEvidence.h"

#include "analysis/FftBank.h"
#include "analysis/FrequencyAxis.h"
#include "analysis/WorkerPool.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace lab::mobile_analysis
{
FrequencyPeakHold computeFrequencyPeakHold (const juce::AudioBuffer<float>& capture, double sampleRate)
{
    return computeFrequencyPeakHold (capture, sampleRate, 4);
}

FrequencyPeakHold computeFrequencyPeakHold (const juce::AudioBuffer<float>& capture, double sampleRate, int maxWorkers)
{
    FrequencyPeakHold result;
    result.sampleRate = sampleRate;

    const int64_t frames = capture.getNumSamples();
    const int channels = std::min (capture.getNumChannels(), 2);
    // For unusable input the caller gets an empty peakHoldDb, with the FFT size, hop and ceiling
    // still at their defaults.
    if (frames <= 0 || channels <= 0 || ! std::isfinite (sampleRate) || sampleRate <= 0.0)
        return result;

    const int order = fftOrderForSampleRate (sampleRate);
    const int n = 1 << order;
    const int half = n / 2;
    result.fftSize = n;
    result.hop = std::max (256, n / 4);
    result.ceilingHz = displayMaxFrequency (sampleRate);
    const int64_t hop = result.hop;

    // The ceiling is at least half the rate, so the cap at n / 2 decides and the bins up to
    // Nyquist are kept. At 48000 Hz the ceiling of 30000 would ask for bin 0.625 * n, which does
    // not exist.
    const int keptLast = (int) std::min<double> (std::floor ((double) n * result.ceilingHz / sampleRate), (double) half);
    const int kept = keptLast + 1;

    // For mono the second pointer repeats channel 0, because asking the buffer for channel 1 would
    // be out of range.
    const float* channelData[2] = { capture.getReadPointer (0), capture.getReadPointer (channels > 1 ? 1 : 0) };

    float largest = 0.0f;
    for (int c = 0; c < channels; ++c)
        for (int64_t i = 0; i < frames; ++i)
        {
            const float v = channelData[c][i];
            if (std::isfinite (v))
                largest = std::max (largest, std::abs (v));
        }
    // Samples beyond full scale are scaled down for the transform and the power is scaled back up.
    // A peak of 4 gives a gain of 0.25 and a factor of 16 in the scale; captures within -1 to 1
    // are left alone.
    const double normaliser = std::max (1.0, (double) largest);
    const double gain = 1.0 / normaliser;

    const auto window = detail::getBlackmanHarrisWindow (n);
    // Dividing by the window's sum and doubling for the one-sided spectrum makes a full-scale sine
    // on a bin read 0 dBFS. Dividing by the channel count turns the summed powers into their mean.
    const double scale = std::pow (2.0 * normaliser / window->sum, 2.0) / (double) channels;

    // Rounding up and adding one column lets the last centre reach the end of the capture. With
    // 5000 frames and a hop of 2048 there are 4 columns, centred at 0, 2048, 4096 and 6144.
    const int64_t hops = (frames + hop - 1) / hop;
    const int64_t columns = hops + 1;

    detail::WorkerPool pool (std::clamp (maxWorkers, 1, 4), hops > 14);
    const int workers = pool.workerCount();
    // Splitting is done only when it leaves at least 4 columns per worker on average; shorter
    // captures run as one job.
    const int jobs = columns < 4 * (int64_t) workers ? 1 : workers;

    // One per job, not per worker, so a job can clear its own entry without wiping another job's
    // peaks.
    struct Scratch
    {
        detail::FftEngineSet engines;
        std::vector<float> buffer;
        std::vector<double> power, peak;
    };
    std::vector<Scratch> scratch ((size_t) jobs);

    pool.parallelFor (jobs, [&] (int job, int) {
        auto& s = scratch[(size_t) job];
        const auto* fft = s.engines.engine (order);
        s.buffer.assign ((size_t) (2 * n), 0.0f);
        s.power.assign ((size_t) kept, 0.0);
        s.peak.assign ((size_t) kept, 0.0);

        // These bounds cover the columns without gap or overlap: 10 columns in 4 jobs start at 0,
        // 2, 5 and 7.
        const int64_t first = (int64_t) job * columns / jobs;
        const int64_t last = (int64_t) (job + 1) * columns / jobs;
        for (int64_t c = first; c < last; ++c)
        {
            // The channels' powers are added into this array, so a value left from the previous
            // column would inflate the next.
            std::fill (s.power.begin(), s.power.end(), 0.0);
            detail::accumulateFramePower (channelData, channels, frames, c * hop - half, *window, gain, *fft,
                                          scale, scale * 0.25, 0, keptLast, s.buffer.data(), s.power.data());
            for (int k = 0; k < kept; ++k)
                s.peak[(size_t) k] = std::max (s.peak[(size_t) k], s.power[(size_t) k]);
        }
    });

    // A maximum does not depend on order or grouping, so the split into jobs leaves the result
    // unchanged.
    std::vector<double> peak ((size_t) kept, 0.0);
    for (const auto& s : scratch)
        for (int k = 0; k < kept; ++k)
            peak[(size_t) k] = std::max (peak[(size_t) k], s.peak[(size_t) k]);

    result.peakHoldDb.resize ((size_t) kept);
    double top = 0.0;
    for (int k = 0; k < kept; ++k)
    {
        // The lower bound of 1e-12 keeps log10 away from zero and sets the floor of -120 dB.
        const double db = 10.0 * std::log10 (std::max (peak[(size_t) k], 1e-12));
        result.peakHoldDb[(size_t) k] = db;
        // Rounds up to a multiple of 12 dB and starts from 0, so a peak of 3 dB gives 12 and one
        // of -5 dB gives 0.
        top = std::max (top, 12.0 * std::ceil (db / 12.0));
    }
    result.topDb = top;
    return result;
}

juce::var frequencyPeakHoldJson (const FrequencyPeakHold& peakHold)
{
    const double rate = peakHold.sampleRate;
    // A size below 2 becomes 1 so that the bin spacing divides by a positive number.
    const int n = peakHold.fftSize < 2 ? 1 : peakHold.fftSize;

    double displayMaximum = peakHold.ceilingHz;
    // The negated comparison also catches a NaN ceiling.
    if (! (displayMaximum > 0.0))
        displayMaximum = (std::isfinite (rate) && rate > 0.0) ? std::max (30000.0, rate / 2.0) : 30000.0;

    auto* object = new juce::DynamicObject();
    // The var holds a counted reference to the object, so the raw pointer stays usable while the
    // document lives.
    juce::var document (object);
    object->setProperty ("schema_version", 1);
    object->setProperty ("method", juce::String (n) + "-sample Blackman-Harris; " + juce::String (peakHold.hop)
                                       + "-sample centred hops; peak hold of mean channel power");
    object->setProperty ("sample_rate", rate);
    object->setProperty ("display_minimum_hz", 0);
    object->setProperty ("display_maximum_hz", displayMaximum);
    object->setProperty ("nyquist_hz", rate * 0.5);
    object->setProperty ("available_maximum_hz", std::min (rate * 0.5, displayMaximum));
    object->setProperty ("bin_spacing_hz", rate / (double) n);
    object->setProperty ("floor_dbfs", -120);
    object->setProperty ("limitation", "Above Nyquist unavailable; peak-hold amplitude, not integrated band RMS; "
                                       "nonfinite samples excluded; raw WAV unchanged");

    juce::Array<juce::var> frequencies, levels;
    frequencies.ensureStorageAllocated ((int) peakHold.peakHoldDb.size());
    levels.ensureStorageAllocated ((int) peakHold.peakHoldDb.size());
    for (size_t k = 0; k < peakHold.peakHoldDb.size(); ++k)
    {
        frequencies.add ((double) k * rate / (double) n);
        levels.add (peakHold.peakHoldDb[k]);
    }
    object->setProperty ("frequencies_hz", frequencies);
    object->setProperty ("peak_hold_dbfs", levels);
    return document;
}

juce::File frequencyEvidenceFileFor (const juce::File& svgFile)
{
    return svgFile.getSiblingFile (svgFile.getFileNameWithoutExtension() + "-frequencies.json");
}

void writeFrequencyEvidence (const juce::File& target, const FrequencyPeakHold& peakHold)
{
    // The arguments ask for several lines and up to 15 decimal places; the file is written as
    // UTF-8 without a byte order mark.
    const auto text = juce::JSON::toString (frequencyPeakHoldJson (peakHold), false, 15);
    if (! target.replaceWithText (text, false, false, "\r\n"))
        throw std::runtime_error ("Cannot write frequency evidence");
}
} // namespace lab::mobile_analysis
