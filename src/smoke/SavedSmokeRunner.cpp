/*
 * Drives the real screen through nine numbered steps, using synthetic runs it writes to disk. Most
 * steps first verify what the previous one set up or switched to, then prepare the next state and
 * call beginStep, so a check happens only after the viewers have finished loading. runStep carries
 * on in a loop while nothing is loading and otherwise hands over to the timer, which calls it
 * again. Positions, list indices and folders are kept in members between steps. A failed
 * requirement throws, and runStep turns that into fail, which removes the created folders and
 * reports.
 */
#include "smoke/SavedSmokeRunner.h"

#include "analysis/CaptureSummary.h"
#include "analysis/FloatWav.h"
#include "model/Json.h"
#include "model/RunFolderFiles.h"
#include "runcontrol/FileNames.h"
#include "runcontrol/SavedTestComparison.h"
#include "runcontrol/SavedTests.h"
#include "smoke/SmokeReporting.h"
#include "smoke/ViewerWait.h"
#include "widgets/TextEditorViewport.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace
{
constexpr double syntheticRate = 48000.0;
constexpr int syntheticBlockSize = 256;
constexpr int pluginNameLength = 26;
// The one frame of a synthetic run that is not silent; a run must be longer than this.
constexpr int onsetFrame = 8;

// Page indices of the screen.
constexpr int splitPageIndex = 0, savedPageIndex = 2, evidencePageIndex = 3;

// The item of the audition box for the dry input.
constexpr int dryInputItemId = 2;
const juce::Point<int> scrolledPosition { 0, 120 }, compactScrolledPosition { 0, 40 };

juce::var object (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    // The var takes shared ownership of the new object, which is deleted with its last reference.
    auto* o = new juce::DynamicObject();
    for (const auto& [key, value] : properties)
        o->setProperty (key, value);
    return juce::var (o);
}

// Gives a zero-based position, or -1 when the folder is not listed. The combo boxes use this
// position plus one as item id.
int indexOf (const std::vector<juce::File>& folders, const juce::File& folder)
{
    const auto found = std::find (folders.begin(), folders.end(), folder);
    return found == folders.end() ? -1 : (int) (found - folders.begin());
}

// Scrolls the viewport and returns where it went; it must have moved down.
juce::Point<int> scrolledTo (juce::Viewport& viewport, juce::Point<int> position, const juce::String& failure)
{
    // The viewport limits the position to its content, so the position reached may be less than
    // the one asked for and is the one to compare later. Content too short to scroll stays at 0
    // and fails, since an unmoved view could not show that a switch keeps the scroll position.
    viewport.setViewPosition (position);
    const auto shown = viewport.getViewPosition();
    lab::require (shown.y >= 1, failure);
    return shown;
}

bool near (double value, double expected, double tolerance)
{
    return std::abs (value - expected) < tolerance;
}
} // namespace

// Starts nothing; the first call of runStep begins the check. The screen is not owned and must
// outlive the runner.
lab::smoke::SavedSmokeRunner::SavedSmokeRunner (MobileLab& screen)
    : owner (&screen)
{
}

lab::smoke::SavedSmokeRunner::~SavedSmokeRunner()
{
    // Only the timer is stopped here. Created folders are removed by fail or by the last step, not
    // by destroying the runner.
    stopTimer();
}

juce::String lab::smoke::SavedSmokeRunner::successLine()
{
    return "{\"status\":\"passed\",\"plugin_name_in_tests\":true,\"recycle_restore_purge\":true,"
           "\"compare_saved_tests\":true}";
}

bool lab::smoke::SavedSmokeRunner::viewersLoading() const
{
    return owner->evidence.oscillogram.loading || owner->evidence.analysisPlots.busy;
}

// Only records which body runs next and restarts the time limit. It is called last in a step, so
// the time the step itself took does not count against the viewers.
void lab::smoke::SavedSmokeRunner::beginStep (int next)
{
    step = next;
    deadline = juce::Time::getMillisecondCounterHiRes() + lab::smoke::viewerLoadTimeoutMs;
}

