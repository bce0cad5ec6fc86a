// The About card's layout rules: where the card sits in screens of several sizes and where each
// piece of its body goes, with and without its images, on one row or stacked.
#include "ui/AboutLayoutRules.h"

#include <gtest/gtest.h>

namespace juce
{
void PrintTo (const Rectangle<int>& r, std::ostream* os);
} // namespace juce

namespace
{
using Rect = juce::Rectangle<int>;

TEST (AboutCard, sizeAndPlaceForTheArea)
{
    struct Case
    {
        Rect area;
        int body;
        int measuredWidth;
        Rect card;
    };
    const Case cases[] = {
        { { 0, 0, 800, 900 }, 500, 440, { 160, 159, 480, 582 } },    // large: 480 wide
        { { 0, 0, 800, 900 }, 50, 440, { 160, 340, 480, 220 } },     // a short body still gets 220
        { { 0, 0, 800, 900 }, 2000, 440, { 160, 110, 480, 680 } },   // the body scrolls beyond 680
        { { 0, 0, 500, 900 }, 2000, 440, { 10, 8, 480, 884 } },      // small: w - 20, limit h - 16
        { { 0, 0, 390, 844 }, 300, 330, { 10, 231, 370, 382 } },     // phone portrait: 370 wide
        { { 0, 0, 1360, 500 }, 300, 520, { 400, 59, 560, 382 } },    // low, so small: w - 20, at most 560
        { { 40, 30, 800, 900 }, 500, 440, { 200, 189, 480, 582 } },  // a safe area away from the origin
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.area.toString().toStdString());
        std::vector<int> widths;
        const auto layout = lab::ui::aboutCardLayout (c.area, [&] (int width)
        {
            widths.push_back (width);
            return c.body;
        });
        EXPECT_EQ (layout.card, c.card);
        EXPECT_EQ (widths, std::vector<int> { c.measuredWidth });
        EXPECT_EQ (layout.bodyWidth, c.measuredWidth);

        // Header 44 high: Done 88 wide at the right, the title beside it; the divider 6 below and
        // the viewport 8 below that, down to 10 above the card's bottom.
        const auto card = layout.card;
        const auto inner = card.getWidth() - 28;
        EXPECT_EQ (layout.done, Rect (card.getX() + 14 + inner - 88, card.getY() + 10, 88, 44));
        EXPECT_EQ (layout.title, Rect (card.getX() + 14, card.getY() + 10, inner - 88 - 8, 44));
        EXPECT_EQ (layout.headerDividerY, card.getY() + 60);
        EXPECT_EQ (layout.viewport, Rect (card.getX() + 14, card.getY() + 68, inner, card.getHeight() - 78));
    }
}

TEST (AboutCard, tinyAreaKeepsSizesAtLeastZero)
{
    const auto layout = lab::ui::aboutCardLayout ({ 0, 0, 10, 10 }, [] (int) { return 400; });
    EXPECT_EQ (layout.card.getWidth(), 1);
    EXPECT_EQ (layout.card.getHeight(), 1);
    for (const auto& r : { layout.title, layout.done, layout.viewport })
    {
        EXPECT_GE (r.getWidth(), 0);
        EXPECT_GE (r.getHeight(), 0);
    }
}

lab::ui::AboutBodyMetrics metrics (bool withImages)
{
    lab::ui::AboutBodyMetrics m;
    m.wordmarkAspect = withImages ? 1944.0 / 809.0 : 0.0;
    m.logoAspect = withImages ? 987.0 / 250.0 : 0.0;
    m.productLinkWidth = 200;
    m.frameworkLinkWidth = 170;
    m.bugLinkWidth = 190;
    m.suggestionsLinkWidth = 200;
    m.privacyLinkWidth = 120;
    m.termsLinkWidth = 150;
    m.otherProductLinkWidth = 250;
    m.bugLabelWidth = 90;
    m.suggestionsLabelWidth = 85;
    m.moreLabelWidth = 88;
    return m;
}

