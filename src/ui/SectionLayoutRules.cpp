/*
 * Turns panel and card widths into column positions, heights and row counts, using fixed
 * breakpoints and no shared state.
 */
#include "ui/SectionLayoutRules.h"

#include <algorithm>

namespace lab::ui
{
SectionColumns sectionColumns (int width, int twoColumnsFrom)
{
    if (width < twoColumnsFrom)
        return { 1, 0, width, 0, 0 };

    // An odd pixel goes to the second column: a width of 901 gives 443 and 444 around the gap of
    // 14.
    auto column = (width - sectionColumnGap) / 2;
    if (column < 2)
        column = 1;
    return { 2, 0, column, column + sectionColumnGap, width - column - sectionColumnGap };
}

int instanceRosterHeight (int selectedCount)
{
    const auto count = std::clamp (selectedCount, 1, 16);
    // Three rows give 124 and four give 164; from five on, the height stays at 176.
    return count * 40 < 80 ? 84 : std::min (count * 40 + 4, 176);
}

int clearButtonWidth (int innerWidth)
{
    return innerWidth < 240 ? 58 : 74;
}

int scopeLabelHeight (int innerWidth)
{
    return innerWidth < 340 ? 96 : innerWidth < 520 ? 74 : 56;
}

int tempoSummaryHeight (int innerWidth)
{
    return innerWidth < 340 ? 34 : 22;
}

int evidenceButtonRows (int innerWidth)
{
    return innerWidth >= 500 ? 1 : innerWidth >= 340 ? 2 : 3;
}
} // namespace lab::ui
