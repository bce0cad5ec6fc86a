// Names, format texts and display names of target identifiers.
#include "engine/TargetList.h"
#include "engine/TargetNames.h"
#include "support/StubProcessor.h"

#include <gtest/gtest.h>

namespace
{
TEST (TargetNames, nameFromIdentifier)
{
    // Only a known extension is removed, in any case (Thing.SO), and only the last one
    // (Tool.x64.dll gives Tool.x64). Unknown ones stay, as in notes.txt, and so does a name that
    // is nothing but an extension (.dll). Backslashes separate folders on Linux too. An unknown
    // built-in is returned unchanged, while a path that ends in a slash gives an empty name.
    const std::pair<const char*, const char*> cases[] = {
        { "builtin:synth", "Diagnostic Synth" },
        { "builtin:gain", "Diagnostic Gain" },
        { "builtin:click", "Injected Click Synth" },
        { "builtin:dropout", "Injected Dropout Synth" },
        { "builtin:other", "builtin:other" },
        { "", "" },
        { "/home/u/.vst3/My Synth.vst3", "My Synth" },
        { "C:\\Plugins\\Tool.x64.dll", "Tool.x64" },
        { "/usr/lib/vst/.dll", ".dll" },
        { "/usr/lib/vst/3BandEQ-vst.so", "3BandEQ-vst" },
        { "/x/Thing.SO", "Thing" },
        { "/x/Reverb.lv2", "Reverb" },
        { "/x/Filter.component", "Filter" },
        { "/x/Old.vst", "Old" },
        { "/x/notes.txt", "notes.txt" },
        { "/x/  Spaced.vst3", "Spaced" },
        { "AudioUnit:Synths/aumu,Zsyn,ZOLV", "aumu,Zsyn,ZOLV" },
        { "audiounit:Plain Effect", "Plain Effect" },
        { "/x/dir/", "" },
    };
    for (const auto& [identifier, name] : cases)
        EXPECT_EQ (lab::targetNameFromIdentifier (identifier), juce::String (name)) << identifier;
}

TEST (TargetNames, formatTextOfAnInstance)
{
    // The same processor serves every row, so differences in the answers come from the identifier
    // alone. Case does not matter, and an identifier with no known ending gives "VST3".
    lab::test::StubProcessor processor;
    const std::pair<const char*, const char*> cases[] = {
        { "builtin:gain", "Fixture" },
        { "builtin:unknown", "Fixture" },
        { "/x/Upper.VST3", "VST3" },
        { "/x/a.vst", "VST2" },
        { "/x/a.dll", "VST2" },
        { "/x/a.so", "VST2" },
        { "/x/a.lv2", "LV2" },
        { "/x/a.component", "AudioUnit" },
        { "AUDIOUNIT:aufx,Zgn,ZOLV", "AudioUnit" },
        { "/x/whatever", "VST3" },
    };
    for (const auto& [identifier, format] : cases)
        EXPECT_EQ (lab::targetFormatName (processor, identifier), juce::String (format)) << identifier;

    EXPECT_EQ (lab::formatLabel ("VST"), "VST2");
    EXPECT_EQ (lab::formatLabel ("vst"), "VST2");
    EXPECT_EQ (lab::formatLabel ("VST3"), "VST3");
}

TEST (TargetNames, displayNameFallsBackFromRowToDescriptionToIdentifier)
{
    // Two rows share an identifier and the first has no name. Expecting "Row Name" means that a
    // blank name is passed over and does not end the search.
    lab::TargetRows rows { { "/p/a.vst3", "", "VST3", "" }, { "/p/a.vst3", "Row Name", "VST3", "" } };
    lab::TargetDescriptions descriptions (2);
    descriptions[0].identifier = "/p/b.vst3";
    descriptions[0].description.name = "Described";
    descriptions[1].identifier = "/p/c.vst3";

    EXPECT_EQ (lab::targetDisplayName (rows, descriptions, "/p/a.vst3"), "Row Name");
    EXPECT_EQ (lab::targetDisplayName (rows, descriptions, "/p/b.vst3"), "Described");
    // The description exists but its name is empty, so the name is derived from the path.
    EXPECT_EQ (lab::targetDisplayName (rows, descriptions, "/p/c.vst3"), "c");
    // No name can be derived from a path ending in a slash. The last resort is the identifier
    // itself, so the display name is not blank.
    EXPECT_EQ (lab::targetDisplayName (rows, descriptions, "/p/dir/"), "/p/dir/");
    EXPECT_EQ (lab::targetDisplayName (rows, descriptions, "/P/A.vst3"), "A");  // lookups are case-sensitive
    EXPECT_EQ (lab::targetDisplayName ({}, {}, "builtin:click"), "Injected Click Synth");
}
} // namespace
