// Any bytes straight to the framework's XML parser as text, written out again, and, when they hold
// an element, to its SVG parser and drawn into a small image: no filter of the program stands in
// front, so this shows whether the parsers themselves are sound.
#include "FuzzSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    lab::fuzz::initialiseMessageThread();

    const auto xml = juce::parseXML (lab::fuzz::rawText (data, size));
    if (xml == nullptr)
        return 0;
    juce::ignoreUnused (xml->toString());
    if (auto drawable = juce::Drawable::createFromSVG (*xml))
    {
        juce::Image image (juce::Image::ARGB, 64, 48, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        drawable->drawWithin (g, image.getBounds().toFloat(), juce::RectanglePlacement::centred, 1.0f);
    }
    return 0;
}
