// Any bytes as a stored SVG report beside a recording that cannot be decoded: read from the file,
// parsed as the analysis view parses it and drawn into a small image, as the view shows it.
#include "FuzzSupport.h"

#include "viewers/AnalysisReportFile.h"

#include <juce_gui_basics/juce_gui_basics.h>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    lab::fuzz::initialiseMessageThread();

    const auto file = lab::fuzz::writeInput ("analysis.svg", data, size);
    const auto report = lab::plots::parseReportText (lab::plots::readReportText (file));
    if (report == nullptr)
        return 0;
    if (auto drawable = juce::Drawable::createFromSVG (*report))
    {
        juce::Image image (juce::Image::ARGB, 64, 48, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        drawable->drawWithin (g, image.getBounds().toFloat(), juce::RectanglePlacement::centred, 1.0f);
    }
    return 0;
}
