/*
 * Checks the text form of a tempo map: parsing, printing, number handling and the short
 * descriptions made from points or JSON. Most tests run a table of inputs against exact strings,
 * so wording and rounding are fixed here too. splitTempoToken and parseTempoNumber are tested on
 * their own beside parseTempoText, whose points are printed with tempoPointsText and parsed again.
 * A refused text yields an error and no points.
 */
#include "model/TempoText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace
{
// juce::String's plain char constructor is meant for ASCII, so expected texts with other
// characters have to be marked as UTF-8.
juce::String utf8 (const char* text)
{
    return juce::String (juce::CharPointer_UTF8 (text));
}

TEST (TempoText, ParsesPointsAndPrintsThemBack)
{
    struct Case
    {
        const char* text;
        const char* printed;
    };
    // The third row mixes what the parser allows: # and // comments, blank lines, a lone \r as a
    // line break, and a colon, comma or blanks as separator. Printing keeps at most three
    // decimals, so 99.1234 comes back as 99.123.
    const Case cases[] = {
        { "0:120>\n8:140", "0:120>\n8:140" },
        { "0:120 >\r\n8:140", "0:120>\n8:140" },
        { "  # intro\n// note\n\n0 : 120\r4,90\n8, 100 >\n12\t 60\n16  70.25", "0:120\n4:90\n8:100>\n12:60\n16:70.25" },
        { "2.5:99.1234>", "2.5:99.123>" },
        { "+1e1:1.2e2", "10:120" },
        { "0:10\n4:600", "0:10\n4:600" }, // both BPM limits are accepted
    };
    for (const auto& c : cases)
    {
        const auto result = lab::parseTempoText (c.text);
        ASSERT_TRUE (result.ok) << c.text << ": " << result.error;
        EXPECT_TRUE (result.error.isEmpty());
        EXPECT_EQ (lab::tempoPointsText (result.points), c.printed) << c.text;

        // Digits may be lost in the first printing only: the printed text has to parse and then
        // print as itself.
        const auto again = lab::parseTempoText (lab::tempoPointsText (result.points));
        ASSERT_TRUE (again.ok);
        EXPECT_EQ (lab::tempoPointsText (again.points), c.printed);
    }

    // The > belongs to the point a ramp starts from, so the flag is set on the first point and not
    // on the one it leads to.
    const auto ramp = lab::parseTempoText ("0:120>\n8:140");
    ASSERT_EQ (ramp.points.size(), 2u);
    EXPECT_TRUE (ramp.points[0].ramp);
    EXPECT_FALSE (ramp.points[1].ramp);
    EXPECT_EQ (ramp.points[1].beat, 8.0);
    EXPECT_EQ (ramp.points[1].bpm, 140.0);
    EXPECT_EQ (lab::tempoPointsText ({}), "");
}

TEST (TempoText, EveryParseMessageNamesItsLine)
{
    struct Case
    {
        const char* text;
        const char* error;
    };
    // Blank and comment lines count towards the line number, and \r\n is one break. A colon is
    // preferred as separator, then a comma, then blanks: 0:90,5 leaves 90,5 as the BPM, while 0
    // 90,5 splits at the comma and leaves 0 90 as the beat. 4x:90 has the right shape, so its
    // message is about the beat and not the format.
    const Case cases[] = {
        { "\n\nx", "Tempo line 3: use beat:BPM or beat:BPM> (e.g. 0:120> or 4:90)." },
        { "0:120\n4:5:6", "Tempo line 2: use beat:BPM or beat:BPM> (e.g. 0:120> or 4:90)." },
        { "4,5,6", "Tempo line 1: use beat:BPM or beat:BPM> (e.g. 0:120> or 4:90)." },
        { "# a\n4 90 100", "Tempo line 2: use beat:BPM or beat:BPM> (e.g. 0:120> or 4:90)." },
        { ":120", "Tempo line 1: use beat:BPM or beat:BPM> (e.g. 0:120> or 4:90)." },
        { "4:>", "Tempo line 1: use beat:BPM or beat:BPM> (e.g. 0:120> or 4:90)." },
        { "0:120\n100001:90", "Beat on tempo line 2 must be 0-100000." },
        { "-1:90", "Beat on tempo line 1 must be 0-100000." },
        { "4x:90", "Beat on tempo line 1 must be 0-100000." },
        { "1.2.3:90", "Beat on tempo line 1 must be 0-100000." },
        { "1e999:90", "Beat on tempo line 1 must be 0-100000." },
        { "0:9.99", "BPM on tempo line 1 must be 10-600." },
        { "// x\r\n0:600.1", "BPM on tempo line 2 must be 10-600." },
        { "0:90,5", "BPM on tempo line 1 must be 10-600." },
        { "0 90,5", "Beat on tempo line 1 must be 0-100000." },
        { "4:90\n4:100", "Tempo line 2: beat positions must strictly increase." },
        { "4:90\n\n2:100", "Tempo line 3: beat positions must strictly increase." },
        { "", "Add at least one variable tempo point (e.g. 0:120)." },
        { "# only\n// comments\n   \n", "Add at least one variable tempo point (e.g. 0:120)." },
    };
    for (const auto& c : cases)
    {
        const auto result = lab::parseTempoText (c.text);
        EXPECT_FALSE (result.ok) << c.text;
        // Also holds when earlier lines were good: 0:120 is discarded once beat 100001 fails on
        // the next line.
        EXPECT_TRUE (result.points.empty()) << c.text;
        EXPECT_EQ (result.error, c.error) << c.text;
    }
}

TEST (TempoText, PointLimitIsTenThousand)
{
    juce::StringArray lines;
    // Beats 0 to 9999 strictly increase, so only the number of points can decide the outcome.
    for (int i = 0; i < 10000; ++i)
        lines.add (juce::String (i) + ":120");
    const auto full = lab::parseTempoText (lines.joinIntoString ("\n"));
    ASSERT_TRUE (full.ok) << full.error;
    EXPECT_EQ (full.points.size(), 10000u);

    // The 10001st point makes the whole text fail, whereas the MIDI import keeps the first 10000.
    lines.add ("10000:120");
    const auto over = lab::parseTempoText (lines.joinIntoString ("\n"));
    EXPECT_FALSE (over.ok);
    EXPECT_EQ (over.error, "Too many tempo points (max 10000).");
}

TEST (TempoText, SplitsAndReadsNumbers)
{
    struct Split
    {
        const char* line;
        bool ok;
        const char* beat;
        const char* bpm;
    };
    // Splitting separates and trims the two parts without judging them as numbers: 90,5 passes
    // here as a BPM text, although parseTempoNumber refuses a comma.
    const Split splits[] = {
        { "4:90", true, "4", "90" },       { "4,90", true, "4", "90" },   { "4, 90", true, "4", "90" },
        { " 4 \t 90 ", true, "4", "90" },  { "4:90,5", true, "4", "90,5" }, { "4::90", false, "", "" },
        { "4,,90", false, "", "" },        { "4 90 1", false, "", "" },   { "4:", false, "", "" },
        { "", false, "", "" },
    };
    for (const auto& s : splits)
    {
        juce::String beat = "unchanged", bpm = "unchanged";
        EXPECT_EQ (lab::splitTempoToken (s.line, beat, bpm), s.ok) << s.line;
        // The outputs are compared on success only, so this test settles nothing about them after
        // a false return.
        if (s.ok)
        {
            EXPECT_EQ (beat, s.beat) << s.line;
            EXPECT_EQ (bpm, s.bpm) << s.line;
        }
    }

    struct Number
    {
        const char* text;
        bool ok;
        double value;
    };
    // Surrounding blanks are ignored, but all the remaining text must be one finite decimal
    // number. inf, nan and 0x10, which C's strtod would take, are refused, as is 1e400, which
    // overflows a double.
    const Number numbers[] = {
        { "12", true, 12.0 },     { " -3.5 ", true, -3.5 }, { "1e2", true, 100.0 }, { ".5", true, 0.5 },
        { "12abc", false, 0.0 },  { "1.2.3", false, 0.0 },  { "1,5", false, 0.0 },  { "", false, 0.0 },
        { "  ", false, 0.0 },     { "inf", false, 0.0 },    { "nan", false, 0.0 },  { "1e400", false, 0.0 },
        { "0x10", false, 0.0 },
    };
    for (const auto& n : numbers)
    {
        // The marker value shows that a refused text leaves the caller's variable untouched.
        double value = -42.0;
        EXPECT_EQ (lab::parseTempoNumber (n.text, value), n.ok) << n.text;
        EXPECT_EQ (value, n.ok ? n.value : -42.0) << n.text;
    }
}

TEST (TempoText, NumberTexts)
{
    struct Case
    {
        double value;
        const char* text;
    };
    // At most three decimals, no trailing zeros and no exponent, even for 1e20. 0.1 + 0.2 is
    // slightly more than 0.3 as a double and prints as 0.3; 0.0005 rounds up to 0.001 and 1e-7
    // down to 0. Infinity and NaN print as 0.
    const Case cases[] = {
        { 0.1 + 0.2, "0.3" },   { 1.0e-7, "0" },  { std::numeric_limits<double>::infinity(), "0" },
        { std::nan (""), "0" }, { 2.5, "2.5" },   { 2.0004, "2" },  { 120.0, "120" },
        { -4.0, "-4" },         { 99.1234, "99.123" }, { 0.0005, "0.001" }, { 100000.0, "100000" },
        { 1.0e20, "100000000000000000000" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (lab::tempoNumberText (c.value), c.text) << c.value;
}

TEST (TempoText, SummaryLines)
{
    using P = lab::TempoPoint;
    struct Case
    {
        std::vector<P> points;
        double beatZeroBpm;
        const char* summary;
    };
    // Up to three points are listed and the rest counted, so five points end in +2 more. When the
    // first point lies after beat 0, the line opens with the BPM passed in for beat 0. A ramp
    // needs a following point: three points all marked as ramps count as 2 ramps, and a lone
    // marked point gets the hint to add another.
    const Case cases[] = {
        { { { 0, 120, true }, { 8, 140, false } }, 120, "2 points (1 ramp): 0:120> \xe2\x86\x92 8:140 BPM" },
        { { { 4, 90, false } }, 120, "Beat 0: 120 BPM \xe2\x86\x92 4:90 BPM" },
        { { { 0, 120, true } }, 120, "1 point: 0:120> BPM (add next point to ramp)" },
        { { { 0, 120, false }, { 4, 90, false }, { 8, 140, false }, { 12, 100, false }, { 16, 80, false } }, 120,
          "5 points: 0:120 \xe2\x86\x92 4:90 \xe2\x86\x92 8:140 BPM (+2 more)" },
        { { { 2, 90, true }, { 4, 100, true }, { 8, 140, true } }, 97.5,
          "Beat 0: 97.5 BPM \xe2\x86\x92 2:90> \xe2\x86\x92 4:100> \xe2\x86\x92 8:140> BPM (2 ramps)" },
        { { { 0, 120, true }, { 4, 90, true }, { 8, 140, false }, { 12, 100, false } }, 120,
          "4 points (2 ramps): 0:120> \xe2\x86\x92 4:90> \xe2\x86\x92 8:140 BPM (+1 more)" },
        { {}, 120, "Add at least one variable tempo point." },
    };
    for (const auto& c : cases)
        EXPECT_EQ (lab::tempoSummaryText (c.points, c.beatZeroBpm), utf8 (c.summary));
}

TEST (TempoText, BeatZeroBpmReplacement)
{
    using P = lab::TempoPoint;
    // The new BPM is clamped to 10-600, so 700 becomes 600, while the ramp flag and the later
    // points stay as they were.
    auto replaced = lab::withBeatZeroBpm ({ P { 0, 120, true }, P { 4, 90, false } }, 700.0);
    ASSERT_EQ (replaced.size(), 2u);
    EXPECT_EQ (replaced[0].bpm, 600.0);
    EXPECT_TRUE (replaced[0].ramp);
    EXPECT_EQ (replaced[1].bpm, 90.0);
    EXPECT_EQ (lab::withBeatZeroBpm ({ P { 0, 120, false } }, 3.0)[0].bpm, 10.0);
    // The first point is at beat 0.5, not 0, so nothing is replaced and it keeps its 120.
    EXPECT_EQ (lab::withBeatZeroBpm ({ P { 0.5, 120, false } }, 90.0)[0].bpm, 120.0);
    EXPECT_TRUE (lab::withBeatZeroBpm ({}, 90.0).empty());
}

TEST (TempoText, Descriptions)
{
    struct Case
    {
        const char* tempo;
        const char* description;
    };
    // The mode is matched with its exact case, so Variable reads as steady, and a missing bpm
    // counts as 120. A list holding only unusable entries (negative beat, not an object, BPM over
    // 600) is treated like an empty one. Up to four points are listed in the order given, without
    // sorting. A linear curve on the last point shows its > but is not counted as a ramp.
    const Case cases[] = {
        { R"({"mode": "steady", "bpm": 96.5})", "steady 96.5 BPM" },
        { R"({})", "steady 120 BPM" },
        { R"({"mode": "Variable", "bpm": 90})", "steady 90 BPM" },
        { R"({"mode": "variable", "points": []})", "variable map (steady fallback 120 BPM)" },
        { R"({"mode": "variable", "bpm": 80, "points": [{"beat": -1, "bpm": 90}, 4, {"beat": 2, "bpm": 700}]})", "variable map (steady fallback 80 BPM)" },
        { R"({"mode": "variable", "points": [{"beat": 0, "bpm": 120, "curve": "linear"}, {"beat": 8, "bpm": 140}, {"beat": 16, "bpm": 100}]})",
          "variable map (3 points, 1 ramp: 0:120>, 8:140, 16:100 BPM)" },
        { R"({"mode": "variable", "points": [{"beat": 8, "bpm": 140, "curve": "linear"}]})", "variable map (1 point: 8:140> BPM)" },
        { R"({"mode": "variable", "points": [{"beat": 8, "bpm": 140, "curve": "linear"}, {"beat": 4, "bpm": 90, "curve": "linear"}, {"beat": 1, "bpm": 95}, {"beat": 2, "bpm": 96}, {"beat": 3, "bpm": 97}, {"beat": 5, "bpm": 98}]})",
          "variable map (6 points, 2 ramps: 8:140>, 4:90>, 1:95, 2:96, +2 more BPM)" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (lab::tempoDescription (juce::JSON::parse (c.tempo)), c.description) << c.tempo;
    // A value that is not an object has neither mode nor bpm, so the defaults apply.
    EXPECT_EQ (lab::tempoDescription (juce::var ("fast")), "steady 120 BPM");
}
} // namespace

TEST (TempoText, BytesThatAreNotUtf8AreReadAsSingleByteText)
{
    // Held as they came (a paste from another program): read as Windows-1252, never stepped past.
    const auto bytesOf = [] (const std::string& bytes) { return juce::String::fromUTF8 (bytes.data(), (int) bytes.size()); };

    const auto pointsAfterMalformedLine = lab::parseTempoText (bytesOf ("0:120\n# caf\xe9\n4:90\xf0"));
    EXPECT_FALSE (pointsAfterMalformedLine.ok);
    EXPECT_TRUE (pointsAfterMalformedLine.error.contains ("line 3")) << pointsAfterMalformedLine.error;

    // Taken as UTF-8, \xe9 would open a three-byte character and could swallow the line break and
    // the 0 after it. Getting all three points shows that the comment ends with its own line.
    const auto commentOnly = lab::parseTempoText (bytesOf ("# caf\xe9\n0:120\n4:90>\n8:60"));
    ASSERT_TRUE (commentOnly.ok) << commentOnly.error;
    EXPECT_EQ (commentOnly.points.size(), 3u);

    // The line that ran JUCE's tokeniser past its text.
    const std::string fuzzed ("# tempo\n0:060\n\x0f/ en\xa5\xf5\xb9\xc9\xdf\xc9", 26);
    // The length of 26 takes in the literal's closing zero after its 25 bytes. The last of those,
    // \xc9, announces a second byte that does not follow.
    EXPECT_FALSE (lab::parseTempoText (bytesOf (fuzzed)).ok);
}
