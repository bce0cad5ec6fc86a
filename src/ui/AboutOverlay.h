#pragma once

#include "ui/AboutLayoutRules.h"
#include "widgets/ImageLinkButton.h"
#include "widgets/LinkOpener.h"
#include "widgets/TextLinkButton.h"
#include "widgets/TouchButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace lab::ui
{
// Where the About card's links lead and who they name.
namespace aboutLinks
{
inline constexpr const char* productPage = "https://kelvaro.com/zolv-tool";
inline constexpr const char* frameworkSite = "https://juce.com";
inline constexpr const char* bugReportAddress = "zolv-bugs@kelvaro.com";
inline constexpr const char* suggestionsAddress = "zolv-ideas@kelvaro.com";
inline constexpr const char* privacyPage = "https://kelvaro.com/zolv-tool/privacy";
inline constexpr const char* termsPage = "https://kelvaro.com/zolv-tool/terms";
inline constexpr const char* otherProductName = "Kelvaro Pocket Scope";
inline constexpr const char* otherProductPage = "https://apps.apple.com/app/kelvaro-pocket-scope/id1000000000";
inline constexpr const char* authorName = "Kelvaro Audio";
} // namespace aboutLinks

// The About card over the whole main screen: dims the screen and shows a centred card with a
// header ("About" and "Done") and a scrolling body with the wordmark, the product line, the
// maker's logo, the links and the author line. Done, Escape or a click outside the card calls
// the close callback once; every link gets a copy of the link opener (the desktop's browser or
// mail program when none is given). The overlay never deletes itself (its owner does, later, from a
// posted call). It adds itself to its parent and follows the parent's size. Message thread.
class AboutOverlay : public juce::Component, public juce::ComponentListener
{
public:
    AboutOverlay (juce::Component& parent, std::function<void()> onClose, LinkOpener opener);
    ~AboutOverlay() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;

    // Places the card in an area of the overlay and lays out its body.
    void layoutCard (juce::Rectangle<int> area);

    // Lays the body out for a width and returns its height.
    int layoutBody (int width);

    bool isClosed() const noexcept { return closed; }
    juce::Rectangle<int> getCardBounds() const noexcept { return cardBounds; }

    // The scrolling body: paints the wordmark and the two dividers.
    class BodyComponent : public juce::Component
    {
    public:
        explicit BodyComponent (AboutOverlay& owner);
        void paint (juce::Graphics& g) override;

    private:
        AboutOverlay& owner;
    };

    juce::Image wordmark;
    juce::Label titleLabel;
    touchScroll::Button<juce::TextButton> doneButton { "Done" };
    juce::Viewport viewport;
    BodyComponent body { *this };
    juce::Label productLine, byLabel, authorLine, bugLabel, suggestionsLabel, moreLabel, separatorLabel;
    ImageLinkButton makerLogoLink;
    TextLinkButton productPageLink, frameworkLink, bugReportLink, suggestionsLink, privacyLink, termsLink,
        otherProductLink;

    juce::Rectangle<int> cardBounds, wordmarkBounds;
    int headerDividerY = 0, firstBodyDividerY = 0, secondBodyDividerY = 0;

private:
    void closeOnce();
    AboutBodyMetrics measure() const;

    juce::Component& parent;
    std::function<void()> onClose;
    bool pressStartedOutside = false;
    bool closed = false;
    std::shared_ptr<void> safeAreaSubscription;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutOverlay)
};
} // namespace lab::ui
