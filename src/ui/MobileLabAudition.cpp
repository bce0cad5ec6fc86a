// Audition of the shown test's recorded signals: the selected signal in the viewers, playing it on
// the audio device with a play cursor in every viewer, and revealing it. Message thread only.
#include "ui/MobileLab.h"

#include "platform/MobilePlatform.h"
#include "ui/AuditionRules.h"
#include "viewers/CursorMarker.h"

// Box ids start at 1 and an empty selection reads as 0, so id 1 gives file 0 and no selection
// gives -1. That, like an id past the end of the list, returns an empty File, on which playing and
// revealing stop.
juce::File MobileLab::selectedAuditionFile() const
{
    const auto index = controls.auditionSignalBox.getSelectedId() - 1;
    return index >= 0 && index < evidence.auditionFiles.size() ? juce::File (evidence.auditionFiles[index])
        : juce::File();
}

void MobileLab::loadAuditionSignal (bool keepView)
{
    const auto wav = selectedAuditionFile();
    const auto timeline = lab::audition::timelineFileFor (wav);
    evidence.oscillogram.selectRecording (wav, timeline, keepView);
    evidence.plotOverlay.reset(); // nothing of the overlay's view is carried back
    evidence.analysisPlots.loadRecording (wav, timeline, keepView);
}

void MobileLab::setPlayCursor (double sample)
{
    // Converted once, so the inline viewers and an open overlay all get the same value.
    const auto value = lab::playCursorValue (sample);
    evidence.oscillogram.setPlayCursorSample (value);
    evidence.analysisPlots.view.setPlayCursor (value);
    if (evidence.plotOverlay != nullptr)
        evidence.plotOverlay->view.setPlayCursor (value);
}

void MobileLab::updateAuditionCursor()
{
    if (! audition.isPlaying())
        return;
    // The end of the recording is noticed here, on a cursor update, and takes the same path as a
    // manual stop, so cursor and button text are reset too.
    if (audition.hasEnded())
    {
        stopAuditionPlayback();
        return;
    }
    setPlayCursor (audition.cursorSample());
}

void MobileLab::stopAuditionPlayback()
{
    // The device stays open while a plug-in plays live or a live device pass uses it.
    const auto deviceInUse = live.livePlayback.isActive() || (run.engine != nullptr && run.engine->live);
    // audioDeviceInUse() would not do here: it also counts the audition itself, which is still
    // playing at this point, and the device would then be kept open.
    audition.stop (! deviceInUse);
    setPlayCursor (-1.0);
    controls.auditionButton.setButtonText ("Play / stop recording");
}

void MobileLab::toggleAuditionPlayback()
{
    if (isBusy())
        return;
    if (audition.isPlaying())
    {
        stopAuditionPlayback();
        return;
    }
    const auto wav = selectedAuditionFile();
    if (wav == juce::File())
        return;
    // Stopped only once there is a file to play, so a press with nothing selected leaves a live
    // plug-in running.
    stopLivePlugin();

    const auto error = audition.start (hosting.audioFormatManager, wav, audioDevice.savedDeviceState.get());
    if (error.isNotEmpty())
    {
        // A failed start goes through the full stop as well, so the device is not left open for a
        // playback that never began.
        stopAuditionPlayback();
        setStatus (error);
        return;
    }
    controls.auditionButton.setButtonText ("Stop WAV playback");
    updateAuditionCursor();
}

void MobileLab::shareSelectedRecording()
{
    const auto wav = selectedAuditionFile();
    if (wav != juce::File())
        revealInFileManager (wav, "Cannot reveal the WAV");
}

void MobileLab::revealInFileManager (const juce::File& file, const juce::String& headline)
{
    juce::Component::SafePointer<MobileLab> safeScreen (this);
    // The failure arrives later and is shown only if the status still reads the same. If "Audio
    // device settings updated" has appeared meanwhile, that newer message stays.
    const auto statusBefore = controls.statusLabel.getText();
    lab::mobilePlatform::shareFiles ({ juce::URL (file) }, "xdg-open",
                                     [safeScreen, statusBefore, file, headline] (const juce::String& failure)
                                     {
                                         // Posted, so that the screen is looked up and touched on
                                         // the message thread; by then it may be gone, which the
                                         // safe pointer shows as null.
                                         juce::MessageManager::callAsync (
                                             [safeScreen, statusBefore, file, headline, failure]
                                             {
                                                 auto* screen = safeScreen.getComponent();
                                                 if (screen == nullptr
                                                     || screen->controls.statusLabel.getText() != statusBefore)
                                                     return;
                                                 screen->setStatus (headline + " / " + failure + ": "
                                                                    + file.getFullPathName());
                                             });
                                     });
}
