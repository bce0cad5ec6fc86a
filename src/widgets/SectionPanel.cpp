/*
 * Draws a list of cards over the plain panel fill. Setting the headings replaces the whole list
 * and repaints; painting goes through it in order, so a later card covers an earlier one where
 * they overlap.
 */
#include "widgets/SectionPanel.h"

#include "widgets/LabColourScheme.h"

#include <algorithm>

SectionPanel::SectionPanel (juce::Colour fillColour)
    : PaintedPanel (fillColour, false)
{
}

void SectionPanel::setHeadings (std::vector<SectionHeading> newHeadings)
{
    headings = std::move (newHeadings);
    repaint();
}

void SectionPanel::paint (juce::Graphics& g)
{
    PaintedPanel::paint (g);

    const auto outline = juce::Colour (lab::colours::outline).withAlpha (0.55f);
    for (const auto& heading : headings)
    {
        const auto x = static_cast<float> (heading.x);
        const auto y = static_cast<float> (heading.y);
        const auto w = static_cast<float> (heading.width);
        const auto h = static_cast<float> (heading.height);

        g.setColour (juce::Colour (lab::colours::widgetBackground).withAlpha (0.92f));
        g.fillRoundedRectangle (x, y, w, h, 8.0f);

        g.setColour (outline);
        // The half-pixel inset keeps the one-pixel stroke inside the card and on whole pixels; the
        // clamp stops a card narrower than a pixel from getting a negative size.
        g.drawRoundedRectangle (x + 0.5f, y + 0.5f, std::max (w - 1.0f, 0.0f), std::max (h - 1.0f, 0.0f), 8.0f, 1.0f);

        g.setColour (heading.accent);
        g.fillRoundedRectangle (x + 12.0f, y + 10.0f, 3.0f, 13.0f, 1.5f);

        g.setColour (juce::Colour (lab::colours::secondaryText));
        g.setFont (juce::Font (11.0f, juce::Font::bold));
        // A card 200 wide gives its title 168 pixels, ending 11 before the right edge.
        g.drawFittedText (heading.title, heading.x + 21, heading.y + 7, std::max (heading.width - 32, 1), 20,
                          juce::Justification::centredLeft, 1);
    }
}
