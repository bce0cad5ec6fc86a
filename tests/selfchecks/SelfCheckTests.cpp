// The self-checks that need no test run, each driven end to end on a real main screen under the
// test display: what they print, what they leave in the storage root, and their bounded waits.
#include "analysis/ColourScale.h"
#include "model/RunFolderFiles.h"
#include "smoke/MobileLabSelfChecks.h"
#include "smoke/OscillogramSelfCheck.h"
#include "smoke/RenderedAlignmentCheck.h"
#include "smoke/SavedSmokeRunner.h"
#include "smoke/ViewerWait.h"
#include "support/TestSupport.h"
#include "ui/MobileLab.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

namespace
{
// Standard output and standard error of the running test, readable while messages are pumped.
class PrintedLines
{
public:
    // Each rdbuf call installs the new buffer and returns the previous one, so redirecting and
    // remembering happen in one step.
    PrintedLines()
        : oldOut (std::cout.rdbuf (out.rdbuf())), oldErr (std::cerr.rdbuf (err.rdbuf()))
    {
    }

    // The old buffers go back before the members are destroyed; otherwise std::cout and std::cerr
    // would be left pointing at freed string buffers.
    ~PrintedLines()
    {
        std::cout.rdbuf (oldOut);
        std::cerr.rdbuf (oldErr);
    }

    std::string output() const { return out.str(); }
    std::string errors() const { return err.str(); }
    // Tests wait on this and not on output() alone, so a failure printed to standard error ends
    // the wait at once.
    bool any() const { return ! out.str().empty() || ! err.str().empty(); }

private:
    // These must stay declared above the two pointers: members are built in order of declaration,
    // and the initialisers of the pointers already use these buffers.
    std::ostringstream out, err;
    std::streambuf* oldOut;
    std::streambuf* oldErr;
};

// This is an upper limit only; a wait ends as soon as its condition holds.
constexpr int checkTimeoutMs = 60000;

juce::Array<juce::File> childFolders (const juce::String& name)
{
    // The search is not recursive, so only the folders directly below the named one are returned.
    return lab::test::testStorageFolder().getChildFile (name).findChildFiles (juce::File::findDirectories, false);
}
} // namespace

TEST (RenderedAlignment, renderSizesNamesAndProbeColours)
{
    // The square side is the float product rounded up: 0.6f x 290 is 174, not 175.
    const std::pair<float, int> sizes[] = { { 0.6f, 174 }, { 1.0f, 290 }, { 2.0f, 580 }, { 3.0f, 870 } };
    // 0.6f is slightly above 0.6, and times 290 it is about 174.000007. Floats near 174 are about
    // 0.000015 apart, so the float product is exactly 174 and rounding up leaves it there. In
    // double precision the excess would survive and give 175.
    for (const auto& [scale, side] : sizes)
        EXPECT_EQ (lab::smoke::alignmentRenderSize (scale), side) << scale;

    // The scale is written with one decimal. A negative offset keeps its own minus sign after the
    // separator, hence the double hyphen.
    EXPECT_EQ (lab::smoke::alignmentPreviewName (0.6f, -17), "zero-0.6--17.png");
    EXPECT_EQ (lab::smoke::alignmentPreviewName (3.0f, 0), "zero-3.0-0.png");

    // The top rows lie above the Nyquist frequency of 48000 Hz, the bottom rows below it.
    const auto zero = lab::mobile_analysis::intensityColour (0.0);
    EXPECT_EQ (lab::smoke::silentSpectrogramColour (4), 0xff30384au);
    EXPECT_EQ (lab::smoke::silentSpectrogramColour (388), juce::Colour (zero.red, zero.green, zero.blue).getARGB());
}

