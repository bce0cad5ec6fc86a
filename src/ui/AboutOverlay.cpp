/*
 * Shows the About card as a child laid over its parent and ends it through one close callback. The
 * constructor fills the labels and links, hangs them in the scrolled body and, as its last steps,
 * sizes the overlay, which starts the first layout. Every layout runs from resized through
 * layoutCard to layoutBody, where measured widths and image aspects go into the layout rules and
 * the resulting rectangles come back. Both paint methods draw from the bounds and divider
 * positions those layouts stored. Done, Escape and a click on the shade meet in closeOnce.
 */
#include "ui/AboutOverlay.h"

#include "model/ProgramVersion.h"
#include "platform/MobilePlatform.h"
#include "widgets/EmbeddedImage.h"
#include "widgets/LabColourScheme.h"

#include <cmath>

namespace lab::ui
{
namespace
{
// An empty opener is replaced here, so a link built with the result can call it without a test.
// The parameter is taken by value, which gives each caller its own copy.
LinkOpener withDefault (LinkOpener opener)
{
    if (opener)
        return opener;
    return [] (const juce::String& target) { lab::mobilePlatform::openLink (target); };
}

juce::String applicationVersion()
{
    // There is no application instance when the code runs outside a JUCE application, and an
    // instance may report an empty version; both cases fall through to the program's own version.
    if (auto* app = juce::JUCEApplicationBase::getInstance())
    {
        const auto version = app->getApplicationVersion();
        if (version.isNotEmpty())
            return version;
    }
    return lab::programVersion();
}

double aspectOf (const juce::Image& image)
{
    // The cast comes before the division, as integer division would turn 480 x 200 into 2 instead
    // of 2.4. A missing image gives 0, the value the layout rules take as "no image".
    return image.isValid() && image.getHeight() > 0 ? static_cast<double> (image.getWidth()) / image.getHeight() : 0.0;
}

// A minimumScale of 0 leaves the label's own squeeze limit alone. Labels refuse keyboard focus so
// that a click on one does not take it from the overlay.
void styleLabel (juce::Label& label, const juce::String& text, float height, bool bold, juce::uint32 colour,
                 juce::Justification justification, float minimumScale = 0.0f)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (juce::Font (height, bold ? juce::Font::bold : juce::Font::plain));
    label.setColour (juce::Label::textColourId, juce::Colour (colour));
    label.setJustificationType (justification);
    if (minimumScale > 0.0f)
        label.setMinimumHorizontalScale (minimumScale);
    label.setMouseClickGrabsKeyboardFocus (false);
    label.setWantsKeyboardFocus (false);
}

// Rounded up, so a text 71.2 wide asks for 72 and is not short by a fraction of a pixel. Font and
// text must be set before, so styleLabel has to run first.
int textWidth (const juce::Label& label)
{
    return static_cast<int> (std::ceil (label.getFont().getStringWidthFloat (label.getText())));
}

// The justification is set again on every layout because a row can change between stacked and side
// by side as the width changes. Side by side, the text is pushed right so that it ends next to its
// link.
void placeRow (juce::Label& label, juce::Component& link, const AboutLinkRow& row)
{
    label.setBounds (row.label);
    label.setJustificationType (row.stacked ? juce::Justification::centred : juce::Justification::centredRight);
    link.setBounds (row.link);
}
} // namespace

// Runs while the overlay's members are still being built, so it may only keep the reference and
// must not read the owner's later members.
AboutOverlay::BodyComponent::BodyComponent (AboutOverlay& overlay)
    : owner (overlay)
{
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
}

void AboutOverlay::BodyComponent::paint (juce::Graphics& g)
{
    if (owner.wordmark.isValid())
    {
        // Images are drawn with the context's current opacity, so it is set to full first.
        g.setOpacity (1.0f);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImage (owner.wordmark, owner.wordmarkBounds.toFloat(), juce::RectanglePlacement::centred);
    }

    g.setColour (juce::Colour (lab::colours::aboutDivider).withAlpha (0.45f));
    // Ends 20 pixels before the right edge but never left of 21: a body 30 wide gets a line from
    // 20 to 21 rather than one running backwards.
    const auto right = static_cast<float> (std::max (getWidth() - 20, 21));
    for (const auto y : { owner.firstBodyDividerY, owner.secondBodyDividerY })
        g.drawLine (20.0f, static_cast<float> (y), right, static_cast<float> (y), 1.0f);
}

