// The audio device settings dialog on the JACK dummy server: the close button and Escape save the
// device state, and close the device only when nothing else uses it.
#include "support/TestSupport.h"

#include "ui/AudioSettingsWindow.h"

#include <gtest/gtest.h>

namespace
{
class AudioSettings : public testing::Test
{
protected:
    void SetUp() override
    {
        if (juce::SystemStats::getEnvironmentVariable ("ZOLV_TEST_JACK", {}).isEmpty()
            || juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
            GTEST_SKIP() << "no JACK dummy server or display (run through scripts/test.sh)";

        manager.getAvailableDeviceTypes();
        manager.setCurrentAudioDeviceType ("JACK", true);
        ASSERT_EQ (manager.initialise (0, 2, nullptr, true), "");
        ASSERT_NE (manager.getCurrentAudioDevice(), nullptr);
    }

    std::unique_ptr<AudioSettingsWindow> openWindow (bool inUse)
    {
        return std::make_unique<AudioSettingsWindow> (manager, savedState, [inUse] { return inUse; }, [this] { ++closes; });
    }

    // What the user does in the selector: one output channel instead of two.
    void chooseOneOutputChannel()
    {
        auto setup = manager.getAudioDeviceSetup();
        setup.useDefaultOutputChannels = false;
        setup.outputChannels.clear();
        setup.outputChannels.setBit (0);
        ASSERT_EQ (manager.setAudioDeviceSetup (setup, true), "");
    }

    juce::AudioDeviceManager manager;
    std::unique_ptr<juce::XmlElement> savedState;
    int closes = 0;
};

TEST_F (AudioSettings, closeSavesTheChosenStateAndClosesAnUnusedDevice)
{
    auto window = openWindow (false);
    EXPECT_TRUE (window->isVisible());
    EXPECT_TRUE (window->isOnDesktop());
    EXPECT_EQ (window->getName(), "Audio Device Settings");
    EXPECT_TRUE (window->isUsingNativeTitleBar());
    EXPECT_TRUE (window->isResizable());
    auto* selector = dynamic_cast<juce::AudioDeviceSelectorComponent*> (window->getContentComponent());
    ASSERT_NE (selector, nullptr);
    EXPECT_EQ (selector->getBounds().getWidth(), AudioSettingsWindow::defaultWidth);

    chooseOneOutputChannel();
    window->closeButtonPressed();
    window->closeButtonPressed();

    EXPECT_EQ (closes, 1);
    EXPECT_EQ (manager.getCurrentAudioDevice(), nullptr);
    ASSERT_NE (savedState, nullptr);
    EXPECT_EQ (savedState->getStringAttribute ("deviceType"), "JACK");

    // A later opening from the saved state gets the device chosen there.
    juce::AudioDeviceManager later;
    ASSERT_EQ (later.initialise (0, 2, savedState.get(), true), "");
    ASSERT_NE (later.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (later.getCurrentAudioDeviceType(), "JACK");
    // (The setup, not the device's active channels: JACK counts only connected ports as active.)
    EXPECT_EQ (later.getAudioDeviceSetup().outputChannels.countNumberOfSetBits(), 1);
}

// A client in another process whose cycle takes longer than the server's period, started before
// the device opens, holds back every change of the server's graph until its cycle ends: the
// connections a device open makes show late, as they do on a loaded machine.
class AudioSettingsBesideASlowClient : public AudioSettings
{
protected:
    void SetUp() override
    {
        if (juce::SystemStats::getEnvironmentVariable ("ZOLV_TEST_JACK", {}).isNotEmpty())
        {
            ASSERT_TRUE (slowClient.start (juce::StringArray { ZOLV_TEST_SLOW_JACK_CLIENT, "300" },
                                           juce::ChildProcess::wantStdOut));
            char ready[6] {};
            ASSERT_EQ (slowClient.readProcessOutput (ready, 5), 5);
            ASSERT_STREQ (ready, "ready");
        }
        AudioSettings::SetUp();
    }

    void TearDown() override { slowClient.kill(); }

    juce::ChildProcess slowClient;
};

TEST_F (AudioSettingsBesideASlowClient, theChosenChannelsAreSavedAndOpenedAgain)
{
    auto window = openWindow (false);
    chooseOneOutputChannel();
    EXPECT_EQ (manager.getAudioDeviceSetup().outputChannels.countNumberOfSetBits(), 1);
    window->closeButtonPressed();
    ASSERT_NE (savedState, nullptr);

    juce::AudioDeviceManager later;
    ASSERT_EQ (later.initialise (0, 2, savedState.get(), true), "");
    EXPECT_EQ (later.getAudioDeviceSetup().outputChannels.countNumberOfSetBits(), 1);
}

TEST_F (AudioSettings, aDeviceInUseStaysOpenAndEscapeActsAsClose)
{
    auto window = openWindow (true);
    chooseOneOutputChannel();

    // Escape as the window's peer delivers it.
    ASSERT_NE (window->getPeer(), nullptr);
    EXPECT_TRUE (window->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey)));

    EXPECT_EQ (closes, 1);
    ASSERT_NE (savedState, nullptr);
    EXPECT_EQ (savedState->getStringAttribute ("deviceType"), "JACK");
    EXPECT_NE (manager.getCurrentAudioDevice(), nullptr);
}
} // namespace
