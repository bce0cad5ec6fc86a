// The main screen's evidence export: the evidence ZIP of the shown test written on the worker
// thread and revealed in the file manager. Message thread, except the ZIP worker's own body.
#include "ui/MobileLab.h"

#include "runcontrol/EvidenceExport.h"
#include "runcontrol/SavedRunReaders.h"
#include "runcontrol/SavedTests.h"

// Does nothing while busy or without a run folder. Both kinds of playback stop before the worker
// starts.
void MobileLab::exportEvidenceZip()
{
    if (isBusy() || ! run.currentRunFolder.isDirectory())
        return;

    stopLivePlugin();

    stopAuditionPlayback();
    // Assigning to a std::thread that is still joinable ends the program, so an earlier worker is
    // joined first. This waits on the message thread until that worker has returned.
    if (run.workerThread.joinable())
        run.workerThread.join();

    run.runState = RunState::exporting;
    updateControlStates();
    setStatus ("Preparing evidence ZIP...");

    const auto archive = lab::evidenceZipFile (lab::storageRoot(), lab::savedTestPluginName (run.currentReport, {}),
                                               run.currentRunFolder);
    juce::Component::SafePointer<MobileLab> safeScreen (this);
    // The thread gets its own copies of the folder and archive path, so later changes to the
    // screen's run don't reach it.
    run.workerThread = std::thread (lab::evidenceZipWorker, run.currentRunFolder, archive,
                                    [safeScreen] (const juce::File& written, const juce::String& error)
                                    {
                                        if (auto* screen = safeScreen.getComponent())
                                            screen->evidenceZipFinished (written, error);
                                    });
}

// Must run on the message thread, as a thread can't join itself. The join comes before idle, so
// the next task finds the thread free.
void MobileLab::evidenceZipFinished (const juce::File& archive, const juce::String& error)
{
    if (run.workerThread.joinable())
        run.workerThread.join();
    run.runState = RunState::idle;
    updateControlStates();

    if (error.isNotEmpty())
    {
        setStatus (error);
        return;
    }
    setStatus ("Evidence ZIP ready");
    revealInFileManager (archive, "Evidence ZIP ready");
}
