// The About card over the real main screen: what it shows, the eight link targets handed to the
// opener in order (and none at the end of a scroll drag), closing by Done, Escape and a click
// outside, once only, and the screen deleting it later.
#include "InputFocus.h"
#include "ScreenTest.h"
#include "support/TestSupport.h"
#include "ui/MobileLab.h"
#include "widgets/EmbeddedImage.h"

#include <gtest/gtest.h>

namespace
{
using lab::ui::AboutOverlay;
namespace links = lab::ui::aboutLinks;

class About : public lab::test::ScreenTest
{
};

juce::MouseEvent mouseEvent (juce::Component& c, juce::Point<float> at, juce::Point<float> pressedAt, bool pressed,
                             bool dragged)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(),
             at,
             pressed ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys(),
             pressed ? 1.0f : 0.0f,
             0.0f, 0.0f, 0.0f, 0.0f,
             &c, &c, now, pressedAt, now, 1, dragged };
}

// Press and release at a point of the component, as a tap or a click does.
void click (juce::Component& c, juce::Point<float> at)
{
    c.mouseDown (mouseEvent (c, at, at, true, false));
    c.mouseUp (mouseEvent (c, at, at, false, false));
}

void tapCentre (juce::Component& c)
{
    click (c, c.getLocalBounds().getCentre().toFloat());
}

juce::StringArray expectedTargets()
{
    return { links::productPage, links::productPage, links::frameworkSite,
             juce::String ("mailto:") + links::bugReportAddress, juce::String ("mailto:") + links::suggestionsAddress,
             links::privacyPage, links::termsPage, links::otherProductPage };
}

std::vector<juce::Button*> linksInOrder (AboutOverlay& overlay)
{
    return { &overlay.makerLogoLink, &overlay.productPageLink, &overlay.frameworkLink, &overlay.bugReportLink,
             &overlay.suggestionsLink, &overlay.privacyLink, &overlay.termsLink, &overlay.otherProductLink };
}

TEST_F (About, aboutButtonOpensTheCardOverTheScreen)
{
    MobileLab screen;
    screen.setSize (800, 900);
    screen.controls.aboutButton.triggerClick();
    ASSERT_TRUE (lab::test::pumpMessagesUntil ([&] { return screen.dialogs.aboutOverlay != nullptr; }, 2000));
    auto& overlay = *screen.dialogs.aboutOverlay;

    EXPECT_EQ (overlay.getParentComponent(), &screen);
    EXPECT_EQ (screen.getChildren().getLast(), &overlay);
    EXPECT_EQ (overlay.getBounds(), screen.getLocalBounds());
    EXPECT_TRUE (overlay.getWantsKeyboardFocus());
    EXPECT_FALSE (overlay.getMouseClickGrabsKeyboardFocus());

    EXPECT_EQ (overlay.titleLabel.getText(), "About");
    EXPECT_EQ (overlay.productLine.getText(), "ZOLV Tool v1.0");
    EXPECT_EQ (overlay.frameworkLink.getButtonText(),
               juce::String ("Powered by JUCE v") + juce::String (JUCE_MAJOR_VERSION) + "."
                   + juce::String (JUCE_MINOR_VERSION) + "." + juce::String (JUCE_BUILDNUMBER));
    EXPECT_EQ (overlay.authorLine.getText(), juce::String ("Author: ") + links::authorName);
    EXPECT_EQ (overlay.privacyLink.getButtonText(), "Privacy Policy");
    EXPECT_EQ (overlay.termsLink.getButtonText(), "Terms & Conditions");
    EXPECT_EQ (overlay.otherProductLink.getButtonText(), juce::String (links::otherProductName) + " (App Store)");
    EXPECT_EQ (overlay.bugReportLink.getButtonText(), links::bugReportAddress);
    EXPECT_EQ (overlay.productPageLink.getButtonText(), links::productPage);
    EXPECT_EQ (overlay.wordmark.getWidth(), 1944);
    EXPECT_EQ (overlay.wordmark.getHeight(), 809);
    EXPECT_TRUE (overlay.makerLogoLink.hasImage());
    EXPECT_EQ (overlay.makerLogoLink.getTitle(), "kelvaro website");

    // An 800 x 900 screen: a card 480 wide, inside the screen, links and Done at least 44 high,
    // each link's tooltip its target, and a body that never scrolls sideways.
    EXPECT_EQ (overlay.getCardBounds().getWidth(), 480);
    EXPECT_TRUE (screen.getLocalBounds().contains (overlay.getCardBounds()));
    EXPECT_GE (overlay.doneButton.getHeight(), 44);
    const auto targets = expectedTargets();
    const auto buttons = linksInOrder (overlay);
    for (size_t i = 0; i < buttons.size(); ++i)
    {
        EXPECT_GE (buttons[i]->getHeight(), 44) << i;
        EXPECT_EQ (buttons[i]->getTooltip(), targets[(int) i]) << i;
        EXPECT_TRUE (overlay.body.getLocalBounds().contains (buttons[i]->getBounds())) << i;
    }
    EXPECT_LE (overlay.body.getWidth(), overlay.viewport.getMaximumVisibleWidth());

    // The card follows the screen: a phone gives a card 370 wide.
    screen.setSize (390, 844);
    EXPECT_EQ (overlay.getBounds(), screen.getLocalBounds());
    EXPECT_EQ (overlay.getCardBounds().getWidth(), 370);

    // A second opening replaces the first; the screen deletes the open one when it goes.
    juce::Component::SafePointer<AboutOverlay> first (&overlay);
    screen.showAbout();
    EXPECT_EQ (first.getComponent(), nullptr);
    ASSERT_NE (screen.dialogs.aboutOverlay, nullptr);
}

