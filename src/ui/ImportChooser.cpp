/*
 * Splits importing into a decision without any window and the launch of the dialog that carries it
 * out. The choice built by the first function supplies the title and patterns for the second,
 * whose result the caller must store.
 */
#include "ui/ImportChooser.h"

namespace lab::ui
{
ImportChooserChoice importChooserChoice (bool rawState, int activeSlotIndex, bool sourceIsImportedMidi)
{
    // The raw state is tested first, so it wins even when the source is imported MIDI.
    if (rawState)
        return { "Choose a raw plug-in state for Slot #" + juce::String (activeSlotIndex + 1), "*.bin;*.state", false };
    if (sourceIsImportedMidi)
        return { "Choose an audio or MIDI file", "*.mid;*.midi", true };
    return { "Choose an audio or MIDI file", "*.wav;*.aif;*.aiff;*.flac;*.mp3", false };
}

std::unique_ptr<juce::FileChooser> launchImportChooser (const ImportChooserChoice& choice,
                                                        std::function<void (const juce::URL&)> onResult)
{
    auto chooser = std::make_unique<juce::FileChooser> (choice.title, juce::File(), choice.patterns,
                                                        true, false, nullptr);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [onResult = std::move (onResult)] (const juce::FileChooser& finished)
                          {
                              // Calling an empty std::function would throw, so a missing handler
                              // just ignores the answer.
                              if (onResult)
                                  onResult (finished.getURLResult());
                          });
    // The dialog is normally still open here, because launchAsync returns without waiting for it.
    return chooser;
}
} // namespace lab::ui
