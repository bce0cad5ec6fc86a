// The main screen's enabled rules as one table: run states, live playing, selections and the
// shown test against the controls they enable.
#include "ui/ControlStates.h"

#include "model/ControlBoxIds.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using lab::ui::ControlFacts;

// The enabled controls by name, and the live button's text: one value per case.
juce::String describeControlStates (const lab::ui::ControlStates& s)
{
    // Names are added in the order of the table below, not in the order of the rules, so the
    // expected strings in the cases must list them in that same order.
    juce::StringArray on;
    const std::pair<bool, const char*> named[] = {
        { s.busyControls, "busy" }, { s.run, "run" }, { s.stop, "stop" }, { s.keyboard, "keyboard" },
        { s.chooseSourceFile, "chooseFile" }, { s.tempoMap, "tempoMap" }, { s.loadTempoFromMidi, "tempoMidi" },
        { s.applySlotToAll, "applyAll" }, { s.resetSlot, "resetSlot" }, { s.audition, "audition" },
        { s.exportEvidence, "export" }, { s.replayAndPrepare, "replayPrepare" }, { s.recycle, "recycle" },
        { s.recycleBin, "recycleBin" }, { s.restore, "restore" }, { s.compareBoxes, "compareBoxes" },
        { s.compare, "compare" },
    };
    // Only enabled names are written. Comparing the whole set means a control that is wrongly
    // enabled fails a case just like one that is wrongly disabled.
    for (const auto& [enabled, name] : named)
        if (enabled)
            on.add (name);
    // With busyControls and run set while not live, the result is {busy run} "Play plug-in live";
    // with nothing enabled the braces stay empty.
    return "{" + on.joinIntoString (" ") + "} \"" + s.playLiveText + "\"";
}

// A shown saved test inside "runs" with audio, a recycle bin entry and two saved tests chosen
// for comparison: everything the idle rules can enable.
void showEverything (ControlFacts& f)
{
    // These flags are set separately because the cases further down show that they count
    // separately: export needs no place inside runs, and recycle needs no report.
    f.hasAuditionFiles = f.runFolderExists = f.runFolderHasReport = f.runFolderInRuns = true;
    f.hasRecycledTests = true;
    f.recycledTestId = 1;
    // Two folders and two different ids are needed for compare; the cases with one folder or
    // without a candidate leave it disabled.
    f.compareFolderCount = 2;
    f.compareReferenceId = 1;
    f.compareCandidateId = 2;
    // Any count above one would do for applyAll; the cases for counts 1 and 2 mark the boundary.
    f.instanceCountId = 3;
    f.activeSlotHasCustomState = true;
    // Imported MIDI, variable tempo and a source with MIDI together enable the file chooser and
    // both tempo controls.
    f.sourceId = lab::sourceChoice::importedMidi;
    f.tempoModeId = 2;
    f.sourceHasMidi = true;
}

// Overlays a run in progress on whatever facts are already there. showEverything leaves idle and
// stoppable alone, so the two helpers can be combined in either order.
void busy (ControlFacts& f, bool stoppable)
{
    f.idle = false;
    f.stoppable = stoppable;
}
} // namespace

