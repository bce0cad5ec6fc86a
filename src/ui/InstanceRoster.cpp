/*
 * Shows the slots as a list in which the component is its own list model. setRows stores a copy of
 * the rows and the active index, the list box then asks back for the row count and for the
 * painting of each visible row, and a click goes out through onSlotClicked. A click does not move
 * the mark itself: that changes with the next setRows.
 */
#include "ui/InstanceRoster.h"

#include "widgets/LabColourScheme.h"
#include "widgets/ListBoxStyle.h"

InstanceRoster::InstanceRoster()
{
    lab::styleListComponent (*this);
    lab::styleListBox (listBox, rowHeight);
    addAndMakeVisible (listBox);
}

InstanceRoster::~InstanceRoster()
{
    // The rows are destroyed before the list box, so the box must let go of its model while the
    // model is still whole.
    listBox.setModel (nullptr);
}

void InstanceRoster::setRows (std::vector<RosterRow> newRows, int activeIndex)
{
    rows = std::move (newRows);
    activeRow = activeIndex;
    // The rows are replaced first because updateContent asks getNumRows for the new count.
    listBox.updateContent();
    repaint();
    // With an unchanged row count, new names or a new active row still need the list redrawn.
    listBox.repaint();
}

juce::String InstanceRoster::rowDetail (const RosterRow& row)
{
    const auto dot = " " + juce::String::charToString ((juce::juce_wchar) 0x00b7) + " ";
    // Channel 0 stands for any channel. A row with state "Ready", channel 3 and gain 0.5 reads
    // "Ready · Ch 3 · 0.50x".
    const auto channel = row.midiChannel == 0 ? juce::String ("Any ch") : "Ch " + juce::String (row.midiChannel);
    return row.stateLabel + dot + channel + dot + juce::String (row.gain, 2) + "x";
}

void InstanceRoster::resized()
{
    listBox.setBounds (getLocalBounds());
}

int InstanceRoster::getNumRows()
{
    return (int) rows.size();
}

void InstanceRoster::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool)
{
    // A list box may ask for rows past the end to fill its empty space, and these stay unpainted.
    if (! juce::isPositiveAndBelow (row, (int) rows.size()))
        return;

    const auto& entry = rows[(size_t) row];
    // The mark follows the active index given to setRows, not the list box's own selection, whose
    // flag is ignored.
    const bool active = row == activeRow;
    if (active)
    {
        g.setColour (juce::Colour (lab::colours::activeSlotRowFill).withAlpha (0.18f));
        g.fillRect (0, 0, width, height);
        g.setColour (juce::Colour (lab::colours::activeSlotRowFill));
        g.fillRect (0, 2, 3, height - 4);
    }
    g.setColour (juce::Colour (lab::colours::listRowSeparator).withAlpha (0.25f));
    g.drawHorizontalLine (height - 1, 8.0f, (float) (width - 8));

    const auto title = "#" + juce::String (row + 1) + "  " + entry.name;
    const auto detail = rowDetail (entry);
    const auto titleColour = active ? juce::Colour (lab::colours::listRowText) : juce::Colour (lab::colours::listRowDetail);
    const auto detailColour = active ? juce::Colour (lab::colours::activeSlotRowDetail) : juce::Colour (lab::colours::listRowDetail);
    const auto style = active ? juce::Font::bold : juce::Font::plain;

    // Narrow rows stack the title over the detail. At width 300 the text is 282 wide from x 10,
    // which leaves 8 pixels free on the right.
    if (width < 340)
    {
        const int textWidth = juce::jmax (1, width - 18);
        g.setColour (titleColour);
        g.setFont (juce::Font (12.5f, style));
        g.drawText (title, 10, 2, textWidth, 19, juce::Justification::centredLeft, true);
        g.setColour (detailColour);
        g.setFont (10.5f);
        g.drawText (detail, 10, 20, textWidth, 17, juce::Justification::centredLeft, true);
        return;
    }

    // The detail column grows with the width until it reaches 185 at 390. At width 360 it is 170:
    // the title covers 10 to 180 and the detail 182 to 352.
    const int d = width < 390 ? width / 2 - 10 : 185;
    g.setColour (titleColour);
    g.setFont (juce::Font (13.0f, style));
    g.drawText (title, 10, 0, juce::jmax (1, width - d - 20), height, juce::Justification::centredLeft, true);
    g.setColour (detailColour);
    g.setFont (11.0f);
    g.drawText (detail, width - d - 8, 0, d, height, juce::Justification::centredRight, true);
}

void InstanceRoster::listBoxItemClicked (int row, const juce::MouseEvent&)
{
    // The index is checked against the current rows, and without a handler the click does nothing.
    if (juce::isPositiveAndBelow (row, (int) rows.size()) && onSlotClicked != nullptr)
        onSlotClicked (row);
}
