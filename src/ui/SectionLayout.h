#pragma once

#include "widgets/SectionHeading.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// One entry of a row: the control, its caption (either may be null) and the control's height.
struct SectionRowItem
{
    juce::Component* control = nullptr;
    juce::Component* caption = nullptr;
    int height = 0;
};

// A layout cursor for one column of a section panel: places controls row by row inside titled
// cards and appends one heading per card. Built per column and layout pass; the final y is the
// height the column used.
class SectionLayout
{
public:
    SectionLayout (std::vector<SectionHeading>& headings, int columnX, int columnWidth, int startY);

    void beginSection (const juce::String& title, juce::Colour accent);
    void endSection (int gapAfter);
    void addRow (const std::vector<SectionRowItem>& items, int gapBetween, int gapAfter);
    void addItem (juce::Component* control, juce::Component* caption, int height, int gapAfter);

    int getY() const noexcept { return y; }
    int getInnerX() const noexcept { return innerX; }
    int getInnerWidth() const noexcept { return innerWidth; }

private:
    std::vector<SectionHeading>& headings;
    int x;
    int width;
    int y;
    int innerX = 0;
    int innerWidth = 1;
    int cardTop = 0;
    int margin = 12;
    juce::String title;
    juce::Colour accent;
};
