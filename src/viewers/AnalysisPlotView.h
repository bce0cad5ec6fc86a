#pragma once

#include "viewers/AnalysisPlotDocument.h"
#include "viewers/AnalysisPlotRanges.h"
#include "viewers/AnalysisRangeRules.h"
#include "viewers/AnalysisTileRules.h"
#include "viewers/RenderDebounce.h"
#include "viewers/TileSet.h"
#include "widgets/PageWheel.h"
#include "widgets/TouchButton.h"
#include "widgets/TouchComboBox.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// One analysis plot document shown as one of four interactive graphs (spectrogram, stereo field,
// mid / side level history, frequency peak hold), each with its own visible ranges, or, for a
// recording that cannot be decoded, as its scaled SVG report. Serves inline (with an "Expand"
// button) and in the expanded overlay; a ViewState carries graph, zoom and ranges between them.
//
// Threads: everything runs on the message thread except the tile jobs on tilePool. A job reads
// only its own copies (ranges, raster size, WAV file), the shared document and the shared
// generation counter; its result reaches the view through a posted message guarded by a safe
// pointer and the generation, so a job that outlives the view or a newer request changes nothing.
// The document's default tiles and cache are read and written under its tileMutex.
class AnalysisPlotView : public juce::Component, private juce::Timer
{
public:
    using Ranges = AnalysisPlotRanges;
    using ViewState = AnalysisPlotViewState;

    // The drawing surface of a decodable document: paints the active graph from the installed
    // tiles and answers the mouse, touch and trackpad (hover readout, drag to pan, pinch, wheel and
    // magnify to zoom, double-click to zoom or fit). Message thread only; reads the view's state.
    class DynamicCanvas : public juce::Component
    {
    public:
        // One held finger (or the mouse): its input source index and last position.
        struct Touch
        {
            int source = 0;
            juce::Point<float> position;
        };

        explicit DynamicCanvas (AnalysisPlotView& owner);

        void paint (juce::Graphics& g) override;

        // The plot rectangle of the active graph, canvas-local.
        juce::Rectangle<int> plotArea() const;

        // Forgets the touch points and any gesture under way.
        void clearGestures();

        // Graph painters and the shared time axis (MIDI and finding markers), into a plot rectangle.
        void paintSpectrogram (juce::Graphics& g, juce::Rectangle<int> plot);
        void paintStereoField (juce::Graphics& g, juce::Rectangle<int> plot);
        void paintMidSide (juce::Graphics& g, juce::Rectangle<int> plot);
        void paintFrequencies (juce::Graphics& g, juce::Rectangle<int> plot);
        void paintTimeAxis (juce::Graphics& g, juce::Rectangle<int> plot, double start, double length, double sampleRate);
        void paintMidSideCursor (juce::Graphics& g, juce::Rectangle<int> plot, double start, double length);

        void mouseMove (const juce::MouseEvent& e) override;
        void mouseExit (const juce::MouseEvent& e) override;
        void mouseDown (const juce::MouseEvent& e) override;
        void mouseDrag (const juce::MouseEvent& e) override;
        void mouseUp (const juce::MouseEvent& e) override;
        void mouseDoubleClick (const juce::MouseEvent& e) override;
        void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
        void mouseMagnify (const juce::MouseEvent& e, float scaleFactor) override;

        // Sets (inside the plot) or clears (outside) the view's pointer readout.
        void updatePointerReadout (juce::Point<float> point);
        // The readout of the point under the resting pointer from the ranges and tiles shown now,
        // so that it follows a zoom or a new tile without the pointer moving.
        juce::String readoutAtPointer() const;
        // Moves the touch of a source, or adds it while fewer than four are held.
        void updateTouch (int source, juce::Point<float> position);

        std::vector<Touch> touches;
        bool dragging = false;
        bool pinching = false;
        float pinchDistance = 0.0f;
        juce::Point<float> pinchCentre, lastDragPosition, pointerPosition;

    private:
        bool hasUsableDocument() const;
        void clearPointerReadout();
        // The common title and subtitle of a graph; tw is the title width.
        void paintTitles (juce::Graphics& g, juce::Rectangle<int> plot, const juce::String& title,
                          const juce::String& subtitle, int titleWidth, int subtitleWidth);
        juce::Point<double> normalised (juce::Point<float> point, bool clamped) const;

        AnalysisPlotView& view;
        touchScroll::PageWheel pageWheel;
    };

    // The stored report: the run's SVG analysis report of a recording that cannot be decoded,
    // drawn at a scale inside the view's viewport; the hint text while there is no report.
    // "Legacy" in this canvas's name, in applyLegacyZoom and in the document's legacyCaption and
    // legacyDrawable means this stored report.
    class LegacyCanvas : public juce::Component
    {
    public:
        LegacyCanvas();

        void paint (juce::Graphics& g) override;

