/*
 * Shows search matches in a list box for which this component is also the model. setRows stores
 * the matches and then has the list box ask for the row count again; painting and clicks read the
 * same vector by row index. The marked row is found by comparing identifiers, not through the list
 * box's own selection, so the mark follows its target when the rows are replaced or reordered.
 */
#include "ui/TargetMatchList.h"

#include "widgets/LabColourScheme.h"
#include "widgets/ListBoxStyle.h"

TargetMatchList::TargetMatchList()
{
    lab::styleListComponent (*this);
    lab::styleListBox (listBox, rowHeight);
    addAndMakeVisible (listBox);
}

TargetMatchList::~TargetMatchList()
{
    // The list box is declared before rows and so is destroyed after them. Detaching the model
    // first keeps it from calling back into an object that is being torn down.
    listBox.setModel (nullptr);
}

void TargetMatchList::setRows (std::vector<MatchItem> items, const juce::String& selectedIdentifier)
{
    rows = std::move (items);
    selectedTarget = selectedIdentifier;
    // Must follow the assignment of rows, because updateContent calls getNumRows. The explicit
    // repaints are needed as well, since a new selected target can change how rows look while
    // their count stays the same.
    listBox.updateContent();
    repaint();
    listBox.repaint();
}

void TargetMatchList::setSelectedTarget (const juce::String& identifier)
{
    selectedTarget = identifier;
    repaint();
    listBox.repaint();
}

void TargetMatchList::resized()
{
    listBox.setBounds (getLocalBounds());
}

int TargetMatchList::getNumRows()
{
    // At least one row is reported so that paintListBoxItem gets called to draw the placeholder
    // text.
    return juce::jmax (1, (int) rows.size());
}

void TargetMatchList::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool)
{
    const auto separator = [&]
    {
        g.setColour (juce::Colour (lab::colours::listRowSeparator).withAlpha (0.25f));
        g.drawHorizontalLine (height - 1, 8.0f, (float) (width - 8));
    };

    if (rows.empty())
    {
        g.setColour (juce::Colour (lab::colours::listRowDetail));
        g.setFont (12.0f);
        g.drawText ("No plug-ins match the current search", 10, 0, juce::jmax (1, width - 20), height,
                    juce::Justification::centredLeft, true);
        separator();
        return;
    }
    // The list box can ask to paint row numbers past the last item, to fill the space below.
    if (! juce::isPositiveAndBelow (row, (int) rows.size()))
        return;

    const auto& item = rows[(size_t) row];
    const bool selected = item.identifier == selectedTarget;
    if (selected)
    {
        g.setColour (juce::Colour (lab::colours::selectedMatchFill).withAlpha (0.22f));
        g.fillRect (0, 0, width, height);
        g.setColour (juce::Colour (lab::colours::selectedMatchFill));
        g.fillRect (0, 2, 3, height - 4);
    }
    separator();

    const juce::Font nameFont (13.0f, selected ? juce::Font::bold : juce::Font::plain);
    if (width >= 310 && item.detail.isNotEmpty())
    {
        // The detail column grows from 139 at a width of 310 to its full 170 from 372 on. At 310
        // the name is 149 wide and ends at 159, 4 before the detail starts at 163.
        const int d = width < 372 ? width / 2 - 16 : 170;
        g.setColour (juce::Colour (lab::colours::listRowText));
        g.setFont (nameFont);
        g.drawText (item.name, 10, 0, juce::jmax (1, width - d - 22), height, juce::Justification::centredLeft, true);
        g.setColour (juce::Colour (lab::colours::listRowDetail));
        g.setFont (11.0f);
        g.drawText (item.detail, width - d - 8, 0, d, height, juce::Justification::centredRight, true);
        return;
    }

    // Narrow rows put the name above the detail; the two text boxes together reach down to 36 of
    // the 38 row height.
    const int textWidth = juce::jmax (1, width - 18);
    g.setColour (juce::Colour (lab::colours::listRowText));
    g.setFont (nameFont);
    g.drawText (item.name, 10, 2, textWidth, 20, juce::Justification::centredLeft, true);
    if (item.detail.isNotEmpty())
    {
        g.setColour (juce::Colour (lab::colours::listRowDetail));
        g.setFont (10.5f);
        g.drawText (item.detail, 10, 20, textWidth, 16, juce::Justification::centredLeft, true);
    }
}

void TargetMatchList::listBoxItemClicked (int row, const juce::MouseEvent&)
{
    // The range check also makes the placeholder row inert, as row 0 is not below a size of 0.
    if (juce::isPositiveAndBelow (row, (int) rows.size()) && onTargetClicked != nullptr)
        onTargetClicked (rows[(size_t) row].identifier);
}
