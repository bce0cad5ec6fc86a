// The real main screen laid out at phone, tablet and desktop shapes: panes inside the screen and
// apart, no horizontal scrolling, every control inside its card and clear of every other, the
// sections and the footer moving between the panes with the page, scroll positions surviving a
// relayout, and card 04 growing by the tempo map rows.
#include "ScreenTest.h"
#include "support/TestSupport.h"
#include "ui/MobileLab.h"

#include <gtest/gtest.h>

namespace
{
// Lays out a real MobileLab at fixed sizes and compares component bounds, visibility and parents
// with the expected arrangement. The shape test runs the general checks in expectUsableLayout on
// every page, and these hand each shown section panel to expectCardsHoldTheirControls. The other
// tests pin exact positions, scroll offsets and card heights for chosen sizes. Sections and footer
// change parent with page and width, so the checks look up where they are instead of assuming a
// pane. Settings changed without a notification need a call to layoutScreen before the bounds are
// read.
class ScreenLayout : public lab::test::ScreenTest
{
};

// Identifies a component in failure messages by its name, or by its C++ type when it has none,
// followed by any button or label text and its bounds. Label text is cut to 30 characters to keep
// messages short.
std::string describe (const juce::Component& c)
{
    auto text = c.getName().isNotEmpty() ? c.getName() : juce::String (typeid (c).name());
    if (auto* button = dynamic_cast<const juce::Button*> (&c))
        text << " \"" << button->getButtonText() << "\"";
    if (auto* label = dynamic_cast<const juce::Label*> (&c))
        text << " \"" << label->getText().substring (0, 30) << "\"";
    return (text << " " << c.getBounds().toString()).toStdString();
}

// Every visible control of a section panel lies inside one of its cards, below the card's title
// band, and overlaps no other visible control.
void expectCardsHoldTheirControls (const SectionPanel& panel, const std::string& shape)
{
    // Hidden controls are left out, since they take no space on screen and their bounds may date
    // from an earlier layout.
    std::vector<const juce::Component*> shown;
    for (auto* child : panel.getChildren())
        if (child->isVisible())
            shown.push_back (child);

    for (const auto* child : shown)
    {
        const auto bounds = child->getBounds();
        const bool inCard = std::any_of (panel.getHeadings().begin(), panel.getHeadings().end(), [&] (const auto& h)
        {
            // The top 32 pixels hold the card's title. In a card at y 100 with height 200, a
            // control must lie between y 132 and 300.
            return juce::Rectangle<int> (h.x, h.y + 32, h.width, h.height - 32).contains (bounds);
        });
        EXPECT_TRUE (inCard) << shape << ": " << describe (*child);
        // A control squeezed to zero width could still count as lying inside a card, so width is
        // checked separately.
        EXPECT_GT (bounds.getWidth(), 0) << shape << ": " << describe (*child);
    }
    // Starting j after i compares each pair once and never a control with itself. Controls that
    // merely share an edge do not intersect.
    for (size_t i = 0; i < shown.size(); ++i)
        for (size_t j = i + 1; j < shown.size(); ++j)
            EXPECT_FALSE (shown[i]->getBounds().intersects (shown[j]->getBounds()))
                << shape << ": " << describe (*shown[i]) << " overlaps " << describe (*shown[j]);

    // The controls were checked against the cards, so the cards in turn must fit the panel, or
    // both could run off it together.
    for (const auto& h : panel.getHeadings())
        EXPECT_TRUE (panel.getLocalBounds().contains (juce::Rectangle<int> (h.x, h.y, h.width, h.height)))
            << shape << ": card " << h.title;
}

// Visible together with every parent up to the screen (the screen itself is on no desktop).
bool shownOn (const juce::Component& screen, const juce::Component& c)
{
    // Reaching a null parent means the component is not under this screen at all, which counts as
    // not shown. The screen's own visibility is not examined.
    for (auto* p = &c; p != &screen; p = p->getParentComponent())
        if (p == nullptr || ! p->isVisible())
            return false;
    return true;
}

void expectUsableLayout (MobileLab& screen, const std::string& shape)
{
    const auto area = screen.getLocalBounds();
    // These parts stay put while the panes scroll. Their bounds are compared directly with one
    // another, which requires them to share the screen as parent.
    std::vector<const juce::Component*> fixed { &screen.controls.titleLabel, &screen.controls.statusLabel,
                                                &screen.controls.runButton,
                                                &screen.controls.stopButton };
    for (auto& tab : screen.pages.tabButtons)
        fixed.push_back (&tab);
    // A hidden pane is skipped because its bounds may overlap the visible one without any effect.
    for (auto* viewport : { &screen.pages.mainViewport, &screen.pages.evidenceViewport })
        if (viewport->isVisible())
            fixed.push_back (viewport);
    for (size_t i = 0; i < fixed.size(); ++i)
    {
        EXPECT_TRUE (area.contains (fixed[i]->getBounds())) << shape << ": " << describe (*fixed[i]);
        for (size_t j = i + 1; j < fixed.size(); ++j)
            EXPECT_FALSE (fixed[i]->getBounds().intersects (fixed[j]->getBounds()))
                << shape << ": " << describe (*fixed[i]) << " overlaps " << describe (*fixed[j]);
    }
    EXPECT_GE (screen.controls.runButton.getHeight(), 44) << shape;

    // No pane scrolls sideways; each panel shown in a pane lies inside its content.
    const std::pair<juce::Viewport*, juce::Component*> panes[] = { { &screen.pages.mainViewport,
                                                                     &screen.pages.mainContent },
                                                                   { &screen.pages.evidenceViewport,
                                                                     &screen.pages.evidenceContent } };
    for (const auto& [viewport, content] : panes)
    {
        if (! viewport->isVisible())
            continue;
        EXPECT_GE (viewport->getHeight(), 100) << shape;
        // The maximum visible width leaves out a vertical scroll bar, so content as wide as the
        // whole viewport would fail while that bar is showing.
        EXPECT_LE (content->getWidth(), viewport->getMaximumVisibleWidth()) << shape;
        for (auto* child : content->getChildren())
            if (child->isVisible())
                EXPECT_TRUE (content->getLocalBounds().contains (child->getBounds())) << shape << ": " << describe (*child);
    }

    // A panel can be visible itself inside a hidden pane, so shownOn checks its parents before its
    // cards are examined.
    for (const auto* panel : { &screen.pages.setupSections, &screen.pages.savedSections,
                               &screen.pages.evidenceSections })
        if (shownOn (screen, *panel))
            expectCardsHoldTheirControls (*panel, shape);

    // The footer closes the scrolled content of the pane that holds it.
    ASSERT_TRUE (screen.pages.footerPanel.isVisible()) << shape;
    // The footer sits in either pane's content depending on page and shape, so its present parent
    // is the one whose height counts.
    auto* footerContent = screen.pages.footerPanel.getParentComponent();
    // Eight pixels stay free below the footer: in content 1200 high its bottom edge is at 1192.
    EXPECT_EQ (screen.pages.footerPanel.getBottom() + 8, footerContent->getHeight()) << shape;
    EXPECT_GE (screen.controls.aboutButton.getHeight(), 44) << shape;
    EXPECT_TRUE (screen.pages.footerPanel.getLocalBounds().contains (screen.controls.aboutButton.getBounds())) << shape;
    EXPECT_FALSE (screen.controls.aboutButton.getBounds().intersects (screen.controls.versionLabel.getBounds()))
        << shape;
}

TEST_F (ScreenLayout, phoneTabletAndDesktopShapesOnEveryPage)
{
    struct Shape
    {
        const char* name;
        int width, height;
        // Whether page 0 shows both panes side by side at this size. The other pages show one pane
        // at any size.
        bool split;
    };
    // Both sides of the switch to split panes are covered: 768 and 844 wide stay single, 1024 and
    // wider split.
    const Shape shapes[] = {
        { "phone-portrait", 390, 844, false },  { "phone-landscape", 844, 390, false },
        { "start-size", 440, 860, false },      { "tablet-portrait", 768, 1024, false },
        { "tablet-landscape", 1024, 768, true }, { "desktop", 1360, 940, true },
        { "wide-desktop", 1920, 1080, true },
    };
    MobileLab screen;
    for (const auto& shape : shapes)
    {
        for (int page = 0; page < 4; ++page)
        {
            const auto name = std::string (shape.name) + " page " + std::to_string (page);
            screen.pages.pageIndex = page;
            screen.setSize (shape.width, shape.height);
            // Pages 1 to 3 reuse the size set for page 0, and setSize does nothing when the size
            // is unchanged, so the new page index takes effect only through this call.
            screen.layoutScreen (screen.getLocalBounds());
            expectUsableLayout (screen, name);

            EXPECT_EQ (screen.pages.tabButtons[0].getButtonText(), shape.split ? "Split" : "All") << name;
            // On a desktop, page 0 shows both panes. On a phone it shows the main pane alone, and
            // page 3 shows the evidence pane alone on either.
            const bool bothPanes = shape.split && page == 0;
            EXPECT_EQ (screen.pages.evidenceViewport.isVisible(), bothPanes || page == 3) << name;
            EXPECT_EQ (screen.pages.mainViewport.isVisible(), page != 3 || bothPanes) << name;
            // Which sections are shown depends on the page and not on the shape: page 0 has all
            // three, and each other page has one.
            EXPECT_EQ (shownOn (screen, screen.pages.setupSections), page == 0 || page == 1) << name;
            EXPECT_EQ (shownOn (screen, screen.pages.savedSections), page == 0 || page == 2) << name;
            EXPECT_EQ (shownOn (screen, screen.pages.evidenceSections), page == 0 || page == 3) << name;
            for (int tab = 0; tab < 4; ++tab)
                EXPECT_EQ (screen.pages.tabButtons[(size_t) tab].findColour (juce::TextButton::buttonColourId),
                           juce::Colour (tab == page ? 0xff008cc8 : 0xff1b1f2e))
                    << name;
        }
    }
}

TEST_F (ScreenLayout, desktopSplitPanesAndTwoColumnCards)
{
    MobileLab screen;
    screen.setSize (1360, 940);
    // The main pane ends at 18 + 560 = 578 and the evidence pane starts 14 further on, at 592. It
    // ends at 1342, leaving the same 18 margin at the right of 1360.
    EXPECT_EQ (screen.pages.mainViewport.getBounds(), juce::Rectangle<int> (18, 66, 560, 766));
    EXPECT_EQ (screen.pages.evidenceViewport.getBounds(), juce::Rectangle<int> (592, 66, 750, 766));
    EXPECT_EQ (screen.pages.evidenceSections.getParentComponent(), &screen.pages.evidenceContent);
    EXPECT_EQ (screen.pages.footerPanel.getParentComponent(), &screen.pages.mainContent);
    // The footer is in the main pane here, so the evidence content ends 8 pixels below its
    // sections.
    EXPECT_EQ (screen.pages.evidenceContent.getHeight(), screen.pages.evidenceSections.getHeight() + 8);

    // The Prepare page at this width is one pane 1324 wide: the setup cards go in two columns
    // (section width 1298), the saved cards too on the Saved page.
    screen.selectPage (1);
    const auto& setup = screen.pages.setupSections.getHeadings();
    ASSERT_EQ (setup.size(), 4u);
    EXPECT_EQ (setup[0].x, 0);
    // Two columns with a gap of 14 share the 1298: (1298 - 14) / 2 = 642, and the second column
    // starts at 642 + 14 = 656.
    EXPECT_EQ (setup[0].width, 642);
    EXPECT_EQ (setup[1].x, 0);
    EXPECT_EQ (setup[2].x, 656);
    EXPECT_EQ (setup[2].y, 0);
    EXPECT_EQ (setup[3].x, 656);
    // Cards 0 and 1 stack on the left and cards 2 and 3 on the right, so the taller column sets
    // the panel's height.
    EXPECT_EQ (screen.pages.setupSections.getHeight(),
               std::max (setup[1].y + setup[1].height, setup[3].y + setup[3].height));

    screen.selectPage (2);
    const auto& saved = screen.pages.savedSections.getHeadings();
    ASSERT_EQ (saved.size(), 2u);
    EXPECT_EQ (saved[1].x, 656);
    EXPECT_EQ (saved[1].y, 0);
}

TEST_F (ScreenLayout, pagesMoveSectionsAndFooterAndKeepScrollPositions)
{
    MobileLab screen;
    screen.setSize (440, 860);
    // At this width page 0 has a single pane, so the evidence sections move into the main content,
    // 12 pixels below the saved ones.
    EXPECT_EQ (screen.pages.evidenceSections.getParentComponent(), &screen.pages.mainContent);
    EXPECT_EQ (screen.pages.tabButtons[0].getButtonText(), "All");
    EXPECT_EQ (screen.pages.evidenceSections.getY(), screen.pages.savedSections.getBottom() + 12);

    screen.pages.mainViewport.setViewPosition (0, 700);
    // A viewport limits its position to the content it has, so this first proves that 700 can be
    // reached before the relayout is judged.
    ASSERT_EQ (screen.pages.mainViewport.getViewPositionY(), 700);
    screen.layoutScreen (screen.getLocalBounds());
    EXPECT_EQ (screen.pages.mainViewport.getViewPositionY(), 700);

    screen.selectPage (3);
    EXPECT_EQ (screen.pages.evidenceSections.getParentComponent(), &screen.pages.evidenceContent);
    EXPECT_EQ (screen.pages.footerPanel.getParentComponent(), &screen.pages.evidenceContent);
    EXPECT_FALSE (screen.pages.mainViewport.isVisible());
    screen.pages.evidenceViewport.setViewPosition (0, 400);
    // Changing the width forces a real relayout of the evidence pane, which must not send it back
    // to the top.
    screen.setSize (450, 860);
    EXPECT_EQ (screen.pages.evidenceViewport.getViewPositionY(), 400);

    screen.selectPage (0);
    EXPECT_EQ (screen.pages.evidenceSections.getParentComponent(), &screen.pages.mainContent);
    EXPECT_EQ (screen.pages.footerPanel.getParentComponent(), &screen.pages.mainContent);
    // The main pane was hidden and laid out again with other content in the meantime, yet it
    // returns to the position it had before page 3.
    EXPECT_EQ (screen.pages.mainViewport.getViewPositionY(), 700);

    // A page tab reaches selectPage.
    screen.pages.tabButtons[1].triggerClick();
    // The click arrives through the message queue, so the page changes only after pumping.
    ASSERT_TRUE (lab::test::pumpMessagesUntil ([&] { return screen.pages.pageIndex == 1; }, 2000));
    EXPECT_FALSE (screen.pages.savedSections.isVisible());
}

TEST_F (ScreenLayout, variableTempoAndInstanceCountGrowTheirCards)
{
    MobileLab screen;
    screen.setSize (440, 860);
    screen.selectPage (1);
    // Heights are read afresh on each call, because every layout can change the cards.
    const auto cardHeight = [&] (int index) { return screen.pages.setupSections.getHeadings()[(size_t) index].height; };
    const auto steady = cardHeight (3);
    EXPECT_FALSE (screen.controls.tempoMapEditor.isVisible());

    // Section width 378, inner width 354: the map with its caption (20 + 92 + 6), the preset row
    // stacked (44 + 10 + 44 + 6) and the summary line (22 + 8).
    screen.controls.tempoModeBox.setSelectedId (2, juce::dontSendNotification);
    screen.layoutScreen (screen.getLocalBounds());
    // The three parts come to 118 + 104 + 30 = 252 on top of the height with steady tempo.
    EXPECT_EQ (cardHeight (3), steady + 252);
    // The casts give the list one element type, since the controls are of different classes.
    for (const juce::Component* c : { static_cast<const juce::Component*> (&screen.controls.tempoMapEditor),
                                      static_cast<const juce::Component*> (&screen.controls.tempoPresetBox),
                                      static_cast<const juce::Component*> (&screen.controls.tempoFromMidiButton),
                                      static_cast<const juce::Component*> (&screen.controls.tempoSummaryLabel) })
        EXPECT_TRUE (c->isVisible()) << describe (*c);
    expectUsableLayout (screen, "variable tempo");

    screen.controls.tempoModeBox.setSelectedId (1, juce::dontSendNotification);
    screen.layoutScreen (screen.getLocalBounds());
    // Going back must remove the whole 252 and hide the rows, or space would be left behind in the
    // card.
    EXPECT_EQ (cardHeight (3), steady);
    EXPECT_FALSE (screen.controls.tempoMapEditor.isVisible());
    EXPECT_FALSE (screen.controls.tempoSummaryLabel.isVisible());

    const auto oneInstance = cardHeight (1);
    screen.controls.instanceCountBox.setSelectedId (3, juce::dontSendNotification);
    screen.layoutScreen (screen.getLocalBounds());
    // Two more instances make the card 40 pixels taller, measured against its height with one
    // instance.
    EXPECT_EQ (cardHeight (1), oneInstance + 40);
    EXPECT_EQ (screen.controls.instanceRoster.getHeight(), 124);
}
} // namespace
