#pragma once

#include "widgets/PaintedPanel.h"
#include "widgets/SectionHeading.h"

#include <vector>

// A panel that paints titled cards behind groups of controls; the cards come from a section
// layout run over the panel.
class SectionPanel : public PaintedPanel
{
public:
    explicit SectionPanel (juce::Colour fillColour);

    void setHeadings (std::vector<SectionHeading> newHeadings);
    const std::vector<SectionHeading>& getHeadings() const noexcept { return headings; }

    void paint (juce::Graphics& g) override;

private:
    std::vector<SectionHeading> headings;
};
