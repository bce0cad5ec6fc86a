#pragma once

#include "widgets/LinkOpener.h"
#include "widgets/TouchButton.h"

namespace lab::ui
{
// An underlined text that opens its link target when tapped or clicked (never at the end of a
// scroll drag). Shows its target as the tooltip and a pointing hand over it.
class TextLinkButton : public touchScroll::Button<juce::Button>
{
public:
    TextLinkButton (const juce::String& text, const juce::String& target, LinkOpener opener, float fontHeight);

    // The width of the text in the link's font, rounded up, plus 16.
    int getPreferredWidth() const;

    const juce::String& getLinkTarget() const noexcept { return linkTarget; }
    float getFontHeight() const noexcept { return fontHeight; }

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
    void clicked() override;

private:
    juce::String linkTarget;
    LinkOpener opener;
    float fontHeight;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TextLinkButton)
};
} // namespace lab::ui
