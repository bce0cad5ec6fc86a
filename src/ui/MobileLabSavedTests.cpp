// The main screen's saved tests: the saved-test, compare and recycle-bin lists, opening,
// recycling, restoring and emptying the bin, and the buttons of the import, saved-test,
// comparison and export actions. Message thread only.
#include "ui/MobileLab.h"

#include "model/Json.h"
#include "model/RunFolderFiles.h"
#include "runcontrol/SavedRunReaders.h"
#include "runcontrol/SavedTests.h"

namespace
{
template <typename Items>
void fillBox (juce::ComboBox& box, const Items& labels, const juce::String& emptyText, int selectedId)
{
    box.clear (juce::dontSendNotification);
    for (int i = 0; i < labels.size(); ++i)
        box.addItem (labels[i], i + 1);
    box.setTextWhenNothingSelected (emptyText);
    box.setSelectedId (selectedId, juce::dontSendNotification);
}

std::vector<juce::File> toVector (const juce::Array<juce::File>& folders)
{
    return { folders.begin(), folders.end() };
}

juce::String folderNameAt (const std::vector<juce::File>& folders, int id)
{
    return id >= 1 && id <= (int) folders.size() ? folders[(size_t) id - 1].getFileName() : juce::String();
}
} // namespace

void MobileLab::refreshSavedTests()
{
    const auto reference = folderNameAt (saved.compareFolders, controls.compareReferenceBox.getSelectedId());
    const auto candidate = folderNameAt (saved.compareFolders, controls.compareCandidateBox.getSelectedId());

    const auto listing = lab::listSavedTests (lab::storageRoot().getChildFile ("runs"), run.currentRunFolder, reference,
                                              candidate);
    saved.savedTestFolders = toVector (listing.savedTestFolders);
    saved.compareFolders = toVector (listing.compareFolders);

    fillBox (controls.savedTestsBox, listing.savedTestLabels, listing.savedTestEmptyText, listing.savedTestSelectedId);
    fillBox (controls.compareReferenceBox, listing.compareLabels, listing.referenceEmptyText,
             listing.referenceSelectedId);
    fillBox (controls.compareCandidateBox, listing.compareLabels, listing.candidateEmptyText,
             listing.candidateSelectedId);
    updateControlStates();
}

void MobileLab::refreshRecycleBin()
{
    const auto listing = lab::listRecycleBin (lab::storageRoot().getChildFile ("recycled"));
    saved.recycledTestFolders = toVector (listing.folders);
    fillBox (controls.recycledTestsBox, listing.labels, listing.emptyText, listing.selectedId);
    updateControlStates();
}

void MobileLab::openSavedTest (int index)
{
    if (index < 0 || index >= (int) saved.savedTestFolders.size())
        return;

    stopLivePlugin();
    stopAuditionPlayback();
    // A test whose report cannot be read leaves the test shown before in place, so that the
    // actions on the shown test never act on a folder other than the one on screen.
    const auto previousFolder = run.currentRunFolder;
    try
    {
        run.currentRunFolder = saved.savedTestFolders[(size_t) index];
        run.currentReport = lab::readJsonFile (run.currentRunFolder.getChildFile (lab::runFiles::mobileReport));
        showReport (run.currentReport, false);
        setStatus ("Saved test / " + lab::savedTestPluginName (run.currentReport, "Plug-in"));
    }
    catch (const std::exception& e)
    {
        run.currentRunFolder = previousFolder;
        setStatus (e.what());
    }
}

bool MobileLab::moveToRecycleBin (const juce::File& testFolder)
{
    return lab::moveToRecycleBin (lab::storageRoot(), testFolder);
}

void MobileLab::recycleShownTest()
{
    if (isBusy() || ! run.currentRunFolder.isDirectory())
        return;
    stopLivePlugin();
    stopAuditionPlayback();
    try
    {
        const auto runs = lab::storageRoot().getChildFile ("runs");
        lab::require (run.currentRunFolder.getParentDirectory() == runs,
                      "Only saved tests inside runs storage can be recycled");
        const auto folder = run.currentRunFolder;
        const auto pluginName = lab::savedTestPluginName (run.currentReport, "Plug-in");
        clearEvidenceView ("Moving '" + pluginName + "' to recycle bin...");
        lab::require (moveToRecycleBin (folder), "Cannot move saved test to recycle bin");

        const auto moved = "Moved '" + pluginName + "' to recycle bin";
        setEvidenceText (moved, false);
        setStatus (moved);
        refreshSavedTests();
        refreshRecycleBin();
    }
    catch (const std::exception& e)
    {
        setStatus (juce::String ("Cannot recycle: ") + e.what());
    }
}

void MobileLab::restoreRecycledTest()
{
    const auto index = controls.recycledTestsBox.getSelectedId() - 1;
    if (isBusy() || index < 0 || index >= (int) saved.recycledTestFolders.size())
        return;
    stopLivePlugin();
    stopAuditionPlayback();
    // As when opening: a restored test whose report cannot be read leaves the test shown before in
    // place, so the actions on the shown test act on the folder on screen.
    const auto previousFolder = run.currentRunFolder;
    bool moved = false;
    try
    {
        const auto restored = lab::restoreRecycledFolder (lab::storageRoot(),
                                                          saved.recycledTestFolders[(size_t) index]);
        moved = true;
        const auto reportFile = restored.getChildFile (lab::runFiles::mobileReport);
        const auto hasReport = reportFile.existsAsFile();
        // A folder listed through its sidecar alone has no report to show: the shown test stays.
        if (hasReport)
        {
            run.currentRunFolder = restored;
            run.currentReport = lab::readJsonFile (reportFile);
            showReport (run.currentReport, true);
        }
        refreshSavedTests();
        refreshRecycleBin();
        setStatus ("Restored / " + lab::savedTestPluginName (hasReport ? run.currentReport : juce::var(), "Plug-in"));
    }
    catch (const std::exception& e)
    {
        run.currentRunFolder = previousFolder;
        // The folder has left the bin all the same: both lists say so.
        if (moved)
        {
            refreshSavedTests();
            refreshRecycleBin();
        }
        setStatus (juce::String ("Cannot restore: ") + e.what());
    }
}

void MobileLab::emptyRecycleBin()
{
    if (isBusy())
        return;
    stopLivePlugin();
    stopAuditionPlayback();
    try
    {
        const auto removed = lab::emptyRecycleBin (lab::storageRoot());
        refreshRecycleBin();
        setStatus ("Recycle bin emptied (" + juce::String (removed) + " removed)");
    }
    catch (const std::exception& e)
    {
        setStatus (juce::String ("Cannot empty recycle bin: ") + e.what());
    }
}

void MobileLab::installSavedTestActionHandlers()
{
    controls.importStateButton.onClick = [this] { chooseImportFile (true); };
    controls.chooseSourceFileButton.onClick = [this] { chooseImportFile (false); };
    controls.audioSettingsButton.onClick = [this] { openAudioSettings(); };
    controls.prepareButton.onClick = [this] { prepareSavedTest(); };
    controls.replayButton.onClick = [this] { replaySavedTest(); };
    controls.compareButton.onClick = [this] { compareSelectedTests(); };
    controls.exportButton.onClick = [this] { exportEvidenceZip(); };
}
