// A plug-in cannot end the host through X: after it is loaded the program's own X error handler is
// back, so a harmless X error is logged and the host carries on. The test plug-in replaces the
// handler with one that ends the process, as a toolkit started at load does.
#include "XErrorProbe.h"

#include "engine/ProcessorFactory.h"
#include "platform/XErrorHandlers.h"
#include "support/TestSupport.h"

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

    plugin.reset();
}
} // namespace
