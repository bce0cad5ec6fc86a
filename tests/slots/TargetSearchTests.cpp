// The target search: words, the kept target, the box's hidden text and the match-count line.
#include "engine/TargetSearch.h"

#include <gtest/gtest.h>

namespace
{
// Appends two plug-ins to the four built-in rows, giving the total of 6 used in the summaries. The
// order matters, because matches keep it and box ids are positions in it. The last field of a row
// is its search text in lower case.
lab::TargetRows rowsWithPlugins()
{
    auto rows = lab::builtinTargetRows();
    rows.push_back ({ "/p/ZOLV Test Gain.vst3", "ZOLV Test Gain", "VST3 / ZOLV Test",
                      "zolv test gain vst3 / zolv test vst3 /p/zolv test gain.vst3" });
    rows.push_back ({ "/usr/lib/vst/MVerb-vst.so", "MVerb-vst", "VST2", "mverb-vst vst2 vst /usr/lib/vst/mverb-vst.so" });
    return rows;
}

TEST (TargetSearch, everyWordMustMatch)
{
    const auto rows = rowsWithPlugins();
    struct Case
    {
        const char* search;
        juce::StringArray identifiers;
    };
    // The search ignores case, extra spaces and the order of words, and a search of only spaces
    // lists everything. Words match as parts of the text, so "vst" also finds "vst3".
    const Case cases[] = {
        { "", { "builtin:synth", "builtin:gain", "builtin:click", "builtin:dropout", "/p/ZOLV Test Gain.vst3", "/usr/lib/vst/MVerb-vst.so" } },
        { "   ", { "builtin:synth", "builtin:gain", "builtin:click", "builtin:dropout", "/p/ZOLV Test Gain.vst3", "/usr/lib/vst/MVerb-vst.so" } },
        { "GAIN", { "builtin:gain", "/p/ZOLV Test Gain.vst3" } },
        { " gain  vst3 ", { "/p/ZOLV Test Gain.vst3" } },
        { "vst3 gain", { "/p/ZOLV Test Gain.vst3" } },
        { "synth injected", { "builtin:click", "builtin:dropout" } },
        { "injected synth", { "builtin:click", "builtin:dropout" } },
        // Each word alone lists rows the other does not hold: only rows with both are left.
        { "vst test", { "/p/ZOLV Test Gain.vst3" } },
        { "test vst", { "/p/ZOLV Test Gain.vst3" } },
        { "vst2 gain", {} },
        { "vst2", { "/usr/lib/vst/MVerb-vst.so" } },
        { "nothing", {} },
    };
    for (const auto& c : cases)
    {
        const auto matches = lab::matchTargets (rows, {}, c.search, "builtin:synth");
        EXPECT_EQ (matches.identifiers, c.identifiers) << c.search;
        // Stops before the loop when the sizes differ, since the loop indexes both lists by the
        // same position.
        ASSERT_EQ (matches.items.size(), (size_t) c.identifiers.size());
        for (size_t i = 0; i < matches.items.size(); ++i)
            EXPECT_EQ (matches.items[i].identifier, c.identifiers[(int) i]);
    }
}

TEST (TargetSearch, keptTargetAndTexts)
{
    const auto rows = rowsWithPlugins();
    struct Case
    {
        const char* search;
        const char* kept;
        int boxId;
        const char* hidden;
        const char* summary;
    };
    // The box id is the kept target's position among the matches, counted from 1: "gain" leaves
    // two rows and the second is the ZOLV one, so 2. It is 0 when the kept target is not listed.
    // The hidden text is filled in either way, and its wording depends on whether a search was
    // typed.
    const Case cases[] = {
        { "", "", 1, "Unavailable: Diagnostic Synth", "6 plug-ins available" },
        { "", "/usr/lib/vst/MVerb-vst.so", 6, "Unavailable: MVerb-vst", "6 plug-ins available" },
        { "gain", "builtin:synth", 0, "Match hidden (keeping: Diagnostic Synth)", "2 of 6 matching plug-ins" },
        { "gain", "/p/ZOLV Test Gain.vst3", 2, "Match hidden (keeping: ZOLV Test Gain)", "2 of 6 matching plug-ins" },
        { "", "/gone/Old Plugin.vst3", 0, "Unavailable: Old Plugin", "6 plug-ins available" },
        { "zzz", "builtin:gain", 0, "Match hidden (keeping: Diagnostic Gain)", "0 of 6 matching plug-ins" },
    };
    for (const auto& c : cases)
    {
        const auto matches = lab::matchTargets (rows, {}, c.search, c.kept);
        EXPECT_EQ (matches.keptBoxId, c.boxId) << c.search << " / " << c.kept;
        EXPECT_EQ (matches.hiddenText, c.hidden) << c.search << " / " << c.kept;
        EXPECT_EQ (matches.summary, c.summary) << c.search << " / " << c.kept;
    }
    // An empty kept target falls back to "builtin:synth".
    EXPECT_EQ (lab::matchTargets (rows, {}, "", "").keptTarget, "builtin:synth");
}
} // namespace