void lab::smoke::SavedSmokeRunner::runStep()
{
    while (! ended)
    {
        // Step 0 does not wait, because it needs nothing from the viewers. Later steps run at once
        // when nothing is loading, so several can pass in one call.
        if (step > 0 && viewersLoading())
        {
            if (juce::Time::getMillisecondCounterHiRes() > deadline)
                fail (lab::smoke::viewerTimeoutMessage);
            else if (! isTimerRunning())
                startTimer (lab::smoke::viewerPollIntervalMs);
            return;
        }

        // Stopped before the body runs, so polling resumes only if the next step has to wait.
        stopTimer();
        const auto current = step;
        try
        {
            switch (current)
            {
                case 0: writeRunsAndCompare(); break;
                case 1: chooseDryInput(); break;
                case 2: scrollAndZoom(); break;
                case 3: changeGraphAndSwitch(); break;
                case 4: checkSplitSwitch(); break;
                case 5: showWholeSpectrogramAndSwitch(); break;
                case 6: checkLongRunAndSwitchNarrow(); break;
                case 7: checkNarrowSwitch(); break;
                // Reached with step 8. It sets the ended flag on success, which leaves the loop;
                // an exception does the same through fail.
                default: checkSavedPageAndPurge(); break;
            }
        }
        catch (const std::exception& error)
        {
            fail (error.what());
        }
    }
}

void lab::smoke::SavedSmokeRunner::timerCallback()
{
    // Loading is tested before the deadline, so viewers found ready at a late tick still let the
    // check continue.
    if (! viewersLoading())
    {
        stopTimer();
        runStep();
    }
    else if (juce::Time::getMillisecondCounterHiRes() > deadline)
    {
        fail (lab::smoke::viewerTimeoutMessage);
    }
}

// Once the ended flag is set, further calls of runStep do nothing. The cleanup comes before the
// report.
void lab::smoke::SavedSmokeRunner::fail (const juce::String& message)
{
    ended = true;
    stopTimer();
    removeSyntheticRuns();
    lab::smoke::reportFailure (message);
}

juce::File lab::smoke::SavedSmokeRunner::writeSyntheticRun (const juce::String& target, const juce::String& pluginName,
                                                           float amplitude, int frames)
{
    // The runs can be written within the same second, so eight characters of a random Uuid keep
    // their folder names apart.
    const auto name = juce::Time::getCurrentTime().formatted ("%Y%m%d-%H%M%S") + "-"
                    + lab::sanitiseFileName (pluginName, pluginNameLength) + "-" + juce::Uuid().toString().substring (0, 8);
    const auto folder = lab::storageRoot().getChildFile ("runs").getChildFile (name);
    lab::require (folder.createDirectory().wasOk() && folder.isDirectory(), "Cannot create synthetic saved run");
    // Recorded before any file is written, so a run that fails halfway is still cleaned up.
    createdFolders.push_back (folder);

    juce::AudioBuffer<float> buffer (2, frames);
    buffer.clear();
    // The amplitude alters a single left sample: 0.0, 0.25 and 0.1 give peaks of 0.5, 0.75 and
    // 0.6, while the right channel stays at -0.25. The diagnostic and click runs therefore differ
    // by 0.25 at one frame, which is the residual the comparison has to find.
    buffer.setSample (0, onsetFrame, amplitude + 0.5f);
    buffer.setSample (1, onsetFrame, -0.25f);
    lab::writeFloatWav (folder.getChildFile (lab::runFiles::output), buffer, frames, syntheticRate);
    lab::writeFloatWav (folder.getChildFile (lab::runFiles::dry), buffer, frames, syntheticRate);

    // The summary is computed from the buffer that went into both WAV files, so the report's
    // metrics agree with the audio.
    const auto report = object (
        { { "schema_version", 1 },
          { "mode", "offline" },
          { "status", "measured" },
          { "manifest", object ({ { "mode", "offline" }, { "target", target } }) },
          { "result", object ({ { "mode", "offline" },
                                { "sample_rate", syntheticRate },
                                { "block_size", syntheticBlockSize },
                                { "plugins", juce::Array<juce::var> { object ({ { "name", pluginName } }) } } }) },
          { "analysis", lab::mobile_analysis::summarizeCapture (buffer, syntheticRate) },
          { "plugin_name", pluginName } });
    lab::writeJsonFileAtomically (folder.getChildFile (lab::runFiles::mobileReport), report);
    return folder;
}

