#pragma once

#include "engine/SlotRules.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

//==============================================================================
// "Configured instances": one row per slot in use, the slot being edited marked. A click on a row
// hands its index to onSlotClicked. Message thread only.
class InstanceRoster : public juce::Component, public juce::ListBoxModel
{
public:
    static constexpr int rowHeight = 40;

    InstanceRoster();
    ~InstanceRoster() override;

    void setRows (std::vector<RosterRow> newRows, int activeIndex);

    const std::vector<RosterRow>& getRows() const noexcept { return rows; }
    int getActiveIndex() const noexcept { return activeRow; }
    juce::ListBox& getListBox() noexcept { return listBox; }

    std::function<void (int slot)> onSlotClicked;

    // "<state> · Ch <n>" (or "Any ch") " · <gain with two decimals>x".
    static juce::String rowDetail (const RosterRow& row);

    void resized() override;

    // juce::ListBoxModel
    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent& event) override;

private:
    juce::ListBox listBox { "Configured instances", this };
    std::vector<RosterRow> rows;
    int activeRow = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InstanceRoster)
};
