#pragma once

#include "analysis/RecordingDecode.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

#include <memory>

// The SVG analysis report that stands in for a recording the analysis graphs cannot decode: which
// file it is, whether a stored one is current, and writing a new one beside the recording.
namespace lab::plots
{
// "analysis.svg" beside "output.wav"; otherwise the WAV's name without its extension followed by
// "-analysis.svg" ("null.wav": "null-analysis.svg").
juce::File analysisReportFileFor (const juce::File& wavFile);

// The report's text; empty when it is missing, unreadable or larger than 8 MiB.
juce::String readReportText (const juce::File& reportFile);

// The stored report of a recording: readReportText when the report is a regular file inside the
// recording's folder (links resolved), else empty.
juce::String readRecordingReportText (const juce::File& reportFile, const juce::File& wavFile);

// The largest side, in pixels, of an image a stored report may embed (the program's own are far
// smaller).
constexpr int maxReportImageSide = 4096;

// The largest scale or shear factor, and the farthest offset in pixels, that the transforms of a
// stored report may compose to, and the largest coordinate or length it may give (the program's
// own stay far inside); the inverse of the transforms keeps within the same bounds. Together they
// keep what is drawn within 2^28 pixels, where the integer bounds of the drawing and of its clip
// fit an int.
constexpr double maxReportScale = 1024.0;
constexpr double maxReportOffset = 1048576.0;
constexpr double maxReportCoordinate = 65536.0;

// A stored report's text as a document to draw, or null when it is no XML document. The text is
// made well-formed UTF-8 first, as every document is read (the SVG parser runs past its buffer on
// malformed text). An image stays only when it embeds PNG data ("data:image/png;base64,") whose
// header declares at most maxReportImageSide pixels a side and its width and height attributes,
// when given, lie in (0, maxReportImageSide]: a linked image would read another file of the machine
// (and a named pipe would never answer), and a declared size is allocated whole before a pixel is
// read. An element whose transform, after those around it (for an image or a use also its x and y,
// for a use also the linked element's transform, for an svg element also the scale and offset of
// its viewBox in its width and height), scales beyond maxReportScale or moves beyond
// maxReportOffset (or holds a number that is not finite) is left out with its content, and so is an
// element with an attribute (other than its id, class, transform, link and data attributes) holding
// a number beyond maxReportCoordinate, "inf" or "nan"; on the document itself such an attribute,
// transform or viewBox is dropped: the drawing's integer bounds would overflow. A text (or a use of
// one) is left out when the square of its composed scale times its position and extent (its
// characters times its font size, the style sheets' largest for a class) reaches beyond 2^28
// pixels: the framework applies a text's transform twice. A use that links another use or holds
// elements is left out too (the parser would follow such links without end).
std::unique_ptr<juce::XmlElement> parseReportText (const juce::String& text);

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