// A recycled run is looked for under its own folder name, so the path can be worked out whether or
// not the folder has been moved.
juce::File lab::smoke::SavedSmokeRunner::recycledFolderOf (const juce::File& folder) const
{
    return lab::storageRoot().getChildFile ("recycled").getChildFile (folder.getFileName());
}

void lab::smoke::SavedSmokeRunner::removeSyntheticRuns()
{
    // The view lets go of the shown run before its files are deleted. An error here is swallowed
    // so that the deletion still takes place.
    try
    {
        owner->clearEvidenceView ("Cleaning up synthetic smoke runs");
    }
    catch (const std::exception&)
    {
    }
    const auto bin = lab::storageRoot().getChildFile ("recycled");
    // A check can stop at any step, so each folder may be in either place. Deleting a path that
    // does not exist does no harm, and the results are ignored.
    for (const auto& folder : createdFolders)
    {
        folder.deleteRecursively();
        recycledFolderOf (folder).deleteRecursively();
        lab::recycleSidecarFile (bin, folder).deleteFile();
    }
}

void lab::smoke::SavedSmokeRunner::selectSavedTest (int index)
{
    // Id 0 means no selection in a JUCE combo box, hence the plus one. The synchronous
    // notification runs the change callback before this returns, so the beginStep that follows
    // sets its deadline after the switch was handled.
    owner->controls.savedTestsBox.setSelectedId (index + 1, juce::sendNotificationSync);
}

void lab::smoke::SavedSmokeRunner::layoutAt (int page, juce::Rectangle<int> bounds)
{
    owner->pages.pageIndex = page;
    owner->setBounds (bounds);
    // Called explicitly because setBounds triggers a resize only when the size changes; a new page
    // at the same size would otherwise not be laid out.
    owner->layoutScreen (owner->getLocalBounds());
}

// Requires the folder to be the current run and still at the index noted in step 0, so a list that
// changed its order also fails. The range is tested first to keep the access valid.
bool lab::smoke::SavedSmokeRunner::shows (const juce::File& folder, int index) const
{
    return index >= 0 && index < (int) owner->saved.savedTestFolders.size() && owner->run.currentRunFolder == folder
        && owner->saved.savedTestFolders[(size_t) index] == folder;
}

