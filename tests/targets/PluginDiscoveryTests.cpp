// Discovery over the search folders, with the test plug-ins copied into a temporary home folder
// and Debian's dpf-plugins-vst in /usr/lib/vst (other plug-ins the machine has may be listed too);
// the added-file list; formats that agree or fail.
#include "FakePluginFormat.h"
#include "TargetTestSupport.h"

#include "engine/PluginDiscovery.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sys/stat.h>

using lab::test::ScopedEnvironment;

namespace
{
// Keeps the search order and yields plain text, so a comparison checks the order of the folders as
// well as their presence and prints both lists when it fails.
juce::StringArray pathsOf (const juce::FileSearchPath& path)
{
    juce::StringArray paths;
    for (int i = 0; i < path.getNumPaths(); ++i)
        paths.add (path[i].getFullPathName());
    return paths;
}

// Takes the first list by value: the caller's list of defaults stays as it was and can be extended
// differently in the next expectation.
juce::StringArray joined (juce::StringArray first, const juce::StringArray& second)
{
    first.addArray (second);
    return first;
}

// The match is exact and case-sensitive. The result points into rows, so it must not be used after
// discoverTargets has filled the list again; it is null when nothing matches. Of several equal
// rows it shows only the first, which is why uniqueness is checked with countOf.
const lab::TargetRow* rowOf (const lab::TargetRows& rows, const juce::String& identifier)
{
    const auto found = std::find_if (rows.begin(), rows.end(), [&] (const auto& row) { return row.identifier == identifier; });
    return found == rows.end() ? nullptr : &*found;
}

int countOf (const lab::TargetRows& rows, const juce::String& identifier)
{
    return (int) std::count_if (rows.begin(), rows.end(), [&] (const auto& row) { return row.identifier == identifier; });
}

// Keeps the row order, so comparing the result with a literal list checks sorting and duplicates
// in one go.
juce::StringArray identifiersOf (const lab::TargetRows& rows)
{
    juce::StringArray identifiers;
    for (const auto& row : rows)
        identifiers.add (row.identifier);
    return identifiers;
}

// The order counts: tests compare it by index with the first four rows and as a whole with the
// full list.
const juce::StringArray builtinIdentifiers { "builtin:synth", "builtin:gain", "builtin:click", "builtin:dropout" };

// Given to discoverTargets as its source of folders. An empty path for each format keeps the
// machine's own plug-ins out, so a test can expect an exact list.
juce::FileSearchPath noFolders (juce::AudioPluginFormat&) { return {}; }

// The order of the members matters: home must exist before homeVariable takes its path, and both
// variables are changed before a test body runs. Destruction goes the other way round and puts the
// old environment back after each test.
class PluginDiscovery : public testing::Test
{
protected:
    juce::File home = lab::test::makeTempFolder ("home");
    ScopedEnvironment homeVariable { "HOME", home.getFullPathName() };
    // A VST_PATH set on the machine would replace the default VST folders, as the end of the first
    // test shows, so it is removed for each test.
    ScopedEnvironment vstPath { "VST_PATH", std::nullopt };
    juce::AudioPluginFormatManager formats;
    lab::TargetRows rows;
    lab::TargetDescriptions descriptions;
};

TEST_F (PluginDiscovery, searchFoldersAreTheFormatDefaultsAndTheExistingLinuxVstFolders)
{
    juce::VST3PluginFormat vst3;
    juce::VSTPluginFormat vst;
    const auto h = home.getFullPathName();
    EXPECT_EQ (lab::defaultLinuxVstFolders(), (juce::StringArray { "/usr/lib/lxvst", "/usr/local/lib/lxvst", "~/.lxvst" }));
    // Leaving out the second argument must mean the same as passing the default list.
    EXPECT_EQ (pathsOf (lab::pluginSearchPath (vst)), pathsOf (lab::pluginSearchPath (vst, lab::defaultLinuxVstFolders())));

    // Linux VST folders of this test's own, so that what the machine has installed does not count.
    const juce::StringArray linuxVst { h + "/lib/lxvst", h + "/local/lxvst", "~/.lxvst" };
    const juce::StringArray vstDefaults { "/usr/lib/vst", "/usr/local/lib/vst", h + "/.vst" };
    const juce::StringArray vst3Defaults { h + "/.vst3", "/usr/lib/vst3", "/usr/local/lib/vst3" };
    // None of the extra folders exists yet, so only the defaults are expected. The defaults are
    // not filtered that way: the .vst folder in the temporary home is expected although the test
    // never creates it.
    EXPECT_EQ (pathsOf (lab::pluginSearchPath (vst3, linuxVst)), vst3Defaults);
    EXPECT_EQ (pathsOf (lab::pluginSearchPath (vst, linuxVst)), vstDefaults);

    ASSERT_TRUE (home.getChildFile (".lxvst").createDirectory());
    // The entry was given as "~/.lxvst" and comes back under the temporary home, so this also
    // checks that the tilde is expanded through HOME.
    EXPECT_EQ (pathsOf (lab::pluginSearchPath (vst, linuxVst)), joined (vstDefaults, { h + "/.lxvst" }));
    ASSERT_TRUE (home.getChildFile ("lib/lxvst").createDirectory());
    // The extra folders follow the order of linuxVst, not that of their creation: lib/lxvst was
    // made second but comes first. local/lxvst is never created and stays out.
    EXPECT_EQ (pathsOf (lab::pluginSearchPath (vst, linuxVst)),
               joined (vstDefaults, { h + "/lib/lxvst", h + "/.lxvst" }));
    EXPECT_EQ (pathsOf (lab::pluginSearchPath (vst3, linuxVst)), vst3Defaults);  // VST2 folders only

    // VST_PATH replaces the default folders; the extra folders stay and a repeat is dropped.
    ScopedEnvironment custom { "VST_PATH", "/opt/vst:" + h + "/.lxvst" };
    // .lxvst keeps the place VST_PATH gave it, ahead of lib/lxvst, although linuxVst names them
    // the other way round. /opt/vst is expected without the test creating it.
    EXPECT_EQ (pathsOf (lab::pluginSearchPath (vst, linuxVst)), (juce::StringArray { "/opt/vst", h + "/.lxvst", h + "/lib/lxvst" }));
}

TEST_F (PluginDiscovery, findsInstalledPluginsOfBothFormatsSortedAfterTheBuiltins)
{
    // The copies lie at different depths (.vst3/Effects, .vst/deep/er), so finding them requires a
    // search that goes into subfolders.
    const auto vst3Gain = lab::test::copyPlugin (ZOLV_TEST_VST3_GAIN, home.getChildFile (".vst3/Effects/ZOLV Test Gain.vst3"));
    const auto vst3Synth = lab::test::copyPlugin (ZOLV_TEST_VST3_SYNTH, home.getChildFile (".vst3/ZOLV Test Synth.vst3"));
    const auto vst2Gain = lab::test::copyPlugin (ZOLV_TEST_VST2_GAIN, home.getChildFile (".vst/ZOLV Test Gain.so"));
    const auto vst2Synth = lab::test::copyPlugin (ZOLV_TEST_VST2_SYNTH, home.getChildFile (".vst/deep/er/ZOLV Test Synth.so"));
    // The same binary as vst2Gain under another file name. The row is expected to be called "ZOLV
    // Lx Gain", so the name must come from the file and not from the plug-in's own data.
    const auto lxvst = lab::test::copyPlugin (ZOLV_TEST_VST2_GAIN, home.getChildFile (".lxvst/ZOLV Lx Gain.so"));
    lab::test::addProgramFormats (formats);

    const auto status = lab::discoverTargets (formats, {}, rows, descriptions);

    // The built-ins have rows but no descriptions, hence the 4. The count is relative because the
    // machine may add plug-ins, and it is an ASSERT because the loops below index rows by it.
    ASSERT_EQ (rows.size(), descriptions.size() + 4);
    EXPECT_EQ (status, juce::String ((int) descriptions.size()) + " plug-ins found / fixtures are always available");
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (rows[(size_t) i].identifier, builtinIdentifiers[i]);
        EXPECT_EQ (rows[(size_t) i].detail, "Built-in / Diagnostic");
    }
    // Name, detail and identifier in lower case. Unlike a plug-in row, a built-in has no format
    // name between the last two.
    EXPECT_EQ (rows[2].searchText, "injected click synth built-in / diagnostic builtin:click");