        std::shared_ptr<AnalysisPlotDocument> document;
        float scale = 1.0f;
        float offsetX = 0.0f;
        float offsetY = 0.0f;
    };

    explicit AnalysisPlotView (bool isInline);
    ~AnalysisPlotView() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // Document and view state.
    void setDocument (std::shared_ptr<AnalysisPlotDocument> newDocument, std::optional<ViewState> state = std::nullopt);
    ViewState captureViewState() const;
    void restoreViewState (const ViewState& state);
    AnalysisRetainedView captureRetainedView() const;
    void graphChanged();
    void updateReadout();
    void updateModeButtons();
    void updateControlStates();

    // The graph shown: the graph box's id less 1, clamped to 0..3.
    int activeGraph() const;
    bool hasDecodableDocument() const;
    double displayCeilingHz() const;
    lab::plots::PlotScale plotScale() const;

    // Stores a play cursor (a sample position; negative or not finite: none) and repaints the
    // graph when it changed. Returns whether it changed.
    bool setPlayCursor (double sample);

    // Zoom and range rules of the active graph.
    bool isZoomed() const;
    bool isGraphZoomed (int graph) const;
    void applyZoomPreset();
    void zoomStep (double factor);
    void zoomAt (double factor, double x, double y, bool timeOnly, bool frequencyOnly);
    void panBy (double dx, double dy);
    void updateZoomLabel();
    void fitClicked();
    void peakClicked();
    void axisModeClicked();
    void optionModeClicked();
    void midiClicked();

    // Tiles: keeping the installed tile of the active graph matching the view.
    void requestRender (bool immediate);
    // The interval of the render debounce timer while it runs, else 0.
    int renderTimerIntervalMs() const noexcept { return isTimerRunning() ? getTimerInterval() : 0; }
    bool renderActiveGraphNow();
    bool currentTileMatches (int graph, int rasterWidth, int rasterHeight) const;
    bool isDefaultView (int graph, const Ranges& viewRanges) const;
    bool useCachedTile (int graph);
    void installTiles (int graph, const lab::evidence::TileSet& tiles, const Ranges& tileRanges);
    void dropTiles();
    // Stops the timer and pending renders and removes the pool's jobs, interrupting the running
    // one and waiting for it up to 5 s.
    void stopRendering();

    // Scales and places the stored report so that the active graph's panel fills (zoom id 1) or
    // magnifies into the viewport; nothing until the viewport has a size.
    void applyLegacyZoom();

    // The raster size of a render request for the active graph.
    lab::plots::RasterSize rasterSize() const;

    std::function<void()> onExpand;
    std::function<void (int graph, int width, int height)> onRasterChanged;
    const bool isInline;

    touchScroll::ComboBox graphBox;
    touchScroll::ComboBox zoomBox;
    touchScroll::Button<juce::TextButton> zoomOutButton, zoomInButton, fitButton, peakButton, axisModeButton, optionModeButton, midiButton,
        expandButton;
    juce::Viewport viewport;
    LegacyCanvas legacyCanvas;
    DynamicCanvas canvas;
    juce::Label readoutLabel;

    std::shared_ptr<AnalysisPlotDocument> document;
    juce::AudioFormatManager formatManager;
    Ranges ranges;
    int renderPending = 0; // 0 none, 1 spectrogram preview due, 2 final render due
    // Declared before the pool: shared with the jobs, so it outlives every one of them.
    std::shared_ptr<std::atomic<int64_t>> tileGeneration;
    juce::ThreadPool tilePool;
    bool computing = false;
    bool tileUnavailable = false; // the last current job found no readable recording
    bool pointerReadoutActive = false;
    double playCursorSample = -1.0;
    juce::String pointerReadoutText;

    std::shared_ptr<const lab::evidence::SpectrogramTile> spectrogramTile;
    std::shared_ptr<const lab::evidence::StereoTile> stereoTile;
    std::shared_ptr<const lab::evidence::MidSideTile> midSideTile;
    std::shared_ptr<const lab::evidence::FrequencyTile> frequencyTile;
    juce::Image spectrogramImage, stereoImage;

private:
    class TileJob;

    void timerCallback() override;
    void applyDebounceStep (const lab::plots::RenderDebounceStep& step);
    void renderActiveGraph (bool preview);
    void deliverTiles (int64_t generation, int graph, const lab::evidence::TileSet& tiles, const Ranges& tileRanges);
    void tileComputationFailed (int64_t generation);
    void installSpectrogram (std::shared_ptr<const lab::evidence::SpectrogramTile> tile);
    void installStereo (std::shared_ptr<const lab::evidence::StereoTile> tile);
    bool hasValidInstalledTile (int graph) const;
    void cancelPendingRenders();
    void finishGraphChange();
    void repaintCanvas();
    bool hasAnyDocument() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AnalysisPlotView)
};
