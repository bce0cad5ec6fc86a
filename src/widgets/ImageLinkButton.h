#pragma once

#include "widgets/LinkOpener.h"
#include "widgets/TouchButton.h"

namespace lab::ui
{
// An image on a rounded plate that opens its link target when tapped or clicked (never at the
// end of a scroll drag). Shows its target as the tooltip and a pointing hand over it.
class ImageLinkButton : public touchScroll::Button<juce::Button>
{
public:
    ImageLinkButton (const juce::String& name, const juce::Image& image, const juce::String& target,
                     LinkOpener opener);

    // True when the image is valid and at least 1 x 1.
    bool hasImage() const noexcept;

    const juce::Image& getImage() const noexcept { return image; }
    const juce::String& getLinkTarget() const noexcept { return linkTarget; }

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
    void clicked() override;

private:
    juce::Image image;
    juce::String linkTarget;
    LinkOpener opener;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImageLinkButton)
};
} // namespace lab::ui