// The opener is copied for each link and never moved, since a move into one link would leave
// nothing dependable for the next.
AboutOverlay::AboutOverlay (juce::Component& parentComponent, std::function<void()> closeCallback,
                            LinkOpener linkOpener)
    : wordmark (loadEmbeddedImage ("zolv-launch-wordmark.png")),
      makerLogoLink ("kelvaro website", loadEmbeddedImage ("kelvaro.png"), aboutLinks::productPage,
                     withDefault (linkOpener)),
      productPageLink (aboutLinks::productPage, aboutLinks::productPage, withDefault (linkOpener), 14.0f),
      frameworkLink ("Powered by " + juce::SystemStats::getJUCEVersion(), aboutLinks::frameworkSite,
                     withDefault (linkOpener), 14.0f),
      bugReportLink (aboutLinks::bugReportAddress, juce::String ("mailto:") + aboutLinks::bugReportAddress,
                     withDefault (linkOpener), 13.5f),
      suggestionsLink (aboutLinks::suggestionsAddress, juce::String ("mailto:") + aboutLinks::suggestionsAddress,
                       withDefault (linkOpener), 13.5f),
      privacyLink ("Privacy Policy", aboutLinks::privacyPage, withDefault (linkOpener), 13.5f),
      termsLink ("Terms & Conditions", aboutLinks::termsPage, withDefault (linkOpener), 13.5f),
      otherProductLink (juce::String (aboutLinks::otherProductName) + " (App Store)", aboutLinks::otherProductPage,
                        withDefault (linkOpener), 13.5f),
      parent (parentComponent), onClose (std::move (closeCallback))
{
    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (false);

    styleLabel (titleLabel, "About", 18.0f, true, lab::colours::aboutText, juce::Justification::centredLeft);
    addAndMakeVisible (titleLabel);
    doneButton.setWantsKeyboardFocus (false);
    doneButton.setMouseClickGrabsKeyboardFocus (false);
    doneButton.onClick = [this] { closeOnce(); };
    addAndMakeVisible (doneButton);

    // The body is a member of the overlay, so the viewport must not own it; true here would delete
    // it a second time.
    viewport.setViewedComponent (&body, false);
    // Only the vertical bar may appear, and without a bar the viewport does not scroll in either
    // direction.
    viewport.setScrollBarsShown (true, false, false, false);
    viewport.setScrollBarThickness (12);
    viewport.getVerticalScrollBar().setColour (juce::ScrollBar::trackColourId, juce::Colour (lab::colours::aboutScrollBarTrack));
    viewport.getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, juce::Colour (lab::colours::overlayScrollBarThumb));
    // Dragging scrolls for pointers that cannot hover, such as a finger; a mouse drag does not
    // scroll.
    viewport.setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::nonHover);
    viewport.setWantsKeyboardFocus (false);
    viewport.setMouseClickGrabsKeyboardFocus (false);
    addAndMakeVisible (viewport);

    styleLabel (productLine, lab::makeAppTitle (applicationVersion()), 18.5f, true, lab::colours::aboutText,
                juce::Justification::centred, 0.75f);
    styleLabel (byLabel, "by", 13.0f, false, lab::colours::aboutSecondaryText, juce::Justification::centred);
    styleLabel (authorLine, juce::String ("Author: ") + aboutLinks::authorName, 14.0f, false, lab::colours::aboutText,
                juce::Justification::centred, 0.75f);
    styleLabel (bugLabel, "Report a bug:", 13.5f, false, lab::colours::aboutSecondaryText, juce::Justification::centredRight);
    styleLabel (suggestionsLabel, "Suggestions:", 13.5f, false, lab::colours::aboutSecondaryText, juce::Justification::centredRight);
    styleLabel (moreLabel, "More on iOS:", 13.5f, false, lab::colours::aboutSecondaryText, juce::Justification::centredRight);
    // The middle dot is made from its code point, so it does not depend on the encoding of the
    // source text.
    styleLabel (separatorLabel, juce::String::charToString (static_cast<juce::juce_wchar> (0x00b7)), 13.5f, false,
                lab::colours::aboutSecondaryText, juce::Justification::centred);

    // These go into the body and not the overlay, so they scroll with it and their bounds are in
    // body coordinates.
    juce::Component* const bodyChildren[] = { &productLine,      &byLabel,         &makerLogoLink,   &productPageLink,
                                              &frameworkLink,    &authorLine,      &bugLabel,        &bugReportLink,
                                              &suggestionsLabel, &suggestionsLink, &privacyLink,     &separatorLabel,
                                              &termsLink,        &moreLabel,       &otherProductLink };
    for (auto* child : bodyChildren)
        body.addAndMakeVisible (child);

    parent.addAndMakeVisible (this);
    parent.addComponentListener (this);
    // The safe pointer turns null when the overlay is deleted, so a late notification does
    // nothing. It calls resized directly because setting unchanged bounds would not start a
    // layout.
    juce::Component::SafePointer<AboutOverlay> safeOverlay (this);
    safeAreaSubscription = lab::mobilePlatform::subscribeSafeArea ([safeOverlay]
    {
        if (auto* overlay = safeOverlay.getComponent())
            overlay->resized();
    });
    // Comes after all children and texts are in place, because the size change calls resized,
    // which measures them at once.
    setBounds (parent.getLocalBounds());
    toFront (false);
}

