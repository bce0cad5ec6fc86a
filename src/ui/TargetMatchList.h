#pragma once

#include "engine/TargetSearch.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

//==============================================================================
// "Matching plug-ins": the targets that match the setup's search, with the active slot's target
// marked. A click on a row hands its identifier to onTargetClicked. Message thread only.
class TargetMatchList : public juce::Component, public juce::ListBoxModel
{
public:
    static constexpr int rowHeight = 38;

    TargetMatchList();
    ~TargetMatchList() override;

    void setRows (std::vector<MatchItem> items, const juce::String& selectedIdentifier);
    void setSelectedTarget (const juce::String& identifier);

    const std::vector<MatchItem>& getRows() const noexcept { return rows; }
    const juce::String& getSelectedTarget() const noexcept { return selectedTarget; }
    juce::ListBox& getListBox() noexcept { return listBox; }

    std::function<void (const juce::String& identifier)> onTargetClicked;

    void resized() override;

    // juce::ListBoxModel: an empty list shows one placeholder row.
    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent& event) override;

private:
    juce::ListBox listBox { "Matching plug-ins", this };
    std::vector<MatchItem> rows;
    juce::String selectedTarget;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TargetMatchList)
};
