// The main screen's outside files: a document the user picked copied into the storage root's
// imports (a raw state for a slot, or the imported audio or MIDI source), and the evidence ZIP of
// the shown test written on the worker thread and revealed in the file manager. Message thread,
// except the ZIP worker's own body.
#include "ui/MobileLab.h"

#include "runcontrol/EvidenceExport.h"
#include "runcontrol/SavedInputs.h"
#include "runcontrol/SavedRunReaders.h"
#include "runcontrol/SavedTests.h"

void MobileLab::importChosenFile (const juce::URL& chosen, bool rawState, int slotIndex, bool midi)
{
    if (chosen.isEmpty())
        return;

    juce::File copy;
    try
    {
        copy = lab::importDocument (chosen, lab::storageRoot(), lab::importSizeLimit (rawState));
    }
    catch (const std::exception& e)
    {
        setStatus (e.what());
        return;
    }

    if (rawState)
    {
        // Whichever slot plays live: the slots change under it.
        stopLivePlugin();
        const auto slotNumber = juce::jlimit (0, lab::slotCount - 1, slotIndex);
        // The instance of that slot would carry its old state into the next test.
        if (controlsInstance != nullptr && controlsInstanceSlot == slotNumber)
            dropControlsInstance();
        auto& slot = slots[(size_t) slotNumber];
        slot.clearState();
        slot.rawStateFile = copy;
        refreshInstanceRoster();
    }
    else if (midi)
    {
        importedMidiFile = copy;
    }
    else
    {
        // Refused here rather than at the next run: a source the program's own readers cannot
        // decode keeps the previous source, and its copy is removed again.
        const bool decodable = std::unique_ptr<juce::AudioFormatReader> (audioFormatManager.createReaderFor (copy))
                               != nullptr;
        if (! decodable)
        {
            copy.deleteFile();
            setStatus ("Cannot decode audio file");
            return;
        }
        importedAudioFile = copy;
    }

    updateSlotStatus();
    updateControlStates();
    setStatus ("Imported into device storage");
}

void MobileLab::exportEvidenceZip()
{
    if (isBusy() || ! currentRunFolder.isDirectory())
        return;

    stopLivePlugin();

    stopAuditionPlayback();
    if (workerThread.joinable())
        workerThread.join();

    runState = RunState::exporting;
    updateControlStates();
    setStatus ("Preparing evidence ZIP...");

    const auto archive = lab::evidenceZipFile (lab::storageRoot(), lab::savedTestPluginName (currentReport, {}),
                                               currentRunFolder);
    juce::Component::SafePointer<MobileLab> safeScreen (this);
    workerThread = std::thread (lab::evidenceZipWorker, currentRunFolder, archive,
                                [safeScreen] (const juce::File& written, const juce::String& error)
                                {
                                    if (auto* screen = safeScreen.getComponent())
                                        screen->evidenceZipFinished (written, error);
                                });
}

void MobileLab::evidenceZipFinished (const juce::File& archive, const juce::String& error)
{
    if (workerThread.joinable())
        workerThread.join();
    runState = RunState::idle;
    updateControlStates();

    if (error.isNotEmpty())
    {
        setStatus (error);
        return;
    }
    setStatus ("Evidence ZIP ready");
    revealInFileManager (archive, "Evidence ZIP ready");
}