void lab::smoke::SavedSmokeRunner::writeRunsAndCompare()
{
    const auto runs = lab::storageRoot().getChildFile ("runs");
    lab::require (runs.createDirectory().wasOk() && runs.isDirectory(), "Cannot access runs directory");

    diagnosticRun = writeSyntheticRun ("builtin:synth", "Diagnostic Synth", 0.0f, 4096);
    clickRun = writeSyntheticRun ("builtin:click", "Injected Click Synth", 0.25f, 4096);
    longRun = writeSyntheticRun ("builtin:long", "Extended Length Synth", 0.1f, 8192);
    owner->refreshSavedTests();

    // Names are expected with hyphens for spaces in the folder, but with their spaces in the list.
    lab::require (diagnosticRun.getFileName().contains ("Diagnostic-Synth")
                      && clickRun.getFileName().contains ("Injected-Click-Synth"),
                  "Saved test folders must include the used plugin name");
    bool listed = false;
    for (int i = 0; i < owner->controls.savedTestsBox.getNumItems(); ++i)
        listed = listed || owner->controls.savedTestsBox.getItemText (i).contains ("Diagnostic Synth");
    lab::require (listed, "Saved tests list must include the used plugin name");

    juce::var comparison;
    // Creates a fourth folder among the runs, which is added to the cleanup list like the
    // synthetic ones.
    comparisonRun = lab::compareSavedTests (diagnosticRun, clickRun, runs, comparison);
    createdFolders.push_back (comparisonRun);
    lab::require (comparisonRun.getFileName().contains ("Compare") && comparisonRun.getChildFile (lab::runFiles::nullResidual).existsAsFile(),
                  "Saved test comparison must create null residual WAV");
    // The pointer is null when the value is not an array, so it is tested before use.
    const auto* deltas = comparison["runs_comparison"]["metrics_delta"].getArray();
    lab::require (lab::jsonString (comparison["comparison"], "status", {}) == "different" && deltas != nullptr
                      && ! deltas->isEmpty(),
                  "Saved test comparison must measure residual and metric deltas");

    owner->run.currentRunFolder = comparisonRun;
    owner->run.currentReport = comparison;
    owner->showReport (comparison, true);
    owner->refreshSavedTests();

    // Looked up only after the refresh, because the comparison run has joined the list. Later
    // steps reuse these indices until the last step starts moving folders.
    diagnosticIndex = indexOf (owner->saved.savedTestFolders, diagnosticRun);
    clickIndex = indexOf (owner->saved.savedTestFolders, clickRun);
    longIndex = indexOf (owner->saved.savedTestFolders, longRun);
    lab::require (diagnosticIndex >= 0 && clickIndex >= 0 && longIndex >= 0,
                  "Saved tests list must include synthetic runs for switch test");

    // Kept before the first forced layout, so the last step can give the screen back its size and
    // page.
    savedBounds = owner->getBounds();
    savedPage = owner->pages.pageIndex;
    layoutAt (splitPageIndex, { 0, 0, 1280, 800 });
    selectSavedTest (diagnosticIndex);
    beginStep (1);
}

void lab::smoke::SavedSmokeRunner::chooseDryInput()
{
    // The dry input is the second item, so a list with a single signal could not offer it. The
    // next step confirms the choice by its text.
    lab::require (owner->controls.auditionSignalBox.getNumItems() > 1,
                  "Synthetic runs must offer multiple audition signals");
    owner->controls.auditionSignalBox.setSelectedId (dryInputItemId, juce::sendNotificationSync);
    beginStep (2);
}

void lab::smoke::SavedSmokeRunner::scrollAndZoom()
{
    lab::require (owner->controls.auditionSignalBox.getText() == "Dry input",
                  "Precondition: Dry input audition selected");
    auto* viewport = lab::ui::textEditorViewport (owner->evidence.evidenceText);
    lab::require (viewport != nullptr, "Evidence TextEditor must contain an internal Viewport");
    // This is the scroll position inside the report text, separate from that of the pane around
    // it, which the next step scrolls.
    editorScroll = scrolledTo (*viewport, scrolledPosition, "Evidence TextEditor must scroll before switching saved test");
    // Frames 600 to 1111 lie well within the 4096 frames of both the diagnostic and the click run,
    // so the window fits unchanged after the switch.
    owner->evidence.oscillogram.setWindow (600, 512);
    beginStep (3);
}

void lab::smoke::SavedSmokeRunner::changeGraphAndSwitch()
{
    lab::require (owner->evidence.oscillogram.windowStart == 600 && owner->evidence.oscillogram.windowLength == 512,
                  "Oscillogram must zoom before switching saved test");
    auto state = owner->evidence.analysisPlots.view.captureViewState();
    // Starting from the captured state leaves the other view settings as they are. After the
    // switch checkSplitSwitch compares the fields set here, apart from the zoom id, and expects
    // graph 3 to equal frequencyGraph.
    state.graph = 3;
    state.zoomId = 0;
    state.ranges.spectrogramLinearHz = true;
    state.ranges.spectrogramZoomLock = 1;
    state.ranges.frequencyLowHz = 120.0;
    state.ranges.frequencyHighHz = 3600.0;
    state.ranges.frequencyLinearHz = true;
    state.ranges.showMidi = false;
    owner->evidence.analysisPlots.view.restoreViewState (state);

    evidencePaneScroll = scrolledTo (owner->pages.evidenceViewport, scrolledPosition,
                                     "Split view evidence pane must scroll before switching saved test");
    // The main pane is not scrolled here; its position is noted only to show that the switch
    // leaves it alone.
    splitMainScroll = owner->pages.mainViewport.getViewPosition();
    selectSavedTest (clickIndex);
    beginStep (4);
}

