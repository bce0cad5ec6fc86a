/*
 * Supplies the ids and texts of the combo box choices, along with the texts for a slot's source
 * and a sample rate. Callers get plain lists, which setComboItems puts into a box. Ids start above
 * 0 because a combo box uses 0 for "nothing selected".
 */
#include "ui/ControlCatalogue.h"

#include "engine/SlotRules.h"
#include "model/FactoryMidi.h"

namespace lab::ui
{
std::vector<ComboItem> executionItems()
{
    return { { 1, "Offline render" }, { 2, "Live device recording" }, { 3, "Online vs offline null test" } };
}

std::vector<ComboItem> lifecycleItems()
{
    return { { 1, "Cold start / reopen for every pass" }, { 2, "Warm start / keep the same instances" } };
}

std::vector<ComboItem> instanceCountItems()
{
    std::vector<ComboItem> items;
    for (int count = 1; count <= 16; ++count)
        items.push_back ({ count, juce::String (count) + (count == 1 ? " instance" : " instances") });
    return items;
}

std::vector<ComboItem> routingItems()
{
    return { { 1, "Parallel sum" }, { 2, "Serial chain" } };
}

std::vector<ComboItem> midiChannelItems()
{
    std::vector<ComboItem> items { { 1, "Any MIDI ch" } };
    // Ids are one above the channel because 1 is taken by the "any" entry: channel 1 has id 2 and
    // channel 16 has id 17.
    for (int channel = 1; channel <= 16; ++channel)
        items.push_back ({ channel + 1, "Ch " + juce::String (channel) });
    return items;
}

// Factory sequences are numbered from 1 in list order, so reordering them changes what a stored id
// means. That run must stay clear of the sourceChoice ids, as ids in a box have to be unique.
std::vector<ComboItem> sourceItems()
{
    std::vector<ComboItem> items;
    int id = 1;
    for (const auto& sequence : lab::factoryMidiSequences())
        items.push_back ({ id++, sequence.title });
    items.push_back ({ sourceChoice::none, "None / silence" });
    items.push_back ({ sourceChoice::importedAudio, "Imported audio" });
    items.push_back ({ sourceChoice::importedMidi, "Imported MIDI" });
    items.push_back ({ sourceChoice::liveInput, "Live audio input" });
    return items;
}

std::vector<ComboItem> tempoModeItems()
{
    return { { 1, "Steady tempo" }, { 2, "Variable tempo map" } };
}

std::vector<ComboItem> tempoPresetItems()
{
    return { { 1, "Presets..." },
             { 2, "Step down / up (120 -> 90 -> 140)" },
             { 3, "Stepped accelerando (90 -> 110 -> 130 -> 150)" },
             { 4, "Stepped ritardando (150 -> 125 -> 100 -> 75)" },
             { 5, "Half / double (120 -> 60 -> 240)" },
             { 6, "Gradual accelerando (90> -> 150)" },
             { 7, "Gradual ritardando (150> -> 75)" },
             { 8, "Gradual ramp up / down (90> -> 160> -> 100)" },
             { 9, "Use current BPM at beat 0" } };
}

juce::String slotSourceText (int sourceId, const juce::String& boxText, const juce::File& importedAudio,
                             const juce::File& importedMidi)
{
    if (sourceId == sourceChoice::importedAudio)
        return lab::importedSourceName (importedAudio);
    if (sourceId == sourceChoice::importedMidi)
        return lab::importedSourceName (importedMidi);
    // With nothing selected, or no text in the box, the slot reads "default".
    return sourceId != 0 && boxText.isNotEmpty() ? boxText : juce::String ("default");
}

juce::String sampleRateText (int hertz)
{
    auto digits = juce::String (hertz);
    // Works from the right so that positions still to come stay valid: 44100 is split at 2 into
    // "44,100", and 768000 at 3, after which position 0 ends the loop without a leading comma.
    for (int position = digits.length() - 3; position > 0; position -= 3)
        digits = digits.substring (0, position) + "," + digits.substring (position);
    return digits + " Hz";
}

std::vector<ComboItem> sampleRateItems()
{
    std::vector<ComboItem> items;
    for (const int rate : { 44100, 48000, 88200, 96000, 176400, 192000, 352800, 384000, 705600, 768000 })
        items.push_back ({ rate, sampleRateText (rate) });
    return items;
}

std::vector<ComboItem> bufferSizeItems()
{
    std::vector<ComboItem> items;
    // Doubling from 32 to 4096 gives eight sizes, each with its frame count as id.
    for (int frames = 32; frames <= 4096; frames *= 2)
        items.push_back ({ frames, juce::String (frames) + " frames" });
    return items;
}

void setComboItems (juce::ComboBox& box, const std::vector<ComboItem>& items)
{
    // Clearing also drops the selection, silently, so the caller has to select an item again after
    // filling the box.
    box.clear (juce::dontSendNotification);
    for (const auto& item : items)
        box.addItem (item.text, item.id);
}
} // namespace lab::ui
