/*
 * Stacks controls down one column by moving a single y cursor, and records a heading for each
 * finished card in a list the caller owns. A card is opened with beginSection, filled with addRow
 * or addItem, and closed with endSection. The order matters: beginSection sets the inner x and
 * width that rows are placed by, and endSection measures the card from the top saved there.
 */
#include "ui/SectionLayout.h"

#include <algorithm>

SectionLayout::SectionLayout (std::vector<SectionHeading>& headingList, int columnX, int columnWidth, int startY)
    : headings (headingList), x (columnX), width (columnWidth), y (startY)
{
}

void SectionLayout::beginSection (const juce::String& sectionTitle, juce::Colour sectionAccent)
{
    title = sectionTitle;
    accent = sectionAccent;
    cardTop = y;
    margin = width < 360 ? 8 : 12;
    innerX = x + margin;
    innerWidth = std::max (1, width - 2 * margin);
    // Leaves 32 at the top of the card for its title before the first row.
    y += 32;
}

void SectionLayout::endSection (int gapAfter)
{
    y += 6;
    // The heading is added only now because the card's height is known once its rows have moved y.
    // The 6 below the last row belongs to the card, while gapAfter lies outside it.
    headings.push_back ({ x, cardTop, width, y - cardTop, title, accent });
    y += gapAfter;
}

void SectionLayout::addRow (const std::vector<SectionRowItem>& items, int gapBetween, int gapAfter)
{
    const auto count = static_cast<int> (items.size());
    if (count == 0)
        return;

    // Three items with gaps of 8 in an inner width of 300 get (300 - 16) / 3 = 94 each. The last
    // control stretches to the inner right edge and becomes 96.
    auto itemWidth = (innerWidth - gapBetween * (count - 1)) / count;
    if (itemWidth < 2)
        itemWidth = 1;

    const auto itemX = [&] (int index) { return innerX + index * (itemWidth + gapBetween); };

    const bool anyCaption = std::any_of (items.begin(), items.end(), [] (const auto& item) { return item.caption != nullptr; });
    // One caption is enough to push the whole row down by 20, so controls without a caption still
    // line up with their neighbours.
    if (anyCaption)
    {
        for (int i = 0; i < count; ++i)
            if (auto* caption = items[(size_t) i].caption)
            {
                caption->setVisible (true);
                caption->setBounds (itemX (i), y, itemWidth, 18);
            }
        y += 20;
    }

    int tallest = 0;
    for (int i = 0; i < count; ++i)
    {
        const auto& item = items[(size_t) i];
        // Counted before the null check, so an entry without a control still reserves its height
        // and its column.
        tallest = std::max (tallest, item.height);
        if (item.control == nullptr)
            continue;
        auto controlWidth = i < count - 1 ? itemWidth : innerX + innerWidth - itemX (i);
        if (controlWidth < 2)
            controlWidth = 1;
        item.control->setVisible (true);
        item.control->setBounds (itemX (i), y, controlWidth, item.height);
    }
    y += tallest + gapAfter;
}

void SectionLayout::addItem (juce::Component* control, juce::Component* caption, int height, int gapAfter)
{
    addRow ({ { control, caption, height } }, 0, gapAfter);
}
