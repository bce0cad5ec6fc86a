/*
 * Computes the rectangles of an about card and of the content inside it from sizes alone, without
 * touching a component. The card is laid out first: its width fixes the body width, the caller's
 * function turns that into a height, and the height then sizes the card and its viewport. The body
 * layout runs a y position downwards through its rows, and its final value becomes the content
 * height. Card rectangles use the coordinates of the given area, while body rectangles start from
 * the body's own origin.
 */
#include "ui/AboutLayoutRules.h"

#include <algorithm>
#include <cmath>

namespace lab::ui
{
// An area of 1000 x 800 with a body height of 400 gives a width of 480, a body width of 440 and a
// height of 400 + 82 = 482, placed at (260, 159). The height limit is applied last, so it beats
// the minimum of 220 in a low area.
AboutCardLayout aboutCardLayout (juce::Rectangle<int> area, const std::function<int (int)>& bodyHeight)
{
    const auto w = area.getWidth();
    const auto h = area.getHeight();
    const bool small = w < 520 || h < 540;
    const auto cardWidth = small ? std::min (std::max (w - 20, 1), 560) : std::min (std::max (w - 48, 1), 480);
    const auto heightLimit = small ? std::max (h - 16, 1) : std::min (std::max (h - 48, 1), 680);

    AboutCardLayout layout;
    layout.bodyWidth = std::max (cardWidth - 12 - 28, 1);
    const auto cardHeight = std::min (std::max (bodyHeight (layout.bodyWidth) + 82, 220), heightLimit);
    layout.card = { area.getX() + w / 2 - cardWidth / 2, area.getY() + h / 2 - cardHeight / 2, cardWidth, cardHeight };

    const auto x = layout.card.getX();
    const auto y = layout.card.getY();
    const auto header = std::min (std::max (cardHeight - 20, 0), 44);
    const auto inner = std::max (cardWidth - 28, 0);
    const auto done = std::min (inner, 88);
    layout.done = { x + 14 + inner - done, y + 10, done, header };
    // The gap before the done button is at most 8 and shrinks with the space left, so the title
    // width does not go negative.
    layout.title = { x + 14, y + 10, (inner - done) - std::min (8, inner - done), header };

    const auto dividerGap = std::min (6, cardHeight - 20 - header);
    layout.headerDividerY = y + 10 + header + dividerGap;
    const auto below = std::max (0, cardHeight - 20 - header - dividerGap);
    const auto viewportGap = std::min (8, below);
    layout.viewport = { x + 14, layout.headerDividerY + viewportGap, inner, below - viewportGap };
    return layout;
}

namespace
{
juce::Rectangle<int> centred (int centre, int y, int width, int height)
{
    return { centre - width / 2, y, width, height };
}

// Lays out a label and link side by side, or stacked when they do not fit, and moves y past the
// row. A label of 100 and a link of 150 need 258: an inner width of 300 takes one row of 44, while
// 240 stacks them over 64.
AboutLinkRow linkRow (int labelWidth, int preferredLinkWidth, int side, int inner, int centre, int& y)
{
    AboutLinkRow row;
    const auto link = std::min (preferredLinkWidth, inner);
    if (inner < labelWidth + link + 8)
    {
        row.stacked = true;
        row.label = { side, y, inner, 20 };
        y += 20;
        row.link = centred (centre, y, link, 44);
    }
    else
    {
        const auto groupX = centre - (labelWidth + link + 8) / 2;
        row.label = { groupX, y, labelWidth + 4, 44 };
        row.link = { groupX + labelWidth + 8, y, link, 44 };
    }
    y += 44;
    return row;
}
} // namespace

AboutBodyLayout aboutBodyLayout (const AboutBodyMetrics& m, int width)
{
    AboutBodyLayout layout;
    const auto centre = width / 2;
    const auto side = width < 300 ? 6 : 12;
    const auto inner = std::max (1, width - 2 * side);
    auto y = 10;

    const auto wordmarkAspect = m.wordmarkAspect > 0.0 ? m.wordmarkAspect : defaultWordmarkAspect;
    const auto wordmarkWidth = std::clamp (inner - 12, 120, 260);
    // The width follows the space and the height follows the aspect, but not below 44; y then
    // advances by the height actually used.
    const auto wordmarkHeight = std::max (44, static_cast<int> (std::lround (wordmarkWidth / wordmarkAspect)));
    layout.wordmark = centred (centre, 10, wordmarkWidth, wordmarkHeight);
    y += wordmarkHeight + 12;

    layout.productLine = { side, y, inner, 26 };
    y += 30;
    layout.by = { side, y, inner, 20 };
    y += 26;

    const auto logoAspect = m.logoAspect > 0.0 ? m.logoAspect : defaultLogoAspect;
    const auto logoImageWidth = std::clamp (inner - 36, 120, 210);
    const auto logoHeight = std::max (52, static_cast<int> (std::lround (logoImageWidth / logoAspect)) + 16);
    layout.logo = centred (centre, y, std::min (logoImageWidth + 28, inner), logoHeight);
    y += logoHeight + 6;

    // The cap to inner comes last, so a narrow body wins over the minimum of 180.
    const auto wideLink = [inner] (int preferred) { return std::min (std::max (preferred, 180), inner); };
    layout.productLink = centred (centre, y, wideLink (m.productLinkWidth), 44);
    layout.firstDividerY = y + 50;
    y += 60;
    layout.frameworkLink = centred (centre, y, wideLink (m.frameworkLinkWidth), 44);
    y += 48;

    layout.author = { side, y, inner, 24 };
    y += 30;

    layout.bug = linkRow (m.bugLabelWidth, m.bugLinkWidth, side, inner, centre, y);
    layout.suggestions = linkRow (m.suggestionsLabelWidth, m.suggestionsLinkWidth, side, inner, centre, y);

    const auto privacy = std::min (m.privacyLinkWidth, inner);
    const auto terms = std::min (m.termsLinkWidth, inner);
    // Top of the lowest legal link row, so the spacing below is the same whether the links share a
    // row or stack. From y = 600 the divider falls at 648 side by side and at 692 stacked.
    int lastRowTop = y;
    if (inner >= privacy + terms + 14)
    {
        const auto x = centre - (privacy + terms + 14) / 2;
        layout.privacyLink = { x, y, privacy, 44 };
        layout.separator = { x + privacy, y, 14, 44 };
        layout.termsLink = { x + privacy + 14, y, terms, 44 };
    }
    else
    {
        layout.separatorShown = false;
        layout.privacyLink = centred (centre, y, privacy, 44);
        lastRowTop = y + 44;
        layout.termsLink = centred (centre, lastRowTop, terms, 44);
    }
    layout.secondDividerY = lastRowTop + 48;
    y = lastRowTop + 58;

    layout.more = linkRow (m.moreLabelWidth, m.otherProductLinkWidth, side, inner, centre, y);
    layout.height = y + 10;
    return layout;
}
} // namespace lab::ui
