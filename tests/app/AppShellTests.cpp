/*
 * Checks the rules behind startup and the main window: first size, title, version text, the smoke
 * mode taken from the command line, and the life of the window and its screen. The first tests
 * call plain functions with tables of inputs; the later ones build real components and windows.
 * The main window test gets its expected size from the same function the first test pins down, so
 * it checks only that the window applies it.
 */
#include "app/LabApplication.h"
#include "app/MainWindowSize.h"
#include "model/ProgramVersion.h"
#include "smoke/SmokeModes.h"
#include "support/TestSupport.h"
#include "ui/MobileLab.h"

#include <gtest/gtest.h>

namespace
{
TEST (AppShell, initialWindowSizeFollowsTheUserArea)
{
    struct Case { double width, height; int expectedWidth, expectedHeight; };
    // The rows fit a margin of 80 taken off each length, then limits of 440 to 1360 for the width
    // and 560 to 940 for the height. So 1280 x 720 gives 1200 x 640, while 400 x 400 would give
    // 320 x 320 and is raised to 440 x 560.
    const Case cases[] = {
        { 1920, 1040, 1360, 940 },
        { 1280, 720, 1200, 640 },
        { 800, 600, 720, 560 },
        { 400, 400, 440, 560 },
        { 1000.5, 700.5, 920, 620 },  // ties round to even: 1000 and 700
        { 1001.5, 701.5, 922, 622 },  // 1002 and 702
    };
    for (const auto& c : cases)
    {
        const auto size = lab::initialMainWindowSize (juce::Rectangle<double> (0, 0, c.width, c.height));
        EXPECT_EQ (size.x, c.expectedWidth) << c.width;
        EXPECT_EQ (size.y, juce::jlimit (560, 940, c.expectedHeight)) << c.height;
    }
    EXPECT_EQ (lab::initialMainWindowSize (std::nullopt), juce::Point<int> (1200, 880));
}

TEST (AppShell, versionTextAndTitle)
{
    // Outer spaces go first, and a blank text becomes v1.0. A "v" is put in front only when the
    // text does not already begin with one in either case, which is why "version 3" stays as it
    // is.
    const std::pair<const char*, const char*> cases[] = {
        { "", "v1.0" }, { "   ", "v1.0" }, { " 2.3 ", "v2.3" }, { "V9", "V9" },
        { "v1.2-beta", "v1.2-beta" }, { "version 3", "version 3" }, { "1.0", "v1.0" },
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ (lab::makeVersionText (input), juce::String (expected)) << "'" << input << "'";
    EXPECT_EQ (lab::makeAppTitle ("1.0"), "ZOLV Tool v1.0");
    EXPECT_EQ (lab::makeAppTitle (""), "ZOLV Tool v1.0");
}

TEST (AppShell, smokeModeFromCommandLine)
{
    // The mode is the trimmed rest of the line after the first "--smoke-", so later words and even
    // a second "--smoke-" belong to it. A bare "--smoke-" gives an empty mode, which differs from
    // no mode at all.
    EXPECT_EQ (lab::smokeModeFromCommandLine ("--smoke-layout"), juce::String ("layout"));
    EXPECT_EQ (lab::smokeModeFromCommandLine ("--smoke-"), juce::String());
    EXPECT_EQ (lab::smokeModeFromCommandLine ("-x foo --smoke- saved  extra args "), juce::String ("saved  extra args"));
    EXPECT_EQ (lab::smokeModeFromCommandLine ("a --smoke-one --smoke-two"), juce::String ("one --smoke-two"));
    EXPECT_FALSE (lab::smokeModeFromCommandLine ("--SMOKE-layout").has_value());
    EXPECT_FALSE (lab::smokeModeFromCommandLine ("").has_value());
}

TEST (AppShell, mainWindowHasTitleSizeRuleAndLimits)
{
    LabApplication::Window window;
    EXPECT_EQ (window.getName(), "ZOLV Tool v1.0");
    EXPECT_TRUE (window.isUsingNativeTitleBar());
    EXPECT_FALSE (window.isChromeless());
    EXPECT_TRUE (window.isResizable());
    EXPECT_EQ (window.getBackgroundColour(), juce::Colour (0xff23283c));

    auto* constrainer = window.getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (constrainer->getMinimumWidth(), 360);
    EXPECT_EQ (constrainer->getMinimumHeight(), 480);
    EXPECT_EQ (constrainer->getMaximumWidth(), 4096);
    EXPECT_EQ (constrainer->getMaximumHeight(), 4096);

    // Stays empty when there is no primary display, and the size function then returns its
    // fallback of 1200 x 880.
    std::optional<juce::Rectangle<double>> area;
    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        area = display->userArea.toDouble();
    const auto expected = lab::initialMainWindowSize (area);
    EXPECT_EQ (window.getWidth(), expected.x);
    EXPECT_EQ (window.getHeight(), expected.y);

    auto* screen = window.getScreen();
    ASSERT_NE (screen, nullptr);
    EXPECT_EQ (window.getContentComponent(), screen);
    EXPECT_EQ (screen->getWidth(), expected.x);
}

// The main window goes on the desktop once, fully configured: exactly one platform window is
// created for it (peers are numbered in steps of two as they are created).
TEST (AppShell, mainWindowCreatesOnePlatformWindow)
{
    juce::uint32 before = 0;
    {
        // The probe only supplies a starting peer number and is gone before the window is made. A
        // window that had to recreate its peer during set-up would end up more than 2 above it.
        juce::Component probe;
        probe.setSize (10, 10);
        probe.addToDesktop (0);
        ASSERT_NE (probe.getPeer(), nullptr);
        before = probe.getPeer()->getUniqueID();
    }
    LabApplication::Window window;
    ASSERT_TRUE (window.isOnDesktop());
    ASSERT_NE (window.getPeer(), nullptr);
    EXPECT_EQ (window.getPeer()->getUniqueID(), before + 2);
    EXPECT_TRUE (window.isVisible());
}

TEST (AppShell, chromelessWindowHasNoFrame)
{
    // All buttons are requested on purpose: the chromeless flag must win, so no close button may
    // exist.
    AppWindow chromeless ("overlay", juce::Colours::black, juce::DocumentWindow::allButtons, true);
    EXPECT_EQ (chromeless.getBorderThickness(), juce::BorderSize<int>());
    EXPECT_EQ (chromeless.getTitleBarHeight(), 0);
    EXPECT_FALSE (chromeless.isResizable());
    EXPECT_FALSE (chromeless.isUsingNativeTitleBar());
    EXPECT_FALSE (chromeless.getCloseButton() != nullptr);

    AppWindow framed ("framed", juce::Colours::black, juce::DocumentWindow::allButtons, false);
    EXPECT_TRUE (framed.isUsingNativeTitleBar());
}

TEST (AppShell, screenStartsAtItsOwnSize)
{
    MobileLab screen;
    EXPECT_EQ (screen.getWidth(), 440);
    EXPECT_EQ (screen.getHeight(), 860);
    EXPECT_TRUE (screen.isAppActive());
    screen.appMovedToBackground();
    EXPECT_FALSE (screen.isAppActive());
    screen.appReturnedToForeground();
    EXPECT_TRUE (screen.isAppActive());
}

TEST (AppShell, deletedWindowRunsNoScheduledSelfCheck)
{
    LabApplication app;
    app.initialise ("--smoke-anything");
    ASSERT_NE (app.getWindow(), nullptr);
    app.shutdown();
    EXPECT_EQ (app.getWindow(), nullptr);
    // Keeps the message loop running after shutdown, so that a callback outliving the window would
    // get its chance to fire.
    lab::test::pumpMessages (700);
    // A self-check that ran would have asked the message loop to stop.
    EXPECT_FALSE (juce::MessageManager::getInstance()->hasStopMessageBeenSent());
}
} // namespace
