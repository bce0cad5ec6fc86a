/*
 * Checks the About overlay in two stages that share one overlay object. checkAboutContent opens
 * it, compares its labels and links, and clicks each link with an opener that records targets
 * instead of launching them. It leaves the overlay hidden but alive, and checkAboutLayout then
 * fits that same overlay to one screen shape per call and saves pictures for some of them. Without
 * an overlay, the layout stage does nothing.
 */
#include "smoke/LayoutCheckSteps.h"

#include "model/ProgramVersion.h"
#include "smoke/LayoutSafety.h"
#include "smoke/SyntheticInput.h"
#include "ui/MobileLab.h"

#include <memory>

namespace lab::smoke::layoutCheck
{
namespace
{
// The eight links in the order of their targets below.
std::vector<juce::Button*> links (lab::ui::AboutOverlay& about)
{
    return { &about.makerLogoLink, &about.productPageLink, &about.frameworkLink,   &about.bugReportLink,
             &about.suggestionsLink, &about.privacyLink,   &about.termsLink,       &about.otherProductLink };
}

// Compared position by position with linkTargets and with the recorded clicks, so a new link must
// take the same place in all three lists. The product page stands twice, once for the logo and
// once for the text link.
juce::StringArray expectedTargets()
{
    using namespace lab::ui::aboutLinks;
    return { productPage,
             productPage,
             frameworkSite,
             juce::String ("mailto:") + bugReportAddress,
             juce::String ("mailto:") + suggestionsAddress,
             privacyPage,
             termsPage,
             otherProductPage };
}

juce::StringArray linkTargets (lab::ui::AboutOverlay& about)
{
    return { about.makerLogoLink.getLinkTarget(),   about.productPageLink.getLinkTarget(),
             about.frameworkLink.getLinkTarget(),   about.bugReportLink.getLinkTarget(),
             about.suggestionsLink.getLinkTarget(), about.privacyLink.getLinkTarget(),
             about.termsLink.getLinkTarget(),       about.otherProductLink.getLinkTarget() };
}
} // namespace

void checkAboutContent (MobileLab& screen)
{
    // The card holds the opener for as long as it lives: the list lives as long as the card.
    auto opened = std::make_shared<juce::StringArray>();
    // The opener only notes the target, so the clicks below start no browser or mail program.
    screen.showAbout ([opened] (const juce::String& target) { opened->add (target); });
    auto* about = screen.dialogs.aboutOverlay.get();

    // The null test comes first and guards both the rest of this condition and the later uses of
    // the pointer.
    require (about != nullptr && about->wordmark.isValid() && about->wordmark.getWidth() >= 1
                 && about->wordmark.getHeight() >= 1 && about->makerLogoLink.hasImage()
                 && about->productLine.getText().contains ("ZOLV Tool")
                 && about->productLine.getText().contains (lab::makeVersionText (lab::programVersion()))
                 && about->frameworkLink.getButtonText().contains ("Powered by JUCE"),
             "About overlay failed to initialize logos or version labels");

    const auto targets = expectedTargets();
    require (linkTargets (*about) == targets, "About overlay link targets mismatch");

    for (auto* link : links (*about))
        tapCentre (*link);
    // Equality also covers count and order: a link that fired twice, or not at all, would shift
    // the list and fail.
    require (*opened == targets, "Clicking About overlay links did not dispatch all expected URLs");

    // Emptied so that anything found after the drag can only have come from the drag.
    opened->clear();
    // Lets the viewport scroll on a drag from any input source; the default mode leaves out
    // sources that can hover, such as a mouse.
    about->viewport.setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::all);
    auto& link = about->productPageLink;
    // The pointer moves 18 units up, from y 20 to y 2. That is still within the link's own top
    // edge, so a missing click is due to the scroll and not to a release outside the button.
    const juce::Point<float> pressPoint (20.0f, 20.0f), endPoint (20.0f, 2.0f);
    const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
    link.mouseDown (makeMouseEvent (link, pressPoint, pressPoint, left, false));
    link.mouseDrag (makeMouseEvent (link, endPoint, pressPoint, left, true));
    link.mouseUp (makeMouseEvent (link, endPoint, pressPoint, {}, true));
    // Back to the JUCE default, so the later layout checks meet the overlay's usual scrolling.
    about->viewport.setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::nonHover);
    require (opened->isEmpty(), "Scrolling across About link unexpectedly opened URL");

    // Hidden, not closed, because checkAboutLayout works on this same overlay.
    about->setVisible (false);
}

void checkAboutLayout (MobileLab& screen, const juce::String& name, juce::Rectangle<int> safe, const juce::File& previews)
{
    auto* about = screen.dialogs.aboutOverlay.get();
    if (about == nullptr)
        return;

    about->setBounds (screen.getLocalBounds());
    // Placed before the bounds are read, since the card and the Done button get their positions
    // for this safe area here.
    about->layoutCard (safe);
    bool touchable = liesInside (about->getCardBounds(), safe) && liesInside (about->doneButton.getBounds(), safe)
                     && about->doneButton.getHeight() >= 44;
    // The casts give the braced list one element type, which the loop needs because the links are
    // different classes.
    for (juce::Component* link : { (juce::Component*) &about->makerLogoLink, (juce::Component*) &about->productPageLink,
                                   (juce::Component*) &about->frameworkLink, (juce::Component*) &about->bugReportLink,
                                   (juce::Component*) &about->suggestionsLink, (juce::Component*) &about->otherProductLink })
        touchable = touchable && link->getHeight() >= 44;
    require (touchable, name + ": About overlay controls outside safe area or below 44pt");

    // The checks above run for every name passed in; pictures are limited to these three shapes.
    if (name != "island-portrait" && name != "desktop-1280" && name != "small-phone")
        return;
    about->setVisible (true);
    savePreview (screen, previews.getChildFile (name + "-about.png"), "Cannot save About overlay preview");
    about->setVisible (false);
    if (name == "island-portrait")
    {
        // The content height lies past the last scroll position and the viewport limits it:
        // content of 2000 in a view of 800 stops at 1200, which shows the footer. The position is
        // then set back to the top for whatever is checked next.
        screen.pages.mainViewport.setViewPosition (0, screen.pages.mainContent.getHeight());
        savePreview (screen, previews.getChildFile ("island-portrait-bottom.png"), "Cannot save bottom About footer preview");
        screen.pages.mainViewport.setViewPosition (0, 0);
    }
}
} // namespace lab::smoke::layoutCheck
