#pragma once

#include "analysis/AnalysisSvg.h"
#include "analysis/FloatWav.h"
#include "model/RunFolderFiles.h"
#include "support/TestSupport.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

namespace lab::test::plots
{
// A stereo recording: a tone on the left, a quieter one on the right.
inline juce::AudioBuffer<float> stereoTone (int frames, double rate, double frequency = 1000.0)
{
    juce::AudioBuffer<float> buffer (2, frames);
    for (int i = 0; i < frames; ++i)
    {
        const double phase = 2.0 * juce::MathConstants<double>::pi * frequency * i / rate;
        buffer.setSample (0, i, (float) (0.5 * std::sin (phase)));
        buffer.setSample (1, i, (float) (0.25 * std::sin (1.5 * phase)));
    }
    return buffer;
}

// A run folder with output.wav written by the project's WAV writer.
inline juce::File makeRunFolder (const juce::String& name, int frames, double rate = 48000.0)
{
    const auto folder = lab::test::makeTempFolder (name);
    lab::writeFloatWav (folder.getChildFile (lab::runFiles::output), stereoTone (frames, rate), frames, rate);
    return folder;
}

// Writes the SVG report of a short tone to `report` (and its frequency evidence beside it).
inline void writeReport (const juce::File& report, int version = lab::mobile_analysis::analysisSvgVersion)
{
    lab::mobile_analysis::writeAnalysisSvg (report, stereoTone (24000, 48000.0), 48000.0, nullptr, nullptr);
    if (version != lab::mobile_analysis::analysisSvgVersion)
    {
        const auto current = "data-zolv-analysis-version=\"" + juce::String (lab::mobile_analysis::analysisSvgVersion) + "\"";
        const auto text = report.loadFileAsString();
        report.replaceWithText (text.replace (current, "data-zolv-analysis-version=\"" + juce::String (version) + "\""));
    }
}

// A recording that no format opens.
inline void writeUndecodable (const juce::File& wav)
{
    wav.replaceWithText ("not a recording");
}
} // namespace lab::test::plots
