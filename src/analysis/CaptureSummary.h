#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <vector>

namespace lab::mobile_analysis
{
// Level accumulator of one channel over its finite samples only.
struct ChannelLevels
{
    juce::int64 count = 0;   // number of finite samples
    double peak = 0.0;       // largest absolute finite value (0 when none)
    double sum = 0.0;        // sum of the finite samples
    double sumSquares = 0.0; // sum of their squares

    void add (double x) noexcept
    {
        ++count;
        const auto magnitude = x < 0.0 ? -x : x;
        if (magnitude > peak)
            peak = magnitude;
        sum += x;
        sumSquares += x * x;
    }
};

// The capture summary written as analysis.json (method "ios-full-capture-v1"): levels, DC,
// nonfinite counts, stereo and mid/side statistics, click suspects, status and interpretation.
// "status" is "measured", "numerical_failure" or "invalid_capture". Pure; throws only when memory
// runs out.
juce::var summarizeCapture (const juce::AudioBuffer<float>& capture, double sampleRate);

// Sets, in this order, the per-channel arrays peakKey, "peak_dbfs", rmsKey, "rms_dbfs", "dc",
// "finite_samples_per_channel" and "finite_samples" (the same counts twice). Silence dB values
// are JSON null.
void addLevelMetrics (juce::DynamicObject& target, const std::vector<ChannelLevels>& levels,
                      const char* peakKey, const char* rmsKey);

// 20 log10(value) when value > 0 and the result is finite; otherwise a void var (JSON null).
juce::var decibelsOrNull (double value);
} // namespace lab::mobile_analysis
