#include "smoke/LayoutSelfCheck.h"

#include "app/AppWindow.h"
#include "runcontrol/SavedTests.h"
#include "smoke/LayoutShapes.h"
#include "smoke/PlotInspection.h"
#include "smoke/SyntheticInput.h"
#include "ui/MobileLab.h"

#include <stdexcept>

namespace lab::smoke
{
namespace
{
void expect (bool condition, const juce::String& message)
{
    if (! condition)
        throw std::runtime_error (message.toStdString());
}

// Replaces the file with a PNG snapshot of the component's local bounds (children included).
void savePreview (juce::Component& component, const juce::File& file, const juce::String& failureMessage)
{
    const auto image = component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
    juce::FileOutputStream stream (file, 16384);
    const bool written = stream.openedOk() && stream.setPosition (0) && stream.truncate().wasOk()
                         && juce::PNGImageFormat().writeImageToStream (image, stream);
    stream.flush();
    expect (written && ! stream.getStatus().failed(), failureMessage);
}

// The viewport whose content holds the component: the evidence pane when it sits in the evidence
// content, else the main pane.
juce::Viewport& holdingViewport (MobileLab& screen, const juce::Component& component)
{
    return component.getParentComponent() == &screen.evidenceContent ? screen.evidenceViewport : screen.mainViewport;
}

void checkWindowChrome()
{
    AppWindow window ("Touch layout check", juce::Colour (0xff23283c), 0, true);
    window.addToDesktop();
    window.setSize (393, 852);
    const auto border = window.getBorderThickness();
    expect (window.getTitleBarHeight() == 0 && border == juce::BorderSize<int> (0) && ! window.isDraggable()
                && ! window.isResizable() && window.getCloseButton() == nullptr
                && window.getMinimiseButton() == nullptr && window.getMaximiseButton() == nullptr,
            "iOS window chrome is enabled");
}

void checkTitle (const MobileLab& screen)
{
    const auto title = lab::makeAppTitle ("1.0");
    expect (screen.titleLabel.getText() == title && title == "ZOLV Tool v1.0", "App title or version mark mismatch");
}

// The analysis plots can be scrolled into view: their top and whole width, then their bottom.
void checkPlotsReachable (MobileLab& screen, const juce::String& name)
{
    auto& viewport = holdingViewport (screen, screen.evidenceSections);
    auto* content = viewport.getViewedComponent();
    expect (content != nullptr, name + ": top/width of last analysisPlots block is unreachable");
    const auto plots = content->getLocalArea (screen.analysisPlots.getParentComponent(), screen.analysisPlots.getBounds());

    viewport.setViewPosition (0, plots.getY());
    auto visible = viewport.getViewArea();
    expect (visible.getY() <= plots.getY() && plots.getY() < visible.getBottom() && visible.getX() <= plots.getX()
                && plots.getRight() <= visible.getRight(),
            name + ": top/width of last analysisPlots block is unreachable");

    viewport.setViewPosition (0, content->getHeight());
    visible = viewport.getViewArea();
    expect (visible.getBottom() >= plots.getBottom(), name + ": bottom of last analysisPlots block is unreachable");
}

void checkShape (MobileLab& screen, const LayoutShape& shape, const juce::File& previews)
{
    const juce::String name (shape.name);
    screen.setSize (shape.width, shape.height);
    expect (screen.getWidth() == shape.width && screen.getHeight() == shape.height, "Unexpected preview dimensions");

    const auto safe = safeRectangle (shape);
    screen.pageIndex = 0;
    screen.layoutScreen (safe);
    expect (screen.mainViewport.isVisible(), name + ": primary viewport hidden");
    expect (screen.evidenceViewport.isVisible() == expectsSplitLayout (safe), name + ": split evidence pane state mismatch");
    MobileLab::checkLayoutSafety (screen, safe, name);
    checkPlotsReachable (screen, name);

    const auto mainPosition = screen.mainViewport.getViewPosition();
    const auto evidencePosition = screen.evidenceViewport.getViewPosition();
    screen.layoutScreen (safe);
    expect (screen.mainViewport.getViewPosition() == mainPosition
                && screen.evidenceViewport.getViewPosition() == evidencePosition,
            "Safe-area update reset scroll position");

    screen.mainViewport.setViewPosition (0, 0);
    screen.evidenceViewport.setViewPosition (0, 0);
    savePreview (screen, previews.getChildFile (name + ".png"), "Cannot save layout preview");

    if (name == "tablet-portrait" || name == "desktop-1280")
    {
        for (int page = 1; page <= 3; ++page)
        {
            screen.selectPage (page);
            MobileLab::checkLayoutSafety (screen, safe, name + "-tab-" + juce::String (page));
        }
        screen.selectPage (0);
    }
}

// Plug-in search on the check screen: typing filters the list and leaves the slot's target alone.
void checkSearch (MobileLab& screen)
{
    screen.instanceCountBox.setSelectedId (3, juce::sendNotificationSync);
    screen.selectSlot (0);
    const auto choose = [&screen] (const juce::String& identifier)
    {
        screen.targetBox.setSelectedId (screen.targetBoxIds.indexOf (identifier) + 1, juce::dontSendNotification);
        screen.setActiveSlotTarget (identifier);
    };
    choose ("builtin:synth");

    screen.searchEditor.setText ("gain", true);
    screen.refreshTargetMatches();
    expect (screen.targetBoxIds.contains ("builtin:gain") && ! screen.targetBoxIds.contains ("builtin:synth")
                && ! screen.targetMatchList.getRows().empty(),
            "Plug-in search did not filter target list");
    expect (screen.slotTarget (0) == "builtin:synth", "Typing a search query overwrote the active slot target prematurely");
    screen.searchEditor.clear();
    screen.refreshTargetMatches();
}

// Unusual plug-in identifiers resolve once, keep their identifier and name, and never rescan.
void checkPluginIdentifiers (MobileLab& screen)
{
    const auto add = [&screen] (const juce::String& identifier, const juce::String& format, const juce::String& name,
                                const juce::String& detail, const juce::String& searchText)
    {
        lab::TargetDescription entry;
        entry.identifier = identifier;
        entry.description.pluginFormatName = format;
        entry.description.name = entry.description.descriptiveName = name;
        entry.description.fileOrIdentifier = identifier;
        screen.targetDescriptions.push_back (entry);
        if (detail.isNotEmpty())
            screen.targetRows.push_back ({ identifier, name, detail, searchText });
    };

    const juce::String noManifest ("C:\\Program Files\\Common Files\\VST3\\NoManifest.vst3");
    const auto rewrittenBinary = noManifest + "\\Contents\\x86_64-win\\NoManifest.vst3";
    int bundleScans = 0;
    const lab::TargetFinder bundleDiscovery = [&] (const juce::PluginDescription&, juce::OwnedArray<juce::PluginDescription>& found)
    {
        ++bundleScans;
        auto* description = found.add (new juce::PluginDescription());
        description->pluginFormatName = "VST3";
        description->fileOrIdentifier = rewrittenBinary;
        description->name = description->descriptiveName = "NoManifest";
        description->uniqueId = 0x12345678;
    };
    add (noManifest, "VST3", "NoManifest", "VST3", "nomanifest vst3");
    juce::PluginDescription first, second;
    expect (screen.resolveTarget (noManifest, first, bundleDiscovery).isEmpty(),
            "First plug-in description resolution failed unexpectedly");
    expect (screen.resolveTarget (noManifest, second, bundleDiscovery).isEmpty(),
            "Second plug-in description resolution failed after binary path rewrite");
    expect (bundleScans == 1 && first.fileOrIdentifier == rewrittenBinary && second.fileOrIdentifier == rewrittenBinary
                && second.uniqueId == 0x12345678 && lab::findTargetDescription (screen.targetDescriptions, noManifest) != nullptr
                && screen.targetDisplayName (noManifest) == "NoManifest",
            "Repeated plug-in lookup failed to preserve discovery ID across resolution");

    const juce::String zeroUid ("C:\\Program Files\\Common Files\\LV2\\ZeroUid.lv2");
    const juce::String zeroUidUri ("https://plugins.zolv.invalid/plugins/zero-uid");
    int uriScans = 0;
    const lab::TargetFinder uriDiscovery = [&] (const juce::PluginDescription& asked, juce::OwnedArray<juce::PluginDescription>& found)
    {
        ++uriScans;
        if (asked.fileOrIdentifier != zeroUid)
            return;
        auto* description = found.add (new juce::PluginDescription());
        description->pluginFormatName = "LV2";
        description->fileOrIdentifier = zeroUidUri;
        description->name = description->descriptiveName = "ZeroUid";
    };
    add (zeroUid, "LV2", "ZeroUid", {}, {});
    juce::PluginDescription zeroFirst, zeroSecond;
    expect (screen.resolveTarget (zeroUid, zeroFirst, uriDiscovery).isEmpty()
                && screen.resolveTarget (zeroUid, zeroSecond, uriDiscovery).isEmpty(),
            "Zero-UID plug-in failed repeated resolution after URI rewrite");
    expect (uriScans == 1 && zeroSecond.fileOrIdentifier == zeroUidUri && screen.targetDisplayName (zeroUid) == "ZeroUid",
            "Zero-UID plug-in re-scanned converted identifier on second load");

    juce::PluginDescription missing;
    expect (screen.resolveTarget ("C:\\Missing.vst3", missing, {}).isNotEmpty(), "Unknown plug-in ID unexpectedly resolved");

    const juce::String audioUnit ("AudioUnit:Effects/aufx,dely,appl");
    add (audioUnit, "AudioUnit", "AUDelay", "AudioUnit", "audelay audiounit");
    juce::PluginDescription delay;
    expect (screen.resolveTarget (audioUnit, delay, {}).isEmpty() && delay.fileOrIdentifier == audioUnit
                && screen.targetDisplayName (audioUnit) == "AUDelay",
            "AudioUnit identifier resolution unexpectedly required synchronous discovery");

    const juce::String classicSynth ("C:\\Program Files\\VstPlugins\\ClassicSynth.dll");
    int vst2Scans = 0;
    const lab::TargetFinder vst2Discovery = [&] (const juce::PluginDescription& asked, juce::OwnedArray<juce::PluginDescription>& found)
    {
        ++vst2Scans;
        if (asked.pluginFormatName != "VST" || asked.fileOrIdentifier != classicSynth)
            return;
        auto* description = found.add (new juce::PluginDescription (asked));
        description->uniqueId = 0x56535432;
    };
    add (classicSynth, "VST", "ClassicSynth", "VST2", "classicsynth vst2 vst");
    juce::PluginDescription synthFirst, synthSecond;
    const bool resolvedBoth = screen.resolveTarget (classicSynth, synthFirst, vst2Discovery).isEmpty()
                              && screen.resolveTarget (classicSynth, synthSecond, vst2Discovery).isEmpty();
    expect (resolvedBoth && vst2Scans == 1 && synthSecond.pluginFormatName == "VST" && synthSecond.uniqueId == 0x56535432
                && screen.targetDisplayName (classicSynth) == "ClassicSynth",
            "VST2 plug-in description resolution failed");
}

// The scrolled panels paint themselves fully and keep the drags of the controls that need them.
void checkPanelProtection (const MobileLab& screen)
{
    bool opaque = true;
    for (const juce::Component* panel : { (const juce::Component*) &screen, (const juce::Component*) &screen.mainContent,
                                          (const juce::Component*) &screen.evidenceContent,
                                          (const juce::Component*) &screen.setupSections,
                                          (const juce::Component*) &screen.savedSections,
                                          (const juce::Component*) &screen.evidenceSections,
                                          (const juce::Component*) &screen.footerPanel })
        opaque = opaque && panel->isOpaque();
    bool protectedDrags = true;
    for (const juce::Component* control : { (const juce::Component*) &screen.searchEditor,
                                            (const juce::Component*) &screen.durationSlider,
                                            (const juce::Component*) &screen.evidenceText,
                                            (const juce::Component*) &screen.oscillogram })
        protectedDrags = protectedDrags && control->getViewportIgnoreDragFlag();
    expect (opaque && protectedDrags && hasPlotGestureProtection (screen.analysisPlots),
            "Scroll rendering/gesture protection is missing");
}

// No scrolled panel, and no field that waits for a tap, takes the keyboard focus on a click.
void checkClickFocusIsolation (const MobileLab& screen)
{
    bool isolated = true;
    for (const juce::Component* component :
         { (const juce::Component*) &screen, (const juce::Component*) &screen.mainContent,
           (const juce::Component*) &screen.evidenceContent, (const juce::Component*) &screen.setupSections,
           (const juce::Component*) &screen.savedSections, (const juce::Component*) &screen.evidenceSections,
           (const juce::Component*) &screen.footerPanel, (const juce::Component*) &screen.searchEditor,
           (const juce::Component*) &screen.tempoMapEditor, (const juce::Component*) &screen.oscillogram,
           (const juce::Component*) &screen.analysisPlots, (const juce::Component*) &screen.analysisPlots.view })
        isolated = isolated && ! component->getMouseClickGrabsKeyboardFocus();
    expect (isolated && screen.evidenceText.isReadOnly(), "Scrollable panel click-focus isolation is missing");
}

// Drags through the main window never open text input; a tap on the search field does, and a
// drag elsewhere closes it again. Returns false when the main window has no input focus.
bool checkTextInputFocus (MobileLab& screen)
{
    auto* window = screen.getTopLevelComponent();
    auto* peer = screen.getPeer();
    if (peer == nullptr || ! peer->isFocused())
        return false;

    window->setSize (440, 860);
    screen.layoutScreen (screen.getLocalBounds());
    juce::Component::unfocusAllComponents();

    const auto t = juce::Time::currentTimeMillis();
    const auto textInputOpen = [&] { return screen.searchEditor.hasKeyboardFocus (true) || peer->findCurrentTextInputTarget() != nullptr; };
    const auto centre = [] (const juce::Component& c) { return c.getLocalBounds().getCentre().toFloat(); };
    auto& targetCaption = screen.captionLabels[(size_t) MobileLab::targetCaption];

    const bool labelDragged = peerDrag (screen, *peer, targetCaption, centre (targetCaption), { 0.0f, -28.0f }, t);
    expect (! (labelDragged && textInputOpen()), "Scroll on label unexpectedly opened text input");
    const bool panelDragged = peerDrag (screen, *peer, screen.setupSections, { 16.0f, 16.0f }, { 0.0f, -28.0f }, t + 30);
    expect (! (panelDragged && textInputOpen()), "Scroll on setup panel unexpectedly opened text input");
    const bool sliderDragged = peerDrag (screen, *peer, screen.durationSlider, centre (screen.durationSlider), { 0.0f, -24.0f }, t + 60);
    expect (! (sliderDragged && textInputOpen()), "Gesture on slider unexpectedly opened text input");

    if (peerDrag (screen, *peer, screen.searchEditor, centre (screen.searchEditor), {}, t + 120))
    {
        expect (screen.searchEditor.hasKeyboardFocus (true) && peer->findCurrentTextInputTarget() == &screen.searchEditor,
                "Tap on search field failed to focus text input");
        const bool dismissed = peerDrag (screen, *peer, targetCaption, centre (targetCaption), { 0.0f, -24.0f }, t + 150);
        expect (! (dismissed && textInputOpen()), "Outside touch/click did not dismiss text input");
    }

    screen.mainViewport.setViewPosition (0, 0);
    juce::Component::unfocusAllComponents();
    return true;
}
} // namespace

LayoutCheckOutcome runLayoutSelfCheck (MobileLab& mainScreen)
{
    LayoutCheckOutcome outcome;
    MobileLab::smokeScrollControls();

    auto checkScreen = std::make_unique<MobileLab>();
    checkWindowChrome();

    const auto previews = lab::storageRoot().getChildFile ("layout-checks");
    expect (previews.createDirectory().wasOk(), "Cannot create layout previews");
    checkTitle (*checkScreen);
    outcome.skipped.add ("About overlay content, links and safe-area card: no About overlay in this build");
    outcome.skipped.add ("plug-in editor contents, overlay and touch keyboard: no plug-in editor windows in this build");

    for (const auto& shape : deviceShapes())
        checkShape (*checkScreen, shape, previews);

    checkSearch (*checkScreen);
    outcome.skipped.add ("three slots, variable tempo, tempo presets and MIDI tempo import: no run configuration "
                         "from the controls in this build");
    checkPluginIdentifiers (*checkScreen);

    checkPanelProtection (mainScreen);
    checkClickFocusIsolation (*checkScreen);
    if (! checkTextInputFocus (mainScreen))
        outcome.skipped.add ("touch drags and text input focus: the main window has no input focus");
    return outcome;
}
} // namespace lab::smoke
