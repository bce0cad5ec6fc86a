// A plug-in cannot end the host through X: after it is loaded and after each open of its editor the
// program's own X error handler is back, so a harmless X error is logged and the host carries on.
// The test plug-ins (a VST2 one, and the VST3 gain with its environment switch) replace the handler
// with one that ends the process, as a toolkit started at load or by its editor does.
#include "XErrorProbe.h"

#include "engine/ProcessorFactory.h"
#include "platform/XErrorHandlers.h"
#include "support/TestSupport.h"
#include "ui/PluginWindow.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
// The test plug-in, loaded as the program loads plug-ins (which puts the handlers back once).
class PluginXErrors : public testing::Test
{
protected:
    void SetUp() override
    {
        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
            GTEST_SKIP() << "no display";
        formats.addFormat (new juce::VSTPluginFormat());
        plugin = lab::createProcessorForTarget (ZOLV_TEST_VST2_X_ERROR, formats, 48000.0, 256);
        ASSERT_NE (plugin, nullptr);
    }

    juce::AudioPluginFormatManager formats;
    std::unique_ptr<juce::AudioProcessor> plugin;
};

TEST_F (PluginXErrors, aPluginThatInstallsAnExitingXErrorHandlerCannotEndTheHost)
{
    // Loaded: the plug-in's handler would end the process on this error.
    const auto before = lab::xErrors::loggedErrorCount();
    ASSERT_TRUE (lab::test::causeHarmlessXError());
    EXPECT_EQ (lab::xErrors::loggedErrorCount(), before + 1);
    EXPECT_FALSE (lab::xErrors::restoreHostHandlers()) << "nothing replaced them since the load";

    plugin.reset();
}

// The editor replaces the handler whenever it opens and causes an error at its next idle call. JUCE
// opens it when its window is shown, and again when the window is hidden and shown later.
TEST_F (PluginXErrors, anEditorThatInstallsAnExitingXErrorHandlerWhenItOpensCannotEndTheHost)
{
    juce::Component host;
    host.setBounds (0, 0, 640, 480);
    host.addToDesktop (0);
    host.setVisible (true);

    // Each idle call comes some 20 ms after an open: half a second holds many (the host's own
    // windows add errors of their own to the count).
    for (const bool overlay : { false, true })
    {
        SCOPED_TRACE (overlay ? "overlay" : "desktop window");
        auto before = lab::xErrors::loggedErrorCount();
        auto window = std::make_unique<PluginWindow> (*plugin, overlay ? &host : nullptr, [] {}, overlay, nullptr, [] {});
        lab::test::pumpMessages (500);
        EXPECT_GT (lab::xErrors::loggedErrorCount(), before);

        window->setVisible (false);
        lab::test::pumpMessages (100);
        before = lab::xErrors::loggedErrorCount();
        window->setVisible (true);
        lab::test::pumpMessages (500);
        EXPECT_GT (lab::xErrors::loggedErrorCount(), before);
        window.reset();
    }
    plugin.reset();
}

// A VST3 editor is attached to its window once, when the window first goes on screen; the test
// plug-in then replaces the handler and causes an error at its next timer call. The load replaces
// it too.
TEST (PluginXErrorsVst3, aVst3PluginAndEditorThatInstallAnExitingXErrorHandlerCannotEndTheHost)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "no display";
    ::setenv ("ZOLV_TEST_PLUGIN_EXITING_X_HANDLER", "1", 1);
    juce::AudioPluginFormatManager formats;
    formats.addFormat (new juce::VST3PluginFormat());
    auto plugin = lab::createProcessorForTarget (ZOLV_TEST_VST3_GAIN, formats, 48000.0, 256);
    ASSERT_NE (plugin, nullptr);

    auto before = lab::xErrors::loggedErrorCount();
    ASSERT_TRUE (lab::test::causeHarmlessXError());
    EXPECT_EQ (lab::xErrors::loggedErrorCount(), before + 1);

    juce::Component host;
    host.setBounds (0, 0, 640, 480);
    host.addToDesktop (0);
    host.setVisible (true);
    for (const bool overlay : { false, true })
    {
        SCOPED_TRACE (overlay ? "overlay" : "desktop window");
        before = lab::xErrors::loggedErrorCount();
        auto window = std::make_unique<PluginWindow> (*plugin, overlay ? &host : nullptr, [] {}, overlay, nullptr, [] {});
        lab::test::pumpMessages (500);
        EXPECT_GT (lab::xErrors::loggedErrorCount(), before);
        window->setVisible (false);
        lab::test::pumpMessages (100);
        window->setVisible (true);
        lab::test::pumpMessages (200);
        window.reset();
    }
    plugin.reset();
    ::unsetenv ("ZOLV_TEST_PLUGIN_EXITING_X_HANDLER");
}
} // namespace
