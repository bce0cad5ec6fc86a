// Building one window of a recording on the oscillogram's loading thread.
#include "viewers/Oscillogram.h"
#include "audiofiles/AudioFormats.h"

#include "analysis/RecordingDecode.h"
#include "model/RunFolderFiles.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lab
{
namespace
{
// Opens a recording, settles which range to show, and reduces that range block by block to a
// minimum, a maximum and a non-finite flag per column. The discontinuity report and the MIDI
// timeline are built only when their cache pointers are null. Nothing here checks which recording
// a cache came from, so the caller must clear both when the file changes. A request is outdated
// once the counter differs from its generation, and it then ends with a default Window; a null
// counter means it cannot become outdated. Failures come back as text in the window's error.
bool stale (const std::shared_ptr<Oscillogram::GenerationCounter>& counter, juce::int64 generation)
{
    return counter != nullptr && counter->load() != generation;
}

// The result is never null, even when the timeline does not fit the recording, so a caller that
// caches the pointer does not read the file again for each window.
std::shared_ptr<const midi::Timeline> readMatchingTimeline (const juce::File& wavFile, const juce::File& timelineFile,
                                                            double rate, juce::int64 frames)
{
    const auto file = timelineFile == juce::File() ? wavFile.getSiblingFile (lab::runFiles::midiTimeline) : timelineFile;
    auto timeline = midi::readRecordingTimeline (file, wavFile);
    // A rate more than 0.01 Hz off or any difference in frame count means the event positions
    // belong to other audio, so the timeline is replaced by a default one.
    if (timeline.valid && (std::abs (timeline.sampleRate - rate) > 0.01 || timeline.frames != frames))
        timeline = {};
    return std::make_shared<const midi::Timeline> (std::move (timeline));
}
} // namespace

Oscillogram::Window Oscillogram::loadWindow (const juce::File& wavFile, juce::int64 start, juce::int64 length,
                                             const std::shared_ptr<GenerationCounter>& generationCounter,
                                             juce::int64 generation,
                                             std::shared_ptr<const DiscontinuityReport>& reportCache,
                                             std::shared_ptr<const midi::Timeline>& timelineCache,
                                             const juce::File& timelineFile, bool keepWindow)
{
    Window window;

    juce::AudioFormatManager formats;
    lab::registerAudioFormats (formats);
    // Declared before the reader, which is opened with its address, so that it is destroyed after
    // the reader.
    std::atomic<bool> shortRead { false };
    const auto reader = evidence::detail::openRecordingReader (formats, wavFile, &shortRead);
    if (reader == nullptr)
    {
        window.error = "Cannot decode selected recording.";
        return window;
    }

    const juce::int64 frames = reader->lengthInSamples;
    const double rate = reader->sampleRate;
    window.totalFrames = frames;
    window.sampleRate = rate;
    // A reader without channels has no audio to show either.
    if (frames < 1 || ! std::isfinite (rate) || ! (rate > 0.0) || reader->numChannels < 1)
    {
        window.error = "The recording contains no audio frames.";
        return window;
    }

    juce::int64 windowLength = length >= 1 ? std::min (length, frames) : frames;
    // With keepWindow the start moves back so the full length fits; otherwise the length is cut at
    // the end. For 1000 frames, start 900 and length 400, that gives 600 with 400 frames, or 900
    // with 100.
    const juce::int64 windowStart = keepWindow && length >= 1 ? std::clamp<juce::int64> (start, 0, frames - windowLength)
                                                              : std::clamp<juce::int64> (start, 0, frames - 1);
    windowLength = std::min (windowLength, frames - windowStart);
    const bool exact = windowLength <= exactLimit;
    const int columns = exact ? (int) windowLength : envelopeColumns;
    const int channels = std::min ((int) reader->numChannels, 2);

    if (reportCache == nullptr)
        reportCache = std::make_shared<const DiscontinuityReport> (
            detectDiscontinuities (*reader, frames, channels, rate, generationCounter.get(), generation));
    if (stale (generationCounter, generation))
        return {};

    if (timelineCache == nullptr)
        timelineCache = readMatchingTimeline (wavFile, timelineFile, rate, frames);
    window.discontinuities = reportCache;
    window.midiTimeline = timelineCache;

    window.start = windowStart;
    window.length = windowLength;
    window.exact = exact;
    // Infinite seeds let the first finite sample win both comparisons. A column without finite
    // samples keeps them, and paintTrace takes the infinite minimum as a gap.
    window.minimum.assign ((size_t) channels, std::vector<float> ((size_t) columns, std::numeric_limits<float>::infinity()));
    window.maximum.assign ((size_t) channels, std::vector<float> ((size_t) columns, -std::numeric_limits<float>::infinity()));
    window.nonfinite.assign ((size_t) channels, std::vector<uint8_t> ((size_t) columns, 0));

    // The scan above may have read up to a cut-short end: only this window's reads count.
    shortRead.store (false);
    const bool shortReadIsDamage = evidence::detail::shortReadIsDamage (*reader);
    juce::AudioBuffer<float> block (channels, (int) std::min<juce::int64> (readBlockFrames, windowLength));
    for (juce::int64 offset = 0; offset < windowLength;)
    {
        if (stale (generationCounter, generation))
            return {};

        const int count = (int) std::min<juce::int64> (readBlockFrames, windowLength - offset);
        if (! reader->read (&block, 0, count, windowStart + offset, true, channels > 1)
            || (shortReadIsDamage && shortRead.load()))
        {
            window.error = "Cannot read selected audio frames.";
            return window;
        }

        for (int c = 0; c < channels; ++c)
        {
            const float* samples = block.getReadPointer (c);
            auto& minimum = window.minimum[(size_t) c];
            auto& maximum = window.maximum[(size_t) c];
            auto& nonfinite = window.nonfinite[(size_t) c];
            for (int i = 0; i < count; ++i)
            {
                // Multiplying before dividing spreads the samples evenly and keeps the last one
                // below columns. With 10000 samples in 2000 columns, sample 4999 lands in column
                // 999; in an exact window the column is the sample's own offset.
                const auto column = (size_t) ((offset + i) * (juce::int64) columns / windowLength);
                const float v = samples[i];
                // Non-finite samples are only flagged, so they cannot spoil the column's range or
                // the peak, which the automatic amplitude scale uses for all channels.
                if (! std::isfinite (v))
                {
                    nonfinite[column] = 1;
                    continue;
                }
                window.peak = std::max (window.peak, (double) std::abs (v));
                minimum[column] = std::min (minimum[column], v);
                maximum[column] = std::max (maximum[column], v);
            }
        }
        offset += count;
    }
    return window;
}
} // namespace lab
