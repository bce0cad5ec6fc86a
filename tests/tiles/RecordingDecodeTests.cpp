/*
 * Checks decodeRecording, which reads a WAV file into a summary of levels, stereo statistics,
 * findings and MIDI events, with a decoded copy for shorter recordings, and TileBlockReader, which
 * serves samples as blocks or centred frames. The tests write signals whose statistics can be
 * worked out by hand, decode them and compare. Several tests overwrite one file in the shared test
 * folder, so a summary belongs to the last write before its decode call. Bad audio makes the whole
 * summary invalid, whereas bad findings or MIDI data are left out and the recording stays usable.
 */
#include "TileTestSupport.h"

#include "analysis/TileBlockReader.h"
#include "model/RunFolderFiles.h"

#include <limits>

using namespace lab::evidence;
using namespace lab::test::tiles;

namespace
{
juce::File folder()
{
    return lab::test::testStorageFolder();
}

// An empty midi file stands for a recording without a timeline, and an empty token for a run that
// is not cancelled.
RecordingSummary decode (Formats& formats, const juce::File& wav, const juce::File& midi = {}, const CancelToken& token = {})
{
    return decodeRecording (formats.manager, wav, midi, token);
}
} // namespace

TEST (RecordingDecode, DecodesRatesAndChannelCountsKeepingTwoChannels)
{
    struct Case
    {
        double rate;
        int channels;
        double ceiling;
    };
    // The ceiling is half the sample rate but at least 30000 Hz: 96000 gives 48000, while 8000
    // still gives 30000.
    const Case cases[] = { { 44100.0, 1, 30000.0 }, { 48000.0, 2, 30000.0 }, { 96000.0, 4, 48000.0 }, { 8000.0, 6, 30000.0 } };
    Formats formats;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, " + juce::String (c.channels) + " channels");
        const int frames = 70000; // three read chunks
        // Channel k carries a quiet sine, a spike of 0.1 (k + 1) and a NaN: the peak and the nonfinite
        // count cover the first four channels only.
        const auto signal = makeSignal (c.channels, frames, [&] (int ch, int i)
        {
            // The spikes and NaNs sit at a different frame in each channel, so they can be told
            // apart. The sine stays at 0.05, below the smallest spike of 0.1, and cannot set the
            // peak.
            if (i == 40000 + ch)
                return (float) (0.1 * (ch + 1));
            if (i == 50000 + ch)
                return std::numeric_limits<float>::quiet_NaN();
            return sine (440.0 * (ch + 1), c.rate, i, 0.05);
        });
        const auto wav = folder().getChildFile ("rec.wav");
        writeWav (wav, signal, c.rate);
        const auto s = decode (formats, wav);

        ASSERT_TRUE (s.valid);
        EXPECT_EQ (s.sampleRate, c.rate);
        EXPECT_EQ (s.channels, c.channels);
        EXPECT_EQ (s.frames, frames);
        EXPECT_DOUBLE_EQ (s.durationSeconds, frames / c.rate);
        EXPECT_EQ (s.displayCeiling, c.ceiling);
        EXPECT_EQ (s.stereo, c.channels > 1);
        // With six channels the largest spike is 0.6, yet the peak must be 0.4, the spike of the
        // fourth channel.
        EXPECT_FLOAT_EQ ((float) s.peak, (float) (0.1 * std::min (c.channels, 4)));
        EXPECT_EQ (s.nonfiniteSamples, std::min (c.channels, 4));

        ASSERT_NE (s.decoded, nullptr);
        EXPECT_EQ (s.decoded->channels, std::min (c.channels, 2));
        EXPECT_EQ (s.decoded->frames, frames);
        ASSERT_EQ (s.decoded->samples.getNumChannels(), std::min (c.channels, 2));
        // The positions lie on both sides of the chunk edges at 32768 and 65536, where an offset
        // error would show, and on the last frame. The NaN frames are left out because NaN does
        // not compare equal to itself.
        for (int ch = 0; ch < s.decoded->channels; ++ch)
            for (int i : { 0, 32767, 32768, 40000 + ch, 65535, 65536, frames - 1 })
                ASSERT_EQ (s.decoded->samples.getSample (ch, i), signal.getSample (ch, i));
    }
}

