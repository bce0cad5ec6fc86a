#include "ui/ControlStates.h"

#include "ui/ControlCatalogue.h"

#include <algorithm>
#include <tuple>

namespace lab::ui
{
namespace
{
constexpr int variableTempoModeId = 2;

auto fields (const ControlStates& s)
{
    return std::tie (s.busyControls, s.run, s.stop, s.playLiveText, s.keyboard, s.chooseSourceFile, s.tempoMap,
                     s.loadTempoFromMidi, s.applySlotToAll, s.resetSlot, s.audition, s.exportEvidence,
                     s.replayAndPrepare, s.recycle, s.recycleBin, s.restore, s.compareBoxes, s.compare);
}
} // namespace

bool ControlStates::operator== (const ControlStates& other) const
{
    return fields (*this) == fields (other);
}

ControlStates controlStates (const ControlFacts& facts)
{
    const auto idle = facts.idle;
    const auto variableTempo = facts.tempoModeId == variableTempoModeId;

    ControlStates states;
    states.busyControls = idle;
    states.run = idle;
    states.stop = facts.stoppable || facts.live;
    states.playLiveText = facts.live ? "Stop live plug-in" : "Play plug-in live";
    states.keyboard = idle && facts.live;
    states.chooseSourceFile = idle && (facts.sourceId == importedAudioSourceId || facts.sourceId == importedMidiSourceId);
    states.tempoMap = idle && variableTempo;
    states.loadTempoFromMidi = idle && variableTempo && facts.sourceHasMidi;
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

juce::String describeControlStates (const ControlStates& s)
{
    juce::StringArray on;
    const std::pair<bool, const char*> named[] = {
        { s.busyControls, "busy" }, { s.run, "run" }, { s.stop, "stop" }, { s.keyboard, "keyboard" },
        { s.chooseSourceFile, "chooseFile" }, { s.tempoMap, "tempoMap" }, { s.loadTempoFromMidi, "tempoMidi" },
        { s.applySlotToAll, "applyAll" }, { s.resetSlot, "resetSlot" }, { s.audition, "audition" },
        { s.exportEvidence, "export" }, { s.replayAndPrepare, "replayPrepare" }, { s.recycle, "recycle" },
        { s.recycleBin, "recycleBin" }, { s.restore, "restore" }, { s.compareBoxes, "compareBoxes" },
        { s.compare, "compare" },
    };
    for (const auto& [enabled, name] : named)
        if (enabled)
            on.add (name);
    return "{" + on.joinIntoString (" ") + "} \"" + s.playLiveText + "\"";
}
} // namespace lab::ui
