// The analysis plot view's controls, layout, document, view states and readout line.
#include "viewers/AnalysisPlotView.h"
#include "audiofiles/AudioFormats.h"
#include "model/NumberText.h"

#include "viewers/AnalysisPlotLayout.h"
#include "viewers/AxisTicks.h"
#include "viewers/RgbRasterImage.h"
#include "viewers/StoredReportZoom.h"
#include "widgets/LabColourScheme.h"

#include <algorithm>
#include <cmath>

namespace plots = lab::plots;

namespace
{
const juce::String enDash = juce::String::fromUTF8 ("\xe2\x80\x93");

// Ceilings up to 30001 Hz all read 30000, which absorbs small rounding differences; only higher
// ones are formatted from their value.
juce::String frequencyItemText (double ceiling)
{
    return "Frequencies / 0" + enDash + (ceiling <= 30001.0 ? juce::String ("30000") : lab::formatFrequencyLabel (ceiling))
           + " Hz";
}

void setUpButton (touchScroll::Button<juce::TextButton>& button, const juce::String& text, const juce::String& tooltip,
                  std::function<void()> action)
{
    button.setButtonText (text);
    button.setTooltip (tooltip);
    button.onClick = std::move (action);
}
} // namespace

// Builds the controls with silent initial selections, so no change handler runs during
// construction. The tile pool has one thread, so its jobs run one after another. The three update
// calls at the end need every control to be in place.
AnalysisPlotView::AnalysisPlotView (bool inlineView)
    : isInline (inlineView),
      canvas (*this),
      tileGeneration (std::make_shared<std::atomic<int64_t>> (0)),
      tilePool (1)
{
    setOpaque (true);
    setMouseClickGrabsKeyboardFocus (false);
    setViewportIgnoreDragFlag (true);
    lab::registerAudioFormats (formatManager);

    graphBox.setName ("Analysis graph");
    // Ids are the graph index plus one, because a ComboBox uses id 0 for no selection; activeGraph
    // subtracts the one again.
    graphBox.addItem ("Spectrogram", 1);
    graphBox.addItem ("Stereo field", 2);
    graphBox.addItem ("Mid / side levels", 3);
    graphBox.addItem (frequencyItemText (30000.0), 4);
    graphBox.setSelectedId (1, juce::dontSendNotification);
    graphBox.onChange = [this] { graphChanged(); };
    addAndMakeVisible (graphBox);

    zoomBox.setName ("Zoom graph");
    zoomBox.addItem ("Fit graph", 1);
    zoomBox.addItem ("100% / drag to pan", 2);
    zoomBox.addItem ("200% / drag to pan", 3);
    zoomBox.addItem ("1000% / detail", 4);
    zoomBox.addItem ("4000% / deep", 5);
    zoomBox.addItem ("Fit signal", 6);
    zoomBox.setTextWhenNothingSelected ("Custom zoom");
    zoomBox.setSelectedId (plots::fitGraphZoom, juce::dontSendNotification);
    zoomBox.onChange = [this] { applyZoomPreset(); };
    addAndMakeVisible (zoomBox);

    // The two factors are reciprocal, so one step in and one step out multiply to 1.
    setUpButton (zoomOutButton, "-", "Zoom out", [this] { zoomStep (1.0 / 1.8); });
    setUpButton (zoomInButton, "+", "Zoom in", [this] { zoomStep (1.8); });
    setUpButton (fitButton, "Fit", "Reset active graph to full range", [this] { fitClicked(); });
    setUpButton (peakButton, "Peak", "Snap view to active signal bounds", [this] { peakClicked(); });
    setUpButton (axisModeButton, "Log Hz", {}, [this] { axisModeClicked(); });
    setUpButton (optionModeButton, "Time+Hz", {}, [this] { optionModeClicked(); });
    setUpButton (midiButton, "MIDI", {}, [this] { midiClicked(); });
    setUpButton (expandButton, "Expand", {}, [this] {
        if (onExpand)
            onExpand();
    });
    for (auto* button : { &zoomOutButton, &zoomInButton, &fitButton, &peakButton, &axisModeButton, &optionModeButton,
                          &midiButton })
        addAndMakeVisible (*button);
    addChildComponent (expandButton);
    expandButton.setVisible (isInline);

    // The false leaves ownership with this view, since legacyCanvas is a member and must not be
    // deleted by the viewport.
    viewport.setViewedComponent (&legacyCanvas, false);
    viewport.setScrollBarsShown (true, true, false, false);
    viewport.setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::all);
    // The viewport and the canvas are added hidden; updateControlStates then shows exactly one of
    // them.
    addChildComponent (viewport);
    addChildComponent (canvas);

    readoutLabel.setColour (juce::Label::textColourId, juce::Colour (lab::colours::secondaryText));
    readoutLabel.setFont (juce::Font (12.5f));
    readoutLabel.setMinimumHorizontalScale (0.7f);
    addAndMakeVisible (readoutLabel);

    updateControlStates();
    updateModeButtons();
    updateReadout();
}