TEST (RenderedAlignment, nativeRenderKeepsTheRasterImagesOnTheirVectorPanels)
{
    MobileLab screen;
    EXPECT_NO_THROW (lab::smoke::smokeAnalysisAlignment());

    const auto folder = lab::test::testStorageFolder().getChildFile ("analysis-alignment-checks");
    EXPECT_TRUE (folder.getChildFile ("zero-source.svg").existsAsFile());
    // Four scales with the offsets 0 and -17 give eight previews.
    for (const auto* name : { "zero-0.6-0.png", "zero-0.6--17.png", "zero-1.0-0.png", "zero-1.0--17.png",
                              "zero-2.0-0.png", "zero-2.0--17.png", "zero-3.0-0.png", "zero-3.0--17.png" })
        EXPECT_TRUE (folder.getChildFile (name).existsAsFile()) << name;
    const auto preview = juce::ImageFileFormat::loadFrom (folder.getChildFile ("zero-0.6--17.png"));
    // The saved picture has the side that alignmentRenderSize gives for 0.6.
    EXPECT_EQ (preview.getWidth(), 174);
}

TEST (OscillogramSelfCheck, passesOnTheFixturesAndKeepsItsPreviews)
{
    MobileLab screen;
    screen.setSize (1280, 800);
    // The redirection has to be in place before the check starts, or an early message would go to
    // the real streams and the wait would not see it.
    PrintedLines printed;
    lab::smoke::smokeOscillogram (screen);
    // The check goes on through the message loop after the call has returned, and its first
    // printed line marks the end.
    ASSERT_TRUE (lab::test::pumpMessagesUntil ([&] { return printed.any(); }, checkTimeoutMs));

    EXPECT_EQ (printed.errors(), "");
    EXPECT_EQ (printed.output(), lab::smoke::oscillogramSuccessLine() + "\n");
    const auto folder = lab::test::testStorageFolder().getChildFile ("oscillogram-checks");
    for (const auto* name : { "overview.png", "sample-detail.png", "phone-detail.png", "sample-stems.png",
                              "phase-step.wav", "midi-timeline.json", "mismatched-midi.json", "note-on.wav",
                              "onset-midi.json" })
        EXPECT_TRUE (folder.getChildFile (name).existsAsFile()) << name;
    // The screen was set to 1280 wide, but the oscillogram is left at the 320 of a narrow layout.
    EXPECT_EQ (screen.evidence.oscillogram.getWidth(), 320);
}

TEST (OscillogramSelfCheck, fixtureSamplesAreTheOnesTheChecksCompareWith)
{
    // The phase flips at 4096: the sample before and after have opposite signs of the same sine.
    EXPECT_FLOAT_EQ (lab::smoke::phaseStepLeftSample (0), 0.0f);
    // The comparison is exact, so the expected value is computed in the same way: the sine in
    // double precision, narrowed to float and only then scaled by 0.7f.
    EXPECT_EQ (lab::smoke::phaseStepLeftSample (4096), (float) std::sin (0.08 * 4096 + juce::MathConstants<double>::pi) * 0.7f);
    // The sine part cannot exceed 0.7, so 0.95 is a separate peak that a check can tell apart from
    // it.
    EXPECT_EQ (lab::smoke::phaseStepLeftSample (8191), 0.95f);

    const auto folder = lab::test::makeTempFolder ("fixtures");
    lab::smoke::writePhaseStepFixtures (folder);
    // The untouched fixtures pass first, which ties the failure below to the one file that is
    // replaced.
    EXPECT_NO_THROW (lab::smoke::checkOscillogramWindows (folder));

    // A fixture without its final peak fails the first window check.
    juce::AudioBuffer<float> flat (2, lab::smoke::phaseStepFrames);
    // A new AudioBuffer holds undefined samples, so it has to be cleared to be flat.
    flat.clear();
    juce::WavAudioFormat wav;
    const auto file = folder.getChildFile ("phase-step.wav");
    // FileOutputStream continues at the end of an existing file. Without the deletion the new WAV
    // data would land behind the old recording.
    file.deleteFile();
    {
        // The writer owns the output stream. The inner block destroys it, which completes and
        // closes the file before the check reads it.
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (file), 48000.0, 2, 32, {}, 0));
        ASSERT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (flat, 0, flat.getNumSamples());
    }
    try
    {
        lab::smoke::checkOscillogramWindows (folder);
        // Getting here means that nothing was thrown, which would otherwise end the test without a
        // failure.
        ADD_FAILURE() << "a flat recording passed";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ (error.what(), "Overview discarded the final transient");
    }
}