TEST (RecordingDecode, LevelAndStereoStatistics)
{
    Formats formats;
    const auto wav = folder().getChildFile ("stats.wav");
    const int n = 4800;

    // Peak 0.5 and 2.0: level and axis tops.
    writeWav (wav, makeSignal (1, n, [] (int, int i) { return i == 100 ? -0.5f : 0.1f; }), 48000.0);
    // The peak is an absolute value, so -0.5 gives 20 log10 (0.5) = -6.0206 dB and the top is
    // rounded up to -6.
    auto s = decode (formats, wav);
    EXPECT_NEAR (s.peakLevel, -6.0206, 1e-4);
    EXPECT_EQ (s.topLevel, -6.0);
    EXPECT_EQ (s.amplitudeScale, 1.0);
    // Mono: no stereo statistics, but the stereo axis floor.
    EXPECT_FALSE (s.stereo);
    EXPECT_EQ (s.stereoPeak, 1e-4);
    EXPECT_EQ (s.stereoAxis, 0.05);
    EXPECT_FALSE (s.correlationValid);
    EXPECT_EQ (s.midRms, 0.0);
    EXPECT_EQ (s.finitePairs, 0);

    writeWav (wav, makeSignal (2, n, [] (int, int i) { return i == 7 ? 2.0f : 0.0f; }), 48000.0);
    s = decode (formats, wav);
    EXPECT_NEAR (s.peakLevel, 6.0206, 1e-4);
    // 6.0206 dB is already above 6, so the top moves on to 12.
    EXPECT_EQ (s.topLevel, 12.0);
    EXPECT_EQ (s.amplitudeScale, 2.0);

    // Only nonfinite samples.
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    writeWav (wav, makeSignal (2, n, [&] (int c, int) { return c == 0 ? nan : inf; }), 48000.0);
    s = decode (formats, wav);
    ASSERT_TRUE (s.valid);
    // Nonfinite samples are left out of the peak, which stays 0. Its level is then the floor of
    // -120 dB instead of minus infinity, and the axis top stops at -36.
    EXPECT_EQ (s.peak, 0.0);
    EXPECT_EQ (s.peakLevel, -120.0);
    EXPECT_EQ (s.topLevel, -36.0);
    EXPECT_EQ (s.amplitudeScale, 1.0);
    EXPECT_EQ (s.finitePairs, 0);
    // The count is per sample, not per frame, so two bad channels give 2 * 4800 = 9600.
    EXPECT_EQ (s.nonfiniteSamples, 2 * n);

    // Identical varying channels: correlation 1, no side.
    writeWav (wav, makeSignal (2, n, [] (int, int i) { return sine (1000.0, 48000.0, i, 0.5); }), 48000.0);
    s = decode (formats, wav);
    ASSERT_TRUE (s.correlationValid);
    EXPECT_NEAR (s.correlation, 1.0, 1e-9);
    // Side is half the difference of the channels, exactly 0 for identical ones, and mid then
    // equals either channel. The signal spans 100 whole periods, so the mid RMS is the sine's
    // amplitude over sqrt (2).
    EXPECT_EQ (s.sideRms, 0.0);
    EXPECT_NEAR (s.midRms, 0.5 / std::sqrt (2.0), 1e-4);
    EXPECT_EQ (s.finitePairs, n);

    // A known mix: L = 0.6 square, R = 0.2 square of the same sign: M = +-0.4, S = +-0.2.
    writeWav (wav, makeSignal (2, n, [] (int c, int i) { return ((i / 24) % 2 == 0 ? 1.0f : -1.0f) * (c == 0 ? 0.6f : 0.2f); }),
              48000.0);
    s = decode (formats, wav);
    // Mid is (0.6 + 0.2) / 2 = 0.4 and side (0.6 - 0.2) / 2 = 0.2. Both are square waves of
    // constant size, so RMS and peak agree.
    EXPECT_NEAR (s.midRms, 0.4, 1e-6);
    EXPECT_NEAR (s.sideRms, 0.2, 1e-6);
    EXPECT_NEAR (s.midPeak, 0.4, 1e-6);
    EXPECT_NEAR (s.sidePeak, 0.2, 1e-6);
    // The stereo peak is 0.6 although mid reaches just 0.4, so the plain left and right samples
    // count as well.
    EXPECT_NEAR (s.stereoPeak, 0.6, 1e-6);
    EXPECT_NEAR (s.stereoAxis, 0.6, 1e-6);
    // Correlation ignores gain: channels of the same shape give 1 even at a ratio of 3 to 1.
    EXPECT_NEAR (s.correlation, 1.0, 1e-9);

    // A constant channel has no variance: the correlation stays invalid. A NaN frame is no pair.
    writeWav (wav, makeSignal (2, n, [&] (int c, int i) { return c == 0 ? (i == 3 ? nan : sine (50.0, 48000.0, i)) : 0.25f; }),
              48000.0);
    s = decode (formats, wav);
    // The correlation is divided by the spread of both channels, which is 0 for a constant one, so
    // it has to be flagged instead of computed.
    EXPECT_FALSE (s.correlationValid);
    // Frame 3 is dropped as a pair even though its second channel is finite.
    EXPECT_EQ (s.finitePairs, n - 1);
    EXPECT_EQ (s.nonfiniteSamples, 1);
}

