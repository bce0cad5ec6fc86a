// Windows built from generated recordings: lengths, clamps, columns, nonfinite samples, failures
// and the MIDI timeline that goes with a recording.
#include "viewers/Oscillogram.h"

#include "ViewerTestSupport.h"
#include "model/RunFolderFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using lab::Oscillogram;
using namespace lab::test::viewers;

// One set of loadWindow arguments with defaults, so a test names just what it varies. Tests fill
// it by position, so the member order matters. A temporary starts with empty report and midi
// pointers and has nothing to reuse; a named object keeps both between runs, which the cache test
// below depends on.
struct Load
{
    juce::File wav;
    // A length of zero asks for everything from start to the end. Start 5000 in a file of 1000
    // frames is first pulled back to 999, which leaves one frame.
    juce::int64 start = 0, length = 0;
    bool keepWindow = false;
    juce::File timeline = {};
    std::shared_ptr<const lab::DiscontinuityReport> report = {};
    std::shared_ptr<const lab::midi::Timeline> midi = {};

    Oscillogram::Window run()
    {
        // The counter and the generation passed to the load are both 7, so the load counts as
        // current. The stale case in FailuresAndStaleLoads shows what a differing pair gives.
        auto counter = std::make_shared<Oscillogram::GenerationCounter> (7);
        return Oscillogram::loadWindow (wav, start, length, counter, 7, report, midi, timeline, keepWindow);
    }
};

TEST (OscillogramLoad, WindowShapesOfGeneratedRecordings)
{
    const auto three = writeRecording ("three.wav", 1, 3, ramp);
    const auto exact = writeRecording ("exact.wav", 2, 4096, ramp);
    // One frame more than exact.wav is enough to lose the column per sample: 4096 frames give 4096
    // columns, 4097 fall to 2048.
    const auto envelope = writeRecording ("envelope.wav", 2, 4097, ramp);
    const auto six = writeRecording ("six.wav", 6, 100, [] (int c, int) { return 0.1f * (float) c; });
    const auto thousand = writeRecording ("thousand.wav", 1, 1000, ramp);

    const struct
    {
        const char* what;
        juce::File wav;
        juce::int64 start, length;
        bool keep;
        juce::int64 shownStart, shownLength;
        bool exact;
        int columns, channels;
    } cases[] = {
        { "3 frames whole", three, 0, 0, false, 0, 3, true, 3, 1 },
        { "4096 frames are exact", exact, 0, 0, false, 0, 4096, true, 4096, 2 },
        { "4097 frames are an envelope", envelope, 0, 0, false, 0, 4097, false, 2048, 2 },
        { "six channels show two", six, 0, 0, false, 0, 100, true, 100, 2 },
        { "start before the file", thousand, -100, 5, false, 0, 5, true, 5, 1 },
        { "end cut without keep", thousand, 995, 8, false, 995, 5, true, 5, 1 },
        { "length kept with keep", thousand, 995, 8, true, 992, 8, true, 8, 1 },
        { "start past the end", thousand, 5000, 0, false, 999, 1, true, 1, 1 },
        { "length above the file", thousand, 10, 5000, true, 0, 1000, true, 1000, 1 },
    };
    // The keep flag decides what gives way at the end of the file. Start 995 with length 8 would
    // reach 1003 of 1000 frames: without keep the length shrinks to 5, with keep the start moves
    // back to 1000 - 8 = 992.
    for (const auto& c : cases)
    {
        const auto w = Load { c.wav, c.start, c.length, c.keep }.run();
        EXPECT_EQ (w.error, "") << c.what;
        EXPECT_EQ (w.start, c.shownStart) << c.what;
        EXPECT_EQ (w.length, c.shownLength) << c.what;
        EXPECT_EQ (w.exact, c.exact) << c.what;
        EXPECT_EQ (w.columns(), c.columns) << c.what;
        EXPECT_EQ (w.channels(), c.channels) << c.what;
        EXPECT_EQ (w.sampleRate, 48000.0) << c.what;
        // A finished load sets both pointers, even though no timeline was written for these
        // recordings.
        ASSERT_NE (w.discontinuities, nullptr) << c.what;
        ASSERT_NE (w.midiTimeline, nullptr) << c.what;
    }

    // Exact columns are the samples; envelope columns hold the extremes of their samples.
    const auto w = Load { thousand, 150, 8 }.run();
    // Frame 150 of the ramp is 0.50 and frame 157 is 0.57, so column indexes count from the start
    // of the window, not of the file.
    EXPECT_FLOAT_EQ (w.minimum[0][0], 0.5f);
    EXPECT_FLOAT_EQ (w.maximum[0][7], 0.57f);
    const auto e = Load { envelope, 0, 0 }.run();
    EXPECT_FLOAT_EQ (e.minimum[1][0], -0.02f); // column 0 holds frames 0 to 2 (k x 2048 / 4097 < 1)
    EXPECT_FLOAT_EQ (e.maximum[1][0], 0.0f);
    EXPECT_FLOAT_EQ ((float) e.peak, 0.99f);
}

