// Shared main of the test executables: JUCE's GUI initialiser, an X error handler (a test
// executable has no JUCE application to install one) and a fresh storage folder for every test.
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>
#include <cstdlib>

namespace
{
// Xlib's default handler ends the process on a protocol error; returning lets the tests go on.
int ignoreXError (Display*, XErrorEvent*) { return 0; }
// Xlib exits when this handler returns, so it ends the process itself, with status 3 and without
// running destructors or exit handlers.
int ignoreXIOError (Display*) { std::_Exit (3); }

class FreshStorageListener : public testing::EmptyTestEventListener
{
public:
    explicit FreshStorageListener (juce::File rootFolder) : root (std::move (rootFolder)) {}

    void OnTestStart (const testing::TestInfo& info) override
    {
        auto name = juce::String (info.test_suite_name()) + "." + info.name();
        // Parameterised tests have slashes in their names; as underscores they make one folder,
        // not nested ones: Rates/Fft.Run/0 becomes Rates_Fft.Run_0.
        name = juce::File::createLegalFileName (name.replaceCharacters ("/", "_"));
        current = root.getChildFile (name);
        current.deleteRecursively();
        current.createDirectory();
        setenv ("ZOLV_MOBILE_STORAGE", current.getFullPathName().toRawUTF8(), 1);
    }

    void OnTestEnd (const testing::TestInfo& info) override
    {
        if (! info.result()->Failed() && std::getenv ("ZOLV_KEEP_TEST_FILES") == nullptr)
            current.deleteRecursively();
    }

private:
    juce::File root, current;
};
} // namespace

int main (int argc, char** argv)
{
    // Must come before any other Xlib call, so before JUCE opens its display.
    XInitThreads();
    XSetErrorHandler (ignoreXError);
    XSetIOErrorHandler (ignoreXIOError);

    testing::InitGoogleTest (&argc, argv);

    const auto root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("zolv-tests-" + juce::String (juce::Time::currentTimeMillis()) + "-"
                                         + juce::String (juce::Random::getSystemRandom().nextInt (1 << 30)));
    root.createDirectory();
    // googletest takes ownership of the listener and deletes it.
    testing::UnitTest::GetInstance()->listeners().Append (new FreshStorageListener (root));

    int result = 0;
    {
        // The inner scope shuts JUCE down before the storage root is removed.
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }
    root.deleteRecursively();
    return result;
}