TEST_F (About, linksGoToTheOpenerInOrderAndNotAtTheEndOfAScroll)
{
    MobileLab screen;
    juce::StringArray opened;
    screen.showAbout ([&opened] (const juce::String& target) { opened.add (target); });
    auto& overlay = *screen.dialogs.aboutOverlay;

    for (auto* link : linksInOrder (overlay))
        tapCentre (*link);
    EXPECT_EQ (opened, expectedTargets());

    // With the body scrolling on drag for every input, a press dragged up over a link scrolls.
    opened.clear();
    overlay.viewport.setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::all);
    auto& link = overlay.productPageLink;
    const juce::Point<float> start (20.0f, 20.0f), end (20.0f, 2.0f);
    link.mouseDown (mouseEvent (link, start, start, true, false));
    link.mouseDrag (mouseEvent (link, end, start, true, true));
    link.mouseUp (mouseEvent (link, end, start, false, true));
    EXPECT_TRUE (opened.isEmpty()) << opened.joinIntoString (", ");
    EXPECT_FALSE (overlay.isClosed());
}

TEST_F (About, closesByDoneAndByAPlainClickOutside)
{
    MobileLab screen;
    screen.setSize (800, 900);

    screen.showAbout();
    screen.dialogs.aboutOverlay->doneButton.triggerClick();
    ASSERT_TRUE (lab::test::pumpMessagesUntil ([&] { return screen.dialogs.aboutOverlay == nullptr; }, 2000));

    screen.showAbout();
    auto& overlay = *screen.dialogs.aboutOverlay;
    const auto card = overlay.getCardBounds().toFloat();
    const juce::Point<float> outside (4.0f, 4.0f), otherOutside (790.0f, 890.0f);

    // Released inside the card, dragged, or pressed inside: stays open.
    overlay.mouseDown (mouseEvent (overlay, outside, outside, true, false));
    overlay.mouseUp (mouseEvent (overlay, card.getCentre(), outside, false, false));
    overlay.mouseDown (mouseEvent (overlay, outside, outside, true, false));
    overlay.mouseUp (mouseEvent (overlay, otherOutside, outside, false, true));
    overlay.mouseDown (mouseEvent (overlay, card.getCentre(), card.getCentre(), true, false));
    overlay.mouseUp (mouseEvent (overlay, outside, card.getCentre(), false, false));
    lab::test::pumpMessages (30);
    ASSERT_NE (screen.dialogs.aboutOverlay, nullptr);
    EXPECT_FALSE (overlay.isClosed());

    click (overlay, outside);
    EXPECT_TRUE (overlay.isClosed());
    ASSERT_TRUE (lab::test::pumpMessagesUntil ([&] { return screen.dialogs.aboutOverlay == nullptr; }, 2000));
    for (auto* child : screen.getChildren())
        EXPECT_EQ (dynamic_cast<AboutOverlay*> (child), nullptr);
}

