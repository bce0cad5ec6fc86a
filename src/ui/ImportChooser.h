#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace lab::ui
{
// What the import file dialog asks for: a raw plug-in state for the active slot, or the document
// behind the imported audio or MIDI source.
struct ImportChooserChoice
{
    juce::String title;
    juce::String patterns;
    bool midi = false;

    bool operator== (const ImportChooserChoice& other) const
    {
        return title == other.title && patterns == other.patterns && midi == other.midi;
    }
};

// The dialog's title, file patterns and MIDI flag: a raw state for the slot of the index (counted
// from 0, shown from 1), else a MIDI file while the source is "Imported MIDI", else an audio file.
ImportChooserChoice importChooserChoice (bool rawState, int activeSlotIndex, bool sourceIsImportedMidi);

// Opens the operating system's file dialog for one file without blocking (the framework's own
// dialog where the desktop offers none). onResult receives the chosen URL, or an empty URL when
// the user cancelled, on the message thread. The caller keeps the chooser for as long as the
// dialog may answer; destroying it (also by opening the next one) drops the answer.
std::unique_ptr<juce::FileChooser> launchImportChooser (const ImportChooserChoice& choice,
                                                        std::function<void (const juce::URL&)> onResult);
} // namespace lab::ui
