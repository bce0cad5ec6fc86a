// A plug-in cannot end the host through X: after it is loaded and after its editor opens, the
// program's own X error handler is back, so a harmless X error is logged and the host carries on.
// The test plug-in replaces the handler with one that ends the process at both points, as a GDK
// editor does, and causes an X error itself once its editor runs.
#include "XErrorProbe.h"

#include "engine/ProcessorFactory.h"
#include "platform/XErrorHandlers.h"
#include "support/TestSupport.h"
#include "ui/PluginWindow.h"

#include <gtest/gtest.h>

namespace
{
TEST (PluginXErrors, aPluginThatInstallsAnExitingXErrorHandlerCannotEndTheHost)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "no display";

    juce::AudioPluginFormatManager formats;
    formats.addFormat (new juce::VSTPluginFormat());
    auto plugin = lab::createProcessorForTarget (ZOLV_TEST_VST2_X_ERROR, formats, 48000.0, 256);
    ASSERT_NE (plugin, nullptr);

    // Loaded: the plug-in's handler would end the process on this error.
    const auto before = lab::xErrors::loggedErrorCount();
    ASSERT_TRUE (lab::test::causeHarmlessXError());
    EXPECT_EQ (lab::xErrors::loggedErrorCount(), before + 1);
    EXPECT_FALSE (lab::xErrors::restoreHostHandlers()) << "nothing replaced them since the load";

    // Its editor replaces the handler again, then causes an X error at its first idle call.
    int closes = 0;
    auto window = std::make_unique<PluginWindow> (*plugin, nullptr, [&] { ++closes; }, false, nullptr, [] {});
    EXPECT_TRUE (lab::test::pumpMessagesUntil ([&] { return lab::xErrors::loggedErrorCount() == before + 2; }, 10000))
        << "the editor caused no X error";
    ASSERT_TRUE (lab::test::causeHarmlessXError());
    EXPECT_EQ (lab::xErrors::loggedErrorCount(), before + 3);

    window.reset();
    plugin.reset();
    EXPECT_EQ (closes, 0);
}
} // namespace
