// The layout safety rules over hand-made screen facts: one arrangement that passes every rule,
// and for each rule the smallest change that breaks it (or, on the edge, still keeps it).
#include "smoke/LayoutSafety.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using lab::smoke::LayoutFacts;
using lab::smoke::RowControl;
using R = juce::Rectangle<int>;

// The safe area runs from x 0 to 400 and from y 20 to 820, so a title at y 19 is already outside
// it.
const R safe { 0, 20, 400, 800 };

// A split layout: header at the top, two panes side by side, evidence ending with the plots.
LayoutFacts passingLayout()
{
    LayoutFacts facts;
    // Many of these numbers sit exactly on a limit, so that one pixel is enough to break a rule:
    // the title is 180 wide and starts at the safe top, run ends at 776 + 44 = 820, and stop and
    // the last tab end at x 400.
    facts.title = { 10, 20, 180, 30 };
    facts.status = { 10, 700, 380, 40 };
    facts.run = { 10, 776, 290, 44 };
    facts.stop = { 310, 776, 90, 44 };
    facts.tabs = { R (0, 60, 100, 44), R (100, 60, 100, 44), R (200, 60, 100, 44), R (300, 60, 100, 44) };
    // The main pane has the least height that passes, 100, and ends at x 200 where the evidence
    // pane begins, so the two touch without sharing a pixel.
    facts.main = { true, { 0, 110, 200, 100 }, 200, 200 };
    facts.evidence = { true, { 200, 110, 200, 580 }, 190, 190 };
    facts.evidenceSectionsVisible = true;
    facts.plotsProtected = true;
    facts.plotButtonsUsable = true;
    // Stacked without gaps: the signal box ends at 44 where the oscillogram starts, which ends at
    // 244 where the buttons start. The plots start at 292, the bottom of the reveal button, which
    // at 48 high is the tallest of the three and sets the limit.
    facts.auditionSignalBox = { 0, 0, 190, 44 };
    facts.oscillogram = { 0, 44, 190, 200 };
    facts.playButton = { 0, 244, 60, 44 };
    facts.revealButton = { 60, 244, 60, 48 };
    facts.exportButton = { 120, 244, 60, 44 };
    facts.plots = { 0, 292, 190, 300 };
    facts.footerVisible = facts.aboutVisible = true;
    // The footer ends at 600 + 62 = 662, the content height of its holder. The About button is
    // placed relative to the footer: 100 + 90 = 190 reaches its right edge.
    facts.footer = { 0, 600, 190, 62 };
    facts.about = { 100, 12, 90, 44 };
    facts.footerInHolderContent = true;
    facts.holderContentHeight = 662;
    facts.holderMaximumVisibleWidth = 190;
    return facts;
}

struct Case
{
    const char* what;
    std::function<void (LayoutFacts&)> change;
    const char* failure; // empty: still passes
};

TEST (LayoutSafety, eachRuleFailsOnItsOwnBreakAndHoldsOnItsEdge)
{
    // Each edit has to avoid tripping a rule that is reported earlier than its own. Stop at 43
    // high moves to y 777 so that it still ends at 820. The cases for hidden parts carry values
    // that would fail if they were measured, such as 500 against 0 for the main pane.
    const std::vector<Case> cases {
        { "tab past the right edge", [] (auto& f) { f.tabs[3].setX (301); }, ": header/footer/tab outside safe area" },
        { "title above the safe top", [] (auto& f) { f.title.setY (19); }, ": header/footer/tab outside safe area" },
        { "run button below the safe bottom", [] (auto& f) { f.run.setY (777); }, ": header/footer/tab outside safe area" },
        { "title 179 wide", [] (auto& f) { f.title.setWidth (179); }, ": header title width too narrow" },
        { "stop 43 high", [] (auto& f) { f.stop.setBounds (310, 777, 90, 43); }, ": run/stop controls too small" },
        { "main pane 99 high", [] (auto& f) { f.main.bounds.setHeight (99); }, ": primary viewport outside safe area or too short" },
        { "main pane needs sideways scrolling", [] (auto& f) { f.main.contentWidth = 201; }, ": left/primary form requires horizontal scrolling" },
        { "hidden main pane is not measured", [] (auto& f) { f.main = { false, {}, 0, 500 }; }, "" },
        { "evidence pane past the safe bottom", [] (auto& f) { f.evidence.bounds.setHeight (711); }, ": evidence viewport outside safe area or too short" },
        { "evidence pane needs sideways scrolling", [] (auto& f) { f.evidence.maximumVisibleWidth = 189; }, ": evidence pane requires horizontal scrolling" },
        { "panes overlap by a pixel", [] (auto& f) { f.main.bounds.setWidth (201); f.main.maximumVisibleWidth = 201; }, ": split panes overlap" },
        { "plots lose their gesture protection", [] (auto& f) { f.plotsProtected = false; }, ": inline evidence zoom controls hidden or clipped" },
        { "plot buttons clipped", [] (auto& f) { f.plotButtonsUsable = false; }, ": inline evidence zoom controls hidden or clipped" },
        { "hidden evidence sections are not measured", [] (auto& f) { f.evidenceSectionsVisible = false; f.plotButtonsUsable = false; f.plots.setY (0); }, "" },
        { "oscillogram above the signal box bottom", [] (auto& f) { f.oscillogram.setY (43); }, ": analysisPlots must appear last after play/stop/share" },
        { "plots above the tallest action button", [] (auto& f) { f.plots.setY (291); }, ": analysisPlots must appear last after play/stop/share" },
        { "about button hidden", [] (auto& f) { f.aboutVisible = false; }, ": bottom About footer control hidden or too small" },
        { "about button 43 high", [] (auto& f) { f.about.setHeight (43); }, ": bottom About footer control hidden or too small" },
        { "footer not in the scrolled content", [] (auto& f) { f.footerInHolderContent = false; }, ": bottom About footer outside scroll container" },
        { "footer past the content end", [] (auto& f) { f.holderContentHeight = 661; }, ": bottom About footer outside scroll container" },
        { "footer wider than the view", [] (auto& f) { f.holderMaximumVisibleWidth = 189; }, ": bottom About footer outside scroll container" },
    };

    // If the unchanged layout failed, the cases would report its fault instead of their own, so
    // the test stops here.
    ASSERT_EQ (lab::smoke::layoutSafetyFailure (passingLayout(), safe), "");
    for (const auto& c : cases)
    {
        // A fresh copy keeps one case's break out of the next.
        auto facts = passingLayout();
        c.change (facts);
        EXPECT_EQ (lab::smoke::layoutSafetyFailure (facts, safe), c.failure) << c.what;
    }
}

