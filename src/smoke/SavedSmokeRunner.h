#pragma once

#include "ui/MobileLab.h"

#include <vector>

// The step machine of the saved-tests self-check. It writes three synthetic saved runs, compares
// two of them, opens them one after another in the split, single-column and Saved-page layouts
// and checks that each switch keeps what the user was looking at, then recycles, restores and
// purges every folder it created. Between steps it polls the evidence viewers every 10 ms and
// gives them 5 s after each step. Message thread only; it never blocks.
namespace lab::smoke
{
class SavedSmokeRunner : private juce::Timer
{
public:
    explicit SavedSmokeRunner (MobileLab& screen);
    ~SavedSmokeRunner() override;

    // Runs steps until one has to wait for the viewers or the check ends.
    void runStep();

    // Writes one synthetic saved run into the storage root's "runs" and returns its folder.
    juce::File writeSyntheticRun (const juce::String& target, const juce::String& pluginName, float amplitude, int frames);

    // Clears the shown test and deletes every created folder, in "runs" or in "recycled", with
    // its recycle sidecar.
    void removeSyntheticRuns();

    // The success line.
    static juce::String successLine();

    MobileLab* owner = nullptr;
    std::vector<juce::File> createdFolders;
    juce::File diagnosticRun, clickRun, longRun, comparisonRun;
    int diagnosticIndex = -1, clickIndex = -1, longIndex = -1;
    juce::Rectangle<int> savedBounds;
    int savedPage = 0;
    juce::Point<int> editorScroll, evidencePaneScroll, splitMainScroll, columnMainScroll, savedPageScroll;
    int step = 0;
    double deadline = 0.0;

private:
    void timerCallback() override;
    void beginStep (int next);
    void fail (const juce::String& message);
    bool viewersLoading() const;

    // The step bodies; each ends with beginStep or ends the check.
    void writeRunsAndCompare();
    void chooseDryInput();
    void scrollAndZoom();
    void changeGraphAndSwitch();
    void checkSplitSwitch();
    void showWholeSpectrogramAndSwitch();
    void checkLongRunAndSwitchNarrow();
    void checkNarrowSwitch();
    void checkSavedPageAndPurge();

    void selectSavedTest (int index);
    void layoutAt (int page, juce::Rectangle<int> bounds);
    bool shows (const juce::File& folder, int index) const;
    juce::File recycledFolderOf (const juce::File& folder) const;

    bool ended = false;
};
} // namespace lab::smoke
