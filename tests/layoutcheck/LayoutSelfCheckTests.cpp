// The whole layout check on a main screen shown in a window, as the "layout" mode runs it.
#include "widgets/AppWindow.h"
#include "runcontrol/SavedTests.h"
#include "smoke/LayoutSelfCheck.h"
#include "smoke/LayoutShapes.h"
#include "support/TestSupport.h"
#include "ui/MobileLab.h"

#include <gtest/gtest.h>

namespace
{
struct ShownScreen
{
    ShownScreen()
    {
        window.setContentNonOwned (&screen, true);
        window.setSize (MobileLab::defaultWidth, MobileLab::defaultHeight);
        window.addToDesktop();
        window.setVisible (true);
        window.toFront (true);
        // Showing a window and giving it the focus can take effect through queued messages, and
        // the text input assertion at the end depends on that focus.
        lab::test::pumpMessages (200);
    }
    // Runs before the members are destroyed, so the window lets go of the screen while both still
    // exist.
    ~ShownScreen() { window.clearContentComponent(); }

    MobileLab screen;
    AppWindow window { "ZOLV Tool", juce::Colour (0xff23283c), juce::DocumentWindow::allButtons, false };
};

TEST (LayoutSelfCheck, passesOnTheMainScreenAndWritesEveryShapePreview)
{
    lab::test::testStorageFolder();
    ShownScreen shown;

    lab::smoke::LayoutCheckOutcome outcome;
    try
    {
        outcome = lab::smoke::runLayoutSelfCheck (shown.screen);
    }
    catch (const std::exception& failure)
    {
        // Returns from the test, so no previews are examined after a check that broke off.
        FAIL() << failure.what();
    }

    const auto previews = lab::storageRoot().getChildFile ("layout-checks");
    for (const auto& shape : lab::smoke::deviceShapes())
    {
        const auto file = previews.getChildFile (juce::String (shape.name) + ".png");
        // Has to stop the test: createInputStream gives null for a missing file, and the stream is
        // dereferenced below.
        ASSERT_TRUE (file.existsAsFile()) << shape.name;
        std::unique_ptr<juce::FileInputStream> stream (file.createInputStream());
        const auto image = juce::PNGImageFormat().decodeImage (*stream);
        // A file that cannot be decoded gives a null image with empty bounds, so it fails here
        // too.
        EXPECT_EQ (image.getBounds(), juce::Rectangle<int> (shape.width, shape.height)) << shape.name;
    }
    EXPECT_EQ (shown.window.getWidth(), 440);

    // The window has the input focus, so the text input steps ran too.
    EXPECT_TRUE (outcome.textInputChecked);
}
} // namespace