TEST (AboutBody, wideBodyPutsLabelsAndLinksOnOneRow)
{
    const auto body = lab::ui::aboutBodyLayout (metrics (true), 440);
    EXPECT_EQ (body.wordmark, Rect (90, 10, 260, 108));
    EXPECT_EQ (body.productLine, Rect (12, 130, 416, 26));
    EXPECT_EQ (body.by, Rect (12, 160, 416, 20));
    EXPECT_EQ (body.logo, Rect (101, 186, 238, 69));
    EXPECT_EQ (body.productLink, Rect (120, 261, 200, 44));
    EXPECT_EQ (body.firstDividerY, 311);
    EXPECT_EQ (body.frameworkLink, Rect (130, 321, 180, 44));   // at least 180 wide
    EXPECT_EQ (body.author, Rect (12, 369, 416, 24));
    EXPECT_FALSE (body.bug.stacked);
    EXPECT_EQ (body.bug.label, Rect (76, 399, 94, 44));
    EXPECT_EQ (body.bug.link, Rect (174, 399, 190, 44));
    EXPECT_EQ (body.suggestions.label, Rect (74, 443, 89, 44));
    EXPECT_EQ (body.suggestions.link, Rect (167, 443, 200, 44));
    EXPECT_TRUE (body.separatorShown);
    EXPECT_EQ (body.privacyLink, Rect (78, 487, 120, 44));
    EXPECT_EQ (body.separator, Rect (198, 487, 14, 44));
    EXPECT_EQ (body.termsLink, Rect (212, 487, 150, 44));
    EXPECT_EQ (body.secondDividerY, 535);
    EXPECT_EQ (body.more.label, Rect (47, 545, 92, 44));
    EXPECT_EQ (body.more.link, Rect (143, 545, 250, 44));
    EXPECT_EQ (body.height, 599);
}

TEST (AboutBody, narrowBodyStacksRowsAndMissingImagesKeepTheirAspects)
{
    // Width 290: margins 6, inner width 278. Privacy and terms need 284 together: two rows.
    const auto body = lab::ui::aboutBodyLayout (metrics (false), 290);
    EXPECT_EQ (body.wordmark, Rect (15, 10, 260, 108));   // 260 / 2.4029667
    EXPECT_EQ (body.logo.getHeight(), 69);                // 210 / 3.948 + 16
    EXPECT_EQ (body.logo.getWidth(), 238);
    EXPECT_EQ (body.productLine, Rect (6, 130, 278, 26));

    EXPECT_FALSE (body.separatorShown);
    EXPECT_EQ (body.privacyLink.withY (0), Rect (85, 0, 120, 44));
    EXPECT_EQ (body.termsLink, Rect (70, body.privacyLink.getY() + 44, 150, 44));
    EXPECT_EQ (body.secondDividerY, body.termsLink.getY() + 48);

    for (const auto* row : { &body.bug, &body.suggestions, &body.more })
    {
        EXPECT_TRUE (row->stacked);
        EXPECT_EQ (row->label.getX(), 6);
        EXPECT_EQ (row->label.getWidth(), 278);
        EXPECT_EQ (row->label.getHeight(), 20);
        EXPECT_EQ (row->link.getY(), row->label.getBottom());
        EXPECT_EQ (row->link.getCentreX(), 145);
    }
    EXPECT_EQ (body.suggestions.label.getY(), body.bug.link.getBottom());
    EXPECT_EQ (body.more.label.getY(), body.secondDividerY + 10);
    EXPECT_EQ (body.height, body.more.link.getBottom() + 10);

    // A link wider than the body is cut to the inner width.
    auto wide = metrics (false);
    wide.productLinkWidth = 300;
    EXPECT_EQ (lab::ui::aboutBodyLayout (wide, 200).productLink.withY (0), Rect (6, 0, 188, 44));
}
} // namespace
