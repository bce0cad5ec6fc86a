/*
 * Checks where the program puts its storage, how saved tests are listed, and how the recycle bin
 * takes, gives back and deletes run folders, mostly on real folders. Helpers build runs with a
 * good, damaged or absent report; the tests hand those folders to the lab functions and compare
 * the returned folders, labels and ids. The generated names share a date and a padded number, so a
 * higher number counts as newer. Listing takes the folder to read, while moving, restoring and
 * emptying take the root that holds runs and recycled.
 */
#include "model/Json.h"
#include "model/RunFolderFiles.h"
#include "platform/MobilePlatform.h"
#include "runcontrol/SavedTests.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <unistd.h>

namespace
{
// Carries the two fields that listing labels start with; test_name is left out unless a test adds
// it.
juce::var report (const juce::String& pluginName, const juce::String& mode = "offline")
{
    juce::var document (new juce::DynamicObject());
    lab::setJsonProperty (document, "plugin_name", pluginName);
    lab::setJsonProperty (document, "mode", mode);
    return document;
}

// A run folder under parent holding a mobile-report.json (void: no report file; "!": damaged).
juce::File makeRun (const juce::File& parent, const juce::String& name, const juce::var& document)
{
    auto folder = parent.getChildFile (name);
    // createDirectory also makes missing parents, so callers may pass a runs or recycled folder
    // that does not exist yet.
    folder.createDirectory();
    if (! document.isVoid())
        lab::writeJsonFileAtomically (folder.getChildFile (lab::runFiles::mobileReport), document);
    return folder;
}

// The report file is present but cannot be parsed, which the recycle bin list treats differently
// from a folder with no report at all.
juce::File makeDamagedRun (const juce::File& parent, const juce::String& name)
{
    auto folder = parent.getChildFile (name);
    folder.createDirectory();
    folder.getChildFile (lab::runFiles::mobileReport).replaceWithText ("{ not json");
    return folder;
}

// Six padded digits make text order match number order: 7 gives 20260101-000007-Synth-abcd1234,
// and 100 gives 000100, which sorts after 000099.
juce::String runName (int n) { return "20260101-" + juce::String (n).paddedLeft ('0', 6) + "-Synth-abcd1234"; }

using lab::test::exceptionMessageOf;
using lab::test::fileNamesOf;
} // namespace

TEST (StorageRoot, environmentAndApplicationDataRules)
{
    const auto appData = lab::test::makeTempFolder ("appdata");
    // These are paths so far; neither folder exists until it is created below.
    const auto zolv = appData.getChildFile ("ZOLV");
    const auto preview = appData.getChildFile ("ZOLV-MobilePreview");

    // An absolute value wins; a relative or blank-led value is ignored.
    EXPECT_EQ (lab::storageRootFor ("/tmp/lab", appData), juce::File ("/tmp/lab"));
    EXPECT_EQ (lab::storageRootFor ("lab/relative", appData), zolv);
    // The leading blank is not trimmed, so the value does not count as absolute.
    EXPECT_EQ (lab::storageRootFor (" /tmp/lab", appData), zolv);
    EXPECT_EQ (lab::storageRootFor ("", appData), zolv);

    // Neither exists -> "ZOLV"; only the preview folder -> it; a plain file "ZOLV" wins over it.
    preview.createDirectory();
    EXPECT_EQ (lab::storageRootFor ({}, appData), preview);
    // Existence alone decides, so a plain file named ZOLV is enough to turn the choice away from
    // the preview folder.
    zolv.replaceWithText ("not a folder");
    EXPECT_EQ (lab::storageRootFor ({}, appData), zolv);
    zolv.deleteFile();
    // With both folders present ZOLV is still preferred.
    zolv.createDirectory();
    EXPECT_EQ (lab::storageRootFor ({}, appData), zolv);

    // The process's own root follows the variable the test harness sets.
    EXPECT_EQ (lab::storageRoot(), lab::test::testStorageFolder());
}