TEST (OscillogramLoad, NonfiniteColumnsAreFlaggedAndLeaveThePeakAlone)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // 8192 frames in 2048 columns: four samples a column.
    const auto wav = writeRecording ("nan.wav", 1, 8192, [=] (int, int i) {
        if (i < 4)
            return nan; // column 0: nothing finite
        if (i == 5)
            return inf;
        if (i == 6)
            return 0.75f;
        return 0.25f;
    });
    const auto w = Load { wav }.run();
    ASSERT_EQ (w.columns(), 2048);
    // With no finite sample in the column its limits stay inverted, so minimum and maximum cannot
    // be used as a range here.
    EXPECT_EQ (w.minimum[0][0], inf);
    EXPECT_EQ (w.maximum[0][0], -inf);
    EXPECT_EQ (w.nonfinite[0][0], 1);
    EXPECT_EQ (w.nonfinite[0][1], 1);
    // Column 1 holds frames 4 to 7: 0.25, inf, 0.75 and 0.25. The infinity raises the flag but
    // stays out of the extremes.
    EXPECT_FLOAT_EQ (w.minimum[0][1], 0.25f);
    EXPECT_FLOAT_EQ (w.maximum[0][1], 0.75f);
    EXPECT_EQ (w.nonfinite[0][2], 0);
    EXPECT_DOUBLE_EQ (w.peak, 0.75);
}

TEST (OscillogramLoad, FailuresAndStaleLoads)
{
    const auto folder = lab::test::makeTempFolder ("failures");
    const auto text = folder.getChildFile ("text.wav");
    text.replaceWithText ("not a recording");
    EXPECT_EQ (Load { folder.getChildFile ("missing.wav") }.run().error, "Cannot decode selected recording.");
    EXPECT_EQ (Load { text }.run().error, "Cannot decode selected recording.");

    // A file cut short after its header announces data it does not hold: it is refused when
    // opened, for any window.
    const auto whole = writeRecording ("whole.wav", 2, 48000, ramp);
    juce::MemoryBlock bytes;
    ASSERT_TRUE (whole.loadFileAsData (bytes));
    const auto cut = folder.getChildFile ("cut.wav");
    ASSERT_TRUE (cut.replaceWithData (bytes.getData(), bytes.getSize() / 2));
    const auto damaged = Load { cut, 40000, 1000 }.run();
    EXPECT_EQ (damaged.error, "Cannot decode selected recording.");
    EXPECT_EQ (damaged.totalFrames, 0);
    // Frames 0 to 999 lie in the half that was kept, so a failure here comes from the check at
    // opening and not from reading too far. The extra parentheses keep the macro from splitting
    // its argument at the commas inside the braces.
    EXPECT_EQ ((Load { cut, 0, 1000 }.run().error), "Cannot decode selected recording.");

    // A generation that moved on gives an empty window and no error.
    std::shared_ptr<const lab::DiscontinuityReport> report;
    std::shared_ptr<const lab::midi::Timeline> timeline;
    auto counter = std::make_shared<Oscillogram::GenerationCounter> (8);
    const auto stale = Oscillogram::loadWindow (whole, 0, 0, counter, 7, report, timeline, {}, false);
    EXPECT_EQ (stale.channels(), 0);
    EXPECT_EQ (stale.error, "");
    EXPECT_EQ (stale.midiTimeline, nullptr);
}