// The callbacks are cut off first, then the body is detached, since it is declared after the
// viewport and so destroyed before it. The parent must still be alive here.
AboutOverlay::~AboutOverlay()
{
    safeAreaSubscription.reset();
    parent.removeComponentListener (this);
    viewport.setViewedComponent (nullptr, false);
    parent.removeChildComponent (this);
}

void AboutOverlay::closeOnce()
{
    if (closed)
        return;
    // Set before the callback, so a second click or a nested call made while the callback runs
    // finds the overlay closed.
    closed = true;
    if (onClose)
        onClose();
}

void AboutOverlay::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (lab::colours::aboutShade).withAlpha (0.84f));

    const auto card = cardBounds.toFloat();
    g.setColour (juce::Colour (lab::colours::aboutCardBackground));
    g.fillRoundedRectangle (card, 12.0f);
    g.setColour (juce::Colour (lab::colours::aboutCardOutline));
    // Moved in by half a pixel so that the one-pixel outline covers whole pixels: with the card's
    // edge at 10 the line is centred on 10.5 and fills 10 to 11.
    g.drawRoundedRectangle (card.reduced (0.5f), 12.0f, 1.0f);

    g.setColour (juce::Colour (lab::colours::aboutDivider).withAlpha (0.45f));
    g.drawLine (card.getX() + 14.0f, static_cast<float> (headerDividerY), card.getRight() - 14.0f,
                static_cast<float> (headerDividerY), 1.0f);
}

void AboutOverlay::resized()
{
    layoutCard (getLocalBounds());
}

void AboutOverlay::componentMovedOrResized (juce::Component& component, bool, bool)
{
    if (&component == &parent)
        setBounds (parent.getLocalBounds());
}

bool AboutOverlay::keyPressed (const juce::KeyPress& key)
{
    // Other keys are reported as unused, so they can travel on to the parent components.
    if (key != juce::KeyPress::escapeKey)
        return false;
    closeOnce();
    return true;
}

void AboutOverlay::mouseDown (const juce::MouseEvent& event)
{
    pressStartedOutside = ! cardBounds.contains (event.getPosition());
}