TEST (LayoutSafety, firstBrokenRuleIsReported)
{
    auto facts = passingLayout();
    // A title 100 wide is still inside the safe area, so its width is the first rule broken; the
    // message for the low About button must not appear as well.
    facts.title.setWidth (100);
    facts.about.setHeight (10);
    EXPECT_EQ (lab::smoke::layoutSafetyFailure (facts, safe), ": header title width too narrow");
}

TEST (AnalysisButtonsLayout, rowControlsAreLargeInsideAndApart)
{
    const R view { 0, 0, 300, 200 };
    // Two touching controls, from x 0 to 100 and from 100 to 126, followed by the extra ones. An
    // extra at x 126 touches the row, and one at 125 overlaps it by a pixel.
    const auto row = [] (std::vector<RowControl> extra)
    {
        std::vector<RowControl> controls { { true, { 0, 0, 100, 24 } }, { true, { 100, 0, 26, 24 } } };
        controls.insert (controls.end(), extra.begin(), extra.end());
        return controls;
    };
    const RowControl noExpand {};

    struct RowCase
    {
        const char* what;
        std::vector<RowControl> row;
        bool isInline;
        RowControl expand;
        bool usable;
    };
    // Expand needs more width than a row control: 48 passes and 47 fails, while 26 is enough in
    // the row. At x 120 it is large enough but covers part of the control from 100 to 126. With
    // isInline false, neither its size nor its overlap counts.
    const std::vector<RowCase> cases {
        { "touching controls", row ({}), true, noExpand, true },
        { "hidden narrow control ignored", row ({ { false, { 126, 0, 10, 10 } } }), true, noExpand, true },
        { "visible control 25 wide", row ({ { true, { 126, 0, 25, 24 } } }), true, noExpand, false },
        { "control 23 high", row ({ { true, { 126, 0, 30, 23 } } }), true, noExpand, false },
        { "control past the view", row ({ { true, { 280, 0, 30, 24 } } }), true, noExpand, false },
        { "overlapping controls", row ({ { true, { 125, 0, 30, 24 } } }), true, noExpand, false },
        { "expand 48 wide on the inline view", row ({}), true, { true, { 200, 0, 48, 24 } }, true },
        { "expand 47 wide on the inline view", row ({}), true, { true, { 200, 0, 47, 24 } }, false },
        { "expand over a row control", row ({}), true, { true, { 120, 0, 60, 24 } }, false },
        { "expand ignored on the overlay view", row ({}), false, { true, { 0, 0, 5, 5 } }, true },
    };
    for (const auto& c : cases)
        EXPECT_EQ (lab::smoke::analysisButtonsUsable (view, c.row, c.isInline, c.expand), c.usable) << c.what;

    // A view without width is refused even when the row holds no control that could fail.
    EXPECT_FALSE (lab::smoke::analysisButtonsUsable ({ 0, 0, 0, 200 }, {}, true, noExpand));
}
} // namespace
