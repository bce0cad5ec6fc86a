// The main screen's imports: the file dialog, which does not block the screen, and the document
// the user picked copied into the storage root's imports (a raw state for a slot, or the imported
// audio or MIDI source). Message thread only.
#include "ui/MobileLab.h"

#include "model/ControlBoxIds.h"
#include "runcontrol/SavedInputs.h"
#include "runcontrol/SavedTests.h"
#include "ui/ControlCatalogue.h"
#include "ui/ImportChooser.h"

void MobileLab::chooseImportFile (bool rawState)
{
    if (isBusy())
        return;

    const auto choice = lab::ui::importChooserChoice (
        rawState, hosting.activeSlot, controls.sourceBox.getSelectedId() == lab::sourceChoice::importedMidi);
    // The slot is the one active now, even when another is selected before the answer comes.
    juce::Component::SafePointer<MobileLab> safeScreen (this);
    const auto slot = hosting.activeSlot;
    dialogs.fileChooser = lab::ui::launchImportChooser (choice, [safeScreen, rawState, slot,
                                                                 midi = choice.midi] (const juce::URL& chosen)
    {
        if (auto* screen = safeScreen.getComponent())
            screen->importChosenFile (chosen, rawState, slot, midi);
    });
}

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
        if (hosting.controlsInstance != nullptr && hosting.controlsInstanceSlot == slotNumber)
            dropControlsInstance();
        auto& slot = hosting.slots[(size_t) slotNumber];
        slot.clearState();
        slot.rawStateFile = copy;
        refreshInstanceRoster();
    }
    else if (midi)
    {
        hosting.importedMidiFile = copy;
    }
    else
    {
        // Refused here rather than at the next run: a source the program's own readers cannot
        // decode keeps the previous source, and its copy is removed again.
        const bool decodable =
            std::unique_ptr<juce::AudioFormatReader> (hosting.audioFormatManager.createReaderFor (copy))
                               != nullptr;
        if (! decodable)
        {
            copy.deleteFile();
            setStatus ("Cannot decode audio file");
            return;
        }
        hosting.importedAudioFile = copy;
    }

    updateSlotStatus();
    updateControlStates();
    setStatus ("Imported into device storage");
}
