// The steps of the live-playback, prepare-saved and analysis-graph self-checks on a real main
// screen: live playing of the built-in synth on the JACK dummy server with its editor window,
// the prepared first run's setup, and the inline and expanded graphs of a loaded recording.
#include "model/Json.h"
#include "model/RunFolderFiles.h"
#include "plots/PlotTestSupport.h"
#include "runcontrol/SavedTests.h"
#include "smoke/AnalysisGraphsCheck.h"
#include "smoke/LivePlaybackCheck.h"
#include "smoke/MobileLabSelfChecks.h"
#include "smoke/PlayCursorCheck.h"
#include "smoke/SelfCheckSession.h"
#include "smoke/SmokeReporting.h"
#include "smoke/SmokeModes.h"
#include "support/StubProcessor.h"
#include "support/TestSupport.h"
#include "targets/TargetTestSupport.h"
#include "ui/MobileLab.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
namespace analysis = lab::smoke::analysis;
namespace live = lab::smoke::live;
using lab::test::pumpMessagesUntil;

// Tests that need live audio ask this first and skip themselves when it is false.
bool jackAvailable()
{
    // Only the presence of the variable counts, not its value.
    return std::getenv ("ZOLV_TEST_JACK") != nullptr;
}

// Plug-in discovery looks in the home folder: a fresh one per test.
class SelfCheckScreen : public testing::Test
{
protected:
    // As a fixture member this is set before the test body builds its MobileLab and is undone
    // after that screen has been destroyed, so a screen local to the body sees one home folder for
    // its whole life.
    lab::test::ScopedEnvironment home { "HOME", lab::test::makeTempFolder ("home").getFullPathName() };
};

// Turns a throwing step into a string that can be compared: the exception's message on failure, an
// empty string on success. Exceptions not derived from std::exception pass through.
juce::String failureOf (const std::function<void()>& step)
{
    try
    {
        step();
    }
    catch (const std::exception& error)
    {
        return error.what();
    }
    return {};
}

float firstParameterValue (MobileLab& screen)
{
    // getValue gives the normalised value from 0 to 1. The controls instance must exist and have
    // at least one parameter.
    return screen.hosting.controlsInstance->getParameters()[0]->getValue();
}

// A processor whose first parameter has four steps: an edit to 0.37 reads back as the step 1/3.
class SteppedProcessor : public lab::test::StubProcessor
{
public:
    SteppedProcessor()
    {
        // The processor takes ownership of the parameter. Four choices lie at 0, 1/3, 2/3 and 1,
        // and 0.37 x 3 is 1.11, which rounds to index 1 and so reads back as 1/3.
        addParameter (new juce::AudioParameterChoice ({ "mode", 1 }, "Mode", { "a", "b", "c", "d" }, 0));
    }
};

// Opens the active slot's controls with the live check armed, as the "play-plugin" mode does,
// and waits until its first step has run.
bool openWithLiveCheck (MobileLab& screen)
{
    auto& session = lab::smoke::sessionOf (screen);
    // The flag has to be set before the controls open. Its return to false is then the sign that
    // the first step has run.
    session.smokeLiveChecks = true;
    screen.openSlotControls (true);
    // Both conditions are needed: the window shows that the controls opened, the cleared flag that
    // the check was taken up. The result is false if they do not hold together within 10 seconds.
    return pumpMessagesUntil ([&] { return screen.hosting.pluginWindow != nullptr && ! session.smokeLiveChecks; },
                              10000);
}
} // namespace