    // One description per plug-in row, in row order, as unresolved stubs.
    for (size_t i = 0; i < descriptions.size(); ++i)
    {
        // Descriptions are offset by the four built-ins: descriptions[0] belongs to rows[4].
        const auto& entry = descriptions[i];
        EXPECT_EQ (entry.identifier, rows[i + 4].identifier);
        EXPECT_EQ (entry.description.fileOrIdentifier, entry.identifier);
        EXPECT_EQ (entry.description.name, rows[i + 4].name);
        EXPECT_FALSE (entry.resolved);
    }
    // Repeats the expected order: name first, ignoring case, then detail. The detail settles equal
    // names, so "VST2" comes before "VST3".
    const auto sorted = std::is_sorted (rows.begin() + 4, rows.end(), [] (const auto& a, const auto& b)
    {
        if (const auto byName = a.name.compareIgnoreCase (b.name); byName != 0)
            return byName < 0;
        return a.detail.compareIgnoreCase (b.detail) < 0;
    });
    EXPECT_TRUE (sorted);

    struct Expected
    {
        juce::File file;
        const char* name;
        const char* detail;
        const char* formatName;
    };
    // A VST2 plug-in carries two format texts, the label "VST2" shown as detail and the format's
    // own name "vst". Both go into the search text, so a search for either one finds it, as in
    // "zolv lx gain vst2 vst" followed by the path.
    const Expected expected[] = {
        { vst3Gain, "ZOLV Test Gain", "VST3", "vst3" },
        { vst3Synth, "ZOLV Test Synth", "VST3", "vst3" },
        { vst2Gain, "ZOLV Test Gain", "VST2", "vst" },
        { vst2Synth, "ZOLV Test Synth", "VST2", "vst" },
        { lxvst, "ZOLV Lx Gain", "VST2", "vst" },
        { juce::File ("/usr/lib/vst/3BandEQ-vst.so"), "3BandEQ-vst", "VST2", "vst" },
        { juce::File ("/usr/lib/vst/PingPongPan-vst.so"), "PingPongPan-vst", "VST2", "vst" },
    };
    for (const auto& plugin : expected)
    {
        const auto identifier = plugin.file.getFullPathName();
        const auto* row = rowOf (rows, identifier);
        // Has to be an ASSERT, since the row is dereferenced on the next lines.
        ASSERT_NE (row, nullptr) << identifier << " (dpf-plugins-vst provides /usr/lib/vst)";
        EXPECT_EQ (row->name, plugin.name);
        EXPECT_EQ (row->detail, plugin.detail);
        EXPECT_EQ (row->searchText, (juce::String (plugin.name) + " " + plugin.detail + " " + plugin.formatName + " "
                                     + identifier).toLowerCase());
    }
    // The same product in both formats: VST2 sorts before VST3.
    EXPECT_LT (identifiersOf (rows).indexOf (vst2Gain.getFullPathName()), identifiersOf (rows).indexOf (vst3Gain.getFullPathName()));
}