// The timer stops and the generation moves on before the pool is told to interrupt its jobs and
// wait up to five seconds, so all this happens while the members still exist.
AnalysisPlotView::~AnalysisPlotView()
{
    stopTimer();
    renderPending = 0;
    ++*tileGeneration;
    tilePool.removeAllJobs (true, 5000);
}

void AnalysisPlotView::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (lab::colours::widgetBackground));
}

int AnalysisPlotView::activeGraph() const
{
    // With nothing selected the id is 0 and the index -1, so the result has to pass through
    // clampGraph.
    return plots::clampGraph (graphBox.getSelectedId() - 1);
}

bool AnalysisPlotView::hasDecodableDocument() const
{
    return document != nullptr && document->isDecodable();
}

bool AnalysisPlotView::hasAnyDocument() const
{
    // A document with neither decodable audio nor a stored drawing counts as none here, even if it
    // has a caption.
    return hasDecodableDocument() || (document != nullptr && document->legacyDrawable != nullptr);
}

double AnalysisPlotView::displayCeilingHz() const
{
    return hasDecodableDocument() ? plots::displayCeilingFor (document->summary.sampleRate) : 30000.0;
}

plots::PlotScale AnalysisPlotView::plotScale() const
{
    return document != nullptr ? plots::plotScaleOf (document->summary) : plots::PlotScale {};
}

// Child bounds come first because the later steps read them: the stored report's zoom needs the
// viewport's size and the raster sizes need the canvas's plot area. It can also start a render, so
// it does more than layout.
void AnalysisPlotView::resized()
{
    const auto layout = plots::layoutPlotView (getWidth(), getHeight(), isInline, expandButton.isVisible());
    graphBox.setBounds (layout.graphBox);
    zoomBox.setBounds (layout.zoomBox);
    expandButton.setBounds (layout.expandButton);
    zoomOutButton.setBounds (layout.zoomOutButton);
    zoomInButton.setBounds (layout.zoomInButton);
    fitButton.setBounds (layout.fitButton);
    peakButton.setBounds (layout.peakButton);
    axisModeButton.setBounds (layout.axisModeButton);
    optionModeButton.setBounds (layout.optionModeButton);
    midiButton.setBounds (layout.midiButton);
    readoutLabel.setBounds (layout.readout);
    viewport.setBounds (layout.content);
    canvas.setBounds (layout.content);

    applyLegacyZoom();

    const auto plot = canvas.plotArea();
    // The reported size is held to 240-1200 by 180-512, so a 1500 x 150 plot is reported as 1200 x
    // 180. Plots of 40 px or less on either side are not reported.
    if (onRasterChanged && plot.getWidth() > 40 && plot.getHeight() > 40)
        onRasterChanged (activeGraph(), std::clamp (plot.getWidth(), 240, 1200), std::clamp (plot.getHeight(), 180, 512));

    if (hasDecodableDocument() && layout.content.getWidth() > 40 && layout.content.getHeight() > 40)
    {
        const auto raster = rasterSize();
        // A render is requested only when the tile does not match the new size. The argument is
        // false while an older valid tile is still installed and true when there is none.
        if (! currentTileMatches (activeGraph(), raster.width, raster.height))
            requestRender (! hasValidInstalledTile (activeGraph()));
    }
}

plots::RasterSize AnalysisPlotView::rasterSize() const
{
    const auto plot = canvas.plotArea();
    return plots::requestRasterSize (plot.getWidth(), plot.getHeight());
}