// Tries the longest recording that still gets a decoded copy and one that is a single frame
// longer. Above the limit just the copy is missing; the recording remains valid and users of the
// summary must read the file.
TEST (RecordingDecode, DecodedCopyOnlyUpToFourMillionFrames)
{
    Formats formats;
    for (const int64_t frames : { maxDecodedFrames, maxDecodedFrames + 1 })
    {
        SCOPED_TRACE (frames);
        const auto wav = folder().getChildFile ("long.wav");
        // The spike is at the very end of four million frames, so a summary that stopped early
        // would miss the peak.
        writeWav (wav, makeSignal (1, (int) frames, [] (int, int i) { return i == 3999999 ? 0.75f : 0.0f; }), 48000.0, 16);
        const auto s = decode (formats, wav);
        ASSERT_TRUE (s.valid);
        EXPECT_EQ (s.frames, frames);
        EXPECT_NEAR (s.peak, 0.75, 1e-4); // the summary is complete either way
        EXPECT_EQ (s.decoded != nullptr, frames <= maxDecodedFrames);
    }
}

TEST (RecordingDecode, UnusableRecordingsGiveTheInvalidSummary)
{
    Formats formats;
    const auto wav = folder().getChildFile ("a.wav");
    EXPECT_FALSE (decode (formats, wav).valid); // missing

    wav.replaceWithText ("not a wav file at all");
    EXPECT_FALSE (decode (formats, wav).valid);

    writeWav (wav, juce::AudioBuffer<float> (2, 0), 48000.0);
    EXPECT_FALSE (decode (formats, wav).valid); // no frames

    // Cancelled: before the first chunk, and after most of the file was read.
    writeWav (wav, makeSignal (2, 100000, [] (int, int i) { return sine (100.0, 48000.0, i); }), 48000.0);
    // Shows that the file decodes without a token, so the two failures below come from
    // cancellation alone.
    ASSERT_TRUE (decode (formats, wav).valid);
    EXPECT_FALSE (decode (formats, wav, {}, [] { return true; }).valid);
    CancelAfter lastChunk (3);
    const auto cancelled = decode (formats, wav, {}, lastChunk);
    EXPECT_FALSE (cancelled.valid);
    // What was gathered before the cancellation is dropped too: an invalid summary carries neither
    // a partial copy nor a partial peak.
    EXPECT_EQ (cancelled.decoded, nullptr);
    EXPECT_EQ (cancelled.peak, 0.0);
}

// A reader may hand out zeros for data that is missing, which would look like a recording fading
// to silence. The decode has to notice the short file and refuse it.
TEST (RecordingDecode, FileCutShortMidDataIsInvalidNotSilence)
{
    Formats formats;
    const auto wav = folder().getChildFile ("cut.wav");
    writeWav (wav, makeSignal (2, 100000, [] (int, int i) { return sine (100.0, 48000.0, i, 0.5); }), 48000.0);
    ASSERT_TRUE (decode (formats, wav).valid);

    // Drop the second half of the sample data; the header still promises all of it.
    juce::MemoryBlock bytes;
    ASSERT_TRUE (wav.loadFileAsData (bytes));
    // Half of the bytes keeps the header intact, so the file still opens and the loss appears only
    // while samples are read.
    ASSERT_TRUE (wav.replaceWithData (bytes.getData(), bytes.getSize() / 2));
    const auto s = decode (formats, wav);
    EXPECT_FALSE (s.valid);
    EXPECT_EQ (s.decoded, nullptr);
}