TEST_F (SelfCheckScreen, liveCheckPlaysAKeyThenAnUnchangedRouteKeepsLivePlaying)
{
    if (! jackAvailable())
        GTEST_SKIP() << "no JACK dummy server (run through scripts/test.sh)";

    const auto preview = lab::storageRoot().getChildFile (live::folderName).getChildFile (live::previewName);
    ASSERT_TRUE (preview.getParentDirectory().createDirectory().wasOk());
    // The 14 characters repeated 4000 times make 56000 bytes. A PNG written over the start of this
    // text without truncating it would leave the file at least that long, which the size check
    // below catches.
    ASSERT_TRUE (preview.replaceWithText (juce::String::repeatedString ("stale preview ", 4000)));

    MobileLab screen;
    screen.setSize (440, 860);
    // The label text is printed on failure because the wait itself only reports true or false.
    ASSERT_TRUE (openWithLiveCheck (screen)) << screen.controls.statusLabel.getText();
    EXPECT_TRUE (screen.live.livePlayback.isActive());
    EXPECT_FLOAT_EQ (firstParameterValue (screen), live::editedValue);
    // The first step leaves the key held down, so the second step has a sounding note to release.
    EXPECT_TRUE (screen.live.livePlayback.keyboardState.isNoteOn (live::checkChannel, live::checkNote));

    // The old preview was replaced by a PNG of the editor window.
    juce::FileInputStream previewStream (preview);
    // Decoding the file proves that it holds a complete image, and the width ties that image to
    // the window that is open now.
    const auto image = juce::PNGImageFormat().decodeImage (previewStream);
    EXPECT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), screen.hosting.pluginWindow->getWidth());
    EXPECT_LT (preview.getSize(), (juce::int64) 56000 - 1); // not the stale text with PNG bytes after it

    // The second step, run here at once: the scheduled one finds the screen gone below. The
    // unchanged route keeps live playing, the background stops it and releases the key, live
    // playing starts again, and the test takes the device over.
    EXPECT_EQ (failureOf ([&] { lab::smoke::smokeLiveRoute (screen); }), "");
    // These checks describe the end of the second step: the key is up, live playing has stopped
    // and a test run is under way.
    EXPECT_FALSE (screen.live.livePlayback.keyboardState.isNoteOn (live::checkChannel, live::checkNote));
    EXPECT_FALSE (screen.live.livePlayback.isActive());
    EXPECT_NE (screen.run.runState, MobileLab::RunState::idle);
    EXPECT_EQ (screen.controls.executionBox.getSelectedId(), 1);

    // The edit made while live is the state the test starts from.
    const auto state = juce::JSON::parse (screen.hosting.slots[0].editedState.toString());
    // The pointer is asserted because the next line reads through it. Property 0 is the first
    // parameter, and the small tolerance absorbs the conversion between float and JSON number.
    ASSERT_NE (state.getDynamicObject(), nullptr);
    EXPECT_NEAR ((double) state.getDynamicObject()->getProperties().getValueAt (0), live::editedValue, 1.0e-6);
    // The run started by the second step goes on while messages are pumped. The test waits for
    // idle so that the report is there to read and no run is active when the screen is destroyed.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return screen.run.runState == MobileLab::RunState::idle; }, 60000));
    EXPECT_EQ (lab::jsonString (screen.run.currentReport, "status", {}), "measured");
}

TEST_F (SelfCheckScreen, liveCheckKeepsAnEditThatASteppedParameterReadsBackAsItsStep)
{
    if (! jackAvailable())
        GTEST_SKIP() << "no JACK dummy server (run through scripts/test.sh)";

    MobileLab screen;
    screen.setSize (440, 860);
    // The stepped processor is put in place before the controls open. Instance, slot and target
    // are set together so that they describe the active slot consistently.
    screen.hosting.controlsInstance = std::make_unique<SteppedProcessor>();
    screen.hosting.controlsInstanceSlot = screen.hosting.activeSlot;
    screen.hosting.controlsInstanceTarget = screen.slotTarget (screen.hosting.activeSlot);
    ASSERT_TRUE (openWithLiveCheck (screen)) << screen.controls.statusLabel.getText();
    // A reading of 1/3 also shows that the check worked on the stepped processor: a continuous
    // parameter would have kept 0.37.
    EXPECT_FLOAT_EQ (firstParameterValue (screen), 1.0f / 3.0f);

    // The step passes because it compares with the 1/3 read back after the edit. A comparison with
    // the requested 0.37 would report the edit as lost.
    EXPECT_EQ (failureOf ([&] { lab::smoke::smokeLiveRoute (screen); }), "");
    EXPECT_NE (screen.run.runState, MobileLab::RunState::idle);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return screen.run.runState == MobileLab::RunState::idle; }, 60000));
}

