/*
 * Judges a laid-out screen from plain rectangles and flags, with no access to live components.
 * layoutSafetyFailure tries its rules in a fixed order and returns the text of the first one
 * broken, while analysisButtonsUsable checks a row of graph buttons. Both rest on liesInside and
 * overlaps, so edges that merely touch are accepted throughout.
 */
#include "smoke/LayoutSafety.h"

namespace lab::smoke
{
bool liesInside (juce::Rectangle<int> bounds, juce::Rectangle<int> safe) noexcept
{
    return bounds.getX() >= safe.getX() && bounds.getY() >= safe.getY() && bounds.getRight() <= safe.getRight()
           && bounds.getBottom() <= safe.getBottom();
}

bool overlaps (juce::Rectangle<int> a, juce::Rectangle<int> b) noexcept
{
    return a.getWidth() > 0 && a.getHeight() > 0 && b.getWidth() > 0 && b.getHeight() > 0 && a.intersects (b);
}

namespace
{
bool headerInside (const LayoutFacts& facts, juce::Rectangle<int> safe)
{
    for (auto bounds : { facts.title, facts.status, facts.run, facts.stop })
        if (! liesInside (bounds, safe))
            return false;
    for (auto bounds : facts.tabs)
        if (! liesInside (bounds, safe))
            return false;
    return true;
}

bool paneUsable (const LayoutFacts::Pane& pane, juce::Rectangle<int> safe)
{
    return liesInside (pane.bounds, safe) && pane.bounds.getHeight() >= 100;
}

// The order from top to bottom is signal box, oscillogram, buttons, plots. The plots have to clear
// the lowest of the three buttons, because these may wrap onto different rows.
bool plotsComeLast (const LayoutFacts& facts)
{
    const auto lowestButton = juce::jmax (facts.playButton.getBottom(), facts.revealButton.getBottom(),
                                          facts.exportButton.getBottom());
    return facts.oscillogram.getY() >= facts.auditionSignalBox.getBottom()
           && facts.playButton.getY() >= facts.oscillogram.getBottom() && facts.plots.getY() >= lowestButton;
}
} // namespace

juce::String layoutSafetyFailure (const LayoutFacts& facts, juce::Rectangle<int> safe)
{
    if (! headerInside (facts, safe))
        return ": header/footer/tab outside safe area";
    if (facts.title.getWidth() < 180)
        return ": header title width too narrow";
    if (facts.run.getHeight() < 44 || facts.stop.getHeight() < 44)
        return ": run/stop controls too small";
    // A hidden pane is exempt from the pane rules, so a layout with one pane is not judged by the
    // bounds of the other.
    if (facts.main.visible && ! paneUsable (facts.main, safe))
        return ": primary viewport outside safe area or too short";
    if (facts.main.visible && facts.main.maximumVisibleWidth < facts.main.contentWidth)
        return ": left/primary form requires horizontal scrolling";
    if (facts.evidence.visible && ! paneUsable (facts.evidence, safe))
        return ": evidence viewport outside safe area or too short";
    if (facts.evidence.visible && facts.evidence.maximumVisibleWidth < facts.evidence.contentWidth)
        return ": evidence pane requires horizontal scrolling";
    if (facts.main.visible && facts.evidence.visible && overlaps (facts.main.bounds, facts.evidence.bounds))
        return ": split panes overlap";
    if (facts.evidenceSectionsVisible && ! (facts.plotsProtected && facts.plotButtonsUsable))
        return ": inline evidence zoom controls hidden or clipped";
    if (facts.evidenceSectionsVisible && ! plotsComeLast (facts))
        return ": analysisPlots must appear last after play/stop/share";
    if (! facts.footerVisible || ! facts.aboutVisible || facts.about.getHeight() < 44)
        return ": bottom About footer control hidden or too small";
    // The footer scrolls with its content, so it is measured against the content's height and the
    // visible width, not against the safe rectangle.
    if (! facts.footerInHolderContent || facts.footer.getBottom() > facts.holderContentHeight
        || facts.footer.getWidth() > facts.holderMaximumVisibleWidth)
        return ": bottom About footer outside scroll container";
    return {};
}

bool analysisButtonsUsable (juce::Rectangle<int> viewBounds, const std::vector<RowControl>& row, bool isInline,
                            RowControl expand)
{
    if (viewBounds.getWidth() <= 0 || viewBounds.getHeight() <= 0)
        return false;

    std::vector<juce::Rectangle<int>> accepted;
    // Compares a control only with those accepted before it, which covers each pair once. For
    // example, after a button spanning x 0 to 26, the next may start at 26 but not at 25 on the
    // same row.
    const auto fits = [&] (juce::Rectangle<int> bounds, int minimumWidth)
    {
        if (bounds.getWidth() < minimumWidth || bounds.getHeight() < 24 || ! liesInside (bounds, viewBounds))
            return false;
        for (auto other : accepted)
            if (overlaps (bounds, other))
                return false;
        return true;
    };

    for (const auto& control : row)
    {
        // A hidden control is not added to the accepted list, so its stale bounds cannot collide
        // with a visible one.
        if (! control.visible)
            continue;
        if (! fits (control.bounds, 26))
            return false;
        accepted.push_back (control.bounds);
    }
    // Expand is tested last, against the whole accepted row. It counts only when the view is
    // inline and the button is visible; otherwise the row alone decides.
    return ! (isInline && expand.visible) || fits (expand.bounds, 48);
}
} // namespace lab::smoke
