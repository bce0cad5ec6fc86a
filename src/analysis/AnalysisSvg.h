#pragma once

#include "analysis/FrequencyEvidence.h"
#include "analysis/ReportSpectrogram.h"
#include "model/MidiTimeline.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

namespace lab::mobile_analysis
{
// Version attribute of the report; stored reports with another value are regenerated.
constexpr int analysisSvgVersion = 13;

// Writes the 1280 x 2200 analysis report of one capture and, beside it, its frequency evidence
// ("<name>-frequencies.json"). A null timeline is read from "midi-timeline.json" in the report's
// folder when that is a regular file inside it (midi::readRecordingTimeline); a null or
// non-object summary is computed. Throws std::runtime_error:
// "Cannot plot an empty capture or invalid sample rate" (nothing written),
// "Cannot write frequency evidence" (no report written),
// "Cannot write mobile analysis report: " + path (the frequency evidence stays).
void writeAnalysisSvg (const juce::File& svgFile, const juce::AudioBuffer<float>& capture, double sampleRate,
                       const lab::midi::Timeline* timeline, const juce::var* summary);

// Appends an <image> element holding the image as base64 PNG, scaled into the given box.
// Throws std::runtime_error "Cannot encode analysis plot" when the PNG cannot be made.
void appendSvgImage (juce::MemoryOutputStream& svg, const juce::Image& image, double x, double y, double width,
                     double height, const char* className);

// Appends the spectrogram panel (title, image, frequency ticks, Nyquist line, time grid, colour
// scale and note) with its top at y0.
void appendSpectrogramSection (juce::MemoryOutputStream& svg, const SpectrogramImage& spectrogram, double sampleRate,
                               double durationSeconds, double y0, const juce::String& title, const char* className);

// Appends the frequencies panel of a peak hold.
void appendFrequencySection (juce::MemoryOutputStream& svg, const FrequencyPeakHold& peakHold, double sampleRate);
} // namespace lab::mobile_analysis
