// The live-playback self-check of the main screen: the controls instance opened with its editor
// window and live audio, a key from the on-screen keyboard state, an unchanged-route notification
// that must leave live playing running, the background that must stop it and release the key, the
// edit that must survive, live playing started again, and a test that must take the device over.
// Message thread only.
#include "smoke/MobileLabSelfChecks.h"

#include "model/Json.h"
#include "smoke/LivePlaybackCheck.h"
#include "smoke/SelfCheckSession.h"
#include "smoke/SmokeReporting.h"
#include "smoke/SmokeRunControl.h"
#include "ui/MobileLab.h"

#include <stdexcept>

namespace
{
juce::AudioProcessorParameter* firstParameter (juce::AudioProcessor* processor)
{
    if (processor == nullptr || processor->getParameters().isEmpty())
        return nullptr;
    return processor->getParameters()[0];
}
} // namespace

namespace lab::smoke
{
void smokeLivePlayback (MobileLab& screen)
{
    lab::require (screen.live.livePlayback.isActive() && screen.hosting.pluginWindow != nullptr
                      && screen.hosting.controlsInstance != nullptr,
                  "Plug-in controls did not open with a live audio connection");
    const auto folder = checkFolder (live::folderName, "Cannot create live playback previews");
    savePreview (*screen.hosting.pluginWindow, folder.getChildFile (live::previewName),
                 "Cannot save live keyboard preview");

    auto* parameter = firstParameter (screen.hosting.controlsInstance.get());
    lab::require (parameter != nullptr, "Live playback smoke needs a target with at least one parameter");
    parameter->setValue (live::editedValue);
    sessionOf (screen).smokeLiveReportedEdit = parameter->getValue();
    screen.live.livePlayback.keyboardState.noteOn (live::checkChannel, live::checkNote, live::checkVelocity);

    juce::Component::SafePointer<MobileLab> safeScreen (&screen);
    juce::Timer::callAfterDelay (live::routeStepDelayMs, [safeScreen]
    {
        auto* shown = safeScreen.getComponent();
        if (shown == nullptr)
            return;
        try
        {
            smokeLiveRoute (*shown);
        }
        catch (const std::exception& error)
        {
            reportFailure (error.what());
        }
    });
}

void smokeLiveRoute (MobileLab& screen)
{
    auto& keys = screen.live.livePlayback.keyboardState;
    keys.noteOff (live::checkChannel, live::checkNote, 0.0f);

    screen.handleSystemNotification ({ live::unchangedRouteMessage, true });
    lab::require (screen.live.livePlayback.isActive(), "Unchanged route stopped live playing");

    screen.handleSystemNotification ({ live::backgroundMessage, false });
    lab::require (! screen.live.livePlayback.isActive() && ! keys.isNoteOn (live::checkChannel, live::checkNote),
                  "Interruption did not stop audio and reset held keys");

    auto* parameter = firstParameter (screen.hosting.controlsInstance.get());
    lab::require (parameter != nullptr
                      && live::editSurvived (parameter->getValue(), sessionOf (screen).smokeLiveReportedEdit),
                  "Stopping live playing lost plug-in edits");

    screen.playPluginLive (*screen.hosting.controlsInstance, false);
    lab::require (screen.live.livePlayback.isActive(), "Live plug-in did not restart");

    screen.controls.executionBox.setSelectedId (lab::modeChoice::offline, juce::dontSendNotification);
    screen.controls.durationSlider.setValue (runDurationSeconds, juce::sendNotificationAsync);
    screen.controls.tailSlider.setValue (runTailSeconds, juce::sendNotificationAsync);
    startTestFromControls (screen);
    lab::require (! screen.live.livePlayback.isActive(), "Test started with a second live callback attached");
}
} // namespace lab::smoke