TEST_F (SelfCheckScreen, liveCheckDoesNothingWhenTheScreenGoesDuringThePause)
{
    if (! jackAvailable())
        GTEST_SKIP() << "no JACK dummy server (run through scripts/test.sh)";

    // The screen is held by pointer so that it can be destroyed in the middle of the test, while
    // its second step is still scheduled.
    auto screen = std::make_unique<MobileLab>();
    ASSERT_TRUE (openWithLiveCheck (*screen)) << screen->controls.statusLabel.getText();
    screen.reset();
    // Pumping for 250 ms beyond the delay makes the scheduled step come due with no screen left.
    // Reaching the next line is the result; a use of the destroyed screen could crash here.
    lab::test::pumpMessages (live::routeStepDelayMs + 250);
    SUCCEED();
}

TEST_F (SelfCheckScreen, liveCheckNeedsLiveControlsWithTheirWindow)
{
    MobileLab screen;
    // No controls were opened on this screen, so the step has to stop with its own message before
    // it plays anything.
    EXPECT_EQ (failureOf ([&] { lab::smoke::smokeLivePlayback (screen); }),
               "Plug-in controls did not open with a live audio connection");
}

TEST_F (SelfCheckScreen, prepareSavedRunsTheSavedTestAgainAndPasses)
{
    MobileLab screen;
    auto& session = lab::smoke::sessionOf (screen);
    screen.setSize (440, 860);
    // Capturing starts before the step and stays on through both runs, because the result line is
    // printed from a later callback and not by the call below.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const auto failure = failureOf ([&] { lab::smoke::smokePrepareSaved (screen); });
    EXPECT_EQ (failure, "");
    EXPECT_TRUE (session.smokePrepareSavedActive);
    EXPECT_TRUE (session.smokeQuitAfterRun);
    // The call returns once the first run has started; the rest of the check is driven by the
    // message loop.
    EXPECT_NE (screen.run.runState, MobileLab::RunState::idle);

    // The first run's setup.
    EXPECT_EQ (screen.instanceCount(), 2);
    EXPECT_EQ (screen.slotTarget (0), "builtin:synth");
    EXPECT_EQ (screen.slotTarget (1), "builtin:gain");
    EXPECT_EQ (screen.hosting.slots[1].midiChannel, 2);
    EXPECT_DOUBLE_EQ (screen.hosting.slots[1].gain, 0.5);
    EXPECT_EQ (screen.controls.routingBox.getSelectedId(), 2);
    EXPECT_EQ (screen.controls.lifecycleBox.getSelectedId(), 2);
    EXPECT_DOUBLE_EQ (screen.controls.tailSlider.getValue(), 0.0);
    // The edits are indexed by slot: 0.32 belongs to the synth in slot 0 and 0.67 to the gain in
    // slot 1.
    const float edits[] { 0.32f, 0.67f };
    for (int i = 0; i < 2; ++i)
    {
        const auto& slot = screen.hosting.slots[(size_t) i];
        // A stored state has to name the same target as its slot, which ties the edited values to
        // the plug-in they were made for.
        EXPECT_EQ (slot.stateTarget, screen.slotTarget (i));
        const auto state = juce::JSON::parse (slot.editedState.toString());
        ASSERT_TRUE (state.getDynamicObject() != nullptr) << i;
        EXPECT_NEAR ((double) state.getDynamicObject()->getProperties().getValueAt (0), edits[i], 1.0e-6) << i;
    }
    // The temporary MIDI file lived only while the setup ran; the run keeps its own copy.
    EXPECT_EQ (screen.run.runConfiguration["parameters"].size(), 1);

    // Both runs complete; the second is saved apart from the first and the check passes.
    const auto finished = pumpMessagesUntil ([&]
    {
        // Idle alone would also hold between the two runs. The recorded folder shows that the
        // first run was saved, and a different current folder shows that the second one has taken
        // its place.
        return session.smokePreparedRunFolder != juce::File() && screen.run.runState == MobileLab::RunState::idle
               && screen.run.currentRunFolder != session.smokePreparedRunFolder;
    }, 120000);
    // Both captures end before the assertion, so a timeout still restores the streams and can
    // print the collected errors.
    const auto out = testing::internal::GetCapturedStdout();
    const auto err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE (finished) << screen.controls.statusLabel.getText() << "\n" << err;
    EXPECT_EQ (out, "{\"status\":\"passed\",\"prepare_saved\":true}\n");
    // The first run was set up with a gain of 0.5 for this instance, so 0.75 shows that the
    // configuration now on the screen is the second run's.
    EXPECT_DOUBLE_EQ ((double) screen.run.runConfiguration["instance_settings"][1]["gain"], 0.75);
}

