// A plug-in cannot end the host through X: after it is loaded and after each call to its editor the
// program's own X error handler is back, so a harmless X error is logged and the host carries on.
// The test plug-ins (a VST2 one, and the VST3 gain with its environment switch) replace the handler
// with one that ends the process, as a toolkit started at load or by its editor does, and count
// how often they did; Debian's amsynth, where installed, starts GTK in its editor.
#include "XErrorProbe.h"

#include "engine/ProcessorFactory.h"
#include "platform/XErrorHandlers.h"
#include "support/TestSupport.h"
#include "ui/PluginWindow.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace
{
struct ExitingHandlerPlugin
{
    const char* name;
    const char* path;
    bool vst3;
    // JUCE opens a VST2 editor again whenever its window is shown again; a VST3 view is attached
    // once, when its window first goes on screen.
    bool opensAgainWhenShownAgain;
};

void PrintTo (const ExitingHandlerPlugin& plugin, std::ostream* out)
{
    *out << plugin.name;
}

// How often the loaded test plug-in installed its exiting handler (its exported count), or -1 when
// its library is not loaded or has no count.
int exitingHandlerInstalls (const ExitingHandlerPlugin& plugin)
{
    juce::File library (plugin.path);
    if (plugin.vst3)
        library = library.getChildFile ("Contents/x86_64-linux").getChildFile (library.getFileNameWithoutExtension() + ".so");
    void* handle = ::dlopen (library.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr)
        return -1;
    using Count = int (*)();
    const auto count = reinterpret_cast<Count> (::dlsym (handle, "zolv_test_exiting_handler_installs"));
    const int installs = count != nullptr ? count() : -1;
    ::dlclose (handle);
    return installs;
}

// Opens the plug-in's editor in a desktop window for half a second, then closes it.
void pumpEditorWindow (juce::AudioProcessor& plugin)
{
    auto window = std::make_unique<PluginWindow> (plugin, nullptr, [] {}, false, nullptr, [] {});
    lab::test::pumpMessages (500);
    window.reset();
    lab::test::pumpMessages (100);
}

// The test plug-in, loaded as the program loads plug-ins (which puts the handlers back once).
class PluginXErrors : public testing::TestWithParam<ExitingHandlerPlugin>
{
protected:
    void SetUp() override
    {
        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
            GTEST_SKIP() << "no display";
        if (GetParam().vst3)
        {
            ::setenv ("ZOLV_TEST_PLUGIN_EXITING_X_HANDLER", "1", 1);
            formats.addFormat (new juce::VST3PluginFormat());
        }
        else
        {
            formats.addFormat (new juce::VSTPluginFormat());
        }
        plugin = lab::createProcessorForTarget (GetParam().path, formats, 48000.0, 256);
        ASSERT_NE (plugin, nullptr);
    }

    void TearDown() override
    {
        plugin.reset();
        ::unsetenv ("ZOLV_TEST_PLUGIN_EXITING_X_HANDLER");
    }

    juce::AudioPluginFormatManager formats;
    std::unique_ptr<juce::AudioProcessor> plugin;
};

TEST_P (PluginXErrors, aPluginThatInstallsAnExitingXErrorHandlerCannotEndTheHost)
{
    // Loaded: the plug-in's handler would end the process on this error.
    EXPECT_GE (exitingHandlerInstalls (GetParam()), 1) << "the plug-in did not install its handler";
    const auto before = lab::xErrors::loggedErrorCount();
    ASSERT_TRUE (lab::test::causeHarmlessXError());
    EXPECT_EQ (lab::xErrors::loggedErrorCount(), before + 1);
    EXPECT_FALSE (lab::xErrors::restoreHostHandlers()) << "nothing replaced them since the load";
}

// The editor replaces the handler (the VST2 one when first asked for its size and whenever it
// opens) and causes an error soon after (the VST2 one at its next call, the VST3 one at its next
// timer call), while the host's own requests in between may raise errors of their own.
TEST_P (PluginXErrors, anEditorThatInstallsAnExitingXErrorHandlerWhenItOpensCannotEndTheHost)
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
        const auto installsBefore = exitingHandlerInstalls (GetParam());
        auto window = std::make_unique<PluginWindow> (*plugin, overlay ? &host : nullptr, [] {}, overlay, nullptr, [] {});
        lab::test::pumpMessages (500);
        EXPECT_GT (exitingHandlerInstalls (GetParam()), installsBefore) << "the editor did not install its handler";
        EXPECT_GT (lab::xErrors::loggedErrorCount(), before);

        window->setVisible (false);
        lab::test::pumpMessages (100);
        before = lab::xErrors::loggedErrorCount();
        window->setVisible (true);
        lab::test::pumpMessages (500);
        if (GetParam().opensAgainWhenShownAgain)
        {
            EXPECT_GT (lab::xErrors::loggedErrorCount(), before);
        }
        window.reset();
    }
}