TEST_F (PluginDiscovery, addedFilesAreListedOnceAndOnlyWhenAFormatAcceptsThem)
{
    const auto found = lab::test::copyPlugin (ZOLV_TEST_VST3_GAIN, home.getChildFile (".vst3/ZOLV Test Gain.vst3"));
    const auto extra = lab::test::copyPlugin (ZOLV_TEST_VST2_SYNTH, home.getChildFile ("elsewhere/Extra Synth.so"));
    const auto text = home.getChildFile ("elsewhere/readme.txt");
    ASSERT_TRUE (text.replaceWithText ("not a plug-in"));
    lab::test::addProgramFormats (formats);

    juce::StringArray added;
    // Four kinds of input: a plug-in that the search finds too, one outside the search folders, a
    // file of the wrong type and a path that does not exist. Only the first two may enter the
    // list.
    for (const auto& file : { found, extra, text, home.getChildFile ("gone.so") })
        lab::addPluginFile (formats, file, added);
    // Adding a file again reports success like the first time, but the list must not grow, as the
    // comparison below shows.
    const auto again = lab::addPluginFile (formats, extra, added);
    EXPECT_EQ (again.outcome, lab::PluginFileAddition::Outcome::added);
    EXPECT_EQ (again.status, "Added plug-in: Extra Synth");
    EXPECT_EQ (added, (juce::StringArray { found.getFullPathName(), extra.getFullPathName() }));

    const auto rejected = lab::addPluginFile (formats, text, added);
    EXPECT_EQ (rejected.outcome, lab::PluginFileAddition::Outcome::rejected);
    EXPECT_EQ (rejected.status, "Selected file is not a supported VST3 or VST2 plug-in");
    // An empty File is ignored, which is a different outcome from being rejected as a wrong file.
    EXPECT_EQ (lab::addPluginFile (formats, juce::File(), added).outcome, lab::PluginFileAddition::Outcome::ignored);

    added.add (text.getFullPathName());  // a file no format accepts is never listed
    lab::discoverTargets (formats, added, rows, descriptions);
    // This plug-in reaches discovery twice, through the search folder and through the added list,
    // and must still give a single row.
    EXPECT_EQ (countOf (rows, found.getFullPathName()), 1);
    ASSERT_NE (rowOf (rows, extra.getFullPathName()), nullptr);
    EXPECT_EQ (rowOf (rows, extra.getFullPathName())->detail, "VST2");
    EXPECT_EQ (countOf (rows, text.getFullPathName()), 0);
}