TEST_F (SelfCheckScreen, analysisStepsOnALoadedRecording)
{
    const auto folder = lab::test::plots::makeRunFolder ("run", 96000);
    const auto wav = folder.getChildFile (lab::runFiles::output);

    MobileLab screen;
    // The list and the box are filled by hand in place of a finished run. Item ids start at 1
    // because JUCE reserves 0 for no selection, so id 1 goes with file index 0.
    screen.evidence.auditionFiles.add (wav.getFullPathName());
    screen.controls.auditionSignalBox.addItem ("Recorded output", 1);
    // No notification is sent, so the load further down is started by the explicit call alone.
    screen.controls.auditionSignalBox.setSelectedId (1, juce::dontSendNotification);
    int loaded = 0;
    // The callback is installed before the load starts, so the completion cannot be missed.
    screen.evidence.analysisPlots.onDocumentLoaded = [&] { ++loaded; };
    screen.loadAuditionSignal (false);
    // A loaded document is not enough: the plots must also have stopped working before their
    // pictures can be checked.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return loaded > 0 && ! screen.evidence.analysisPlots.busy; }, 120000));

    // Recording 0 is selected, so asking for 1 must be reported as a mismatch.
    EXPECT_EQ (failureOf ([&] { analysis::checkShownRecording (screen, 1); }), "A stale graph replaced the selected recording");
    const auto checks = lab::smoke::checkFolder (analysis::folderName, "Cannot create analysis previews");
    // The steps share one lambda, so the first failure skips the rest and its message is what the
    // test shows. Their order matters: the spectrogram is shown before its cursor and zoom are
    // checked, and the expanded graphs must be open before they can be rotated.
    const auto steps = failureOf ([&]
    {
        analysis::checkShownRecording (screen, 0);
        analysis::layOutPhonePortrait (screen);
        analysis::showInlineSpectrogram (screen);
        lab::smoke::checkPlayCursorRendering (screen.evidence.analysisPlots, 1000.0, "cursor");
        analysis::checkInlineZoom (screen, checks);
        analysis::openExpandedGraphs (screen, 0);
        for (const auto& layout : analysis::phoneLayouts)
        {
            analysis::rotateExpandedGraphs (screen, layout);
            analysis::checkEveryGraph (screen, 0, layout, checks);
        }
        analysis::closeExpandedGraphs (screen);
        analysis::resetInlineView (screen);
    });
    EXPECT_EQ (steps, "");

    EXPECT_EQ (screen.evidence.plotOverlay, nullptr);
    // The last layout was landscape, and closing the expanded graphs does not turn the screen
    // back, so it is still 852 wide.
    EXPECT_EQ (screen.getWidth(), 852);
    EXPECT_FALSE (screen.evidence.analysisPlots.view.isZoomed());
    EXPECT_TRUE (checks.getChildFile (analysis::inlinePreviewName).existsAsFile());
    for (const auto* name : { "0-portrait-0-zoom-1.png", "0-portrait-3-zoom-4.png", "0-landscape-2-zoom-3.png" })
        EXPECT_TRUE (checks.getChildFile (name).existsAsFile()) << name;
    // One inline preview plus 2 layouts x 4 graphs x 4 zoom settings makes 33 files.
    EXPECT_EQ (checks.getNumberOfChildFiles (juce::File::findFiles, "*.png"), 1 + 2 * 4 * 4);

    // The overlay hands its zoom back when it closes.
    screen.evidence.analysisPlots.view.zoomBox.setSelectedId (3, juce::dontSendNotification);
    // The box was changed without a notification, so the preset has to be applied by hand. Opening
    // and closing then start from a zoomed view and not from the reset one.
    screen.evidence.analysisPlots.view.applyZoomPreset();
    EXPECT_EQ (failureOf ([&] { analysis::openExpandedGraphs (screen, 0); analysis::closeExpandedGraphs (screen); }), "");
}