// Findings are looked up in the folder of the WAV file under a fixed name, which is why both files
// use the runFiles names. The test goes through missing, partly usable, out-of-range, broken,
// oversized and linked documents.
TEST (RecordingDecode, FindingsReadBackFromAnalysisJson)
{
    Formats formats;
    const auto wav = folder().getChildFile (lab::runFiles::output);
    writeWav (wav, makeSignal (1, 1000, [] (int, int) { return 0.0f; }), 48000.0);
    const auto analysis = folder().getChildFile (lab::runFiles::analysis);

    EXPECT_TRUE (readAnalysisFindings (wav).empty()); // none

    // The first sample number is beyond 32 bits and far past this recording of 1000 frames, and it
    // is still kept: findings are not checked against the length. The level_warning entry is of a
    // kind that is skipped.
    analysis.replaceWithText (R"({"findings": [
        {"severity": "suspect", "kind": "click_candidate", "sample": 4800000000, "time_seconds": 100000.0},
        {"kind": "level_warning", "sample": 5},
        {"kind": "dropout_candidate", "sample": 96, "channel": 2, "time_seconds": 0.002},
        {"kind": "click_candidate"}],
        "status": "measured"})");
    const auto markers = decode (formats, wav).findings;
    // Three of the four entries remain, in document order. An absent channel reads as 1, an absent
    // sample or time as 0.
    ASSERT_EQ (markers.size(), 3u);
    EXPECT_EQ (markers[0].kind, "click_candidate");
    EXPECT_EQ (markers[0].sample, 4800000000LL);
    EXPECT_EQ (markers[0].timeSeconds, 100000.0);
    EXPECT_EQ (markers[0].channel, 1); // absent channel
    EXPECT_EQ (markers[1].kind, "dropout_candidate");
    EXPECT_EQ (markers[1].sample, 96);
    EXPECT_EQ (markers[1].channel, 2);
    EXPECT_EQ (markers[1].timeSeconds, 0.002);
    EXPECT_EQ (markers[2].sample, 0);
    EXPECT_EQ (markers[2].timeSeconds, 0.0);

    // Values that are not numbers of their range drop their entry before any conversion.
    analysis.replaceWithText (R"({"findings": [
        {"kind": "click_candidate", "sample": 1e300},
        {"kind": "click_candidate", "sample": -1},
        {"kind": "click_candidate", "sample": 2.5},
        {"kind": "click_candidate", "sample": "12"},
        {"kind": "click_candidate", "sample": 7, "channel": 1e10},
        {"kind": "click_candidate", "sample": 7, "channel": 0},
        {"kind": "click_candidate", "sample": 7, "channel": -3},
        {"kind": "click_candidate", "sample": 7, "channel": 33},
        {"kind": "click_candidate", "sample": 7, "time_seconds": "soon"},
        {"kind": "dropout_candidate", "sample": 9, "channel": 32, "time_seconds": 1}]})");
    // A field may be absent, but one that is present must fit: a whole, non-negative number for
    // the sample, 1 to 32 for the channel and a number for the time. Text such as "12" is not
    // converted. One bad field costs just its own entry, so the last one survives.
    const auto judged = readAnalysisFindings (wav);
    ASSERT_EQ (judged.size(), 1u);
    EXPECT_EQ (judged[0].sample, 9);
    EXPECT_EQ (judged[0].channel, 32);
    EXPECT_EQ (judged[0].timeSeconds, 1.0);

    analysis.replaceWithText (R"({"findings": [{"kind": "click_candidate", )");
    EXPECT_TRUE (readAnalysisFindings (wav).empty()); // broken

    // Past the 8 MiB document limit nothing is read, however valid the text.
    juce::String big = R"({"findings": [{"kind": "click_candidate", "sample": 1}], "padding": ")";
    // The padding alone is 8 MiB, so with the text around it the document is over the limit, while
    // its finding would be valid.
    big << juce::String::repeatedString ("x", 8 * 1024 * 1024) << "\"}";
    analysis.replaceWithText (big);
    EXPECT_TRUE (readAnalysisFindings (wav).empty());

    // Valid findings linked into another recording's folder from outside it are not read.
    analysis.replaceWithText (R"({"findings": [{"kind": "click_candidate", "sample": 1}]})");
    // Proves that the document is readable in its own folder, so the empty results below are due
    // to the link.
    ASSERT_EQ (readAnalysisFindings (wav).size(), 1u);
    const auto run = lab::test::makeTempFolder ("linked-findings");
    const auto runWav = run.getChildFile (lab::runFiles::output);
    writeWav (runWav, makeSignal (1, 1000, [] (int, int) { return 0.0f; }), 48000.0);
    // The link is created inside the run folder and points back to the analysis file, which lies
    // outside it.
    ASSERT_TRUE (analysis.createSymbolicLink (run.getChildFile (lab::runFiles::analysis), true));
    EXPECT_TRUE (readAnalysisFindings (runWav).empty());
    EXPECT_TRUE (decode (formats, runWav).findings.empty());
}

