/*
 * Derives all the states in one pass from plain facts, touching no component and keeping nothing
 * between calls, so equal facts give equal answers. Most rules begin with idle, and restore and
 * compare build on states assigned just before them, so those lines must keep their order.
 */
#include "ui/ControlStates.h"

#include "ui/ControlCatalogue.h"
#include "ui/TempoEditorRules.h"

#include <algorithm>

namespace lab::ui
{
ControlStates controlStates (const ControlFacts& facts)
{
    const auto idle = facts.idle;
    const auto variableTempo = facts.tempoModeId == lab::tempoModeChoice::variable;

    ControlStates states;
    states.busyControls = idle;
    states.run = idle;
    // Stop leaves idle out: it has to work while a test prepares or captures, and also for live
    // playing with no test running.
    states.stop = facts.stoppable || facts.live;
    states.playLiveText = facts.live ? "Stop live plug-in" : "Play plug-in live";
    states.keyboard = idle && facts.live;
    states.chooseSourceFile = idle && (facts.sourceId == sourceChoice::importedAudio || facts.sourceId == sourceChoice::importedMidi);
    states.tempoMap = idle && variableTempo;
    states.loadTempoFromMidi = idle && variableTempo && facts.sourceHasMidi;
    // The id is read as a count: 0 (nothing selected) and 1 give false, 2 or more gives true.
    states.applySlotToAll = idle && std::min (facts.instanceCountId, 16) >= 2;
    states.resetSlot = idle && facts.activeSlotHasCustomState;
    states.audition = idle && facts.hasAuditionFiles;
    states.exportEvidence = idle && facts.runFolderExists;
    states.replayAndPrepare = idle && facts.runFolderHasReport && ! facts.reportIsComparison;
    states.recycle = idle && facts.runFolderExists && facts.runFolderInRuns;
    states.recycleBin = idle && facts.hasRecycledTests;
    states.restore = states.recycleBin && facts.recycledTestId > 0;
    states.compareBoxes = idle && facts.compareFolderCount >= 2;
    states.compare = states.compareBoxes && facts.compareReferenceId > 0 && facts.compareCandidateId > 0;
    return states;
}
} // namespace lab::ui