void lab::smoke::SavedSmokeRunner::checkSplitSwitch()
{
    // Comes first because the checks below would also hold if the old run had simply stayed on
    // screen.
    lab::require (shows (clickRun, clickIndex), "Switching saved test in split view must load target run");
    lab::require (owner->pages.pageIndex == splitPageIndex
                  && owner->pages.evidenceViewport.getViewPosition() == evidencePaneScroll
                      && owner->pages.mainViewport.getViewPosition() == splitMainScroll,
                  "Switching saved test in split view must preserve active tab and scroll positions");
    auto* viewport = lab::ui::textEditorViewport (owner->evidence.evidenceText);
    lab::require (viewport != nullptr && viewport->getViewPosition() == editorScroll,
                  "Switching saved test must preserve Evidence report TextEditor scroll position");
    lab::require (owner->controls.auditionSignalBox.getText() == "Dry input",
                  "Switching saved test must preserve matching audition signal selection");
    lab::require (owner->evidence.oscillogram.windowStart == 600 && owner->evidence.oscillogram.windowLength == 512,
                  "Switching saved test must preserve zoomed Oscillogram start and span");
    const auto state = owner->evidence.analysisPlots.view.captureViewState();
    const auto& ranges = state.ranges;
    lab::require (state.graph == lab::plots::frequencyGraph && near (ranges.frequencyLowHz, 120.0, 0.001)
                      && near (ranges.frequencyHighHz, 3600.0, 0.001) && ranges.frequencyLinearHz && ranges.spectrogramLinearHz
                      && ranges.spectrogramZoomLock == 1
                      && ! ranges.showMidi,
                  "Switching saved test must preserve AnalysisPlots active graph, zoom range, and axis options");
    // Returns to the full capture to prepare the opposite case: a zoomed window is kept across
    // runs, but a full one has to follow the length of the next run.
    owner->evidence.oscillogram.setWindow (0, owner->evidence.oscillogram.totalFrames);
    beginStep (5);
}

void lab::smoke::SavedSmokeRunner::showWholeSpectrogramAndSwitch()
{
    auto state = owner->evidence.analysisPlots.view.captureViewState();
    state.graph = 0;
    state.zoomId = 1;
    state.ranges.spectrogramStart = 0.0;
    // 4096 is the whole length of the click run shown now. The long run has 8192 frames, so a span
    // that is merely kept would be noticed. The linear frequency axis set earlier stays in the
    // captured state and is checked after the switch.
    state.ranges.spectrogramLength = 4096.0;
    owner->evidence.analysisPlots.view.restoreViewState (state);
    selectSavedTest (longIndex);
    beginStep (6);
}

void lab::smoke::SavedSmokeRunner::checkLongRunAndSwitchNarrow()
{
    lab::require (owner->evidence.oscillogram.windowStart == 0 && owner->evidence.oscillogram.windowLength == 8192,
                  "Unzoomed Oscillogram must adapt to full capture length across different saved runs");
    const auto ranges = owner->evidence.analysisPlots.view.captureViewState().ranges;
    // The span may be off by less than one frame.
    lab::require (near (ranges.spectrogramLength, 8192.0, 1.0) && ranges.spectrogramLinearHz,
                  "Unzoomed AnalysisPlots must adapt time span to full capture while preserving axis mode");

    // The new layout goes first, because it decides how far the page can scroll; the position is
    // then noted and the run switched.
    layoutAt (evidencePageIndex, { 0, 0, 600, 800 });
    columnMainScroll = scrolledTo (owner->pages.mainViewport, scrolledPosition,
                                   "Single-column evidence view must scroll before switching saved test");
    selectSavedTest (diagnosticIndex);
    beginStep (7);
}