TEST (StorageRoot, theApplicationDataFolderFollowsXdgConfigHome)
{
    // The home folder is invented: this part works on paths and needs nothing on disk.
    const juce::File home ("/home/someone");
    const struct
    {
        const char* value;
        const char* folder;
    } cases[] = {
        { "/srv/config", "/srv/config" },
        { "", "/home/someone/.config" },
        { "config/relative", "/home/someone/.config" },
        { "~/config", "/home/someone/.config" },   // no absolute path, though juce::File expands it
        { " /srv/config", "/home/someone/.config" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (lab::mobilePlatform::userApplicationDataFolderFor (c.value, home), juce::File (c.folder)) << c.value;

    // The process's root without ZOLV_MOBILE_STORAGE: "ZOLV" in the folder the variable names.
    const auto saved = [] (const char* name) -> std::optional<std::string>
    {
        // The value is copied because setenv and unsetenv may invalidate the pointer from getenv;
        // nullopt keeps unset apart from set but empty.
        const auto* value = std::getenv (name);
        return value != nullptr ? std::optional<std::string> (value) : std::nullopt;
    };
    const auto storage = saved ("ZOLV_MOBILE_STORAGE");
    const auto xdg = saved ("XDG_CONFIG_HOME");
    const auto config = lab::test::makeTempFolder ("xdg-config");
    // This variable takes precedence over the application data folder, so it has to be unset for
    // XDG_CONFIG_HOME to matter.
    unsetenv ("ZOLV_MOBILE_STORAGE");
    setenv ("XDG_CONFIG_HOME", config.getFullPathName().toRawUTF8(), 1);
    // The root is read here but checked after the restore, so the environment is back in place
    // whatever the result.
    const auto root = lab::storageRoot();
    // No else is needed: if the variable was unset before, the unsetenv above has left it that
    // way.
    if (storage)
        setenv ("ZOLV_MOBILE_STORAGE", storage->c_str(), 1);
    if (xdg)
        setenv ("XDG_CONFIG_HOME", xdg->c_str(), 1);
    else
        unsetenv ("XDG_CONFIG_HOME");
    // The new config folder is empty, so the rule for neither folder existing applies and gives
    // ZOLV.
    EXPECT_EQ (root, config.getChildFile ("ZOLV"));
}

TEST (SavedTestLists, newestHundredReadableReportsWithLabelsAndCompareChoices)
{
    const auto runs = lab::test::makeTempFolder ("runs");
    for (int n = 1; n <= 150; ++n)
        makeRun (runs, runName (n), report ("Synth " + juce::String (n)));
    makeDamagedRun (runs, runName (149) + "x");          // unreadable: not listed, not counted
    makeRun (runs, runName (148) + "x", {});             // no report: not a saved test
    runs.getChildFile (runName (151)).replaceWithText ("a file, not a folder");
    // The suffix sorts this just before run 140 in the newest-first list, inside the hundred.
    makeRun (runs, runName (140) + "-cmp", report ("A vs B", "compare_runs"));

    const auto shown = runs.getChildFile (runName (120));
    const auto listing = lab::listSavedTests (runs, shown, {}, {});

    ASSERT_EQ (listing.savedTestFolders.size(), 100);
    EXPECT_EQ (listing.savedTestFolders.getFirst().getFileName(), runName (150));
    // 150..52 plus the comparison folder make 100.
    EXPECT_EQ (listing.savedTestFolders.getLast().getFileName(), runName (52));
    EXPECT_EQ (listing.savedTestLabels[0], "Synth 150 / offline / " + runName (150));
    EXPECT_TRUE (listing.savedTestLabels.contains ("A vs B / compare_runs / " + runName (140) + "-cmp"));
    // Ids are list positions counted from 1: runs 150 to 121 and the comparison folder are 31
    // entries ahead of run 120, so its id is 32.
    EXPECT_EQ (listing.savedTestSelectedId, listing.savedTestFolders.indexOf (shown) + 1);
    EXPECT_EQ (listing.savedTestEmptyText, "Choose a saved test");

    // The comparison is listed as a saved test only.
    EXPECT_EQ (listing.compareFolders.size(), 99);
    EXPECT_FALSE (fileNamesOf (listing.compareFolders).contains (runName (140) + "-cmp"));
    // With no earlier choice the reference is the second newest test, run 149, and the candidate
    // the newest, run 150.
    EXPECT_EQ (listing.referenceSelectedId, 2);
    EXPECT_EQ (listing.candidateSelectedId, 1);
    EXPECT_EQ (listing.referenceEmptyText, "Choose reference test");

    // Choices survive a rebuild by folder name; a vanished reference falls back to id 2.
    const auto kept = lab::listSavedTests (runs, {}, runName (100), runName (90));
    // Run 100 follows the 50 runs from 150 to 101, so its index is 50 and its id 51.
    EXPECT_EQ (kept.compareFolders[kept.referenceSelectedId - 1].getFileName(), runName (100));
    EXPECT_EQ (kept.compareFolders[kept.candidateSelectedId - 1].getFileName(), runName (90));
    // An empty shown folder selects nothing, which is id 0.
    EXPECT_EQ (kept.savedTestSelectedId, 0);
    // The two choices are resolved separately: the lost reference falls back while the candidate
    // is kept.
    const auto fallback = lab::listSavedTests (runs, {}, "gone", runName (90));
    EXPECT_EQ (fallback.referenceSelectedId, 2);
    EXPECT_EQ (fallback.compareFolders[fallback.candidateSelectedId - 1].getFileName(), runName (90));
}

TEST (SavedTestLists, emptyAndSingleComparableTexts)
{
    const auto runs = lab::test::makeTempFolder ("runs");
    struct Case
    {
        int comparable, comparisons;
        const char* savedText;
        const char* compareText;
    };
    const Case cases[] { { 0, 0, "No saved tests", "Need 2 saved tests" },
                         { 1, 3, "Choose a saved test", "Need 2 saved tests" },
                         { 2, 0, "Choose a saved test", "Choose reference test" } };
    for (const auto& c : cases)
    {
        // Each row starts from an empty folder, since leftovers would change the counts.
        runs.deleteRecursively();
        runs.createDirectory();
        for (int n = 0; n < c.comparable; ++n)
            makeRun (runs, runName (n), report ("Gain"));
        // Numbers from 50 keep these names apart from the comparable runs, which start at 0.
        for (int n = 0; n < c.comparisons; ++n)
            makeRun (runs, runName (50 + n), report ("X", "compare_runs"));
        const auto listing = lab::listSavedTests (runs, {}, {}, {});
        SCOPED_TRACE (c.comparable);
        EXPECT_EQ (listing.savedTestEmptyText, c.savedText);
        EXPECT_EQ (listing.referenceEmptyText, c.compareText);
        // The row with one comparable run and three comparisons has four saved tests, yet both ids
        // stay 0 because comparisons are not offered for comparing.
        EXPECT_EQ (listing.referenceSelectedId != 0, c.comparable >= 2);
        EXPECT_EQ (listing.candidateSelectedId != 0, c.comparable >= 2);
    }
    // A missing runs folder lists nothing.
    EXPECT_TRUE (lab::listSavedTests (runs.getChildFile ("missing"), {}, {}, {}).savedTestFolders.isEmpty());
}

// The read bound counts folders looked at, unlike the limit of a hundred, which counts readable
// tests.
TEST (SavedTestLists, damagedFoldersCountTowardTheReadBound)
{
    const auto runs = lab::test::makeTempFolder ("runs");
    // Numbers from 5000 sort as newer than run 1, so the damaged folders use up the whole bound
    // first.
    for (int n = 0; n < lab::maxSavedTestFoldersRead; ++n)
        makeDamagedRun (runs, runName (5000 + n));
    makeRun (runs, runName (1), report ("Old"));
    EXPECT_TRUE (lab::listSavedTests (runs, {}, {}, {}).savedTestFolders.isEmpty());
    // Removing one damaged folder frees one read, which then reaches run 1.
    runs.getChildFile (runName (5000)).deleteRecursively();
    EXPECT_EQ (lab::listSavedTests (runs, {}, {}, {}).savedTestFolders.size(), 1);
}

TEST (SavedTestLists, reportsLinkedOutOfTheRootReadAsDamaged)
{
    // Run folders copied in from elsewhere whose reports link to a readable report beside the root.
    const auto root = lab::test::makeTempFolder ("linked-root");
    const auto runs = root.getChildFile ("runs");
    const auto bin = root.getChildFile ("recycled");
    // This report lives in a separate temporary folder outside root, so a link to it leaves the
    // storage tree.
    const auto secret = makeRun (lab::test::makeTempFolder ("linked-outside"), "secret", report ("Secret", "live"))
                            .getChildFile (lab::runFiles::mobileReport);
    const auto linkedRun = [&] (const juce::File& parent, const juce::String& name, const juce::File& target)
    {
        const auto folder = parent.getChildFile (name);
        EXPECT_TRUE (folder.createDirectory());
        // createSymbolicLink is called on the target; its argument is where the link is made.
        EXPECT_TRUE (target.createSymbolicLink (folder.getChildFile (lab::runFiles::mobileReport), true));
        return folder;
    };
    const auto kept = makeRun (runs, runName (1), report ("Kept"));
    linkedRun (runs, runName (2), secret);
    linkedRun (bin, runName (2), secret);
    // A link that stays inside the root reads as usual.
    linkedRun (runs, runName (3), kept.getChildFile (lab::runFiles::mobileReport));

    const auto listing = lab::listSavedTests (runs, {}, {}, {});
    EXPECT_EQ (fileNamesOf (listing.savedTestFolders), juce::StringArray (runName (3), runName (1)));
    EXPECT_EQ (listing.savedTestLabels[0], "Kept / offline / " + runName (3));
    // The bin still lists the folder, under default words, so no text from the linked report
    // shows.
    EXPECT_EQ (lab::listRecycleBin (bin).labels, juce::StringArray ("Plug-in / offline / " + runName (2)));

    // Recycled, such a test gets the sidecar of an unreadable report.
    const auto recycled = linkedRun (runs, runName (4), secret);
    ASSERT_TRUE (lab::moveToRecycleBin (root, recycled));
    const auto sidecar = lab::readJsonFile (lab::recycleSidecarFile (bin, bin.getChildFile (runName (4))));
    // The two properties are the id and the time of recycling; nothing is copied from the report
    // outside.
    EXPECT_EQ (sidecar.getDynamicObject()->getProperties().size(), 2);
    EXPECT_FALSE (sidecar.hasProperty ("plugin_name"));
    secret.getParentDirectory().getParentDirectory().deleteRecursively();
}

TEST (SavedTestLists, sameDayOrderingByName)
{
    const auto runs = lab::test::makeTempFolder ("runs");
    makeRun (runs, "20260101-120000-Zeta-00000000", report ("Z"));
    makeRun (runs, "20260101-120001-Alpha-00000000", report ("A"));
    makeRun (runs, "20260101-120000-alpha-00000000", report ("a"));
    const auto listing = lab::listSavedTests (runs, {}, {}, {});
    // Time decides first. At equal times the comparison is case-sensitive: a lower-case a ranks
    // above a capital Z, so alpha precedes Zeta in descending order.
    EXPECT_EQ (fileNamesOf (listing.savedTestFolders),
               juce::StringArray ({ "20260101-120001-Alpha-00000000", "20260101-120000-alpha-00000000",
                                    "20260101-120000-Zeta-00000000" }));
}

TEST (RecycleBin, recycleRestoreAndSidecars)
{
    const auto root = lab::test::testStorageFolder();
    const auto runs = root.getChildFile ("runs");
    const auto bin = root.getChildFile ("recycled");
    runs.createDirectory();

    auto document = report ("Diagnostic Gain", "live");
    lab::setJsonProperty (document, "test_name", "Gain sweep");
    const auto test = makeRun (runs, runName (1), document);

    // Only folders directly inside runs are recycled.
    const auto outside = makeRun (root, "elsewhere", report ("X"));
    // These refusals return false; a name clash further down throws instead.
    EXPECT_FALSE (lab::moveToRecycleBin (root, outside));
    EXPECT_FALSE (lab::moveToRecycleBin (root, runs.getChildFile ("missing")));

    ASSERT_TRUE (lab::moveToRecycleBin (root, test));
    EXPECT_FALSE (test.exists());
    const auto recycled = bin.getChildFile (runName (1));
    EXPECT_TRUE (recycled.getChildFile (lab::runFiles::mobileReport).existsAsFile());
    const auto sidecar = lab::readJsonFile (lab::recycleSidecarFile (bin, recycled));
    auto* properties = sidecar.getDynamicObject();
    ASSERT_NE (properties, nullptr);
    juce::StringArray keys;
    for (const auto& p : properties->getProperties())
        keys.add (p.name.toString());
    // Report fields come first in this exact order, followed by the two the move adds.
    EXPECT_EQ (keys, juce::StringArray ({ "plugin_name", "mode", "test_name", "id", "recycled_at" }));
    EXPECT_EQ (sidecar["plugin_name"].toString(), "Diagnostic Gain");
    EXPECT_EQ (sidecar["mode"].toString(), "live");
    EXPECT_EQ (sidecar["test_name"].toString(), "Gain sweep");
    EXPECT_EQ (sidecar["id"].toString(), runName (1));
    // fromISO8601 gives time 0 for text it cannot parse, so a positive value shows that the stamp
    // is readable.
    EXPECT_TRUE (juce::Time::fromISO8601 (sidecar["recycled_at"].toString()).toMilliseconds() > 0);

    // A name already in the bin refuses and leaves the folder in runs.
    const auto again = makeRun (runs, runName (1), report ("Other"));
    EXPECT_EQ (exceptionMessageOf ([&] { lab::moveToRecycleBin (root, again); }),
               "Recycle bin already contains a folder with this name");
    EXPECT_TRUE (again.isDirectory());

    // Restore refuses over an active test of the same name, then works once it is gone.
    EXPECT_EQ (exceptionMessageOf ([&] { lab::restoreRecycledFolder (root, recycled); }),
               "An active test with this name already exists");
    // Restoring does not overwrite, so the active folder has to go before the second attempt.
    again.deleteRecursively();
    const auto restored = lab::restoreRecycledFolder (root, recycled);
    EXPECT_EQ (restored, runs.getChildFile (runName (1)));
    EXPECT_TRUE (restored.getChildFile (lab::runFiles::mobileReport).existsAsFile());
    EXPECT_FALSE (lab::recycleSidecarFile (bin, recycled).exists());
}

TEST (RecycleBin, unreadableReportGivesIdAndTimeOnly)
{
    const auto root = lab::test::testStorageFolder();
    const auto test = makeDamagedRun (root.getChildFile ("runs"), runName (2));
    ASSERT_TRUE (lab::moveToRecycleBin (root, test));
    const auto bin = root.getChildFile ("recycled");
    const auto sidecar = lab::readJsonFile (lab::recycleSidecarFile (bin, bin.getChildFile (runName (2))));
    EXPECT_EQ (sidecar.getDynamicObject()->getProperties().size(), 2);
    EXPECT_TRUE (sidecar.hasProperty ("id"));
    EXPECT_TRUE (sidecar.hasProperty ("recycled_at"));
}

TEST (RecycleBin, listingLabelsFromReportOrSidecar)
{
    const auto bin = lab::test::makeTempFolder ("recycled");
    makeRun (bin, runName (3), report ("Gain", "live"));
    const auto sidecarOnly = makeRun (bin, runName (2), {});
    lab::writeJsonFileAtomically (lab::recycleSidecarFile (bin, sidecarOnly), report ("Synth", "compare"));
    const auto corrupt = makeRun (bin, runName (1), {});
    // With no report and a broken sidecar the folder is listed under default words, so it can
    // still be chosen.
    lab::recycleSidecarFile (bin, corrupt).replaceWithText ("[broken");
    makeRun (bin, runName (0), {});   // neither file: not listed

    const auto listing = lab::listRecycleBin (bin);
    EXPECT_EQ (listing.labels, juce::StringArray (juce::String ("Gain / live / ") + runName (3), "Synth / compare / " + runName (2),
                                                 "Plug-in / offline / " + runName (1)));
    // The newest folder is preselected.
    EXPECT_EQ (listing.selectedId, 1);
    EXPECT_EQ (listing.emptyText, "Choose a recycled test");

    const auto empty = lab::listRecycleBin (bin.getChildFile ("missing"));
    EXPECT_EQ (empty.selectedId, 0);
    EXPECT_EQ (empty.emptyText, "Recycle bin is empty");
}

TEST (RecycleBin, emptyingCountsFoldersRemovesStraySidecarsAndNeverFollowsLinks)
{
    const auto root = lab::test::testStorageFolder();
    EXPECT_EQ (lab::emptyRecycleBin (root), 0);   // no bin at all

    const auto bin = root.getChildFile ("recycled");
    for (int n = 0; n < 3; ++n)
        makeRun (bin, runName (n), report ("Gain"));
    bin.getChildFile ("stray-1.recycle.json").replaceWithText ("{}");
    bin.getChildFile ("stray-2.recycle.json").replaceWithText ("{}");

    // A link inside the bin to a folder outside it: the link goes, its target stays.
    const auto precious = makeRun (root, "precious", report ("Keep"));
    ASSERT_EQ (symlink (precious.getFullPathName().toRawUTF8(), bin.getChildFile ("linked").getFullPathName().toRawUTF8()), 0);

    // Three runs and the link make 4; the two stray sidecars are removed without being counted.
    EXPECT_EQ (lab::emptyRecycleBin (root), 4);
    EXPECT_TRUE (bin.isDirectory());
    EXPECT_EQ (bin.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    EXPECT_TRUE (precious.getChildFile (lab::runFiles::mobileReport).existsAsFile());
    EXPECT_EQ (lab::emptyRecycleBin (root), 0);

    // A bin that is itself a link loses the link only.
    bin.deleteRecursively();
    ASSERT_EQ (symlink (precious.getFullPathName().toRawUTF8(), bin.getFullPathName().toRawUTF8()), 0);
    EXPECT_EQ (lab::emptyRecycleBin (root), 0);
    // exists follows links and precious is still there, so false means the link itself is gone.
    EXPECT_FALSE (bin.exists());
    EXPECT_TRUE (precious.getChildFile (lab::runFiles::mobileReport).existsAsFile());

    // Purging one folder refuses folders outside the bin.
    EXPECT_FALSE (lab::deleteRecycledTest (bin, precious));
    EXPECT_TRUE (precious.isDirectory());
}
