#pragma once

#include <juce_core/juce_core.h>

namespace lab
{
// Where saved tests live and how the screen's saved-test, compare and recycle-bin lists are built
// from the folders on disk. The disk is the only record: every list is rebuilt from it. All of
// this runs on the message thread; a worker is handed the folders it needs when it starts.

// The storage root (not created): ZOLV_MOBILE_STORAGE when it is a non-empty absolute path, else
// "ZOLV" in the user's application-data folder (mobilePlatform::userApplicationDataFolder), or
// "ZOLV-MobilePreview" there when nothing named "ZOLV" exists and "ZOLV-MobilePreview" is a folder.
juce::File storageRoot();

// The same rule over explicit inputs: the variable's value (used unchanged, not trimmed) and the
// application-data folder.
juce::File storageRootFor (const juce::String& environmentValue, const juce::File& applicationDataFolder);

// "<plug-in name> / <mode> / <folder name>", with the fallbacks "Plug-in" and "offline". One
// label serves the saved-test, compare and recycle-bin lists.
juce::String savedTestLabel (const juce::var& report, const juce::File& runFolder);

// The direct subfolders of a folder, newest first: descending by name, compared by code point.
// A missing folder gives none; plain files are never listed.
juce::Array<juce::File> runFoldersNewestFirst (const juce::File& parent);

// At most this many tests are listed in each list.
constexpr int maxListedSavedTests = 100;

// A list scan reads at most this many folders, listed or not, so that a folder full of damaged
// runs cannot stall the screen.
constexpr int maxSavedTestFoldersRead = 1000;

// What the saved-test box and the two compare boxes show. Item ids are positions + 1; an id of 0
// means nothing is selected.
struct SavedTestListing
{
    juce::Array<juce::File> savedTestFolders;
    juce::StringArray savedTestLabels;
    int savedTestSelectedId = 0;
    juce::String savedTestEmptyText;

    juce::Array<juce::File> compareFolders;
    juce::StringArray compareLabels;
    int referenceSelectedId = 0;
    int candidateSelectedId = 0;
    juce::String referenceEmptyText;
    juce::String candidateEmptyText;
};

// Builds the saved-test and compare lists from <root>/runs; a report that is not a regular file
// inside <root> is not read (lab::readSavedJsonFile), and its folder is not listed, as a damaged
// one. The shown run folder is selected when it is listed; the compare choices stay on the folders
// of the given names when those are listed again, else fall back to the second newest (reference)
// and the newest (candidate) comparable test. Comparisons of saved tests ("compare_runs") are listed as saved tests but never offered
// for comparison.
SavedTestListing listSavedTests (const juce::File& runsFolder, const juce::File& shownRunFolder,
                                 const juce::String& previousReferenceName,
                                 const juce::String& previousCandidateName);

// What the recycle-bin box shows: the newest folder is selected when any is listed.
struct RecycleBinListing
{
    juce::Array<juce::File> folders;
    juce::StringArray labels;
    int selectedId = 0;
    juce::String emptyText;
};

// Builds the recycle-bin list from the bin folder. A folder is listed when it holds its report or
// has a sidecar; a document that cannot be read (or lies outside <root>, the bin's parent) only
// loses the label's details.
RecycleBinListing listRecycleBin (const juce::File& binFolder);

// The sidecar beside a recycled folder: its name followed by ".recycle.json".
juce::File recycleSidecarFile (const juce::File& binFolder, const juce::File& testFolder);

// The sidecar document of a test folder about to be recycled: "plugin_name", "mode" and
// "test_name" when its report can be read, then "id" and "recycled_at".
juce::var makeRecycleSidecar (const juce::File& testFolder);

// Moves a saved test from <root>/runs into <root>/recycled and writes its sidecar. Returns false,
// touching nothing, when the folder is not an existing folder directly inside <root>/runs.
// Throws "Cannot create recycle bin folder", "Recycle bin already contains a folder with this
// name", "Cannot move saved test to recycle bin" or the writer's message for the sidecar (the
// folder has then already moved).
bool moveToRecycleBin (const juce::File& root, const juce::File& testFolder);

// Moves a recycled folder back into <root>/runs, deletes its sidecar and returns the restored
// folder. Throws "Cannot create runs folder", "An active test with this name already exists" or
// "Cannot restore recycled test".
juce::File restoreRecycledFolder (const juce::File& root, const juce::File& recycledFolder);

// Deletes one folder of the bin for good, with its sidecar. Returns false when the folder does not
// exist or is not directly inside the bin. A symbolic link is removed, never followed.
bool deleteRecycledTest (const juce::File& binFolder, const juce::File& testFolder);

// Deletes every folder of <root>/recycled and the sidecars left without a folder; returns how many
// folders were removed. A bin that is itself a symbolic link only loses the link.
int emptyRecycleBin (const juce::File& root);
} // namespace lab