// A toolkit may replace only one of the two handlers (the error handler, or the handler for a lost
// connection): that one is put back and the notice given, as when it replaces both.
TEST (XErrorHandlers, eitherHandlerReplacedAloneIsPutBackWithTheNotice)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "no display";
    lab::xErrors::restoreHostHandlers();
    struct Case
    {
        const char* what;
        bool errorHandler, ioErrorHandler;
    };
    const Case cases[] = { { "the error handler", true, false },
                           { "the handler for a lost connection", false, true },
                           { "both", true, true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        lab::test::replaceXErrorHandlers (c.errorHandler, c.ioErrorHandler);
        testing::internal::CaptureStderr();
        const auto replaced = lab::xErrors::restoreHostHandlers();
        const auto notice = testing::internal::GetCapturedStderr();
        EXPECT_TRUE (replaced);
        EXPECT_NE (notice.find ("replaced the program's X error handlers"), std::string::npos) << notice;
        EXPECT_FALSE (lab::test::probeErrorHandlerInPlace());
        EXPECT_FALSE (lab::test::probeIOErrorHandlerInPlace());

        // The program's handler sees the next error.
        const auto before = lab::xErrors::loggedErrorCount();
        ASSERT_TRUE (lab::test::causeHarmlessXError());
        EXPECT_EQ (lab::xErrors::loggedErrorCount(), before + 1);
        testing::internal::CaptureStderr();
        EXPECT_FALSE (lab::xErrors::restoreHostHandlers());
        EXPECT_EQ (testing::internal::GetCapturedStderr(), "");
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, PluginXErrors,
                          testing::Values (ExitingHandlerPlugin { "Vst2", ZOLV_TEST_VST2_X_ERROR, false, true },
                                           ExitingHandlerPlugin { "Vst3", ZOLV_TEST_VST3_GAIN, true, false }),
                          [] (const testing::TestParamInfo<ExitingHandlerPlugin>& info) { return std::string (info.param.name); });

// Debian's amsynth starts GTK when its editor is first asked for its size, and GDK's handler ends
// the process on any X error it did not expect, the host's own included: the editor opens, shows
// again, and the host outlives an X error after it.
TEST (RealPluginXErrors, amsynthsGtkEditorCannotEndTheHost)
{
    const juce::File amsynth ("/usr/lib/vst/amsynth_vst.so");
    if (! amsynth.existsAsFile())
        GTEST_SKIP() << amsynth.getFullPathName() << " is not installed (Debian's amsynth; setup.sh --system-plugins)";
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "no display";
#if defined(__SANITIZE_ADDRESS__)
    // Closing the plug-in unloads GTK with it: what GTK and amsynth still held is reported from
    // code no longer mapped, with no name to suppress it by.
    const __lsan::ScopedDisabler thirdPartyLeaks;
#endif
    juce::AudioPluginFormatManager formats;
    formats.addFormat (new juce::VSTPluginFormat());
    auto plugin = lab::createProcessorForTarget (amsynth.getFullPathName(), formats, 48000.0, 256);
    ASSERT_NE (plugin, nullptr);

    const auto replacedBefore = lab::xErrors::replacementCount();
    for (int open = 0; open < 2; ++open)
        pumpEditorWindow (*plugin);
    EXPECT_GT (lab::xErrors::replacementCount(), replacedBefore) << "the editor did not start GTK";
    const auto before = lab::xErrors::loggedErrorCount();
    ASSERT_TRUE (lab::test::causeHarmlessXError());
    EXPECT_EQ (lab::xErrors::loggedErrorCount(), before + 1);
}
} // namespace
