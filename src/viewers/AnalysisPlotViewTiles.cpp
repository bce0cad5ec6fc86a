// The analysis plot view's tiles: reusing a tile that already serves the view, the debounced
// background renders (a quick spectrogram preview before the final raster), and installing what
// comes back.
#include "viewers/AnalysisPlotView.h"
#include "audiofiles/AudioFormats.h"

#include "viewers/RgbRasterImage.h"

namespace plots = lab::plots;

// Computes one graph's tile on the view's pool. Holds copies of everything it reads and a share of
// the view's generation counter; the view itself is reached only through the posted message.
class AnalysisPlotView::TileJob : public juce::ThreadPoolJob
{
public:
    // Constructing a job is what retires its predecessors: the last initialiser raises the shared
    // counter and keeps the new value. If the counter stood at 7, this job holds 8 and a job still
    // holding 7 stops being current. The view's document is dereferenced here, so the caller must
    // have checked that there is one.
    TileJob (AnalysisPlotView& view, int graphIndex, lab::plots::RasterSize raster, bool previewTile)
        : juce::ThreadPoolJob ("analysis tile"),
          owner (&view),
          document (view.document),
          wavFile (view.document->wavFile),
          graph (graphIndex),
          size (raster),
          ranges (view.ranges),
          preview (previewTile),
          generationCounter (view.tileGeneration),
          generation (++*view.tileGeneration)
    {
    }

    JobStatus runJob() override
    {
        // A job overtaken while it waited in the queue ends here, before any decoding.
        if (! isCurrent())
            return jobHasFinished;

        // The job registers its own formats rather than touching the view's formatManager, which
        // renderActiveGraphNow uses on the message thread.
        juce::AudioFormatManager formats;
        lab::registerAudioFormats (formats);
        const auto tiles = lab::evidence::buildTileSet (formats, wavFile, document->summary, graph, size.width, size.height,
                                                        ranges, [this] { return ! isCurrent(); }, preview,
                                                        document->fftBank.get());
        // An abandoned build must not be reported as an unreadable recording, so a stale job posts
        // neither outcome. The generation can still advance after this test, which is why the
        // receiving methods compare it again.
        if (! isCurrent())
            return jobHasFinished;

        // The message may run after the pool has deleted this job, so the lambdas capture copies
        // and never the job itself.
        auto view = owner;
        const auto jobGeneration = generation;
        if (tiles.has (graph))
        {
            juce::MessageManager::callAsync ([view, jobGeneration, g = graph, tiles, r = ranges] {
                if (view != nullptr)
                    view->deliverTiles (jobGeneration, g, tiles, r);
            });
        }
        else
        {
            juce::MessageManager::callAsync ([view, jobGeneration] {
                if (view != nullptr)
                    view->tileComputationFailed (jobGeneration);
            });
        }
        return jobHasFinished;
    }

private:
    // Two signals end a job: a newer generation, or the pool asking it to exit. Removing jobs
    // without interrupting them gives only the first, so every path that abandons work has to
    // advance the counter.
    bool isCurrent() const { return generationCounter->load() == generation && ! shouldExit(); }

    const juce::Component::SafePointer<AnalysisPlotView> owner;
    const std::shared_ptr<AnalysisPlotDocument> document;
    const juce::File wavFile;
    const int graph;
    const lab::plots::RasterSize size;
    const Ranges ranges;
    const bool preview;
    // Shared ownership lets a running job read the counter even when the view has gone.
    const std::shared_ptr<std::atomic<int64_t>> generationCounter;
    const int64_t generation;
};

// Tells only that the graph has something to draw. The tile may belong to other ranges;
// currentTileMatches answers that.
bool AnalysisPlotView::hasValidInstalledTile (int graph) const
{
    switch (graph)
    {
        case plots::spectrogramGraph: return spectrogramTile != nullptr && spectrogramTile->valid;
        case plots::stereoFieldGraph: return stereoTile != nullptr && stereoTile->valid;
        case plots::midSideGraph: return midSideTile != nullptr && midSideTile->valid;
        default: return frequencyTile != nullptr && frequencyTile->valid;
    }
}