TEST_F (PluginDiscovery, withNothingInstalledOnlyTheBuiltinsAreListed)
{
    lab::test::addProgramFormats (formats);
    // With no folders and no added files the result is exact. Finding nothing is a normal outcome
    // with a count of 0, not a failure.
    const auto status = lab::discoverTargets (formats, {}, rows, descriptions, noFolders);
    EXPECT_EQ (identifiersOf (rows), builtinIdentifiers);
    EXPECT_TRUE (descriptions.empty());
    EXPECT_EQ (status, "0 plug-ins found / fixtures are always available");
}

TEST_F (PluginDiscovery, anIdentifierTwoFormatsReportIsListedOnceAndAFailedSearchKeepsTheBuiltins)
{
    // The format manager takes ownership in addFormat. The raw pointers stay usable for changing
    // the fakes as long as formats lives and must not be deleted here.
    auto* beta = new lab::test::FakePluginFormat ("Beta", ".x");
    auto* alpha = new lab::test::FakePluginFormat ("Alpha", ".x");
    beta->searchResult = { "/p/Same.x", "/p/b/Other.x" };
    alpha->searchResult = { "/p/Same.x" };
    // Beta is registered first on purpose: if Alpha wins the shared identifier below, the order of
    // registration cannot be the reason.
    formats.addFormat (beta);
    formats.addFormat (alpha);

    // Same.x comes from Beta, from Alpha and from the added list, Other.x from Beta alone and
    // Added.x from the added list alone. That leaves three distinct plug-ins, or seven rows with
    // the built-ins.
    EXPECT_EQ (lab::discoverTargets (formats, { "/p/Same.x", "/p/Added.x" }, rows, descriptions, noFolders),
               "3 plug-ins found / fixtures are always available");
    ASSERT_EQ (rows.size(), (size_t) 7);
    EXPECT_EQ (identifiersOf (rows), (juce::StringArray { "builtin:synth", "builtin:gain", "builtin:click", "builtin:dropout",
                                                           "/p/Added.x", "/p/b/Other.x", "/p/Same.x" }));
    EXPECT_EQ (rows[6].detail, "Alpha");  // the first in sort order wins
    // Index 2 is the description of rows[6], after the four built-ins.
    EXPECT_EQ (descriptions[2].description.pluginFormatName, "Alpha");

    // A rediscovery starts from scratch; a failing search leaves only the built-in rows.
    alpha->failSearch = true;
    // Beta still has its two results, yet they are expected to vanish too: one failing format ends
    // the whole discovery instead of leaving a partial list.
    EXPECT_EQ (lab::discoverTargets (formats, {}, rows, descriptions, noFolders),
               "Discovery failed: search folder unreadable");
    EXPECT_EQ (identifiersOf (rows), builtinIdentifiers);
    EXPECT_TRUE (descriptions.empty());
}
} // namespace

