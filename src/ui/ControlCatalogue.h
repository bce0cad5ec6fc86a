#pragma once

#include "model/ControlBoxIds.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace lab::ui
{
// One combo-box item: the id is the value the rest of the system reads.
struct ComboItem
{
    int id = 0;
    juce::String text;
};

// The fixed item lists of the main screen's combo boxes.
std::vector<ComboItem> executionItems();
std::vector<ComboItem> lifecycleItems();
std::vector<ComboItem> instanceCountItems();
std::vector<ComboItem> routingItems();
std::vector<ComboItem> midiChannelItems();
std::vector<ComboItem> sourceItems();       // the factory catalogue, then none, imported and live sources
std::vector<ComboItem> tempoModeItems();
std::vector<ComboItem> tempoPresetItems();
std::vector<ComboItem> sampleRateItems();   // id = rate in Hz
std::vector<ComboItem> bufferSizeItems();   // id = frames

// The source named in the slot status line: the imported file the box shows (its name, or
// "default" without one), else the box's own text ("default" when nothing is chosen).
juce::String slotSourceText (int sourceId, const juce::String& boxText, const juce::File& importedAudio,
                             const juce::File& importedMidi);

// "48,000 Hz": the rate with a comma between thousands.
juce::String sampleRateText (int hertz);

// Replaces the box's items (no notification).
void setComboItems (juce::ComboBox& box, const std::vector<ComboItem>& items);
} // namespace lab::ui