// Each case changes a few facts and names the complete set of enabled controls. The cases that
// call showEverything before busy prove that a run in progress overrides every idle rule: only
// stop can remain, and only when the run is stoppable.
TEST (ControlStates, tableOfRunStatesAndScreenFacts)
{
    struct Case
    {
        const char* name;
        // Works on default facts, so a case states just what differs from the idle screen at
        // start.
        std::function<void (ControlFacts&)> facts;
        const char* enabled;
    };
    const char* const idleText = "\"Play plug-in live\"";
    // Neighbouring cases differ by one fact where possible, to pin down which fact enables what.
    // Embedded MIDI with steady tempo gives {busy run}; the same source with variable tempo adds
    // tempoMap and tempoMidi. Imported MIDI without a file gets tempoMap but not tempoMidi, as
    // there is nothing to read a tempo from.
    const Case cases[] = {
        { "idle at start", [] (ControlFacts&) {}, "{busy run}" },
        { "idle with everything shown", showEverything,
          "{busy run chooseFile tempoMap tempoMidi applyAll resetSlot audition export replayPrepare recycle recycleBin "
          "restore compareBoxes compare}" },
        { "awaiting permission", [] (ControlFacts& f) { showEverything (f); busy (f, false); }, "{}" },
        { "preparing", [] (ControlFacts& f) { busy (f, true); }, "{stop}" },
        { "capturing", [] (ControlFacts& f) { showEverything (f); busy (f, true); }, "{stop}" },
        { "saving", [] (ControlFacts& f) { showEverything (f); busy (f, false); }, "{}" },
        { "imported audio", [] (ControlFacts& f) { f.sourceId = lab::sourceChoice::importedAudio; }, "{busy run chooseFile}" },
        { "imported MIDI without a file, variable tempo",
          [] (ControlFacts& f) { f.sourceId = lab::sourceChoice::importedMidi; f.tempoModeId = lab::tempoModeChoice::variable; }, "{busy run chooseFile tempoMap}" },
        { "embedded MIDI, steady tempo", [] (ControlFacts& f) { f.sourceHasMidi = true; }, "{busy run}" },
        { "embedded MIDI, variable tempo", [] (ControlFacts& f) { f.sourceHasMidi = true; f.tempoModeId = lab::tempoModeChoice::variable; },
          "{busy run tempoMap tempoMidi}" },
        { "live audio input", [] (ControlFacts& f) { f.sourceId = lab::sourceChoice::liveInput; }, "{busy run}" },
        { "count 1", [] (ControlFacts& f) { f.instanceCountId = 1; }, "{busy run}" },
        { "count 2", [] (ControlFacts& f) { f.instanceCountId = 2; }, "{busy run applyAll}" },
        { "count id above 16", [] (ControlFacts& f) { f.instanceCountId = 40; }, "{busy run applyAll}" },
        { "count box without selection", [] (ControlFacts& f) { f.instanceCountId = 0; }, "{busy run}" },
        { "custom slot state", [] (ControlFacts& f) { f.activeSlotHasCustomState = true; }, "{busy run resetSlot}" },
        { "recorded signals", [] (ControlFacts& f) { f.hasAuditionFiles = true; }, "{busy run audition}" },
        { "saved test in runs",
          [] (ControlFacts& f) { f.runFolderExists = f.runFolderHasReport = f.runFolderInRuns = true; },
          "{busy run export replayPrepare recycle}" },
        { "comparison report in runs",
          [] (ControlFacts& f)
          {
              f.runFolderExists = f.runFolderHasReport = f.runFolderInRuns = true;
              // Compared with the saved test above, this one fact removes replayPrepare while
              // export and recycle stay.
              f.reportIsComparison = true;
          },
          "{busy run export recycle}" },
        { "restored folder outside runs", [] (ControlFacts& f) { f.runFolderExists = f.runFolderHasReport = true; },
          "{busy run export replayPrepare}" },
        { "folder without a report", [] (ControlFacts& f) { f.runFolderExists = f.runFolderInRuns = true; },
          "{busy run export recycle}" },
        { "recycle bin, nothing chosen", [] (ControlFacts& f) { f.hasRecycledTests = true; }, "{busy run recycleBin}" },
        { "recycle bin, one chosen", [] (ControlFacts& f) { f.hasRecycledTests = true; f.recycledTestId = 2; },
          "{busy run recycleBin restore}" },
        { "one saved test",
          [] (ControlFacts& f) { f.compareFolderCount = 1; f.compareReferenceId = f.compareCandidateId = 1; },
          "{busy run}" },
        { "two saved tests, candidate not chosen",
          [] (ControlFacts& f) { f.compareFolderCount = 2; f.compareReferenceId = 1; }, "{busy run compareBoxes}" },
    };
    for (const auto& c : cases)
    {
        // Fresh facts per case keep one case's changes out of the next.
        ControlFacts facts;
        c.facts (facts);
        EXPECT_EQ (describeControlStates (lab::ui::controlStates (facts)),
                   juce::String (c.enabled) + " " + idleText)
            << c.name;
    }

    // Live playing: the stop button stops it in any state; keys only while idle.
    const struct { const char* name; bool idle, stoppable; const char* enabled; } liveCases[] = {
        { "live while idle", true, false, "{busy run stop keyboard}" },
        { "live while saving", false, false, "{stop}" },
        { "live while capturing", false, true, "{stop}" },
    };
    for (const auto& c : liveCases)
    {
        ControlFacts facts;
        // Live playing also changes the button text, which is why these cases have a loop of their
        // own. In the saving case stoppable is false, yet stop is still enabled, because it ends
        // the live playing.
        facts.live = true;
        facts.idle = c.idle;
        facts.stoppable = c.stoppable;
        EXPECT_EQ (describeControlStates (lab::ui::controlStates (facts)),
                   juce::String (c.enabled) + " \"Stop live plug-in\"")
            << c.name;
    }
}
