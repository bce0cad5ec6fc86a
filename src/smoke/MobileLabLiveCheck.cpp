// The live-playback self-check of the main screen: the controls instance opened with its editor
// window and live audio, a key from the on-screen keyboard state, an unchanged-route notification
// that must leave live playing running, the background that must stop it and release the key, the
// edit that must survive, live playing started again, and a test that must take the device over.
// Message thread only.
#include "ui/MobileLab.h"

#include "model/Json.h"
#include "smoke/LivePlaybackCheck.h"
#include "smoke/SmokeReporting.h"
#include "smoke/SmokeRunControl.h"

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

void MobileLab::smokeLivePlayback()
{
    using namespace lab::smoke;
    lab::require (livePlayback.isActive() && pluginWindow != nullptr && controlsInstance != nullptr,
                  "Plug-in controls did not open with a live audio connection");
    const auto folder = checkFolder (live::folderName, "Cannot create live playback previews");
    savePreview (*pluginWindow, folder.getChildFile (live::previewName), "Cannot save live keyboard preview");

    auto* parameter = firstParameter (controlsInstance.get());
    lab::require (parameter != nullptr, "Live playback smoke needs a target with at least one parameter");
    parameter->setValue (live::editedValue);
    smokeLiveReportedEdit = parameter->getValue();
    livePlayback.keyboardState.noteOn (live::checkChannel, live::checkNote, live::checkVelocity);

    juce::Component::SafePointer<MobileLab> safeScreen (this);
    juce::Timer::callAfterDelay (live::routeStepDelayMs, [safeScreen]
    {
        auto* screen = safeScreen.getComponent();
        if (screen == nullptr)
            return;
        try
        {
            screen->smokeLiveRoute();
        }
        catch (const std::exception& error)
        {
            lab::smoke::reportFailure (error.what());
        }
    });
}

void MobileLab::smokeLiveRoute()
{
    using namespace lab::smoke;
    auto& keys = livePlayback.keyboardState;
    keys.noteOff (live::checkChannel, live::checkNote, 0.0f);

    handleSystemNotification ({ live::unchangedRouteMessage, true });
    lab::require (livePlayback.isActive(), "Unchanged route stopped live playing");

    handleSystemNotification ({ live::backgroundMessage, false });
    lab::require (! livePlayback.isActive() && ! keys.isNoteOn (live::checkChannel, live::checkNote),
                  "Interruption did not stop audio and reset held keys");

    auto* parameter = firstParameter (controlsInstance.get());
    lab::require (parameter != nullptr && live::editSurvived (parameter->getValue(), smokeLiveReportedEdit),
                  "Stopping live playing lost plug-in edits");

    playPluginLive (*controlsInstance, false);
    lab::require (livePlayback.isActive(), "Live plug-in did not restart");

    executionBox.setSelectedId (offlineExecutionId, juce::dontSendNotification);
    durationSlider.setValue (runDurationSeconds, juce::sendNotificationAsync);
    tailSlider.setValue (runTailSeconds, juce::sendNotificationAsync);
    startTestFromControls (*this);
    lab::require (! livePlayback.isActive(), "Test started with a second live callback attached");
}
