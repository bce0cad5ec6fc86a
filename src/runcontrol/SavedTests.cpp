/*
 * Finds the storage root, builds the screen's lists from the folders under it, and moves tests
 * between its runs and recycled subfolders. A test keeps its folder name through recycling and
 * restoring, so that name links it to its sidecar and reveals clashes. Both listings walk
 * runFoldersNewestFirst and read documents through readReportOrVoid, so one damaged report cannot
 * abort a list. The moving functions instead throw through require when a step fails, and return
 * false or 0 when there is nothing suitable to act on.
 */
#include "runcontrol/SavedTests.h"

#include "model/Json.h"
#include "model/RunFolderFiles.h"
#include "model/SavedJson.h"
#include "platform/MobilePlatform.h"
#include "runcontrol/SavedRunReaders.h"

#include <algorithm>

namespace lab
{
namespace
{
// A document of a saved folder, read under the saved-input rule; void when it cannot be read.
juce::var readReportOrVoid (const juce::File& file, const juce::File& storageRoot)
{
    try
    {
        return readSavedJsonFile (file, storageRoot);
    }
    catch (const std::exception&)
    {
        return {};
    }
}
} // namespace

juce::File storageRootFor (const juce::String& environmentValue, const juce::File& applicationDataFolder)
{
    // A relative path is passed over like an unset variable, since it would depend on the
    // process's working directory.
    if (environmentValue.isNotEmpty() && juce::File::isAbsolutePath (environmentValue))
        return juce::File (environmentValue);

    const auto zolv = applicationDataFolder.getChildFile ("ZOLV");
    // Anything named so wins here, even a plain file, whereas the preview location has to be a
    // folder.
    if (zolv.exists())
        return zolv;
    const auto preview = applicationDataFolder.getChildFile ("ZOLV-MobilePreview");
    if (preview.isDirectory())
        return preview;
    return zolv;
}

juce::File storageRoot()
{
    return storageRootFor (juce::SystemStats::getEnvironmentVariable ("ZOLV_MOBILE_STORAGE", {}),
                           mobilePlatform::userApplicationDataFolder());
}

juce::String savedTestLabel (const juce::var& report, const juce::File& runFolder)
{
    return savedTestPluginName (report, "Plug-in") + " / " + jsonString (report, "mode", "offline") + " / "
           + runFolder.getFileName();
}

juce::Array<juce::File> runFoldersNewestFirst (const juce::File& parent)
{
    juce::Array<juce::File> folders;
    if (parent.isDirectory())
        folders = parent.findChildFiles (juce::File::findDirectories, false, "*");
    // The order comes from the names alone, not from file times, so "newest" holds only as far as
    // names sort by age. The comparison is by character: "run-9" comes before "run-10".
    std::sort (folders.begin(), folders.end(), [] (const juce::File& a, const juce::File& b)
               { return a.getFileName().compare (b.getFileName()) > 0; });
    return folders;
}

SavedTestListing listSavedTests (const juce::File& runsFolder, const juce::File& shownRunFolder,
                                 const juce::String& previousReferenceName,
                                 const juce::String& previousCandidateName)
{
    SavedTestListing listing;
    int foldersRead = 0;
    for (const auto& folder : runFoldersNewestFirst (runsFolder))
    {
        // Two separate limits: the first bounds what is shown, the second the documents read. A
        // folder without a report counts towards neither, and a damaged one only towards the
        // second.
        if (listing.savedTestFolders.size() >= maxListedSavedTests || foldersRead >= maxSavedTestFoldersRead)
            break;
        const auto reportFile = folder.getChildFile (runFiles::mobileReport);
        if (! reportFile.existsAsFile())
            continue;
        ++foldersRead;
        const auto report = readReportOrVoid (reportFile, runsFolder.getParentDirectory());
        if (! isJsonObject (report))
            continue;

        const auto label = savedTestLabel (report, folder);
        listing.savedTestFolders.add (folder);
        listing.savedTestLabels.add (label);
        if (folder == shownRunFolder)
            listing.savedTestSelectedId = listing.savedTestFolders.size();

        // A report without a mode yields an empty string here and so stays comparable.
        if (jsonString (report, "mode", {}) != "compare_runs")
        {
            listing.compareFolders.add (folder);
            listing.compareLabels.add (label);
        }
    }

    listing.savedTestEmptyText = listing.savedTestFolders.isEmpty() ? "No saved tests" : "Choose a saved test";
    const auto comparable = listing.compareFolders.size() >= 2;
    listing.referenceEmptyText = comparable ? "Choose reference test" : "Need 2 saved tests";
    listing.candidateEmptyText = comparable ? "Choose candidate test" : "Need 2 saved tests";

    if (comparable)
    {
        // Ids follow the newest-first order, so 1 is the newest comparable test and 2 the one
        // before it. The loop replaces a default only when the previous name is found: a match at
        // n = 2 selects id 3. With fewer than two tests both ids stay 0.
        listing.referenceSelectedId = 2;
        listing.candidateSelectedId = 1;
        for (int n = 0; n < listing.compareFolders.size(); ++n)
        {
            const auto name = listing.compareFolders.getReference (n).getFileName();
            if (name == previousReferenceName)
                listing.referenceSelectedId = n + 1;
            if (name == previousCandidateName)
                listing.candidateSelectedId = n + 1;
        }
    }
    return listing;
}

juce::File recycleSidecarFile (const juce::File& binFolder, const juce::File& testFolder)
{
    // The sidecar stands beside the folder, not in it, so the test's own contents stay unchanged:
    // "run-7" gets "run-7.recycle.json". Only the name of testFolder matters, so a path from
    // before or after a move works equally well.
    return binFolder.getChildFile (testFolder.getFileName() + ".recycle.json");
}

RecycleBinListing listRecycleBin (const juce::File& binFolder)
{
    RecycleBinListing listing;
    int foldersRead = 0;
    for (const auto& folder : runFoldersNewestFirst (binFolder))
    {
        if (listing.folders.size() >= maxListedSavedTests || foldersRead >= maxSavedTestFoldersRead)
            break;
        const auto reportFile = folder.getChildFile (runFiles::mobileReport);
        const auto sidecar = recycleSidecarFile (binFolder, folder);
        // Either document is enough to recognise a recycled test; a folder with neither is left
        // out of the list and does not count as read.
        if (! reportFile.existsAsFile() && ! sidecar.existsAsFile())
            continue;
        ++foldersRead;

        // The choice goes by existence, not readability: the sidecar is read only when there is no
        // report. A document that cannot be read gives void, and the folder is still listed under
        // the fallback label, so it can still be chosen.
        const auto document = readReportOrVoid (reportFile.existsAsFile() ? reportFile : sidecar,
                                                binFolder.getParentDirectory());
        listing.folders.add (folder);
        listing.labels.add (savedTestLabel (document, folder));
    }
    if (! listing.folders.isEmpty())
        listing.selectedId = 1;
    listing.emptyText = listing.folders.isEmpty() ? "Recycle bin is empty" : "Choose a recycled test";
    return listing;
}

juce::var makeRecycleSidecar (const juce::File& testFolder)
{
    juce::var sidecar (new juce::DynamicObject());
    const auto reportFile = testFolder.getChildFile (runFiles::mobileReport);
    if (reportFile.existsAsFile())
    {
        try
        {
            // The test folder lies in <root>/runs.
            const auto report = readSavedJsonFile (reportFile, testFolder.getParentDirectory().getParentDirectory());
            // The values are fetched before the first one is stored, so a failed read leaves none
            // of them in the sidecar. The id and time below are set in either case.
            const auto pluginName = savedTestPluginName (report, "Plug-in");
            const auto mode = jsonString (report, "mode", "offline");
            const auto testName = jsonString (report, "test_name", testFolder.getFileName());
            setJsonProperty (sidecar, "plugin_name", pluginName);
            setJsonProperty (sidecar, "mode", mode);
            setJsonProperty (sidecar, "test_name", testName);
        }
        catch (const std::exception&)
        {
        }
    }
    setJsonProperty (sidecar, "id", testFolder.getFileName());
    setJsonProperty (sidecar, "recycled_at", juce::Time::getCurrentTime().toISO8601 (true));
    return sidecar;
}

bool moveToRecycleBin (const juce::File& root, const juce::File& testFolder)
{
    // Only a direct child of runs is accepted; this also guarantees that the storage root
    // makeRecycleSidecar derives from the folder's grandparent is this root.
    if (! testFolder.isDirectory() || testFolder.getParentDirectory() != root.getChildFile ("runs"))
        return false;

    const auto bin = root.getChildFile ("recycled");
    require (bin.createDirectory().wasOk(), "Cannot create recycle bin folder");
    const auto target = bin.getChildFile (testFolder.getFileName());
    // Has to come before the move, because moveFileTo tries to delete whatever already stands at
    // its target.
    require (! target.exists(), "Recycle bin already contains a folder with this name");

    // Built before the move, while the report can still be found under testFolder; afterwards that
    // path is gone and the sidecar would lack the plug-in name, mode and test name.
    const auto sidecar = makeRecycleSidecar (testFolder);
    require (testFolder.moveFileTo (target), "Cannot move saved test to recycle bin");
    writeJsonFileAtomically (recycleSidecarFile (bin, target), sidecar);
    return true;
}

juce::File restoreRecycledFolder (const juce::File& root, const juce::File& recycledFolder)
{
    const auto runs = root.getChildFile ("runs");
    require (runs.createDirectory().wasOk(), "Cannot create runs folder");
    const auto target = runs.getChildFile (recycledFolder.getFileName());
    require (! target.exists(), "An active test with this name already exists");
    require (recycledFolder.moveFileTo (target), "Cannot restore recycled test");
    // Deleted only once the move has succeeded, so a failed restore leaves the recycled test with
    // its sidecar. The old path still serves here because only its name and parent are used.
    recycleSidecarFile (recycledFolder.getParentDirectory(), recycledFolder).deleteFile();
    return target;
}

bool deleteRecycledTest (const juce::File& binFolder, const juce::File& testFolder)
{
    // Limits deletion to direct children of the bin, so a wrong path cannot remove a folder
    // elsewhere.
    if (! testFolder.exists() || testFolder.getParentDirectory() != binFolder)
        return false;
    recycleSidecarFile (binFolder, testFolder).deleteFile();
    // Never follows a link: a linked folder loses the link, never what it points at.
    return testFolder.deleteRecursively (false);
}

int emptyRecycleBin (const juce::File& root)
{
    const auto bin = root.getChildFile ("recycled");
    // Tested before isDirectory, which follows links and would accept a link to a folder. Going on
    // would list and delete the folders inside the link's target.
    if (bin.isSymbolicLink())
    {
        bin.deleteFile();
        return 0;
    }
    if (! bin.isDirectory())
        return 0;

    int removed = 0;
    for (const auto& folder : bin.findChildFiles (juce::File::findDirectories, false, "*"))
        if (deleteRecycledTest (bin, folder))
            ++removed;
    // Runs after the folders, whose own sidecars are already gone by then, and so catches those
    // left without a folder. They are not counted, and plain files with other names stay in the
    // bin.
    for (const auto& stray : bin.findChildFiles (juce::File::findFiles, false, "*.recycle.json"))
        stray.deleteFile();
    return removed;
}
} // namespace lab
