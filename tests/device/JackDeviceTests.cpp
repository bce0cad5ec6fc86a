// A JACK server with the dummy driver opens through juce::AudioDeviceManager and delivers callbacks.
#include "CountingCallback.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <juce_audio_devices/juce_audio_devices.h>

namespace
{
using lab::test::CountingCallback;

TEST (JackDevice, dummyServerOpensAndDeliversCallbacks)
{
    if (juce::SystemStats::getEnvironmentVariable ("ZOLV_TEST_JACK", {}).isEmpty())
        GTEST_SKIP() << "no JACK dummy server (run through scripts/test.sh)";

    juce::AudioDeviceManager manager;
    // The manager creates its device types lazily; choosing a type by name needs them created.
    manager.getAvailableDeviceTypes();
    manager.setCurrentAudioDeviceType ("JACK", true);
    ASSERT_NE (manager.getCurrentDeviceTypeObject(), nullptr);
    ASSERT_EQ (manager.getCurrentDeviceTypeObject()->getTypeName(), "JACK");

    const auto error = manager.initialise (0, 2, nullptr, true);
    ASSERT_TRUE (error.isEmpty()) << error;
    auto* device = manager.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    // JACK imposes the server's rate and period on its clients.
    EXPECT_EQ (device->getCurrentSampleRate(), 48000.0);
    EXPECT_EQ (device->getCurrentBufferSizeSamples(), 256);

    CountingCallback callback;
    manager.addAudioCallback (&callback);
    const auto start = juce::Time::getMillisecondCounterHiRes();
    EXPECT_TRUE (lab::test::pumpMessagesUntil ([&] { return callback.callbacks.load() >= 40; }, 5000));
    const auto elapsed = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
    manager.removeAudioCallback (&callback);
    manager.closeAudioDevice();

    EXPECT_TRUE (callback.started.load());
    EXPECT_GE (callback.callbacks.load(), 40);
    // The dummy driver runs in real time: 40 periods of 256 frames take about 0.21 s.
    EXPECT_GT (elapsed, 0.1);
    EXPECT_EQ (callback.frames.load() % 256, 0);
}
} // namespace