// Swaps the document and brings ranges, tiles, controls and readout into line with it. Renders and
// gestures of the old document are ended before the pointer changes. A null document is allowed
// and leaves the view on its hint text. With a state the work is finished by restoreViewState,
// without one the view starts on the fitted graph.
void AnalysisPlotView::setDocument (std::shared_ptr<AnalysisPlotDocument> newDocument, std::optional<ViewState> state)
{
    cancelPendingRenders();
    canvas.clearGestures();

    document = std::move (newDocument);
    legacyCanvas.document = document;
    dropTiles();
    tileUnavailable = false;
    const bool decodable = hasDecodableDocument();
    const auto scale = plotScale();
    // Without decodable audio there is no scale to fit to, so a null pointer is passed.
    ranges = plots::resetRanges (decodable ? &scale : nullptr);

    graphBox.changeItemText (4, frequencyItemText (displayCeilingHz()));

    if (document != nullptr)
    {
        // The document can be shared with another plot view, so its default tiles are read under
        // its mutex. A missing or invalid default leaves that graph without a tile after
        // dropTiles.
        const std::lock_guard<std::mutex> lock (document->tileMutex);
        if (document->defaultSpectrogramTile != nullptr && document->defaultSpectrogramTile->valid)
            installSpectrogram (document->defaultSpectrogramTile);
        if (document->defaultStereoTile != nullptr && document->defaultStereoTile->valid)
            installStereo (document->defaultStereoTile);
        if (document->defaultMidSideTile != nullptr && document->defaultMidSideTile->valid)
            midSideTile = document->defaultMidSideTile;
        if (document->defaultFrequencyTile != nullptr && document->defaultFrequencyTile->valid)
            frequencyTile = document->defaultFrequencyTile;
    }

    // Returning here is enough, because restoreViewState updates the controls and the readout and
    // ends in finishGraphChange, which finds or requests the tile.
    if (state.has_value())
    {
        restoreViewState (*state);
        return;
    }

    zoomBox.setSelectedId (plots::fitGraphZoom, juce::dontSendNotification);
    updateControlStates();
    if (decodable)
        updateZoomLabel();
    updateModeButtons();
    updateReadout();
    if (decodable)
    {
        const bool served = useCachedTile (activeGraph());
        // Below 40 px on either side no render is requested here; resized makes its own check once
        // the view has a usable size.
        if (! served && canvas.getWidth() >= 40 && canvas.getHeight() >= 40)
            requestRender (true);
        if (served)
        {
            computing = false;
            repaintCanvas();
        }
    }
    else
    {
        computing = false;
        repaintCanvas();
    }
    // Runs last so that the stored report's zoom and the raster callback also follow the new
    // document when the view's size has not changed.
    resized();
}

// The pointer readout and any gesture refer to the previous graph, so both are dropped before the
// new one is shown.
void AnalysisPlotView::graphChanged()
{
    pointerReadoutActive = false;
    canvas.clearGestures();
    updateModeButtons();
    updateReadout();
    finishGraphChange();
}

// Shared end of a graph change and of a state restore: reports the raster size, then shows a
// stored report, a cached tile or a new render. The ranges must already be final, since the tile
// is looked up for them.
void AnalysisPlotView::finishGraphChange()
{
    if (onRasterChanged)
    {
        const auto raster = rasterSize();
        onRasterChanged (activeGraph(), raster.width, raster.height);
    }
    if (! hasDecodableDocument())
    {
        applyLegacyZoom();
        return;
    }
    updateZoomLabel();
    if (useCachedTile (activeGraph()))
    {
        // A cached tile needs no render, so the timer and the pending request are cleared and the
        // readout is rebuilt without its computing note.
        stopTimer();
        renderPending = 0;
        computing = false;
        updateReadout();
        repaintCanvas();
    }
    else
    {
        // Repainting before the request lets the canvas switch to the new graph without waiting
        // for the tile.
        repaintCanvas();
        requestRender (true);
    }
}

AnalysisPlotView::ViewState AnalysisPlotView::captureViewState() const
{
    ViewState state;
    state.graph = activeGraph();
    state.zoomId = zoomBox.getSelectedId();
    state.ranges = ranges;
    state.scrollPosition = viewport.getViewPosition();
    return state;
}

// Puts back a captured state in dependency order: size, graph, ranges, zoom, controls, tile and
// finally the scroll position. Selections are silent, so the handlers do not overwrite the
// restored ranges.
void AnalysisPlotView::restoreViewState (const ViewState& state)
{
    // A view that has a size but no laid-out canvas is laid out first, because the tile request
    // and the scroll position both depend on child sizes.
    if (getWidth() > 0 && getHeight() > 0 && (canvas.getWidth() < 1 || canvas.getHeight() < 1))
        resized();

    graphBox.setSelectedId (plots::clampGraph (state.graph) + 1, juce::dontSendNotification);
    ranges = state.ranges;
    const bool decodable = hasDecodableDocument();
    if (decodable)
    {
        // The state may have been captured on another recording, so its ranges are limited to this
        // one's scale.
        plots::clampRanges (ranges, plotScale());
        zoomBox.setSelectedId (state.zoomId, juce::dontSendNotification);
        updateZoomLabel();
    }
    else
    {
        // A stored report takes only the first three zoom choices: id 5 becomes 3, and 0, a custom
        // zoom, becomes 1.
        zoomBox.setSelectedId (std::clamp (state.zoomId, 1, 3), juce::dontSendNotification);
    }

    pointerReadoutActive = false;
    updateControlStates();
    updateModeButtons();
    updateReadout();
    finishGraphChange();

    // This must follow finishGraphChange, whose call to applyLegacyZoom sets its own view
    // position. At Fit that position stands, and the default of -1, -1 means no position was
    // captured.
    if (! decodable && state.zoomId > 1 && state.scrollPosition.x >= 0 && state.scrollPosition.y >= 0)
        viewport.setViewPosition (state.scrollPosition);
}