void lab::smoke::SavedSmokeRunner::checkNarrowSwitch()
{
    lab::require (shows (diagnosticRun, diagnosticIndex), "Switching saved test in narrow view must load target run");
    lab::require (owner->pages.pageIndex == evidencePageIndex
                  && owner->pages.mainViewport.getViewPosition() == columnMainScroll,
                  "Switching saved test in narrow view must preserve active tab and scroll position");

    // The low height of 480 makes the page overflow, and the smaller scroll of 40 is asked for
    // here instead of 120.
    layoutAt (savedPageIndex, { 0, 0, 393, 480 });
    savedPageScroll = scrolledTo (owner->pages.mainViewport, compactScrolledPosition,
                                  "Saved tab must scroll at compact height before switching saved test");
    selectSavedTest (clickIndex);
    beginStep (8);
}

void lab::smoke::SavedSmokeRunner::checkSavedPageAndPurge()
{
    lab::require (shows (clickRun, clickIndex), "Switching saved test on Saved tab must load target run");
    lab::require (owner->pages.pageIndex == savedPageIndex
                  && owner->pages.mainViewport.getViewPosition() == savedPageScroll,
                  "Switching saved test on Saved tab must stay on Saved tab and preserve scroll position");

    // The screen's own page and bounds return before the recycle bin is tested, so that part runs
    // in the original layout.
    owner->pages.pageIndex = savedPage;
    owner->setBounds (savedBounds);
    owner->layoutScreen (owner->getLocalBounds());

    const auto bin = lab::storageRoot().getChildFile ("recycled");
    lab::require (owner->moveToRecycleBin (diagnosticRun), "Must recycle saved test folder cleanly");
    // Both lists are read again, because the run has left one and entered the other.
    owner->refreshSavedTests();
    owner->refreshRecycleBin();
    const auto recycled = recycledFolderOf (diagnosticRun);
    lab::require (! diagnosticRun.exists() && recycled.isDirectory(), "Recycled run must move into recycled bin folder");
    const auto binIndex = indexOf (owner->saved.recycledTestFolders, recycled);
    lab::require (binIndex >= 0, "Recycled list must display recycled test");
    // The item is selected without a notification, since restoreRecycledTest is called directly to
    // act on it.
    owner->controls.recycledTestsBox.setSelectedId (binIndex + 1, juce::dontSendNotification);
    owner->restoreRecycledTest();
    lab::require (diagnosticRun.isDirectory(), "Restored test must return to active runs");

    // The click run is still shown, so the view is cleared before its folder is moved.
    owner->clearEvidenceView ("Cleaning up synthetic smoke runs");
    lab::require (owner->moveToRecycleBin (diagnosticRun), "Re-recycle restored test before permanent purge");
    lab::require (owner->moveToRecycleBin (clickRun) && owner->moveToRecycleBin (longRun)
                      && owner->moveToRecycleBin (comparisonRun),
                  "Cleanup synthetic comparison runs via recycle bin");

    // All four created folders are in the bin by now, the diagnostic run for the second time.
    for (const auto& folder : createdFolders)
    {
        const auto purged = recycledFolderOf (folder);
        // The parent folder is confirmed before the recursive delete, so nothing outside the bin
        // can be removed by it.
        lab::require (purged.exists() && purged.getParentDirectory() == bin, "Purged recycled test must delete permanently");
        lab::recycleSidecarFile (bin, folder).deleteFile();
        lab::require (purged.deleteRecursively(), "Purged recycled test must delete permanently");
        lab::require (! purged.exists(), "Purged folder must no longer exist");
    }

    owner->refreshSavedTests();
    owner->refreshRecycleBin();
    owner->updateControlStates();
    // Set only after the purge and the refreshes, so an exception in any of them still ends in
    // fail. It also ends the loop in runStep.
    ended = true;
    stopTimer();
    lab::smoke::reportSuccess (successLine());
    lab::smoke::setReturnValue (0);
}