TEST_F (About, aPostedCloseClosesOnlyTheCardItWasPostedFor)
{
    MobileLab screen;
    screen.setSize (800, 900);

    // Escape on one card, then a new card before the posted close arrives: the new one stays.
    screen.showAbout();
    EXPECT_TRUE (screen.dialogs.aboutOverlay->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    screen.showAbout();
    auto* second = screen.dialogs.aboutOverlay.get();
    ASSERT_NE (second, nullptr);
    lab::test::pumpMessages (100);
    EXPECT_EQ (screen.dialogs.aboutOverlay.get(), second);
    EXPECT_FALSE (second->isClosed());

    second->doneButton.triggerClick();
    EXPECT_TRUE (lab::test::pumpMessagesUntil ([&] { return screen.dialogs.aboutOverlay == nullptr; }, 2000));
}

TEST (AboutCard, embeddedImagesByFileName)
{
    EXPECT_EQ (lab::ui::loadEmbeddedImage ("zolv-launch-wordmark.png").getBounds(), juce::Rectangle<int> (0, 0, 1944, 809));
    EXPECT_EQ (lab::ui::loadEmbeddedImage ("kelvaro.png").getBounds(), juce::Rectangle<int> (0, 0, 987, 250));
    for (const auto* name : { "kelvaro_png", "other.png", "" })
        EXPECT_FALSE (lab::ui::loadEmbeddedImage (name).isValid()) << name;
}

TEST (AboutCard, closesOnceWhicheverWayComesFirst)
{
    juce::Component parent;
    parent.setSize (400, 600);
    int closes = 0;
    {
        AboutOverlay overlay (parent, [&closes] { ++closes; }, {});
        EXPECT_FALSE (overlay.keyPressed (juce::KeyPress ('a')));
        EXPECT_EQ (closes, 0);
        EXPECT_TRUE (overlay.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
        EXPECT_EQ (closes, 1);
        overlay.doneButton.triggerClick();
        lab::test::pumpMessages (30);
        click (overlay, { 2.0f, 2.0f });
        EXPECT_TRUE (overlay.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
        EXPECT_EQ (closes, 1);
        EXPECT_EQ (parent.getNumChildComponents(), 1);
    }
    EXPECT_EQ (parent.getNumChildComponents(), 0);
}

TEST_F (About, escapeReachesTheCardThroughTheWindow)
{
    MobileLab screen;
    screen.setSize (800, 900);
    screen.addToDesktop (0);
    screen.setVisible (true);
    auto* peer = screen.getPeer();
    ASSERT_NE (peer, nullptr);
    // The display is shared with the other tests running at the same time, whose windows take the
    // input focus too: it is asked for until the window and the editor hold it, as long as a
    // loaded machine needs.
    ASSERT_TRUE (lab::test::pumpMessagesUntil ([&]
    {
        lab::test::giveInputFocus (screen.getWindowHandle());
        if (! peer->isFocused())
            return false;
        screen.controls.searchEditor.grabKeyboardFocus();
        return screen.controls.searchEditor.hasKeyboardFocus (false);
    }, 30000)) << "the test display gave the window no input focus";

    screen.showAbout();
    ASSERT_NE (screen.dialogs.aboutOverlay, nullptr);
    EXPECT_FALSE (screen.controls.searchEditor.hasKeyboardFocus (false));
    EXPECT_TRUE (screen.dialogs.aboutOverlay->hasKeyboardFocus (false));

    // Other keys pass the card by; Escape closes it, and the screen deletes it afterwards.
    peer->handleKeyPress (juce::KeyPress ('x'));
    EXPECT_FALSE (screen.dialogs.aboutOverlay->isClosed());
    EXPECT_TRUE (peer->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_TRUE (screen.dialogs.aboutOverlay->isClosed());
    EXPECT_TRUE (lab::test::pumpMessagesUntil ([&] { return screen.dialogs.aboutOverlay == nullptr; }, 2000));
    screen.removeFromDesktop();
}
} // namespace