// The raster size counts for the spectrogram and the stereo field only. Mid/side and frequency
// tiles are compared by their ranges, so resizing the canvas does not make them stale.
bool AnalysisPlotView::currentTileMatches (int graph, int rasterWidth, int rasterHeight) const
{
    if (! hasDecodableDocument())
        return false;
    const auto scale = plotScale();
    switch (plots::clampGraph (graph))
    {
        case plots::spectrogramGraph:
            return plots::spectrogramTileMatches (spectrogramTile.get(), ranges, scale, rasterWidth, rasterHeight);
        case plots::stereoFieldGraph:
            return plots::stereoTileMatches (stereoTile.get(), ranges, scale, rasterWidth, rasterHeight);
        case plots::midSideGraph: return plots::midSideTileMatches (midSideTile.get(), ranges);
        default: return plots::frequencyTileMatches (frequencyTile.get(), ranges, scale);
    }
}

// The ranges are a parameter because installTiles asks about those a finished tile was computed
// for, and the view may have moved on since.
bool AnalysisPlotView::isDefaultView (int graph, const Ranges& viewRanges) const
{
    return hasDecodableDocument() && plots::isDefaultView (graph, viewRanges, plotScale());
}

// Looks for a tile in order of closeness: the installed one, then for the spectrogram the
// document's cache, then the document's default tile if the view is at its default ranges. True
// means a fitting tile is now installed and no job is needed; repainting is left to the caller.
bool AnalysisPlotView::useCachedTile (int graph)
{
    if (! hasDecodableDocument())
        return false;
    graph = plots::clampGraph (graph);
    const auto raster = rasterSize();
    if (currentTileMatches (graph, raster.width, raster.height))
        return true;

    const bool defaultView = isDefaultView (graph, ranges);
    if (graph == plots::spectrogramGraph)
    {
        const auto scale = plotScale();
        const auto band = plots::effectiveFrequencySpan (ranges.spectrogramLowHz, ranges.spectrogramHighHz, scale);
        if (auto cached = document->findCachedSpectrogramTile (plots::spectrogramSpan (ranges), band,
                                                               ranges.spectrogramLinearHz, raster.width, raster.height))
        {
            installSpectrogram (std::move (cached));
            return true;
        }
        if (! defaultView)
            return false;
        std::shared_ptr<const lab::evidence::SpectrogramTile> tile;
        {
            // The lock covers only the pointer copy. The copy keeps the tile alive, so converting
            // its pixels to an image happens without holding up other users of the document.
            const std::lock_guard<std::mutex> lock (document->tileMutex);
            tile = document->defaultSpectrogramTile;
        }
        // A default tile made for a noticeably different raster size is refused, so that the
        // spectrogram gets rendered at the size now shown.
        if (tile == nullptr || ! tile->valid || ! plots::withinTwoPixels (tile->columns, raster.width)
            || ! plots::withinTwoPixels (tile->rows, raster.height))
            return false;
        installSpectrogram (std::move (tile));
        return true;
    }

    if (! defaultView)
        return false;
    // Held until the function returns, because the cases below read the document's slots directly
    // and the stereo case keeps a reference into one.
    const std::lock_guard<std::mutex> lock (document->tileMutex);
    switch (graph)
    {
        case plots::stereoFieldGraph:
        {
            const auto& tile = document->defaultStereoTile;
            if (tile == nullptr || ! tile->valid
                || ! plots::withinTwoPixels (tile->side, plots::stereoRasterSide (raster.width, raster.height)))
                return false;
            installStereo (tile);
            return true;
        }
        case plots::midSideGraph:
            // No size test here or for the frequency tile, in line with currentTileMatches.
            if (document->defaultMidSideTile == nullptr || ! document->defaultMidSideTile->valid)
                return false;
            midSideTile = document->defaultMidSideTile;
            return true;
        default:
            if (document->defaultFrequencyTile == nullptr || ! document->defaultFrequencyTile->valid)
                return false;
            frequencyTile = document->defaultFrequencyTile;
            return true;
    }
}

