#pragma once

#include <juce_core/juce_core.h>

namespace lab::ui
{
// What the main screen's enabled rules read: the run state, live playing, the selections and the
// shown test, reduced to plain values. The screen gathers them; `controlStates` answers.
struct ControlFacts
{
    bool idle = true;                  // no test or other work runs
    bool stoppable = false;            // a test is preparing or capturing
    bool live = false;                 // a plug-in plays live
    int sourceId = 1;                  // selected ids of the boxes (0 = nothing selected)
    int tempoModeId = 1;
    int instanceCountId = 1;
    int recycledTestId = 0;
    int compareReferenceId = 0;
    int compareCandidateId = 0;
    bool sourceHasMidi = false;        // the selected source carries MIDI that can hold tempo events
    bool activeSlotHasCustomState = false;
    bool hasAuditionFiles = false;
    bool runFolderExists = false;      // the shown test's folder exists
    bool runFolderHasReport = false;   // ... and holds mobile-report.json
    bool runFolderInRuns = false;      // ... and lies directly in the storage root's "runs" folder
    bool reportIsComparison = false;   // the shown report's mode is "compare_runs"
    bool hasRecycledTests = false;
    int compareFolderCount = 0;
};

// The enabled state of every control whose rule goes beyond "enabled when idle", and the one
// changing button text. Controls not named here follow `busyControls`, or are always enabled.
struct ControlStates
{
    bool busyControls = true;          // every control disabled while busy
    bool run = true;
    bool stop = false;
    juce::String playLiveText { "Play plug-in live" };
    bool keyboard = false;             // and "All notes off"
    bool chooseSourceFile = false;
    bool tempoMap = false;             // the tempo map editor and the preset box
    bool loadTempoFromMidi = false;
    bool applySlotToAll = false;
    bool resetSlot = false;
    bool audition = false;             // signal box, "Play / stop recording", "Reveal selected WAV"
    bool exportEvidence = false;
    bool replayAndPrepare = false;
    bool recycle = false;
    bool recycleBin = false;           // recycled-tests box and "Empty recycle bin"
    bool restore = false;
    bool compareBoxes = false;
    bool compare = false;
};

// The enabled rules of the main screen, recomputed from the facts alone.
ControlStates controlStates (const ControlFacts& facts);
} // namespace lab::ui
