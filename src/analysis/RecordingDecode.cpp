/*
 * Reads a recording in chunks and condenses it into the levels, stereo statistics and axis limits
 * of a RecordingSummary. decodeRecording opens the reader through a stream that notes short reads,
 * then each chunk goes both to the optional in-memory copy and to accumulateChunk. The running
 * sums become RMS and correlation values only after the last chunk. MIDI events and analysis
 * findings are attached at the end, and their absence does not invalidate the summary. Any failure
 * or cancellation before that discards everything gathered so far.
 */
#include "analysis/RecordingDecode.h"

#include "analysis/FrequencyAxis.h"
#include "model/Json.h"
#include "model/RegularFile.h"
#include "model/RunFolderFiles.h"

#include <algorithm>
#include <cmath>

namespace lab::evidence
{
namespace
{
// A file stream that remembers every read that came back short (end of file or an I/O error).
class ShortReadTrackingStream final : public juce::InputStream
{
public:
    // Owns the inner stream but only borrows the flag, which may be null and must outlive this
    // object.
    ShortReadTrackingStream (std::unique_ptr<juce::InputStream> inner, std::atomic<bool>* flag)
        : stream (std::move (inner)), shortRead (flag)
    {
    }

    juce::int64 getTotalLength() override { return stream->getTotalLength(); }
    bool isExhausted() override { return stream->isExhausted(); }
    juce::int64 getPosition() override { return stream->getPosition(); }
    bool setPosition (juce::int64 position) override { return stream->setPosition (position); }