AnalysisRetainedView AnalysisPlotView::captureRetainedView() const
{
    AnalysisRetainedView retained;
    retained.valid = true;
    retained.view = captureViewState();
    // The cast assigns only the flags part and leaves valid and view as set above. Without
    // decodable audio the flags keep their defaults, which are mostly at full range.
    if (hasDecodableDocument())
        static_cast<AnalysisRetainedFlags&> (retained) = plots::captureRetainedFlags (ranges, plotScale());
    return retained;
}

bool AnalysisPlotView::setPlayCursor (double sample)
{
    // NaN, infinite and negative positions all become -1, the value for no cursor. Without this a
    // NaN would never equal the stored value, and every call would repaint and return true.
    const double value = std::isfinite (sample) && sample >= 0.0 ? sample : -1.0;
    if (value == playCursorSample)
        return false;
    playCursorSample = value;
    repaintCanvas();
    return true;
}

void AnalysisPlotView::updateControlStates()
{
    const bool decodable = hasDecodableDocument();
    const bool anyDocument = hasAnyDocument();
    graphBox.setEnabled (true);
    zoomBox.setEnabled (anyDocument);
    zoomOutButton.setEnabled (anyDocument);
    zoomInButton.setEnabled (anyDocument);
    fitButton.setEnabled (anyDocument);
    peakButton.setEnabled (decodable);
    axisModeButton.setEnabled (decodable);
    optionModeButton.setEnabled (decodable);
    // The document is read only after decodable is known to be true, which rules out a null
    // pointer.
    midiButton.setEnabled (decodable && ! document->summary.midiEvents.empty());
    expandButton.setEnabled (true);
    canvas.setVisible (decodable);
    viewport.setVisible (! decodable);
}

// Labels follow the ranges and the active graph, so this has to run after either changes; the
// buttons hold no state of their own.
void AnalysisPlotView::updateModeButtons()
{
    const bool decodable = hasDecodableDocument();
    const auto scale = plotScale();
    switch (activeGraph())
    {
        case plots::spectrogramGraph:
        {
            axisModeButton.setButtonText (ranges.spectrogramLinearHz ? "Lin Hz" : "Log Hz");
            static const char* locks[] = { "Time+Hz", "Time Lock", "Hz Lock" };
            // The clamp keeps the array index valid for any stored lock value; a 3 would read as
            // Hz Lock.
            optionModeButton.setButtonText (locks[std::clamp (ranges.spectrogramZoomLock, 0, 2)]);
            break;
        }
        case plots::stereoFieldGraph:
        {
            axisModeButton.setButtonText (decodable ? plots::stereoAxisButtonText (ranges, scale) : "Peak Box");
            optionModeButton.setButtonText (ranges.stereoTimeSlice ? "Time Slice" : "All Time");
            break;
        }
        case plots::midSideGraph:
            axisModeButton.setButtonText (ranges.midSideDb ? "dBFS" : "Lin FS");
            optionModeButton.setButtonText ("Sync/Fit");
            break;
        default:
            axisModeButton.setButtonText (ranges.frequencyLinearHz ? "Lin Hz" : "Log Hz");
            // In slice mode only order 16 has its own label, so an order of 13 reads Slice Auto;
            // without a slice, 0, 13 and 16 are told apart.
            if (ranges.frequencySlice)
                optionModeButton.setButtonText (ranges.frequencyFftOrder == 16 ? "Slice 64k" : "Slice Auto");
            else
                optionModeButton.setButtonText (ranges.frequencyFftOrder == 0    ? "FFT Auto"
                                                : ranges.frequencyFftOrder == 13 ? "FFT 8k"
                                                                                 : "FFT 64k");
            break;
    }

    const bool hasMidi = decodable && ! document->summary.midiEvents.empty();
    midiButton.setButtonText (hasMidi ? (ranges.showMidi ? "MIDI On" : "MIDI Off") : "No MIDI");
    midiButton.setEnabled (hasMidi);
}