TEST_F (PluginDiscovery, namesThatAreNotUtf8InTheSearchFoldersLeaveTheRestListed)
{
    // Linux names are bytes: a bundle folder, a plain file and a folder of malformed names
    // beside installed plug-ins (the text made of such a name once overran its buffer).
    const auto gain = lab::test::copyPlugin (ZOLV_TEST_VST3_GAIN, home.getChildFile (".vst3/ZOLV Test Gain.vst3"));
    const auto synth = lab::test::copyPlugin (ZOLV_TEST_VST2_SYNTH, home.getChildFile (".vst/ZOLV Test Synth.so"));
    // Builds the path as std::string, which hands the bytes to the system call unchanged. The
    // plug-ins are first copied under valid names and then renamed, so no juce::File has to hold a
    // malformed name.
    const auto raw = [] (const juce::File& folder, const char* name) { return folder.getFullPathName().toStdString() + "/" + name; };
    ASSERT_TRUE (lab::test::copyPlugin (ZOLV_TEST_VST3_GAIN, home.getChildFile (".vst3/odd.vst3")).exists());
    // The literal is split after \x80 because a hex escape takes in every hex digit that follows,
    // and the letters AAAA would count as such.
    ASSERT_EQ (::rename (raw (home.getChildFile (".vst3"), "odd.vst3").c_str(),
                         raw (home.getChildFile (".vst3"), "Take\xC0\x80" "AAAA.vst3").c_str()), 0);
    // Copied rather than moved, so that the well-named synth stays in the folder and can be
    // counted below.
    ASSERT_TRUE (synth.copyFileTo (home.getChildFile (".vst/odd.so")));
    ASSERT_EQ (::rename (raw (home.getChildFile (".vst"), "odd.so").c_str(),
                         raw (home.getChildFile (".vst"), "Cut\xF0\x9F\x98.so").c_str()), 0);
    ASSERT_EQ (::mkdir (raw (home.getChildFile (".vst"), "Lone\x80\xBF").c_str(), 0755), 0);
    lab::test::addProgramFormats (formats);

    const auto status = lab::discoverTargets (formats, {}, rows, descriptions);

    // Only the ending is compared, as the number depends on the machine. A status that begins with
    // "Discovery failed" could not end this way.
    EXPECT_TRUE (status.endsWith (" plug-ins found / fixtures are always available")) << status;
    EXPECT_EQ (countOf (rows, gain.getFullPathName()), 1);
    EXPECT_EQ (countOf (rows, synth.getFullPathName()), 1);
    // U+FFFD is the Unicode replacement character. An identifier containing it would no longer be
    // the real path of the file, so such a row must not be listed.
    for (const auto& row : rows)
        EXPECT_FALSE (row.identifier.containsChar (0xfffd)) << row.identifier;
}