// Ends in one of three ways: the installed tile already fits and pending work is dropped, an
// immediate request renders at once, or the debounce rules decide when to render. A canvas under
// 40 pixels either way is ignored, which leaves a running timer and its pending step untouched.
void AnalysisPlotView::requestRender (bool immediate)
{
    if (! hasDecodableDocument() || canvas.getWidth() < 40 || canvas.getHeight() < 40)
        return;

    const int graph = activeGraph();
    const auto raster = rasterSize();
    if (currentTileMatches (graph, raster.width, raster.height))
    {
        stopTimer();
        renderPending = 0;
        if (computing)
        {
            // The view is back on the installed tile: the outstanding job is stale.
            ++*tileGeneration;
            computing = false;
            updateReadout();
        }
        return;
    }
    if (immediate)
    {
        // The pending step is cleared first, otherwise the timer would fire later and render the
        // same view again.
        stopTimer();
        renderPending = 0;
        renderActiveGraph (false);
        return;
    }
    applyDebounceStep (lab::plots::debouncedRenderRequested (renderPending, isTimerRunning(), graph));
}

void AnalysisPlotView::timerCallback()
{
    // A JUCE timer repeats until stopped; the step applied next starts it again if another render
    // is due.
    stopTimer();
    applyDebounceStep (lab::plots::renderTimerFired (renderPending, activeGraph()));
}

// One step can both start a render and arm the timer for the following one. A timerMs of 0 leaves
// the timer as it is, running or stopped.
void AnalysisPlotView::applyDebounceStep (const lab::plots::RenderDebounceStep& step)
{
    renderPending = step.pending;
    if (step.render != lab::plots::RenderDebounceStep::Render::none)
        renderActiveGraph (step.render == lab::plots::RenderDebounceStep::Render::preview);
    if (step.timerMs > 0)
        startTimer (step.timerMs);
}

// A preview goes straight to a job, while a final render first tries the tiles already at hand.
void AnalysisPlotView::renderActiveGraph (bool preview)
{
    if (! hasDecodableDocument())
        return;
    const int graph = activeGraph();
    if (! preview && useCachedTile (graph))
    {
        computing = false;
        updateReadout();
        repaintCanvas();
        return;
    }
    // The constructor has already made earlier jobs stale, so clearing the queue need not
    // interrupt or wait: queued jobs are removed, and a running one finds out through its cancel
    // check. The message thread is not held up.
    auto* job = new TileJob (*this, graph, rasterSize(), preview);
    tilePool.removeAllJobs (false, 0);
    computing = true;
    tileUnavailable = false;
    // Passing true gives the pool ownership of the job, so the pointer must not be used after this
    // call.
    tilePool.addJob (job, true);
}

void AnalysisPlotView::deliverTiles (int64_t generation, int graph, const lab::evidence::TileSet& tiles,
                                     const Ranges& tileRanges)
{
    // A stale result leaves computing alone, since that flag now describes whatever advanced the
    // generation.
    if (tileGeneration->load() != generation)
        return;
    computing = false;
    installTiles (graph, tiles, tileRanges);
    updateReadout();
    repaintCanvas();
}

// The tile installed earlier is kept. The tileUnavailable flag stays set until another job starts
// or installTiles runs.
void AnalysisPlotView::tileComputationFailed (int64_t generation)
{
    if (tileGeneration->load() != generation)
        return;
    computing = false;
    tileUnavailable = true;
    updateControlStates();
    updateReadout();
    repaintCanvas();
}

// Needs a non-null tile. The image is built before the pointer is moved from, and both change
// together so that the picture and the tile's data describe the same render.
void AnalysisPlotView::installSpectrogram (std::shared_ptr<const lab::evidence::SpectrogramTile> tile)
{
    spectrogramImage = lab::rgbRasterToImage (tile->pixels, tile->columns, tile->rows);
    spectrogramTile = std::move (tile);
}

