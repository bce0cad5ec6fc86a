/*
 * Drives the analysis plots of the lab screen through graphs and zoom levels and stops at the
 * first broken expectation. showSavedRun installs the load callback and then shows a report; each
 * loaded document then starts one pass of checks, with a watchdog running in between. The steps of
 * a pass share the inline view and the expanded window, so their order matters: openExpandedGraphs
 * comes before rotateExpandedGraphs and checkEveryGraph, and closeExpandedGraphs expects the
 * window to be left zoomed. The refinement tests compare spectrogram hops, where 0 means that no
 * valid tile exists.
 */
#include "smoke/AnalysisGraphsCheck.h"

#include "model/Json.h"
#include "model/RunFolderFiles.h"
#include "smoke/MobileLabSelfChecks.h"
#include "smoke/SelfCheckSession.h"
#include "smoke/SmokeReporting.h"
#include "smoke/SmokeRunControl.h"
#include "ui/MobileLab.h"

#include <memory>

namespace lab::smoke::analysis
{
namespace
{
// Selector ids are one above the graph index, because a JUCE ComboBox keeps id 0 for "nothing
// selected".
constexpr int spectrogramGraphId = lab::plots::spectrogramGraph + 1;
constexpr int frequenciesGraph = lab::plots::frequencyGraph;
constexpr int fitZoomId = lab::plots::fitGraphZoom;
constexpr int detailZoomId = lab::plots::magnify10Zoom;

// Either form of document will do: one the view can decode and draw itself, or a ready-made legacy
// drawable.
bool hasDrawableDocument (const AnalysisPlotView& view)
{
    return view.document != nullptr && (view.document->isDecodable() || view.document->legacyDrawable != nullptr);
}

// A missing or invalid tile gives 0. Both refinement tests reject 0 as the zoomed hop, but
// deepZoomRefined accepts it as an unknown fit hop.
int spectrogramHop (const AnalysisPlotView& view)
{
    return view.spectrogramTile != nullptr && view.spectrogramTile->valid ? view.spectrogramTile->hop : 0;
}

// The box is changed silently and the handler called directly, so the switch has happened by the
// time this returns and the handler isn't also triggered by a notification.
void selectGraph (AnalysisPlotView& view, int graphId)
{
    view.graphBox.setSelectedId (graphId, juce::dontSendNotification);
    view.graphChanged();
}

void selectZoom (AnalysisPlotView& view, int zoomId)
{
    view.zoomBox.setSelectedId (zoomId, juce::dontSendNotification);
    view.applyZoomPreset();
}

// A decodable document keeps its zoom per graph in the view, so that state decides. A legacy
// drawable is moved by the viewport instead, where a visible scroll bar shows that there is
// something to pan to.
bool activeGraphPannable (AnalysisPlotView& view, int graph)
{
    if (view.document != nullptr && view.document->isDecodable())
        return view.isGraphZoomed (graph);
    return view.viewport.getHorizontalScrollBar().isVisible() || view.viewport.getVerticalScrollBar().isVisible();
}

} // namespace

// Needs an open window, already laid out for the given layout. One call walks 4 graphs by 4 zooms
// and so saves 16 previews; it ends on the last graph at the deepest zoom.
void checkEveryGraph (MobileLab& screen, int signal, const PhoneLayout& layout, const juce::File& folder)
{
    lab::require (screen.evidence.plotOverlay != nullptr, "Analysis graph window did not open");
    auto& overlay = *screen.evidence.plotOverlay;
    auto& view = overlay.view;
    for (int graph = 0; graph < graphCount; ++graph)
    {
        selectGraph (view, graph + 1);
        lab::require (hasDrawableDocument (view), "Graph selector lost its document");
        // Reset for each graph. Zoom ids rise from the fit view to the deepest, so the fit hop has
        // been read before the deep comparison needs it.
        int fitHop = 0;
        for (int zoom = 1; zoom <= zoomChoiceCount; ++zoom)
        {
            selectZoom (view, zoom);
            const auto deepest = zoom == zoomChoiceCount;
            // This extra zoom comes on top of the preset and before the render, so the FFT size
            // required below belongs to the combined zoom.
            if (graph == frequenciesGraph && deepest)
                view.zoomAt (3.0, 0.16, 0.5, false, false);
            // Rendering now, not on a later callback, lets the tile checks and the preview below
            // see this zoom and not the previous one.
            view.renderActiveGraphNow();
            lab::require (view.renderPending == 0, "Analysis detail render remained incomplete");
            if (graph == frequenciesGraph && deepest)
                lab::require (view.frequencyTile != nullptr && view.frequencyTile->valid
                                  && view.frequencyTile->fftSize == deepFrequencyFft,
                              "Deep frequency zoom did not select 65536-pt FFT");
            if (graph == lab::plots::spectrogramGraph && zoom == fitZoomId)
                fitHop = spectrogramHop (view);
            if (graph == lab::plots::spectrogramGraph && deepest)
                lab::require (deepZoomRefined (fitHop, spectrogramHop (view)),
                              "Deep spectrogram zoom did not increase temporal detail");
            savePreview (overlay, folder.getChildFile (previewName (signal, layout.name, graph, zoom)),
                              "Cannot save graph preview");
            // The fit view is exempt, since it already shows the whole graph.
            if (zoom > 1)
                lab::require (activeGraphPannable (view, graph), "Detail graph cannot be panned");
        }
    }
}

namespace
{
// Fails the check when no document arrives within the bounded wait after being armed. Owned by the
// plots' load callback, so it goes with the screen and never outlives it.
class LoadWatchdog : private juce::Timer
{
public:
    // Arming again while the timer runs restarts the full wait.
    void arm() { startTimer (loadTimeoutMs); }
    void disarm() { stopTimer(); }

private:
    // A JUCE timer repeats until stopped, so it is stopped first and one timeout gives one report.
    void timerCallback() override
    {
        stopTimer();
        reportFailure (loadTimeoutMessage);
    }
};
} // namespace

void checkEachLoadedRecording (MobileLab& screen)
{
    // A load that never reports ends the check after a bounded wait.
    auto watchdog = std::make_shared<LoadWatchdog>();
    // Becomes null if the screen is deleted, so a late callback returns without touching it.
    juce::Component::SafePointer<MobileLab> safeScreen (&screen);
    screen.evidence.analysisPlots.onDocumentLoaded = [safeScreen, watchdog]
    {
        auto* loaded = safeScreen.getComponent();
        if (loaded == nullptr)
            return;
        // Stopped before the pass, so that the time spent on rendering and saving previews doesn't
        // count as loading time.
        watchdog->disarm();
        try
        {
            smokeAnalysisGraphs (*loaded);
            // The index is read after the pass. With 3 recordings, an index of 2 starts another
            // wait, while 3 leaves the watchdog stopped because no further load is due.
            if (sessionOf (*loaded).smokeSignalIndex < loaded->evidence.auditionFiles.size())
                watchdog->arm();
        }
        catch (const std::exception& error)
        {
            // Failed requirements arrive here as exceptions and are turned into a report, so they
            // don't escape into the code that invoked the callback.
            reportFailure (error.what());
        }
    };
    // Covers the wait for the first document; later waits are armed inside the callback.
    watchdog->arm();
}

void showSavedRun (MobileLab& screen)
{
    auto& session = sessionOf (screen);
    session.smokeQuitAfterRun = true;
    session.smokeAnalysisChecks = true;
    const auto path = juce::SystemStats::getEnvironmentVariable ("ZOLV_ANALYSIS_SMOKE_RUN", {});
    // A relative path is resolved against the working directory, while getChildFile returns an
    // absolute path unchanged. The empty case is kept apart because it would otherwise resolve to
    // the working directory itself, which is a directory and would pass.
    screen.run.currentRunFolder = path.isEmpty()
                                      ? juce::File()
                                      : juce::File::getCurrentWorkingDirectory().getChildFile (path);
    lab::require (path.isNotEmpty() && screen.run.currentRunFolder.isDirectory(),
                  "Set ZOLV_ANALYSIS_SMOKE_RUN to a retained run directory");
    // Installed before showReport, so a document that loads while the report is being shown still
    // reaches the callback.
    checkEachLoadedRecording (screen);
    const auto report = lab::readJsonFile (screen.run.currentRunFolder.getChildFile (lab::runFiles::mobileReport));
    screen.showReport (report, true);
    // An empty list fails here with its cause, instead of waiting for the watchdog to run out.
    lab::require (! screen.evidence.auditionFiles.isEmpty(), "Saved run has no recordings");
}

// The graph number is the zero-based index, not the selector id: signal 0, portrait, graph 3, zoom
// 4 gives "0-portrait-3-zoom-4.png".
juce::String previewName (int signal, const juce::String& layout, int graph, int zoom)
{
    return juce::String (signal) + "-" + layout + "-" + juce::String (graph) + "-zoom-" + juce::String (zoom) + ".png";
}

// For landscape, 852 x 393 at the origin becomes x 59, y 0, width 852 - 59 - 59 = 734 and height
// 393 - 0 - 21 = 372.
juce::Rectangle<int> safeArea (juce::Rectangle<int> screen, const PhoneLayout& layout)
{
    return { screen.getX() + layout.left, screen.getY() + layout.top, screen.getWidth() - layout.left - layout.right,
             screen.getHeight() - layout.top - layout.bottom };
}

bool doneButtonReachable (juce::Rectangle<int> doneButton, juce::Rectangle<int> area)
{
    return area.contains (doneButton) && doneButton.getHeight() >= minimumTouchHeight;
}

// Stricter than deepZoomRefined: a fit hop of 0 fails, since no hop of at least 1 is below it. Fit
// 512 with zoomed 128 passes; 512 with 512 fails.
bool inlineZoomRefined (bool zoomed, int renderPending, int fitHop, int zoomedHop)
{
    // An equal hop would prove nothing: the detail must be finer than the fit view's.
    return zoomed && renderPending == 0 && zoomedHop >= 1 && zoomedHop < fitHop;
}

// Without a fit hop there is nothing to compare, so a valid zoomed hop is enough: (0, 256) passes,
// while (512, 512) and (512, 0) fail.
bool deepZoomRefined (int fitHop, int zoomedHop)
{
    return zoomedHop >= 1 && (fitHop == 0 || zoomedHop < fitHop);
}

// The graph and layout counts are literal text, so a change to graphCount or phoneLayouts must be
// repeated here.
juce::String successLine (int signals)
{
    return R"({"status":"passed","graphs":4,"layouts":2,"signals":)" + juce::String (signals) + R"(,"detail_pan":true})";
}

void checkShownRecording (MobileLab& screen, int signal)
{
    const auto& view = screen.evidence.analysisPlots.view;
    lab::require (hasDrawableDocument (view), "Completed test has no in-app analysis graphs");
    // An index out of range leaves the name empty, which is refused below; an empty string would
    // count as contained in any caption.
    const auto inList = signal >= 0 && signal < screen.evidence.auditionFiles.size();
    const auto name = inList ? juce::File (screen.evidence.auditionFiles[signal]).getFileName() : juce::String();
    lab::require (name.isNotEmpty() && view.document->legacyCaption.contains (name),
                  "A stale graph replaced the selected recording");
}

// Relies on the first layout being portrait. Its side insets are 0, so trimming top and bottom is
// enough: 852 - 59 - 34 leaves a height of 759.
void layOutPhonePortrait (MobileLab& screen)
{
    const auto& portrait = phoneLayouts[0];
    screen.setSize (portrait.width, portrait.height);
    screen.layoutScreen (screen.getLocalBounds().withTrimmedTop (portrait.top).withTrimmedBottom (portrait.bottom));
}

void showInlineSpectrogram (MobileLab& screen)
{
    auto& view = screen.evidence.analysisPlots.view;
    selectGraph (view, spectrogramGraphId);
    view.renderActiveGraphNow();
}

// The view must already show a rendered, fitted spectrogram: its hop is read first and is the
// value the zoomed one has to beat.
void checkInlineZoom (MobileLab& screen, const juce::File& folder)
{
    auto& view = screen.evidence.analysisPlots.view;
    const auto fitHop = spectrogramHop (view);
    selectZoom (view, detailZoomId);
    view.zoomAt (1.5, 0.5, 0.5, false, false);
    view.panBy (0.1, 0.05);
    view.renderActiveGraphNow();
    lab::require (inlineZoomRefined (view.isZoomed(), view.renderPending, fitHop, spectrogramHop (view)),
                  "Inline detailed zoom did not refine spectrogram detail");
    savePreview (screen.evidence.analysisPlots, folder.getChildFile (inlinePreviewName), "Cannot save inline preview");
}

// The kept zoom is required for the first signal alone; for later ones it is enough that the
// window opens.
void openExpandedGraphs (MobileLab& screen, int signal)
{
    screen.openAnalysisOverlay();
    lab::require (screen.evidence.plotOverlay != nullptr, "Analysis graph window did not open");
    if (signal == 0)
        lab::require (screen.evidence.plotOverlay->view.isZoomed(),
                      "Expanded analysis overlay did not preserve inline zoom");
}

// The window is compared with the screen straight after the resize and before its own layout,
// which proves that the screen resized it. Only then is its content placed inside the insets.
void rotateExpandedGraphs (MobileLab& screen, const PhoneLayout& layout)
{
    lab::require (screen.evidence.plotOverlay != nullptr, "Analysis graph window did not open");
    auto& overlay = *screen.evidence.plotOverlay;
    screen.setSize (layout.width, layout.height);
    lab::require (overlay.getBounds() == screen.getLocalBounds(), "Graph window did not follow rotation");
    const auto area = safeArea (screen.getLocalBounds(), layout);
    overlay.layOut (area);
    lab::require (doneButtonReachable (overlay.doneButton.getBounds(), area),
                  "Graph window navigation overlaps the safe area");
}

// The inline view must come out zoomed, which fits the deepest zoom that checkEveryGraph leaves
// behind.
void closeExpandedGraphs (MobileLab& screen)
{
    screen.closeAnalysisOverlay();
    lab::require (screen.evidence.analysisPlots.view.isZoomed(), "Closing expanded overlay lost zoom state");
}

// Leaves a freshly rendered fit view, the state in which checkInlineZoom reads its comparison hop.
void resetInlineView (MobileLab& screen)
{
    auto& view = screen.evidence.analysisPlots.view;
    selectGraph (view, spectrogramGraphId);
    selectZoom (view, fitZoomId);
    view.renderActiveGraphNow();
}
} // namespace lab::smoke::analysis
