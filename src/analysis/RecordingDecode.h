#pragma once

#include "model/MidiTimeline.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace lab::evidence
{
// Answers true when the work is no longer wanted; an empty function never cancels.
using CancelToken = std::function<bool()>;

inline bool isCancelled (const CancelToken& token)
{
    return token && token();
}

// Recordings of at most this many frames are decoded into memory (first two channels).
constexpr int64_t maxDecodedFrames = 4000000;
// Recordings of more channels are refused before any read: the engine never writes more, and
// the framework's WAV reader makes no progress on frames larger than its temporary buffer.
constexpr int maxRecordingChannels = 32;
// Frames read from a file per read call.
constexpr int recordingChunkFrames = 32768;

// The first two channels of a recording, decoded once and shared read-only by the tile jobs.
struct DecodedAudio
{
    int channels = 0;
    int64_t frames = 0;
    juce::AudioBuffer<float> samples;
};

// A click or dropout marker from the pass's analysis.json.
struct FindingMarker
{
    int64_t sample = 0;
    double timeSeconds = 0.0;
    int channel = 1; // 1-based
    juce::String kind;
};

// The decoded overview of one recording that fixes the default axes of every graph.
struct RecordingSummary
{
    bool valid = false;
    double sampleRate = 0.0;
    double displayCeiling = 30000.0;
    double durationSeconds = 0.0;
    int64_t frames = 0;
    int channels = 0;
    double peak = 0.0;
    double peakLevel = -120.0;
    double topLevel = -36.0;
    double amplitudeScale = 1.0;
    bool stereo = false;
    double stereoAxis = 1.0;
    double stereoPeak = 0.0;
    double correlation = 0.0;
    bool correlationValid = false;
    double midRms = 0.0;
    double sideRms = 0.0;
    double midPeak = 0.0;
    double sidePeak = 0.0;
    int64_t finitePairs = 0;
    int64_t nonfiniteSamples = 0;
    double midiSampleRate = 0.0;
    int64_t midiFrames = 0;
    bool midiValid = false;
    std::vector<lab::midi::TimelineEvent> midiEvents; // only when the timeline matches the recording
    std::vector<FindingMarker> findings;
    std::shared_ptr<const DecodedAudio> decoded;
};

// Decodes a recording once: format, levels, stereo and mid/side statistics, the matching MIDI
// timeline, the analysis findings and (up to maxDecodedFrames) the decoded first two channels.
// Never throws for a missing, undecodable, damaged or cancelled recording: those give the default
// (invalid) summary. A file whose sample data ends early or cannot be read counts as damaged.
RecordingSummary decodeRecording (juce::AudioFormatManager& formats, const juce::File& wavFile,
                                  const juce::File& midiTimelineFile, const CancelToken& cancelled);

// Click and dropout markers of the analysis.json beside the WAV file; empty when there is none, it
// is no regular file inside the WAV file's folder (a link out of it) or it cannot be read (the
// same 8 MiB document rule as every other document).
std::vector<FindingMarker> readAnalysisFindings (const juce::File& wavFile);

// True when the summary's decoded samples can serve a computation that needs `channels` channels.
bool hasDecodedSamples (const RecordingSummary& summary, int channels);

namespace detail
{
// Opens a reader the way juce::AudioFormatManager::createReaderFor (File) does (formats that
// claim the file's extension, in order), over a file stream that sets *shortRead whenever a read
// delivers fewer bytes than asked for. shortRead may be null; it must outlive the reader. A file
// of more than maxRecordingChannels channels gives no reader.
std::unique_ptr<juce::AudioFormatReader> openRecordingReader (juce::AudioFormatManager& formats,
                                                              const juce::File& file,
                                                              std::atomic<bool>* shortRead = nullptr);

// True when a short read of the reader's stream means damaged audio: a WAV reader fills data
// missing from a cut-short file with silence and reports success, so only the stream can tell.
// Other decoders read past the end as part of their work.
bool shortReadIsDamage (const juce::AudioFormatReader& reader);

inline bool isFiniteSample (float x) noexcept
{
    return std::isfinite (x);
}
} // namespace detail
} // namespace lab::evidence