// Picks the first text that applies: the hint without a document, the stored report's caption, the
// value under the pointer, or a summary of the visible ranges. The pointer text is also kept in
// pointerReadoutText.
void AnalysisPlotView::updateReadout()
{
    juce::String text;
    if (document == nullptr)
        text = "Load or complete a test run to inspect interactive evidence";
    else if (! hasDecodableDocument())
        text = document->legacyCaption;
    else if (pointerReadoutActive)
        text = pointerReadoutText = canvas.readoutAtPointer();
    else
    {
        const double rate = document->summary.sampleRate;
        // Ranges are sample positions, so they are divided by the rate: 96000 samples at 48000 Hz
        // are shown as 2 seconds.
        const auto seconds = [rate] (double samples) { return lab::formatTimeLabel (samples / rate); };
        const auto band = [] (double low, double high) {
            return lab::formatFrequencyLabel (low) + enDash + lab::formatFrequencyLabel (high) + " Hz";
        };
        const auto& r = ranges;
        switch (activeGraph())
        {
            case plots::spectrogramGraph:
                text = seconds (r.spectrogramStart) + " " + enDash + " " + seconds (r.spectrogramStart + r.spectrogramLength)
                       + "  |  " + band (r.spectrogramLowHz, r.spectrogramHighHz);
                if (spectrogramTile != nullptr && spectrogramTile->valid)
                    text << "  |  hop " << spectrogramTile->hop << " smp";
                break;
            case plots::stereoFieldGraph:
                text = "Side [" + lab::fixedNumberText (r.stereoSideMin, 4) + ", " + lab::fixedNumberText (r.stereoSideMax, 4)
                       + "]  Mid [" + lab::fixedNumberText (r.stereoMidMin, 4) + ", "
                       + lab::fixedNumberText (r.stereoMidMax, 4) + "]";
                if (stereoTile != nullptr && stereoTile->valid)
                    text << "  |  in view " << stereoTile->pairsInView << "/" << stereoTile->finitePairs;
                break;
            case plots::midSideGraph:
                text = seconds (r.midSideStart) + " " + enDash + " " + seconds (r.midSideStart + r.midSideLength);
                // Exact samples are claimed only when a valid tile says so; while no tile is
                // installed the text names the envelope.
                text << (midSideTile != nullptr && midSideTile->valid && midSideTile->exact ? "  |  exact samples"
                                                                                            : "  |  RMS + peak envelope");
                break;
            default:
                text = band (r.frequencyLowHz, r.frequencyHighHz);
                if (frequencyTile != nullptr && frequencyTile->valid)
                    text << "  |  FFT " << frequencyTile->fftSize << " (" << juce::String (frequencyTile->binSpacing, 2)
                         << " Hz bin)";
                // The slice has no range of its own: the times shown are those of the
                // spectrogram's visible range.
                if (r.frequencySlice && rate > 0.0)
                    text << "  |  slice " << seconds (r.spectrogramStart) << enDash
                         << seconds (r.spectrogramStart + r.spectrogramLength);
                break;
        }
    }

    // Computing takes precedence, so a graph marked unavailable is not reported as such while a
    // new render is running.
    if (hasDecodableDocument() && computing)
        text << "  |  computing...";
    else if (hasDecodableDocument() && tileUnavailable)
        text << "  |  graph unavailable";
    readoutLabel.setText (text, juce::dontSendNotification);
}

// Sizes and places the stored report for the current viewport, graph and zoom selection. When no
// zoom results, the canvas keeps its previous size and position.
void AnalysisPlotView::applyLegacyZoom()
{
    const auto zoom = plots::storedReportZoomFor (viewport.getWidth(), viewport.getHeight(), graphBox.getSelectedId(),
                                            zoomBox.getSelectedId());
    if (! zoom.has_value())
        return;
    if (document == nullptr || document->legacyDrawable == nullptr)
    {
        // Only the hint to show: the canvas fills the viewport, which then shows no scroll bars.
        legacyCanvas.setBounds (viewport.getLocalBounds());
        viewport.setViewPosition (0, 0);
        legacyCanvas.repaint();
        return;
    }
    legacyCanvas.scale = zoom->scale;
    legacyCanvas.offsetX = zoom->offsetX;
    legacyCanvas.offsetY = zoom->offsetY;
    legacyCanvas.setSize (zoom->canvasSize.x, zoom->canvasSize.y);
    // The size has to be set first, because the viewport limits the position to its content: an
    // 800 px canvas in a 300 px viewport can scroll to x 500 at most.
    viewport.setViewPosition (zoom->viewPosition);
    legacyCanvas.repaint();
}

void AnalysisPlotView::repaintCanvas()
{
    canvas.repaint();
}
