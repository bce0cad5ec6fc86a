// The main screen's layout rules as plain rectangles: the frame of header, tabs, status line and
// content for the shapes the screen meets, the split panes, the tab bar, the footer and the
// section cards' width rules.
#include "ui/ScreenLayoutRules.h"
#include "ui/SectionLayoutRules.h"

#include <gtest/gtest.h>

namespace juce
{
void PrintTo (const Rectangle<int>& r, std::ostream* os) { *os << r.toString(); }
} // namespace juce

namespace
{
using Rect = juce::Rectangle<int>;

TEST (ScreenFrame, shapesFromPhoneToDesktop)
{
    struct Case
    {
        Rect bounds;
        bool isShort, compact, split;
        Rect title, subtitle, tabBar, status, run, stop, content;
    };
    const Case cases[] = {
        // Desktop window: wide header 52 high with a 430-wide tab bar; the split is possible.
        { { 0, 0, 1360, 940 }, false, false, true,
          { 18, 8, 884, 28 }, { 18, 36, 884, 24 }, { 912, 12, 430, 44 },
          { 18, 838, 1324, 40 }, { 18, 882, 1226, 48 }, { 1254, 882, 88, 48 }, { 18, 66, 1324, 766 } },
        // One pixel too narrow to split (C = 919).
        { { 0, 0, 955, 800 }, false, false, false,
          { 18, 8, 479, 28 }, { 18, 36, 479, 24 }, { 507, 12, 430, 44 },
          { 18, 698, 919, 40 }, { 18, 742, 821, 48 }, { 849, 742, 88, 48 }, { 18, 66, 919, 626 } },
        // The smallest rectangle that splits: C = 920, short, V = 480.
        { { 0, 0, 956, 492 }, true, true, true,
          { 18, 6, 532, 44 }, {}, { 558, 6, 380, 44 },
          { 18, 406, 920, 32 }, { 18, 440, 822, 44 }, { 850, 440, 88, 44 }, { 18, 54, 920, 348 } },
        // 920 x 480 does not split (C = 884, V = 468); neither does a wide but low window.
        { { 0, 0, 920, 480 }, true, true, false,
          { 18, 6, 496, 44 }, {}, { 522, 6, 380, 44 },
          { 18, 394, 884, 32 }, { 18, 428, 786, 44 }, { 814, 428, 88, 44 }, { 18, 54, 884, 336 } },
        { { 0, 0, 1200, 480 }, true, true, false,
          { 18, 6, 776, 44 }, {}, { 802, 6, 380, 44 },
          { 18, 394, 1164, 32 }, { 18, 428, 1066, 44 }, { 1094, 428, 88, 44 }, { 18, 54, 1164, 336 } },
        // The screen's start size: narrow header (title 30, subtitle 20, gap 4, tabs 44).
        { { 0, 0, 440, 860 }, false, false, false,
          { 18, 8, 404, 30 }, { 18, 38, 404, 20 }, { 18, 62, 404, 44 },
          { 18, 758, 404, 40 }, { 18, 802, 306, 48 }, { 334, 802, 88, 48 }, { 18, 112, 404, 640 } },
        // Phone portrait: side margins 10.
        { { 0, 0, 390, 844 }, false, false, false,
          { 10, 8, 370, 30 }, { 10, 38, 370, 20 }, { 10, 62, 370, 44 },
          { 10, 742, 370, 40 }, { 10, 786, 272, 48 }, { 292, 786, 88, 48 }, { 10, 112, 370, 624 } },
        // Phone landscape: short and compact, no subtitle, tab bar 444 limited to 380, bottom block 80.
        { { 0, 0, 844, 390 }, true, true, false,
          { 18, 6, 420, 44 }, {}, { 446, 6, 380, 44 },
          { 18, 304, 808, 32 }, { 18, 338, 710, 44 }, { 738, 338, 88, 44 }, { 18, 54, 808, 246 } },
        // A safe area away from the origin moves everything with it.
        { { 30, 40, 390, 844 }, false, false, false,
          { 40, 48, 370, 30 }, { 40, 78, 370, 20 }, { 40, 102, 370, 44 },
          { 40, 782, 370, 40 }, { 40, 826, 272, 48 }, { 322, 826, 88, 48 }, { 40, 152, 370, 624 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.bounds.toString().toStdString());
        const auto frame = lab::ui::screenFrame (c.bounds);
        EXPECT_EQ (frame.isShort, c.isShort);
        EXPECT_EQ (frame.compactLandscape, c.compact);
        EXPECT_EQ (frame.splitPossible, c.split);
        EXPECT_EQ (frame.subtitleShown, ! c.compact);
        EXPECT_EQ (frame.title, c.title);
        EXPECT_EQ (frame.subtitle, c.subtitle);
        EXPECT_EQ (frame.tabBar, c.tabBar);
        EXPECT_EQ (frame.status, c.status);
        EXPECT_EQ (frame.runButton, c.run);
        EXPECT_EQ (frame.stopButton, c.stop);
        EXPECT_EQ (frame.content, c.content);
    }
}

TEST (ScreenFrame, tinyRectanglesRunOutOfBudgetWithoutNegativeSizes)
{
    for (const auto& bounds : { Rect (0, 0, 0, 0), Rect (0, 0, 30, 20), Rect (0, 0, 600, 60), Rect (0, 0, 300, 120) })
    {
        const auto frame = lab::ui::screenFrame (bounds);
        for (const auto& r : { frame.title, frame.subtitle, frame.tabBar, frame.status, frame.runButton,
                               frame.stopButton, frame.content })
        {
            EXPECT_GE (r.getWidth(), 0) << bounds.toString();
            EXPECT_GE (r.getHeight(), 0) << bounds.toString();
        }
    }
}

TEST (SplitPanes, leftShareIsClampedAndRoundedHalfAway)
{
    struct Case { int width; int left; };
    const Case cases[] = {
        { 1324, 560 },   // round (569.32) limited to 560
        { 964, 415 },    // round (414.52)
        { 920, 396 },    // round (395.6)
        { 850, 380 },    // below the lower limit
        { 300, 300 },    // never wider than the content
    };
    for (const auto& c : cases)
    {
        const auto panes = lab::ui::splitPanes ({ 18, 66, c.width, 700 });
        EXPECT_EQ (panes.main, Rect (18, 66, c.left, 700)) << c.width;
        const auto gap = std::min (14, c.width - c.left);
        EXPECT_EQ (panes.evidence, Rect (18 + c.left + gap, 66, c.width - c.left - gap, 700)) << c.width;
    }
    EXPECT_EQ (lab::ui::splitPanes ({ 18, 66, 1324, 766 }).evidence.getWidth(), 750);
    EXPECT_EQ (lab::ui::viewportSectionWidth (560, 20), 534);
    EXPECT_EQ (lab::ui::viewportSectionWidth (20, 20), 1);
}

TEST (TabBar, fourTabsWithGapsAndAMinimumHeight)
{
    using Tabs = std::array<Rect, 4>;
    EXPECT_EQ (lab::ui::tabBarBounds ({ 18, 62, 404, 44 }),
               (Tabs { Rect (18, 62, 98, 44), Rect (120, 62, 98, 44), Rect (222, 62, 98, 44), Rect (324, 62, 98, 44) }));
    // The last tab takes what is left; the tabs are never lower than 34.
    EXPECT_EQ (lab::ui::tabBarBounds ({ 0, 0, 430, 20 }),
               (Tabs { Rect (0, 0, 104, 34), Rect (108, 0, 104, 34), Rect (216, 0, 104, 34), Rect (324, 0, 106, 34) }));
    // A bar too narrow for its gaps: widths never go below 0.
    EXPECT_EQ (lab::ui::tabBarBounds ({ 0, 0, 5, 44 }),
               (Tabs { Rect (0, 0, 1, 44), Rect (5, 0, 0, 44), Rect (5, 0, 0, 44), Rect (5, 0, 0, 44) }));
}

TEST (Footer, aboutButtonKeepsItsMinimumAndVersionShrinks)
{
    struct Case { int width; Rect version, about; };
    const Case cases[] = {
        { 534, { 0, 12, 402, 44 }, { 414, 12, 120, 44 } },
        { 378, { 0, 12, 246, 44 }, { 258, 12, 120, 44 } },
        { 263, { 0, 12, 163, 44 }, { 175, 12, 88, 44 } },
        { 90, { 0, 12, 1, 44 }, { 2, 12, 88, 44 } },
    };
    for (const auto& c : cases)
    {
        const auto footer = lab::ui::footerBounds (c.width, 900);
        EXPECT_EQ (footer.panel, Rect (0, 900, c.width, 62)) << c.width;
        EXPECT_EQ (footer.version, c.version) << c.width;
        EXPECT_EQ (footer.about, c.about) << c.width;
        EXPECT_EQ (footer.contentBottom, 970);
    }
}

TEST (SectionRules, columnsRosterAndRowBreakpoints)
{
    const auto columns = [] (int width, int from)
    {
        const auto c = lab::ui::sectionColumns (width, from);
        return std::vector<int> { c.count, c.firstX, c.firstWidth, c.secondX, c.secondWidth };
    };
    using V = std::vector<int>;
    EXPECT_EQ (columns (879, lab::ui::setupTwoColumnWidth), (V { 1, 0, 879, 0, 0 }));
    EXPECT_EQ (columns (880, lab::ui::setupTwoColumnWidth), (V { 2, 0, 433, 447, 433 }));
    EXPECT_EQ (columns (881, lab::ui::setupTwoColumnWidth), (V { 2, 0, 433, 447, 434 }));
    EXPECT_EQ (columns (819, lab::ui::savedTwoColumnWidth), (V { 1, 0, 819, 0, 0 }));
    EXPECT_EQ (columns (820, lab::ui::savedTwoColumnWidth), (V { 2, 0, 403, 417, 403 }));

    // Roster: one or two instances 84, three 124, four 164, from five on 176.
    struct Roster { int count; int height; };
    for (const auto& r : { Roster { 0, 84 }, Roster { 1, 84 }, Roster { 2, 84 }, Roster { 3, 124 }, Roster { 4, 164 },
                           Roster { 5, 176 }, Roster { 16, 176 }, Roster { 17, 176 } })
        EXPECT_EQ (lab::ui::instanceRosterHeight (r.count), r.height) << r.count;

    struct Width { int inner; int clear, scope, tempo, buttonRows; };
    for (const auto& w : { Width { 239, 58, 96, 34, 3 }, Width { 240, 74, 96, 34, 3 }, Width { 339, 74, 96, 34, 3 },
                           Width { 340, 74, 74, 22, 2 }, Width { 499, 74, 74, 22, 2 }, Width { 500, 74, 74, 22, 1 },
                           Width { 519, 74, 74, 22, 1 }, Width { 520, 74, 56, 22, 1 } })
    {
        EXPECT_EQ (lab::ui::clearButtonWidth (w.inner), w.clear) << w.inner;
        EXPECT_EQ (lab::ui::scopeLabelHeight (w.inner), w.scope) << w.inner;
        EXPECT_EQ (lab::ui::tempoSummaryHeight (w.inner), w.tempo) << w.inner;
        EXPECT_EQ (lab::ui::evidenceButtonRows (w.inner), w.buttonRows) << w.inner;
    }
}
} // namespace
