// The host's call order as plug-ins see it: the test plug-ins end the process when they are
// prepared, processed, released or deleted out of order, so these runs fail on any slip (the split
// VST3 one also when its component is let go of before its audio processor and connection point,
// which are objects of their own there). Each plug-in goes through warm offline serial runs (the
// second reuses the retained instances), live playing that takes a retained instance over, a stop
// and a second start, and a cold run.
#include "model/Json.h"
#include "runs/RunScreenSupport.h"
#include "targets/TargetTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace lab::test;

namespace
{
juce::var serialRun (const juce::String& target, bool warm)
{
    lab::RunConfigurationFields fields;
    fields.target = target;
    fields.mode = "offline";
    fields.instances = 2;
    fields.topology = "serial";
    fields.duration = 0.25;
    fields.instanceSettings = juce::Array<juce::var> { lab::makeInstanceSettings (target, 1.0, 0),
                                                       lab::makeInstanceSettings (target, 1.0, 0) };
    auto document = lab::makeRunConfiguration (fields);
    if (warm)
        lab::setJsonProperty (document, "start_mode", "warm");
    return document;
}

} // namespace

TEST (HostProtocol, offlineSerialRunsAndLivePlayingKeepEveryPluginsCallOrder)
{
    const bool jack = std::getenv ("ZOLV_TEST_JACK") != nullptr;
    for (const juce::String target : { ZOLV_TEST_VST2_GAIN, ZOLV_TEST_VST2_SYNTH, ZOLV_TEST_VST3_GAIN, ZOLV_TEST_VST3_SYNTH,
                                       ZOLV_TEST_VST3_SPLIT })
    {
        SCOPED_TRACE (target.toStdString());
        const ScopedEnvironment home { "HOME", makeTempFolder ("home").getFullPathName() };
        {
            MobileLab screen;
            const juce::File plugin (target);
            ASSERT_TRUE (plugin.exists());
            screen.addPluginFile (plugin);
            ASSERT_EQ (screen.slotTarget (0), plugin.getFullPathName());

            for (int pass = 0; pass < 2; ++pass)
            {
                screen.startTest (serialRun (plugin.getFullPathName(), true), false);
                ASSERT_TRUE (waitUntilIdle (screen)) << screen.controls.statusLabel.getText();
                EXPECT_EQ (screen.controls.statusLabel.getText(), "Complete / evidence saved on this device");
                EXPECT_EQ (screen.run.currentReport["result"]["instance_lifecycle"]["reused"], juce::var (pass == 1));
            }
            ASSERT_EQ (screen.run.retainedInstances.processors.size(), 2u);

            if (jack)
            {
                for (int start = 0; start < 2; ++start)
                {
                    screen.controls.playLiveButton.onClick();
                    ASSERT_TRUE (pumpMessagesUntil ([&] { return screen.live.livePlayback.isActive(); }, 10000))
                        << screen.controls.statusLabel.getText();
                    pumpMessages (100);
                    screen.stopLivePlugin();
                    EXPECT_FALSE (screen.live.livePlayback.isActive());
                }
            }

            screen.startTest (serialRun (plugin.getFullPathName(), false), false);
            ASSERT_TRUE (waitUntilIdle (screen)) << screen.controls.statusLabel.getText();
            EXPECT_EQ (screen.controls.statusLabel.getText(), "Complete / evidence saved on this device");
            EXPECT_TRUE (screen.run.retainedInstances.processors.empty());
        }
        for (const auto& run : testStorageFolder().getChildFile ("runs").findChildFiles (juce::File::findDirectories, false))
            run.deleteRecursively();
    }
}