void AnalysisPlotView::installStereo (std::shared_ptr<const lab::evidence::StereoTile> tile)
{
    // A tile without stereo content gets a null image, which also clears the picture of the tile
    // before it.
    stereoImage = tile->stereo ? lab::rgbRasterToImage (tile->pixels, tile->side, tile->side) : juce::Image();
    stereoTile = std::move (tile);
}

// An invalid or missing tile returns early and leaves the installed one in place. The tile's own
// ranges, not the view's present ones, decide whether it may become the document's default.
void AnalysisPlotView::installTiles (int graph, const lab::evidence::TileSet& tiles, const Ranges& tileRanges)
{
    tileUnavailable = false;
    const bool defaultView = document != nullptr && isDefaultView (graph, tileRanges);
    // A tile of the default view also serves every other view of the document.
    const auto keepAsDefault = [this, defaultView] (auto slot, const auto& tile)
    {
        if (! defaultView)
            return;
        // The slot is a pointer to member, which lets this one assignment serve default fields of
        // different tile types.
        const std::lock_guard<std::mutex> lock (document->tileMutex);
        (*document).*slot = tile;
    };
    const auto valid = [] (const auto& tile) { return tile != nullptr && tile->valid; };

    switch (graph)
    {
        case plots::spectrogramGraph:
            if (! valid (tiles.spectrogram))
                return;
            installSpectrogram (tiles.spectrogram);
            // A preview is shown but not stored, because useCachedTile could otherwise hand it out
            // where the final raster is wanted.
            if (document != nullptr && ! tiles.spectrogram->preview)
            {
                document->cacheSpectrogramTile (tiles);
                keepAsDefault (&AnalysisPlotDocument::defaultSpectrogramTile, tiles.spectrogram);
            }
            break;
        case plots::stereoFieldGraph:
            if (! valid (tiles.stereo))
                return;
            installStereo (tiles.stereo);
            keepAsDefault (&AnalysisPlotDocument::defaultStereoTile, tiles.stereo);
            break;
        case plots::midSideGraph:
            if (! valid (tiles.midSide))
                return;
            midSideTile = tiles.midSide;
            keepAsDefault (&AnalysisPlotDocument::defaultMidSideTile, tiles.midSide);
            break;
        case plots::frequencyGraph:
            if (! valid (tiles.frequency))
                return;
            frequencyTile = tiles.frequency;
            keepAsDefault (&AnalysisPlotDocument::defaultFrequencyTile, tiles.frequency);
            break;
        default: break;
    }
}

// Releases only the view's shares; the document keeps its default tiles and cache, from which
// useCachedTile can install again.
void AnalysisPlotView::dropTiles()
{
    spectrogramTile.reset();
    stereoTile.reset();
    midSideTile.reset();
    frequencyTile.reset();
    spectrogramImage = {};
    stereoImage = {};
    pointerReadoutActive = false;
}

// Renders on the calling thread with an empty cancel token, so it blocks until the build is done.
// Jobs are stopped first so that none of their results can replace this one. True means the
// document was decodable, even if no valid tile came back.
bool AnalysisPlotView::renderActiveGraphNow()
{
    stopRendering();
    if (! hasDecodableDocument())
    {
        computing = false;
        return false;
    }
    const int graph = activeGraph();
    const auto raster = rasterSize();
    const auto tiles = lab::evidence::buildTileSet (formatManager, document->wavFile, document->summary, graph,
                                                    raster.width, raster.height, ranges, {}, false,
                                                    document->fftBank.get());
    installTiles (graph, tiles, ranges);
    computing = false;
    updateReadout();
    repaintCanvas();
    return true;
}

// Unlike stopRendering, this neither interrupts the running job nor waits for it; the raised
// generation makes its result void.
void AnalysisPlotView::cancelPendingRenders()
{
    stopTimer();
    renderPending = 0;
    ++*tileGeneration;
    tilePool.removeAllJobs (false, 0);
}

void AnalysisPlotView::stopRendering()
{
    stopTimer();
    renderPending = 0;
    // Raised before the wait, so that the running build's cancel check turns true and a result
    // already posted is discarded on arrival.
    ++*tileGeneration;
    tilePool.removeAllJobs (true, 5000);
}
