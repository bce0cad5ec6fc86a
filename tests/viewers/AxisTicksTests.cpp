#include "viewers/AxisLabelRules.h"
#include "viewers/AxisTicks.h"
#include "viewers/CursorMarker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using Ticks = std::vector<double>;

// Ticks compared as values within a tolerance of a millionth of the spacing of the expectation.
void expectTicks (const Ticks& actual, const Ticks& expected, const char* what)
{
    ASSERT_EQ (actual.size(), expected.size()) << what;
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR (actual[i], expected[i], 1e-9 * std::max (1.0, std::abs (expected[i]))) << what << " tick " << i;
}

TEST (AxisTicks, FrequencyTicksOnTheShiftedLogAxis)
{
    expectTicks (lab::frequencyTicks (0, 30000, false), { 0, 20, 50, 150, 300, 750, 1500, 3000, 7500, 15000, 30000 },
                 "0-30000");
    expectTicks (lab::frequencyTicks (0, 24000, false), { 0, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000 },
                 "0-24000");
    expectTicks (lab::frequencyTicks (1000, 2000, false), { 1000, 1500, 2000 }, "1000-2000");
    // One list value inside: even spacing instead.
    expectTicks (lab::frequencyTicks (100, 110, false), { 100, 102, 104, 106, 108, 110 }, "100-110");
    // A linear axis asks for about six even ticks: 4000 Hz rounds to a step of 2000.
    expectTicks (lab::frequencyTicks (0, 12000, true), { 0, 2000, 4000, 6000, 8000, 10000, 12000 }, "linear 0-12000");
}

TEST (AxisTicks, LinearTicks)
{
    expectTicks (lab::linearTicks (0, 1, 6), { 0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0 }, "0-1");
    const auto symmetric = lab::linearTicks (-1, 1, 6);
    expectTicks (symmetric, { -1, -0.8, -0.6, -0.4, -0.2, 0, 0.2, 0.4, 0.6, 0.8, 1 }, "-1..1");
    EXPECT_EQ (symmetric[5], 0.0); // exactly zero, not a rounding residue
    expectTicks (lab::linearTicks (3, 97, 4), { 20, 40, 60, 80 }, "step 20 inside the span");
    Ticks first17;
    for (int i = 0; i < 17; ++i)
        first17.push_back (10.0 * i);
    expectTicks (lab::linearTicks (0, 1000, 100), first17, "capped at 17");
    EXPECT_EQ (lab::linearTicks (0, 1000, 0).size(), 2u); // wanted below 1 counts as 1: step 1000

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const auto& span : { std::pair { 5.0, 5.0 }, { 2.0, 1.0 }, { 0.0, nan }, { -inf, inf }, { 0.0, inf } })
        EXPECT_TRUE (lab::linearTicks (span.first, span.second, 6).empty()) << span.first << ".." << span.second;
}

TEST (AxisTicks, FrequencyAndTimeLabels)
{
    const struct { double value; const char* text; } frequencies[] = {
        { 12000, "12k" }, { 12500, "12.5k" }, { 1500, "1.50k" }, { 2000, "2k" }, { 1020, "1k" },   { 250, "250" },
        { 31.5, "31.5" }, { 5, "5.00" },     { 0, "0.00" },     { 9900, "9.90k" }, { 99.96, "100.0" }, { 19960, "20k" },
    };
    for (const auto& c : frequencies)
        EXPECT_EQ (lab::formatFrequencyLabel (c.value), c.text) << c.value;

    const struct { double value; const char* text; } times[] = {
        { 0.005, "5.00 ms" }, { 0.05, "50.0 ms" }, { 0.25, "0.250 s" },  { 12.5, "12.50 s" },
        { -0.25, "-0.250 s" }, { 0.0, "0.00 ms" }, { -0.005, "-5.00 ms" }, { 0.2, "0.200 s" },
    };
    for (const auto& c : times)
        EXPECT_EQ (lab::formatTimeLabel (c.value), c.text) << c.value;
}

TEST (CursorMarker, DrawsLineAndTriangleOnlyForUsableCoordinates)
{
    const juce::Colour background (0xff000000);
    juce::Image image (juce::Image::ARGB, 40, 60, true);
    {
        juce::Graphics g (image);
        g.fillAll (background);
        lab::drawCursorMarker (g, 20.5f, 10.0f, 50.0f); // centred on pixel column 20
        // Unusable coordinates draw nothing.
        lab::drawCursorMarker (g, 5.0f, 30.0f, 30.0f);
        lab::drawCursorMarker (g, std::numeric_limits<float>::quiet_NaN(), 10.0f, 50.0f);
        lab::drawCursorMarker (g, 35.0f, 10.0f, std::numeric_limits<float>::infinity());
    }
    const auto brightness = [&] (int x, int y) { return image.getPixelAt (x, y).getBrightness(); };
    EXPECT_GT (brightness (20, 30), 0.8f);  // the light line
    EXPECT_GT (brightness (20, 12), 0.8f);  // inside the triangle
    EXPECT_GT (brightness (17, 11), 0.5f);  // the triangle's wide top
    EXPECT_LT (brightness (17, 30), 0.2f);  // beside the line below the triangle
    EXPECT_EQ (image.getPixelAt (5, 30), background);
    EXPECT_EQ (image.getPixelAt (35, 30), background);
}
// Labels that would overlap the one before them are left out; a caption that does not fit whole
// is left out rather than cut.
TEST (AxisLabelRules, OverlappingLabelsAndCaptionsThatDoNotFit)
{
    using Drawn = std::vector<bool>;
    struct Case
    {
        const char* what;
        std::vector<double> positions;
        double gap;
        Drawn drawn;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        { "nothing", {}, 12, {} },
        { "one label", { 40 }, 12, { true } },
        // Rows of a short spectrogram, from the bottom up: 0.00, 20 and 50 crowd the bottom, 30k
        // sits over 15k at the top.
        { "rows up a short plot", { 190, 181, 172, 160, 140, 60, 52 }, 12, { true, false, true, true, true, true, false } },
        { "exactly the gap apart", { 0, 12, 24 }, 12, { true, true, true } },
        { "compared with the last drawn, not the last seen", { 0, 7, 14, 21 }, 12, { true, false, true, false } },
        { "columns of a horizontal axis", { 54, 80, 106, 160, 170 }, 52, { true, false, true, true, false } },
        { "a position that is not a number is skipped", { nan, 10, 15 }, 12, { false, true, false } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (lab::plots::spacedLabels (c.positions, c.gap), c.drawn) << c.what;

    const juce::Rectangle<int> box (100, 20, 60, 40);
    EXPECT_EQ (lab::plots::wholeTextArea (box, 59.2f, 11.0f), juce::Rectangle<int> (100, 20, 60, 11));
    EXPECT_EQ (lab::plots::wholeTextArea (box, 60.0f, 40.0f), juce::Rectangle<int> (100, 20, 60, 40));
    EXPECT_TRUE (lab::plots::wholeTextArea (box, 60.5f, 11.0f).isEmpty());  // would show "Ab..."
    EXPECT_TRUE (lab::plots::wholeTextArea (box, 30.0f, 40.5f).isEmpty());  // a band lower than the text
    EXPECT_TRUE (lab::plots::wholeTextArea ({ 100, 20, 0, 0 }, 30.0f, 11.0f).isEmpty());
    EXPECT_TRUE (lab::plots::wholeTextArea (box, 0.0f, 11.0f).isEmpty());
}
} // namespace