TEST (OscillogramLoad, TransitionReportAndTimelineCachesAreFilledOnceAndShared)
{
    // A step in a quiet sine is a transition suspect.
    const auto wav = writeRecording ("click.wav", 1, 48000, [] (int, int i) {
        return (float) (0.05 * std::sin (i * 0.01)) + (i >= 24000 ? 0.8f : 0.0f);
    });
    Load load { wav };
    const auto first = load.run();
    ASSERT_NE (first.discontinuities, nullptr);
    EXPECT_TRUE (first.discontinuities->valid);
    EXPECT_GE (first.discontinuities->totalCandidates, 1);
    ASSERT_FALSE (first.discontinuities->candidates.empty());
    // The sine moves by at most 0.05 x 0.01 = 0.0005 a sample against a step of 0.8. A candidate
    // is named by the first sample after the step.
    EXPECT_EQ (first.discontinuities->candidates.front().sample, 24000);

    // The next window of the recording reuses both results.
    load.start = 1000;
    load.length = 100;
    const auto second = load.run();
    // These compare pointers, not contents. Frames 1000 to 1099 do not contain the step, yet the
    // report is the same object, so it belongs to the recording and not to the window.
    EXPECT_EQ (second.discontinuities, first.discontinuities);
    EXPECT_EQ (second.midiTimeline, first.midiTimeline);
}

TEST (OscillogramLoad, TimelineMustMatchTheRecordingsRateAndLength)
{
    const auto wav = writeRecording ("take/output.wav", 1, 4800, ramp);
    const auto folder = wav.getParentDirectory();
    const struct
    {
        const char* what;
        double rate;
        juce::int64 frames;
        bool sibling;
        bool used;
    } cases[] = {
        { "exact sibling", 48000.0, 4800, true, true },
        { "0.005 Hz off", 48000.005, 4800, true, true },
        { "0.02 Hz off", 48000.02, 4800, true, false },
        { "one frame more", 48000.0, 4801, true, false },
        { "given file", 48000.0, 4800, false, true },
    };
    for (const auto& c : cases)
    {
        const auto file = c.sibling ? folder.getChildFile (lab::runFiles::midiTimeline) : folder.getChildFile ("given.json");
        // Earlier rows leave a timeline beside the recording. Without this deletion the "given
        // file" row could pass by reading that leftover instead of the file it passes.
        folder.getChildFile (lab::runFiles::midiTimeline).deleteFile();
        writeTimeline (file, c.rate, c.frames, { 100, 2000 });
        const auto w = Load { wav, 0, 0, false, c.sibling ? juce::File() : file }.run();
        ASSERT_NE (w.midiTimeline, nullptr) << c.what;
        // A refused timeline is an object with valid false and no events, not a null pointer.
        EXPECT_EQ (w.midiTimeline->valid, c.used) << c.what;
        EXPECT_EQ (w.midiTimeline->events.size(), c.used ? 2u : 0u) << c.what;
    }

    // A matching timeline linked out of the recording's folder is not read.
    const auto outside = lab::test::makeTempFolder ("outside");
    const auto elsewhere = outside.getChildFile (lab::runFiles::midiTimeline);
    writeTimeline (elsewhere, 48000.0, 4800, { 100, 2000 });
    folder.getChildFile (lab::runFiles::midiTimeline).deleteFile();
    // Asserted because without the link the check below would merely look at a folder that has no
    // timeline. The linked content matches in rate and length, so its place is the one reason left
    // to refuse it.
    ASSERT_TRUE (elsewhere.createSymbolicLink (folder.getChildFile (lab::runFiles::midiTimeline), true));
    const auto linked = Load { wav, 0, 0, false, juce::File() }.run();
    ASSERT_NE (linked.midiTimeline, nullptr);
    EXPECT_FALSE (linked.midiTimeline->valid);
}
} // namespace
