#pragma once

#include <juce_graphics/juce_graphics.h>

// One titled card of a section panel, in the panel's coordinates.
struct SectionHeading
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    juce::String title;
    juce::Colour accent;
};
