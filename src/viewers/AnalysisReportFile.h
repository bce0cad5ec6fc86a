#pragma once

#include "analysis/RecordingDecode.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

// The SVG analysis report that stands in for a recording the analysis graphs cannot decode: which
// file it is, whether a stored one is current, and writing a new one beside the recording.
namespace lab::plots
{
// "analysis.svg" beside "output.wav"; otherwise the WAV's name without its extension followed by
// "-analysis.svg" ("null.wav": "null-analysis.svg").
juce::File analysisReportFileFor (const juce::File& wavFile);

// The report's text; empty when it is missing, unreadable or larger than 8 MiB.
juce::String readReportText (const juce::File& reportFile);

// Whether a report's text carries the current report version attribute.
bool isCurrentReportVersion (const juce::String& svgText);

// Writes a new report (and its frequency evidence) from the recording, replacing an older one.
// Returns false without writing when the recording does not open, is empty or longer than
// 32,000,000 frames, cannot be read whole, or the work is cancelled. The report writer's
// exceptions pass through.
bool regenerateAnalysisReport (juce::AudioFormatManager& formats, const juce::File& wavFile, const juce::File& reportFile,
                               const lab::evidence::RecordingSummary& summary,
                               const lab::evidence::CancelToken& cancelled);
} // namespace lab::plots
