#pragma once

// The width rules of the main screen's section cards: when the setup and saved panels use two
// columns, how tall the instance roster and the evidence texts are, and when rows of buttons
// stack. Pure arithmetic on widths; the screen's section layouts apply them.
namespace lab::ui
{
// Setup panels of at least this width hold two columns of cards; saved panels likewise.
constexpr int setupTwoColumnWidth = 880;
constexpr int savedTwoColumnWidth = 820;
constexpr int sectionColumnGap = 14;

// One or two columns of a panel: x and width of each (the second is empty in one column).
struct SectionColumns
{
    int count = 1;
    int firstX = 0, firstWidth = 0;
    int secondX = 0, secondWidth = 0;
};

SectionColumns sectionColumns (int width, int twoColumnsFrom);

// Height of the instance roster for the selected instance count (none or below 1 counts as 1,
// above 16 as 16): 84 for one or two rows, then 40 a row plus 4, at most 176.
int instanceRosterHeight (int selectedCount);

// Width of the search card's "Clear" button for the card's inner width.
int clearButtonWidth (int innerWidth);

// Height of the measurement-scope line for the evidence card's inner width.
int scopeLabelHeight (int innerWidth);

// Height of the tempo summary line (two lines below an inner width of 340).
int tempoSummaryHeight (int innerWidth);

// Rows used by the three evidence buttons (play, reveal, export): 1 from 500, 2 from 340, else 3.
int evidenceButtonRows (int innerWidth);
} // namespace lab::ui
