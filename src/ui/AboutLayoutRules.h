#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>

// The arithmetic of the About card: where the card sits in an area and where each piece of its
// scrolling body goes for a body width. The overlay measures its texts and images and applies
// the answers; the rules themselves need no window.
namespace lab::ui
{
// Aspect ratios used when an image is missing.
constexpr double defaultWordmarkAspect = 2.4029667;
constexpr double defaultLogoAspect = 3.948;

struct AboutCardLayout
{
    juce::Rectangle<int> card, title, done, viewport;
    int headerDividerY = 0;
    int bodyWidth = 1;   // the width the card height was measured with
};

// The card for an area; the body height for a width decides the card's height.
AboutCardLayout aboutCardLayout (juce::Rectangle<int> area, const std::function<int (int)>& bodyHeight);

// What the body layout needs to know of the overlay's texts and images: image aspects (0 or
// below when the image is missing), the links' preferred widths and the row labels' text widths.
struct AboutBodyMetrics
{
    double wordmarkAspect = 0.0, logoAspect = 0.0;
    int productLinkWidth = 0, frameworkLinkWidth = 0, bugLinkWidth = 0, suggestionsLinkWidth = 0,
        privacyLinkWidth = 0, termsLinkWidth = 0, otherProductLinkWidth = 0;
    int bugLabelWidth = 0, suggestionsLabelWidth = 0, moreLabelWidth = 0;
};

// A label followed by its link: side by side when they fit, else the label centred above.
struct AboutLinkRow
{
    juce::Rectangle<int> label, link;
    bool stacked = false;
};

struct AboutBodyLayout
{
    juce::Rectangle<int> wordmark, productLine, by, logo, productLink, frameworkLink, author;
    AboutLinkRow bug, suggestions, more;
    juce::Rectangle<int> privacyLink, separator, termsLink;
    bool separatorShown = true;
    int firstDividerY = 0, secondDividerY = 0;
    int height = 0;
};

AboutBodyLayout aboutBodyLayout (const AboutBodyMetrics& metrics, int width);
} // namespace lab::ui
