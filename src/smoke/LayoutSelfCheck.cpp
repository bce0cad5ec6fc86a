/*
 * Runs the whole layout self-check, from window chrome to text input focus, and stops at the first
 * stage that throws. A separate check screen is resized through every device shape, while the main
 * screen serves the stages for the keyboard, panel protection and text input. For each shape the
 * screen is laid out, measured, scrolled and saved as a preview before the plug-in panels and the
 * About card follow. The check screen keeps its state between stages, so their order matters.
 */
#include "smoke/LayoutSelfCheck.h"

#include "model/ProgramVersion.h"
#include "runcontrol/SavedTests.h"
#include "smoke/LayoutCheckSteps.h"
#include "smoke/LayoutShapes.h"
#include "smoke/MobileLabSelfChecks.h"
#include "ui/MobileLab.h"
#include "widgets/AppWindow.h"

namespace lab::smoke
{
namespace
{
using namespace layoutCheck;

// The viewport whose content holds the component: the evidence pane when it sits in the evidence
// content, else the main pane.
juce::Viewport& holdingViewport (MobileLab& screen, const juce::Component& component)
{
    // Only the direct parent is compared; a component nested deeper counts as being in the main
    // pane.
    return component.getParentComponent() == &screen.pages.evidenceContent
               ? screen.pages.evidenceViewport
               : screen.pages.mainViewport;
}

void checkWindowChrome()
{
    AppWindow window ("Touch layout check", juce::Colour (0xff23283c), 0, true);
    window.addToDesktop();
    window.setSize (393, 852);
    const auto border = window.getBorderThickness();
    require (window.getTitleBarHeight() == 0 && border == juce::BorderSize<int> (0) && ! window.isDraggable()
                 && ! window.isResizable() && window.getCloseButton() == nullptr
                 && window.getMinimiseButton() == nullptr && window.getMaximiseButton() == nullptr,
             "iOS window chrome is enabled");
}

void checkTitle (const MobileLab& screen)
{
    const auto title = lab::makeAppTitle (lab::programVersion());
    require (screen.controls.titleLabel.getText() == title && title == "ZOLV Tool v1.0",
             "App title or version mark mismatch");
}

// The analysis plots can be scrolled into view: their top and whole width, then their bottom.
void checkPlotsReachable (MobileLab& screen, const juce::String& name)
{
    auto& viewport = holdingViewport (screen, screen.pages.evidenceSections);
    auto* content = viewport.getViewedComponent();
    require (content != nullptr, name + ": top/width of last analysisPlots block is unreachable");
    // The plots' bounds are relative to their parent, so they are converted to the content's
    // coordinates, which the view area also uses.
    const auto plots = content->getLocalArea (screen.evidence.analysisPlots.getParentComponent(),
                                              screen.evidence.analysisPlots.getBounds());

    viewport.setViewPosition (0, plots.getY());
    auto visible = viewport.getViewArea();
    // Only the top edge has to be in view here, because the plots may be taller than the viewport.
    require (visible.getY() <= plots.getY() && plots.getY() < visible.getBottom() && visible.getX() <= plots.getX()
                 && plots.getRight() <= visible.getRight(),
             name + ": top/width of last analysisPlots block is unreachable");

    // The content height lies past the last valid position, and the viewport limits it to the
    // lowest one it can reach.
    viewport.setViewPosition (0, content->getHeight());
    visible = viewport.getViewArea();
    require (visible.getBottom() >= plots.getBottom(), name + ": bottom of last analysisPlots block is unreachable");
}

void checkShape (MobileLab& screen, PluginEditors& editors, const LayoutShape& shape, const juce::File& previews)
{
    const juce::String name (shape.name);
    screen.setSize (shape.width, shape.height);
    require (screen.getWidth() == shape.width && screen.getHeight() == shape.height, "Unexpected preview dimensions");
    checkPluginOverlayFollows (editors, screen);

    const auto safe = safeRectangle (shape);
    screen.pages.pageIndex = 0;
    screen.layoutScreen (safe);
    require (screen.pages.mainViewport.isVisible(), name + ": primary viewport hidden");
    // The split depends on the safe rectangle, not on the full shape, so insets can turn it off.
    require (screen.pages.evidenceViewport.isVisible() == expectsSplitLayout (safe), name
             + ": split evidence pane state mismatch");
    checkLayoutSafety (screen, safe, name);
    checkPlotsReachable (screen, name);

    // checkPlotsReachable leaves its viewport scrolled down, so a second layout that reset the
    // position would show up here.
    const auto mainPosition = screen.pages.mainViewport.getViewPosition();
    const auto evidencePosition = screen.pages.evidenceViewport.getViewPosition();
    screen.layoutScreen (safe);
    require (screen.pages.mainViewport.getViewPosition() == mainPosition
                 && screen.pages.evidenceViewport.getViewPosition() == evidencePosition,
             "Safe-area update reset scroll position");

    screen.pages.mainViewport.setViewPosition (0, 0);
    screen.pages.evidenceViewport.setViewPosition (0, 0);
    savePreview (screen, previews.getChildFile (name + ".png"), "Cannot save layout preview");

    if (name == "tablet-portrait" || name == "desktop-1280")
    {
        // Page 0 was checked above. The other pages are tried on two shapes only, and page 0 is
        // selected again before the remaining checks.
        for (int page = 1; page <= 3; ++page)
        {
            screen.selectPage (page);
            checkLayoutSafety (screen, safe, name + "-tab-" + juce::String (page));
        }
        screen.selectPage (0);
    }

    checkPluginContents (editors, { shape.width, shape.height }, safe, previews.getChildFile (name + "-plugin.png"));
    checkAboutLayout (screen, name, safe, previews);
}

} // namespace

LayoutCheckOutcome runLayoutSelfCheck (MobileLab& mainScreen)
{
    smokeScrollControls();

    auto checkScreen = std::make_unique<MobileLab>();
    checkWindowChrome();
    // Declared after the check screen, so the editors are destroyed first, also when a stage
    // throws.
    auto editors = std::make_unique<PluginEditors> (*checkScreen);

    const auto previews = lab::storageRoot().getChildFile ("layout-checks");
    require (previews.createDirectory().wasOk(), "Cannot create layout previews");
    checkTitle (*checkScreen);
    checkAboutContent (*checkScreen);

    for (const auto& shape : deviceShapes())
        checkShape (*checkScreen, *editors, shape, previews);
    // The card opened by checkAboutContent is laid out again for each shape, so it can go only
    // after the last one.
    checkScreen->dialogs.aboutOverlay.reset();

    checkSearch (*checkScreen);
    checkSlots (*checkScreen);
    checkTempo (*checkScreen, previews);
    checkPluginIdentifiers (*checkScreen);

    checkTouchKeyboard (editors->fixture, mainScreen);
    checkPanelProtection (mainScreen);
    checkClickFocusIsolation (*checkScreen);
    // A false result is passed on in the outcome instead of thrown, so a window without input
    // focus does not fail the run.
    return { checkTextInputFocus (mainScreen) };
}
} // namespace lab::smoke
