// A VST3 plug-in's editor window and the plug-in itself can go in one message while the plug-in
// has events waiting on the descriptors it handed to the host's run loop. The run loop goes with
// the last plug-in, and the descriptor's callback, already taken for that round of the event loop,
// must then do nothing (it read the deleted run loop: a crash now and then, a report under ASan).
#include "engine/ProcessorFactory.h"
#include "support/TestSupport.h"
#include "ui/PluginWindow.h"

#include <gtest/gtest.h>

namespace
{
TEST (PluginTeardown, editorAndVst3PluginGoInOneMessageWhileThePluginHasEventsWaiting)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "no display";
    juce::AudioPluginFormatManager formats;
    formats.addFormat (new juce::VST3PluginFormat());
    auto plugin = lab::createProcessorForTarget (ZOLV_TEST_VST3_SYNTH, formats, 48000.0, 256);
    ASSERT_NE (plugin, nullptr);

    // Once shown, the editor's descriptors are served by the host's event loop, and its parameter
    // timers post to the plug-in's own queue every 100 ms.
    auto window = std::make_unique<PluginWindow> (*plugin, nullptr, [] {}, false, nullptr, [] {});
    lab::test::pumpMessages (300);

    // While the message thread is away from the event loop, the plug-in's timer makes its queue
    // ready; the host's own queue (an older, lower descriptor, so served first in the same round)
    // then deletes both.
    juce::Thread::sleep (350);
    bool deleted = false;
    juce::MessageManager::callAsync ([&]
    {
        window.reset();
        plugin.reset();
        deleted = true;
    });
    EXPECT_TRUE (lab::test::pumpMessagesUntil ([&] { return deleted; }, 5000));
    lab::test::pumpMessages (200);
}
} // namespace
