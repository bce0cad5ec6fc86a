#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <vector>

namespace lab::mobile_analysis
{
// Peak hold of the mean-channel power of every FFT bin over the whole capture, in dBFS.
struct FrequencyPeakHold
{
    int fftSize = 8192;
    int hop = 2048;
    double sampleRate = 0.0;
    double ceilingHz = 30000.0;
    double topDb = 0.0;
    std::vector<double> peakHoldDb; // bins 0 .. fftSize / 2, never below -120
};

FrequencyPeakHold computeFrequencyPeakHold (const juce::AudioBuffer<float>& capture, double sampleRate);

// The same with a pool of at most maxWorkers (1 .. 4, counting the caller), for a caller that keeps
// another analysis thread busy meanwhile; the result does not depend on the worker count.
FrequencyPeakHold computeFrequencyPeakHold (const juce::AudioBuffer<float>& capture, double sampleRate, int maxWorkers);

// The frequency-evidence document written beside an SVG report.
juce::var frequencyPeakHoldJson (const FrequencyPeakHold& peakHold);

// The evidence file beside a report: the report's name without extension + "-frequencies.json".
juce::File frequencyEvidenceFileFor (const juce::File& svgFile);

// Writes the document in multi-line form with CRLF line ends over the target.
// Throws std::runtime_error "Cannot write frequency evidence" on failure.
void writeFrequencyEvidence (const juce::File& target, const FrequencyPeakHold& peakHold);
} // namespace lab::mobile_analysis