// Closing needs both press and release on the shade without a drag between them. A press inside
// the card that ends outside, or a swipe across the shade, leaves the card open. The flag is
// cleared before the tests so it cannot carry over to the next press.
void AboutOverlay::mouseUp (const juce::MouseEvent& event)
{
    if (! pressStartedOutside)
        return;
    pressStartedOutside = false;
    if (cardBounds.contains (event.getPosition()) || event.mouseWasDraggedSinceMouseDown())
        return;
    closeOnce();
}

void AboutOverlay::layoutCard (juce::Rectangle<int> area)
{
    // The height callback really moves the body's children for each width it is asked about, so
    // whatever width came last is replaced below by a layout for the viewport's true width.
    const auto layout = aboutCardLayout (area, [this] (int width) { return layoutBody (width); });
    cardBounds = layout.card;
    headerDividerY = layout.headerDividerY;
    titleLabel.setBounds (layout.title);
    doneButton.setBounds (layout.done);
    viewport.setBounds (layout.viewport);

    // Showing or hiding the scroll bar changes the width the body gets: lay it out once more then.
    const auto visibleWidth = std::max (1, viewport.getMaximumVisibleWidth());
    body.setSize (visibleWidth, layoutBody (visibleWidth));
    // If a 12-pixel bar appears in a viewport 400 wide, the second layout uses 388. The correction
    // is made once and not in a loop, so a bar that comes and goes cannot keep it running.
    const auto newWidth = std::max (1, viewport.getMaximumVisibleWidth());
    if (newWidth != visibleWidth)
        body.setSize (newWidth, layoutBody (newWidth));
    repaint();
}

// Measured anew for every layout, so a changed text or font is picked up without any cached width
// to refresh.
AboutBodyMetrics AboutOverlay::measure() const
{
    AboutBodyMetrics metrics;
    metrics.wordmarkAspect = aspectOf (wordmark);
    metrics.logoAspect = aspectOf (makerLogoLink.getImage());
    metrics.productLinkWidth = productPageLink.getPreferredWidth();
    metrics.frameworkLinkWidth = frameworkLink.getPreferredWidth();
    metrics.bugLinkWidth = bugReportLink.getPreferredWidth();
    metrics.suggestionsLinkWidth = suggestionsLink.getPreferredWidth();
    metrics.privacyLinkWidth = privacyLink.getPreferredWidth();
    metrics.termsLinkWidth = termsLink.getPreferredWidth();
    metrics.otherProductLinkWidth = otherProductLink.getPreferredWidth();
    metrics.bugLabelWidth = textWidth (bugLabel);
    metrics.suggestionsLabelWidth = textWidth (suggestionsLabel);
    metrics.moreLabelWidth = textWidth (moreLabel);
    return metrics;
}

// Places the children and stores the painted positions but does not size the body; the caller does
// that with the returned height.
int AboutOverlay::layoutBody (int width)
{
    const auto layout = aboutBodyLayout (measure(), width);
    wordmarkBounds = layout.wordmark;
    productLine.setBounds (layout.productLine);
    byLabel.setBounds (layout.by);
    makerLogoLink.setBounds (layout.logo);
    productPageLink.setBounds (layout.productLink);
    firstBodyDividerY = layout.firstDividerY;
    frameworkLink.setBounds (layout.frameworkLink);
    authorLine.setBounds (layout.author);
    placeRow (bugLabel, bugReportLink, layout.bug);
    placeRow (suggestionsLabel, suggestionsLink, layout.suggestions);
    privacyLink.setBounds (layout.privacyLink);
    separatorLabel.setVisible (layout.separatorShown);
    separatorLabel.setBounds (layout.separatorShown ? layout.separator : juce::Rectangle<int>());
    termsLink.setBounds (layout.termsLink);
    secondBodyDividerY = layout.secondDividerY;
    placeRow (moreLabel, otherProductLink, layout.more);
    // The wordmark and dividers are painted, not child components, so they can move without
    // anything else causing a redraw.
    body.repaint();
    return layout.height;
}
} // namespace lab::ui