    int read (void* destBuffer, int maxBytesToRead) override
    {
        const auto got = stream->read (destBuffer, maxBytesToRead);
        // The flag is only ever set here, so one short read stays visible until
        // openRecordingReader resets it. Relaxed order is enough because the flag guards no other
        // data.
        if (got < maxBytesToRead && shortRead != nullptr)
            shortRead->store (true, std::memory_order_relaxed);
        return got;
    }

private:
    std::unique_ptr<juce::InputStream> stream;
    std::atomic<bool>* shortRead;
};

// Compared as text with the format name a reader reports, so it has to match that name exactly.
constexpr const char* wavFormatName = "WAV file";

// Largest integer a double holds exactly.
constexpr double maxFindingSample = 9007199254740991.0;

// The type is tested first because a var also converts strings and booleans to double; the text
// "12" would otherwise pass as a number.
bool isFiniteNumber (const juce::var& value)
{
    return (value.isInt() || value.isInt64() || value.isDouble()) && std::isfinite (static_cast<double> (value));
}
} // namespace

namespace detail
{
// Tries the formats in registration order and opens a new stream for each attempt, since a failed
// attempt consumes its stream.
std::unique_ptr<juce::AudioFormatReader> openRecordingReader (juce::AudioFormatManager& formats,
                                                              const juce::File& file,
                                                              std::atomic<bool>* shortRead)
{
    if (! isRegularFile (file))
        return {};

    for (int i = 0; i < formats.getNumKnownFormats(); ++i)
    {
        auto* format = formats.getKnownFormat (i);
        if (format == nullptr || ! format->canHandleFile (file))
            continue;

        auto fileStream = openRegularFileStream (file);
        if (fileStream == nullptr)
            return {};

        auto* stream = new ShortReadTrackingStream (std::move (fileStream), shortRead);
        // The format takes ownership of the stream. The true argument makes it delete the stream
        // when no reader can be made, so the loop may go on without freeing anything.
        if (auto* created = format->createReaderFor (stream, true))
        {
            std::unique_ptr<juce::AudioFormatReader> reader (created);
            // Too many channels ends the search instead of trying the next format; the reader and
            // its stream are freed on return.
            if (reader->numChannels > (unsigned int) maxRecordingChannels)
                return {};
            if (shortRead != nullptr)
                shortRead->store (false, std::memory_order_relaxed); // header parsing may read to the end
            return reader;
        }
    }
    return {};
}

bool shortReadIsDamage (const juce::AudioFormatReader& reader)
{
    return reader.getFormatName() == wavFormatName;
}
} // namespace detail

// The copy is null for recordings longer than maxDecodedFrames and has at most two channels. A
// mono recording therefore answers false for two channels, and a request for three is false for
// every summary decodeRecording makes.
bool hasDecodedSamples (const RecordingSummary& summary, int channels)
{
    const auto& decoded = summary.decoded;
    return decoded != nullptr && decoded->channels >= channels && decoded->frames >= summary.frames
           && decoded->samples.getNumChannels() >= channels
           && (int64_t) decoded->samples.getNumSamples() >= summary.frames;
}

std::vector<FindingMarker> readAnalysisFindings (const juce::File& wavFile)
{
    std::vector<FindingMarker> markers;
    // Only a regular file inside the recording's folder: one linked out of it is not read.
    const auto file = wavFile.getParentDirectory().getChildFile (lab::runFiles::analysis);
    if (! isRegularFileInside (file, wavFile.getParentDirectory()))
        return markers;

    juce::var document;
    try
    {
        document = lab::readJsonFile (file);
    }
    catch (const std::exception&)
    {
        // An unreadable document is treated like a missing one, so broken findings never stop the
        // recording from being shown.
        return markers;
    }

    const auto findings = document.getProperty ("findings", juce::var());
    if (const auto* entries = findings.getArray())
    {
        for (const auto& entry : *entries)
        {
            // An entry that is not an object yields an empty kind here and is skipped with the
            // other unwanted kinds.
            const auto kind = entry.getProperty ("kind", juce::var()).toString();
            if (kind != "click_candidate" && kind != "dropout_candidate")
                continue;

            // Each value is judged as a number before it is converted: a sample that is not a
            // whole number from 0 on, a time that is not a finite number or a channel outside
            // 1 .. maxRecordingChannels drops the entry.
            const auto sample = entry.getProperty ("sample", juce::var());
            const auto time = entry.getProperty ("time_seconds", juce::var());
            const auto channel = entry.getProperty ("channel", juce::var());
            // A void value means the property is absent, which is accepted and replaced by a
            // default below. A channel of 33 drops the entry, while a missing channel becomes 1.
            if ((! sample.isVoid() && ! lab::isJsonIntegerInRange (sample, 0.0, maxFindingSample))
                || (! time.isVoid() && ! isFiniteNumber (time))
                || (! channel.isVoid() && ! lab::isJsonIntegerInRange (channel, 1.0, (double) maxRecordingChannels)))
                continue;

            FindingMarker marker;
            // Going through double handles int, int64 and double values alike, and the range check
            // above keeps the conversion exact.
            marker.sample = sample.isVoid() ? 0 : (int64_t) static_cast<double> (sample);
            marker.timeSeconds = time.isVoid() ? 0.0 : static_cast<double> (time);
            marker.channel = channel.isVoid() ? 1 : (int) static_cast<double> (channel);
            marker.kind = kind;
            markers.push_back (std::move (marker));
        }
    }
    return markers;
}

namespace
{
// Running totals over all chunks. The first three fields cover each channel that is read; the rest
// cover only left/right pairs in which both samples are finite.
struct DecodeStatistics
{
    double peak = 0.0;
    bool anyFinite = false;
    int64_t nonfinite = 0;
    double stereoPeak = 0.0, midPeak = 0.0, sidePeak = 0.0;
    // Raw sums rather than means, so chunks of different lengths add up without weighting. They
    // are divided by pairs once at the end.
    double sumM2 = 0.0, sumS2 = 0.0, sumL = 0.0, sumR = 0.0, sumL2 = 0.0, sumR2 = 0.0, sumLR = 0.0;
    int64_t pairs = 0;
};

// Adds the first frames samples of the chunk to the totals. With stereo set, the chunk must have
// at least two channels.
void accumulateChunk (DecodeStatistics& stats, const juce::AudioBuffer<float>& chunk, int readChannels,
                      int frames, bool stereo)
{
    for (int c = 0; c < readChannels; ++c)
    {
        const auto* x = chunk.getReadPointer (c);
        double peak = stats.peak;
        int64_t nonfinite = 0;
        bool anyFinite = false;
        for (int i = 0; i < frames; ++i)
        {
            const float v = x[i];
            if (! std::isfinite (v))
            {
                ++nonfinite;
                continue;
            }
            anyFinite = true;
            peak = std::max (peak, (double) std::abs (v));
        }
        stats.peak = peak;
        stats.nonfinite += nonfinite;
        stats.anyFinite = stats.anyFinite || anyFinite;
    }

    if (! stereo)
        return;

    const auto* left = chunk.getReadPointer (0);
    const auto* right = chunk.getReadPointer (1);
    for (int i = 0; i < frames; ++i)
    {
        const double l = left[i], r = right[i];
        // One nonfinite side removes the pair from every stereo sum, so all of them share the same
        // divisor. The finite side has still counted towards the overall peak above.
        if (! std::isfinite (l) || ! std::isfinite (r))
            continue;
        // Halving keeps mid and side on the scale of the inputs: 0.8 and 0.8 give mid 0.8 and side
        // 0, while 0.8 and -0.8 give mid 0 and side 0.8.
        const double m = (l + r) * 0.5, s = (l - r) * 0.5;
        const double am = std::abs (m), as = std::abs (s);
        stats.stereoPeak = std::max ({ stats.stereoPeak, am, as, std::abs (l), std::abs (r) });
        stats.midPeak = std::max (stats.midPeak, am);
        stats.sidePeak = std::max (stats.sidePeak, as);
        stats.sumM2 += m * m;
        stats.sumS2 += s * s;
        stats.sumL += l;
        stats.sumR += r;
        stats.sumL2 += l * l;
        stats.sumR2 += r * r;
        stats.sumLR += l * r;
        ++stats.pairs;
    }
}

// Takes the pass's delivered MIDI when it belongs to this recording: a regular file in the
// recording's folder (a timeline linked out of it is not read).
void attachMidiTimeline (RecordingSummary& summary, const juce::File& wavFile, const juce::File& midiTimelineFile)
{
    auto timeline = lab::midi::readRecordingTimeline (midiTimelineFile, wavFile);
    // The frame counts must match exactly, while the rates may differ by less than 1 Hz: 44100.4
    // fits 44100. The negated comparison also refuses a NaN rate. A refused timeline leaves the
    // MIDI fields at their defaults.
    if (! timeline.valid || timeline.frames != summary.frames
        || ! (std::abs (timeline.sampleRate - summary.sampleRate) < 1.0))
        return;
    summary.midiSampleRate = timeline.sampleRate;
    summary.midiFrames = timeline.frames;
    summary.midiValid = true;
    summary.midiEvents = std::move (timeline.events);
}
} // namespace

RecordingSummary decodeRecording (juce::AudioFormatManager& formats, const juce::File& wavFile,
                                  const juce::File& midiTimelineFile, const CancelToken& cancelled)
{
    try
    {
        if (! wavFile.existsAsFile())
            return {};

        // Declared before the reader so that it is destroyed after it; the reader's stream keeps a
        // pointer to it.
        std::atomic<bool> shortRead { false };
        auto reader = detail::openRecordingReader (formats, wavFile, &shortRead);
        if (reader == nullptr)
            return {};

        const double rate = reader->sampleRate;
        const int channels = (int) reader->numChannels;
        const int64_t frames = reader->lengthInSamples;
        // Written as a negation so that a NaN rate is refused as well.
        if (! (rate > 0.0) || channels < 1 || frames < 1)
            return {};

        const bool shortReadIsDamage = detail::shortReadIsDamage (*reader);

        RecordingSummary summary;
        summary.valid = true;
        summary.sampleRate = rate;
        summary.displayCeiling = lab::mobile_analysis::displayMaxFrequency (rate);
        summary.frames = frames;
        summary.channels = channels;
        summary.durationSeconds = (double) frames / rate;
        summary.stereo = channels > 1;

        // Channels after the fourth affect neither the peak nor the nonfinite count. The stereo
        // statistics and the in-memory copy use the first two.
        const int readChannels = std::min (channels, 4);
        juce::AudioBuffer<float> chunk (readChannels, recordingChunkFrames);

        std::shared_ptr<DecodedAudio> decoded;
        // At the limit, two float channels take 32 MB. A longer recording leaves decoded null,
        // which hasDecodedSamples reports as false.
        if (frames <= maxDecodedFrames)
        {
            decoded = std::make_shared<DecodedAudio>();
            decoded->channels = std::min (channels, 2);
            decoded->frames = frames;
            decoded->samples.setSize (decoded->channels, (int) frames, false, false, false);
        }

        DecodeStatistics stats;
        for (int64_t position = 0; position < frames;)
        {
            // Checked once per chunk, so a cancelled job reads at most one more chunk before it
            // stops.
            if (isCancelled (cancelled))
                return {};

            // The last chunk is shorter: 100000 frames are read as three chunks of 32768 and one
            // of 1696.
            const int count = (int) std::min<int64_t> (recordingChunkFrames, frames - position);
            if (! reader->read (chunk.getArrayOfWritePointers(), readChannels, position, count))
                return {};
            // Has to follow the read, whose own result can be success even when the missing part
            // was filled with silence.
            if (shortReadIsDamage && shortRead.load (std::memory_order_relaxed))
                return {};

            if (decoded != nullptr)
                for (int c = 0; c < decoded->channels; ++c)
                    decoded->samples.copyFrom (c, (int) position, chunk, c, 0, count);

            accumulateChunk (stats, chunk, readChannels, count, summary.stereo);
            position += count;
        }

        summary.peak = stats.peak;
        summary.nonfiniteSamples = stats.nonfinite;
        // Quiet recordings keep a full-scale axis: a peak of 0.3 gives 1.0, a peak of 1.7 gives
        // 1.7.
        summary.amplitudeScale = std::max (stats.peak, 1.0);
        // The 1e-6 limit is -120 dB, so digital silence and a recording without finite samples get
        // the same level.
        summary.peakLevel = stats.anyFinite ? 20.0 * std::log10 (std::max (stats.peak, 1e-6)) : -120.0;
        // Rounds up to a multiple of 6 dB, but not below -36. A peak of 0.5 is -6.02 dB and gives
        // -6; a level of -50 rounds to -48 and is raised to -36.
        summary.topLevel = std::max (std::ceil (summary.peakLevel / 6.0) * 6.0, -36.0);
        // The lower limits keep both stereo scales above zero for mono or silent input, where the
        // measured peak is 0.
        summary.stereoPeak = std::max (1e-4, stats.stereoPeak);
        summary.stereoAxis = std::max (summary.stereoPeak, 0.05);
        summary.midPeak = stats.midPeak;
        summary.sidePeak = stats.sidePeak;
        summary.finitePairs = stats.pairs;

        if (stats.pairs > 0)
        {
            const double n = (double) stats.pairs;
            summary.midRms = std::sqrt (stats.sumM2 / n);
            summary.sideRms = std::sqrt (stats.sumS2 / n);
            const double meanL = stats.sumL / n, meanR = stats.sumR / n;
            // Mean of the squares minus the square of the mean. Rounding can push a constant
            // channel slightly below zero, hence the limit to 0 before the square root.
            const double varL = stats.sumL2 / n - meanL * meanL;
            const double varR = stats.sumR2 / n - meanR * meanR;
            const double d = std::sqrt (std::max (varR, 0.0) * std::max (varL, 0.0));
            // A silent or constant channel has practically no variance, so the correlation is
            // undefined and stays marked as not valid.
            if (d > 1e-15)
            {
                // Covariance divided by both deviations; rounding could otherwise give a value
                // just outside -1 to 1.
                summary.correlation = std::clamp ((stats.sumLR / n - meanR * meanL) / d, -1.0, 1.0);
                summary.correlationValid = true;
            }
        }

        // Needs the frame count and sample rate set above, against which the timeline is compared.
        attachMidiTimeline (summary, wavFile, midiTimelineFile);
        summary.findings = readAnalysisFindings (wavFile);
        summary.decoded = std::move (decoded);
        return summary;
    }
    catch (const std::exception&)
    {
        return {}; // out of memory for the decoded copy, for instance
    }
}
} // namespace lab::evidence
