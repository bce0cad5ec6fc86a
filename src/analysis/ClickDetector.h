#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <vector>

namespace lab
{
// Click suspects of a recording: samples whose first difference is large against both the
// channel's global RMS first difference and the largest jumps in a local context around it.
struct DiscontinuityReport
{
    struct Candidate
    {
        juce::int64 sample = 0; // index of the sample that ends the jump
        int channel = 0;        // 0-based
        double delta = 0.0;     // abs(x[i] - x[i-1])
        double background = 0.0; // larger of the two context maxima
        double ratio = 0.0;     // delta / max(1.5 * background, threshold), always > 1
    };

    juce::int64 totalCandidates = 0;   // suspects counted after deduplication
    std::vector<double> thresholds;    // amplitude threshold per channel
    std::vector<Candidate> candidates; // the first retainedCandidateLimit suspects, in sample order
    bool valid = false;                // the detector ran to the end
};

namespace discontinuity
{
constexpr int blockLength = 32768;
constexpr double amplitudeFloor = 0.05;
constexpr double globalFactor = 8.0;
constexpr double backgroundFactor = 1.5;
constexpr int retainedCandidateLimit = 32;

// Context C, guard G and deduplication D (samples) for a rate and a recording length.
struct Windows
{
    int context = 0;
    int guard = 0;
    juce::int64 deduplication = 0;
};

Windows windowsFor (double sampleRate, juce::int64 frames);
} // namespace discontinuity

// Fills channels 0..channels-1 of the scratch buffer from its sample 0 with `count` frames that
// start at frame `start` of the recording; returns false when it cannot.
using DiscontinuityBlockSource = std::function<bool (juce::AudioBuffer<float>& scratch, juce::int64 start, int count)>;

// Answers true when the result is no longer wanted (an empty function never cancels).
using DiscontinuityCancellation = std::function<bool()>;

// The detector over any block source. Unusable input (frames < 2, channels < 1, a rate that is not
// finite or not above 0), a failed read or a cancellation give the empty report (valid false).
DiscontinuityReport detectDiscontinuities (juce::int64 frames, int channels, double sampleRate,
                                           const DiscontinuityBlockSource& source,
                                           const DiscontinuityCancellation& isCancelled);

// Memory form: every channel and frame of the buffer, never cancelled.
DiscontinuityReport detectDiscontinuities (const juce::AudioBuffer<float>& buffer, double sampleRate);

// Reader form: `channels` (1 or 2) channels read through the reader; cancelled when the counter
// exists and no longer holds `generation`, checked before every block read.
DiscontinuityReport detectDiscontinuities (juce::AudioFormatReader& reader, juce::int64 frames, int channels,
                                           double sampleRate, const std::atomic<juce::int64>* generationCounter,
                                           juce::int64 generation);
} // namespace lab