TEST_F (SelfCheckScreen, analysisNeedsADocumentOfTheSelectedRecording)
{
    MobileLab screen;
    // Nothing was loaded on this screen. Each entry point reports the lack in its own words, so
    // the two messages show which step failed.
    EXPECT_EQ (failureOf ([&] { analysis::checkShownRecording (screen, 0); }),
               "Completed test has no in-app analysis graphs");
    EXPECT_EQ (failureOf ([&] { analysis::openExpandedGraphs (screen, 0); }), "Analysis graph window did not open");
}

TEST_F (SelfCheckScreen, savedRunAnalysisNeedsARetainedRunWithRecordings)
{
    const auto storage = lab::test::makeTempFolder ("saved-run");
    const auto noSuchRun = storage.getChildFile ("missing").getFullPathName();
    // No value, an empty value and the path of a folder that was never created must all lead to
    // the same message.
    for (const auto& value : { std::optional<juce::String>(), std::optional<juce::String> (""),
                                                     std::optional<juce::String> (noSuchRun) })
    {
        // The guard lives for one pass of the loop and is declared before the screen, so the
        // variable is restored before the next value is tried.
        lab::test::ScopedEnvironment run ("ZOLV_ANALYSIS_SMOKE_RUN", value);
        MobileLab screen;
        auto& session = lab::smoke::sessionOf (screen);
        EXPECT_EQ (failureOf ([&] { analysis::showSavedRun (screen); }),
                   "Set ZOLV_ANALYSIS_SMOKE_RUN to a retained run directory");
        // Both flags are set although the call failed, so a failed start is still treated as a
        // self-check that quits.
        EXPECT_TRUE (session.smokeQuitAfterRun);
        EXPECT_TRUE (session.smokeAnalysisChecks);
    }

    const auto folder = storage.getChildFile ("run");
    ASSERT_TRUE (folder.createDirectory().wasOk());
    lab::test::ScopedEnvironment run ("ZOLV_ANALYSIS_SMOKE_RUN", folder.getFullPathName());
    MobileLab screen;
    // The folder exists now, so the failure comes from a later stage than in the loop. Its exact
    // text is left open; any message will do.
    EXPECT_FALSE (failureOf ([&] { analysis::showSavedRun (screen); }).isEmpty()); // no report to read
    EXPECT_TRUE (screen.evidence.analysisPlots.onDocumentLoaded != nullptr);

    // This report gets past the reading stage but the folder holds no audio, which moves the
    // failure on to the recordings.
    lab::writeJsonFileAtomically (folder.getChildFile (lab::runFiles::mobileReport), juce::JSON::parse (R"({"status":"measured"})"));
    // A fresh screen keeps anything set by the failed attempt above out of this one.
    MobileLab another;
    EXPECT_EQ (failureOf ([&] { analysis::showSavedRun (another); }), "Saved run has no recordings");
    // The run folder is already the current one when the missing recordings are noticed.
    EXPECT_EQ (another.run.currentRunFolder, folder);
}