TEST (OscillogramSelfCheck, aRecordingThatNeverLoadsTimesOut)
{
    MobileLab screen;
    PrintedLines printed;
    // No fixtures in the folder: the oscillogram has nothing to load and never reports.
    lab::smoke::startOscillogramPreviews (screen, lab::test::makeTempFolder ("empty"));
    // The check's own time limit has to run out before checkTimeoutMs does, or this wait would
    // fail first.
    ASSERT_TRUE (lab::test::pumpMessagesUntil ([&] { return printed.any(); }, checkTimeoutMs));
    EXPECT_EQ (printed.errors(), std::string (lab::smoke::viewerTimeoutMessage) + "\n");
    EXPECT_EQ (printed.output(), "");
}

TEST (SavedSelfCheck, switchesRecyclesRestoresAndPurgesWhatItCreated)
{
    MobileLab screen;
    screen.setBounds (0, 0, 440, 860);
    // The page is noted before the check switches runs, so that its return can be verified at the
    // end.
    const auto page = screen.pages.pageIndex;
    PrintedLines printed;
    lab::smoke::smokeSaved (screen);
    ASSERT_TRUE (lab::test::pumpMessagesUntil ([&] { return printed.any(); }, checkTimeoutMs));

    EXPECT_EQ (printed.errors(), "");
    EXPECT_EQ (printed.output(), lab::smoke::SavedSmokeRunner::successLine().toStdString() + "\n");
    // Neither an active nor a recycled run may stay behind, and no loose file in the recycled
    // folder either.
    EXPECT_TRUE (childFolders ("runs").isEmpty());
    EXPECT_TRUE (childFolders ("recycled").isEmpty());
    EXPECT_TRUE (lab::test::testStorageFolder().getChildFile ("recycled").findChildFiles (juce::File::findFiles, false).isEmpty());
    EXPECT_EQ (screen.getBounds(), juce::Rectangle<int> (0, 0, 440, 860));
    EXPECT_EQ (screen.pages.pageIndex, page);
}

TEST (SavedSelfCheck, viewersStillLoadingAfterTheDeadlineFailAndRemoveTheRuns)
{
    MobileLab screen;
    lab::smoke::SavedSmokeRunner runner (screen);
    const auto folder = runner.writeSyntheticRun ("builtin:synth", "Diagnostic Synth", 0.0f, 4096);
    // The space in the plug-in name becomes a hyphen in the folder name.
    EXPECT_TRUE (folder.getFileName().contains ("-Diagnostic-Synth-"));
    EXPECT_TRUE (folder.getChildFile (lab::runFiles::dry).existsAsFile());

    PrintedLines printed;
    // The waiting state is forced by hand: viewers that claim to be loading, the step that waits
    // for them and a deadline already 1 ms in the past. The direct call to runStep then fails at
    // once, without a real wait.
    screen.evidence.oscillogram.loading = true;
    runner.step = 1;
    runner.deadline = juce::Time::getMillisecondCounterHiRes() - 1.0;
    runner.runStep();
    EXPECT_EQ (printed.errors(), std::string (lab::smoke::viewerTimeoutMessage) + "\n");
    // Failing also removes the synthetic run, so a timeout leaves nothing in the storage.
    EXPECT_FALSE (folder.exists());
    // No real load stands behind the flag, so the test clears it itself.
    screen.evidence.oscillogram.loading = false;
}

TEST (SavedSelfCheck, viewersStillLoadingBeforeTheDeadlineAreWaitedFor)
{
    MobileLab screen;
    lab::smoke::SavedSmokeRunner runner (screen);
    const auto folder = runner.writeSyntheticRun ("builtin:synth", "Diagnostic Synth", 0.0f, 4096);

    PrintedLines printed;
    screen.evidence.oscillogram.loading = true;
    runner.step = 1;
    // The setup matches the previous test except for the deadline, now 60 seconds ahead, so the
    // different outcome comes from the deadline alone.
    runner.deadline = juce::Time::getMillisecondCounterHiRes() + 60000.0;
    runner.runStep();
    // The pumping gives a scheduled retry the chance to run; it must neither report anything nor
    // remove the run.
    lab::test::pumpMessages (100);
    EXPECT_FALSE (printed.any());
    EXPECT_TRUE (folder.exists());
    screen.evidence.oscillogram.loading = false;
}