// A timeline is used when its frame count equals the recording's and its sample rate is close
// enough. Otherwise the MIDI fields keep their defaults and the audio part of the summary is
// unaffected.
TEST (RecordingDecode, MidiTimelineTakenOnlyWhenItMatchesTheRecording)
{
    Formats formats;
    const auto wav = folder().getChildFile (lab::runFiles::output);
    const int frames = 4800;
    writeWav (wav, makeSignal (2, frames, [] (int, int) { return 0.0f; }), 48000.0);
    const auto midi = folder().getChildFile (lab::runFiles::midiTimeline);

    // Rewrites the timeline with the given rate and length. The rate is written with three
    // decimals so that 48000.5 survives, and the event counts match the single event listed, so
    // rate and length are all that differs between cases.
    const auto writeTimeline = [&] (double rate, int64_t timelineFrames)
    {
        midi.replaceWithText (juce::String (R"({"schema_version": 1, "sample_rate": )") + juce::String (rate, 3)
                              + R"(, "frames": )" + juce::String (timelineFrames)
                              + R"(, "reference": "host_input_samples", "scheduled_event_count": 1,
                                   "delivered_event_count": 1, "events": [{"sample": 10, "type": "note_on",
                                   "channel": 1, "instances": [0], "note": 60, "velocity": 0.5}]})");
    };

    struct Case
    {
        double rate;
        int64_t frames;
        bool taken;
    };
    // A rate may be off by 0.5 Hz, that value included, but not by 1 Hz. The length has no
    // tolerance: a single frame more is refused.
    for (const auto& c : { Case { 48000.0, frames, true }, Case { 48000.5, frames, true }, Case { 47999.5, frames, true },
                           Case { 48001.0, frames, false }, Case { 48000.0, frames + 1, false } })
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, " + juce::String (c.frames) + " frames");
        writeTimeline (c.rate, c.frames);
        const auto s = decode (formats, wav, midi);
        ASSERT_TRUE (s.valid);
        EXPECT_EQ (s.midiValid, c.taken);
        if (c.taken)
        {
            // The summary reports the timeline's own rate, for example 48000.5, not the 48000 of
            // the recording.
            EXPECT_EQ (s.midiSampleRate, c.rate);
            EXPECT_EQ (s.midiFrames, frames);
            ASSERT_EQ (s.midiEvents.size(), 1u);
            EXPECT_EQ (s.midiEvents[0].sample, 10);
            EXPECT_EQ (s.midiEvents[0].note, 60);
        }
        else
        {
            EXPECT_EQ (s.midiSampleRate, 0.0);
            EXPECT_TRUE (s.midiEvents.empty());
        }
    }

    midi.replaceWithText ("{}");
    // An unusable timeline must not cost the recording: the summary is valid, only without MIDI.
    const auto broken = decode (formats, wav, midi);
    EXPECT_TRUE (broken.valid);
    EXPECT_FALSE (broken.midiValid);

    // A matching timeline linked into another recording's folder from outside it is not read.
    writeTimeline (48000.0, frames);
    // The same timeline is accepted through its direct path first. The linked run below has a
    // recording of equal rate and length, so the link is the one reason left for refusing it.
    ASSERT_TRUE (decode (formats, wav, midi).midiValid);
    const auto run = folder().getChildFile ("linked-run");
    ASSERT_TRUE (run.createDirectory());
    const auto runWav = run.getChildFile (lab::runFiles::output);
    writeWav (runWav, makeSignal (2, frames, [] (int, int) { return 0.0f; }), 48000.0);
    const auto runMidi = run.getChildFile (lab::runFiles::midiTimeline);
    ASSERT_TRUE (midi.createSymbolicLink (runMidi, true));
    EXPECT_FALSE (decode (formats, runWav, runMidi).midiValid);
}

// Covers both ways to get samples: a block loaded by read, which later frames are cut from, and
// frames taken without a block through the read-ahead buffer. The recording is 100 frames longer
// than the largest block.
TEST (TileBlockReader, BlockLimitsAndCentredFrames)
{
    Formats formats;
    const auto wav = folder().getChildFile ("ramp.wav");
    const int frames = 2000100;
    // Exact in float: frame i holds (i mod 4096) + 1, channel 2 its negative.
    const auto value = [] (int c, int i) { return (float) ((i % 4096) + 1) * (c == 0 ? 1.0f : -1.0f); };
    writeWav (wav, makeSignal (2, frames, value), 48000.0);
    auto reader = detail::openRecordingReader (formats.manager, wav);
    ASSERT_NE (reader, nullptr);

    TileBlockReader block (*reader, frames, 5);
    EXPECT_EQ (block.channels(), 2);
    // Refused reads are an empty length, one frame over two million, a start at the end of the
    // recording and a cancelled token. None of them may leave a block loaded, which is checked
    // before the first good read.
    EXPECT_FALSE (block.read (0, 0, {}));
    EXPECT_FALSE (block.read (0, 2000001, {}));
    EXPECT_FALSE (block.read (frames, 10, {}));
    EXPECT_FALSE (block.read (0, 100, [] { return true; }));
    EXPECT_FALSE (block.blockLoaded());
    EXPECT_TRUE (block.read (0, 2000000, {}));
    EXPECT_EQ (block.blockLength(), 2000000);

    // A start before 0 loads from 0, shortened by the part before 0.
    ASSERT_TRUE (block.read (-100, 1000, {}));
    // Frames -100 to 899 were asked for, so 100 are cut off and 900 remain.
    EXPECT_EQ (block.blockStart(), 0);
    EXPECT_EQ (block.blockLength(), 900);

    juce::AudioBuffer<float> out;
    // A frame of 8 centred on 0 covers -4 to 3: four zeros, then the first four samples. The copy
    // sets the size of the output buffer itself.
    block.copyCentredFrame (0, 8, out);
    ASSERT_EQ (out.getNumSamples(), 8);
    for (int j = 0; j < 8; ++j)
        EXPECT_EQ (out.getSample (0, j), j < 4 ? 0.0f : value (0, j - 4)) << j;
    // This frame covers 894 to 901, so index 5 is sample 899, the last of the block. Index 6 is
    // zero even though the file goes on, because a loaded block is the only source.
    block.copyCentredFrame (898, 8, out); // past the block's end: zero
    EXPECT_EQ (out.getSample (1, 5), value (1, 899));
    EXPECT_EQ (out.getSample (1, 6), 0.0f);

    // Without a block, frames come through the read-ahead buffer, equal to the file everywhere,
    // including both ends of the recording and jumps backwards.
    TileBlockReader streaming (*reader, frames, 2);
    const int n = 6000;
    std::vector<int64_t> centres;
    // Steps of 1500 with frames of 6000 make neighbours overlap, as in a real analysis. The first
    // centre, -4000, covers -7000 to -1001, entirely before the recording.
    for (int64_t c = -4000; c < 300000; c += 1500)
        centres.push_back (c);
    // Jumps back from 299000 to the start, so data buffered ahead must not be handed out for the
    // earlier position.
    centres.push_back (10);
    // The last centre is frames + 3000, whose frame begins exactly at the end of the recording and
    // must be all zeros.
    for (int64_t c = frames - 200000; c < frames + 4000; c += 2900)
        centres.push_back (c);
    for (const auto centre : centres)
    {
        streaming.copyCentredFrame (centre, n, out);
        ASSERT_EQ (out.getNumChannels(), 2);
        for (int c = 0; c < 2; ++c)
            for (int j = 0; j < n; ++j)
            {
                // Index n / 2 of a frame holds the centre sample itself. Positions outside the
                // recording are expected as zeros, the rest as the written value.
                const int64_t p = centre - n / 2 + j;
                const float expected = p >= 0 && p < frames ? value (c, (int) p) : 0.0f;
                ASSERT_EQ (out.getSample (c, j), expected) << "centre " << centre << " j " << j;
            }
    }
}
