/*
 * Loads a recording on a background thread and hands the finished document to the plot view on the
 * message thread. A load decodes the file and builds the tile of the remembered graph, or falls
 * back to the stored SVG report when decoding fails. Each load carries a generation number, and a
 * result whose number is no longer current is dropped on arrival. A reload can keep the previous
 * view: its state waits in retained until the new document arrives and is then fitted to it.
 */
#include "viewers/AnalysisPlots.h"
#include "audiofiles/AudioFormats.h"

#include "viewers/AnalysisRangeRules.h"
#include "viewers/AnalysisReportFile.h"
#include "viewers/TileSet.h"
#include "widgets/LabColourScheme.h"

#include <algorithm>

namespace plots = lab::plots;

namespace lab::plots
{
// An empty result means the load was cancelled. Otherwise there is a document, and a report
// accompanies it only when the recording could not be decoded.
LoadedRecording loadRecordingDocument (const juce::File& wavFile, const juce::File& midiTimelineFile, int graph,
                                       int rasterWidth, int rasterHeight, const lab::evidence::CancelToken& cancelled)
{
    juce::AudioFormatManager formats;
    lab::registerAudioFormats (formats);
    auto document = std::make_shared<AnalysisPlotDocument>();
    document->wavFile = wavFile;
    document->midiTimelineFile = midiTimelineFile;
    document->displayName = wavFile.getFileName();
    document->legacyCaption = document->displayName + " / original recording scale";

    document->summary = lab::evidence::decodeRecording (formats, wavFile, midiTimelineFile, cancelled);
    if (lab::evidence::isCancelled (cancelled))
        return {};

    if (document->summary.valid)
    {
        const auto scale = plotScaleOf (document->summary);
        // The first tile is built for the reset ranges, so it can serve as the document's default.
        // Its size is limited: a request for 1600 by 900 gives 1200 by 512, and 0 by 0 gives 240
        // by 180.
        const auto tiles = lab::evidence::buildTileSet (formats, wavFile, document->summary, clampGraph (graph),
                                                        std::clamp (rasterWidth, 240, 1200),
                                                        std::clamp (rasterHeight, 180, 512), resetRanges (&scale),
                                                        cancelled, false, document->fftBank.get());
        if (lab::evidence::isCancelled (cancelled))
            return {};
        document->cacheSpectrogramTile (tiles);
        {
            const std::lock_guard<std::mutex> lock (document->tileMutex);
            if (tiles.spectrogram != nullptr)
                document->defaultSpectrogramTile = tiles.spectrogram;
            if (tiles.stereo != nullptr)
                document->defaultStereoTile = tiles.stereo;
            if (tiles.midSide != nullptr)
                document->defaultMidSideTile = tiles.midSide;
            if (tiles.frequency != nullptr)
                document->defaultFrequencyTile = tiles.frequency;
        }
        return { document, nullptr };
    }

    // The stored report counts only as a regular file inside the recording's folder: one linked
    // out of it would show another file of the machine.
    const auto reportFile = analysisReportFileFor (wavFile);
    std::shared_ptr<juce::XmlElement> report;
    // The version is tested before parsing, so a report of another version counts as missing and
    // is regenerated below.
    if (const auto text = readRecordingReportText (reportFile, wavFile); isCurrentReportVersion (text))
        report = parseReportText (text);
    // Regeneration is the fallback for a missing, outdated or unparsable report. The new file is
    // read back through the same check as a stored one.
    if (report == nullptr && ! lab::evidence::isCancelled (cancelled)
        && regenerateAnalysisReport (formats, wavFile, reportFile, document->summary, cancelled)
        && ! lab::evidence::isCancelled (cancelled))
        report = parseReportText (readRecordingReportText (reportFile, wavFile));
    if (lab::evidence::isCancelled (cancelled))
        return {};
    // The report may still be null here; the document is then delivered without a picture.
    return { document, report };
}
} // namespace lab::plots

AnalysisPlots::AnalysisPlots()
{
    setOpaque (true);
    setMouseClickGrabsKeyboardFocus (false);
    setViewportIgnoreDragFlag (true);
    addAndMakeVisible (view);
    // Remembers what the view shows, so that the next load builds its first tile for that graph
    // and size.
    view.onRasterChanged = [this] (int graph, int width, int height)
    {
        rememberedGraph = plots::clampGraph (graph);
        rasterWidth = width;
        rasterHeight = height;
    };
}

AnalysisPlots::~AnalysisPlots()
{
    // The loader works on this object's members, so it has to be joined before they are destroyed.
    cancelLoading();
}

void AnalysisPlots::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (lab::colours::widgetBackground));
}

void AnalysisPlots::resized()
{
    view.setBounds (getLocalBounds());
}

void AnalysisPlots::loadRecording (const juce::File& wavFile, const juce::File& midiTimelineFile, bool keepView)
{
    cancelLoading();
    // With keepView set but no document shown, a view retained by an earlier call is left in place
    // for this load.
    if (! keepView)
        retained = {};
    else if (view.document != nullptr)
        retained = view.captureRetainedView();

    // A missing file empties the view without starting a thread, and onDocumentLoaded is not
    // called.
    if (! wavFile.existsAsFile())
    {
        view.setDocument (nullptr);
        return;
    }
    // The ids of the graph box start at 1, graph numbers at 0.
    rememberedGraph = retained.valid ? plots::clampGraph (retained.view.graph)
                                     : plots::clampGraph (view.graphBox.getSelectedId() - 1);
    busy = true;
    // The cancelLoading call above left this flag true; unless it is reset before the thread
    // starts, the new loader would see itself as cancelled.
    cancelRequested = false;
    const auto generation = ++loadGeneration;
    loaderThread = std::thread (&AnalysisPlots::runLoader, this, wavFile, midiTimelineFile, generation,
                                juce::Component::SafePointer<AnalysisPlots> (this));
}

// Both cancel signals are set before the join, which blocks until the loader notices them and
// returns. Results already posted carry an older generation and are ignored.
void AnalysisPlots::cancelLoading()
{
    ++loadGeneration;
    cancelRequested = true;
    view.stopRendering();
    if (loaderThread.joinable())
        loaderThread.join();
    busy = false;
}

void AnalysisPlots::runLoader (juce::File wavFile, juce::File midiTimelineFile, int64_t generation,
                               juce::Component::SafePointer<AnalysisPlots> self)
{
    const lab::evidence::CancelToken cancelled = [this, generation]
    { return cancelRequested.load() || loadGeneration.load() != generation; };
    // The posted message can outlive this object, so it holds the safe pointer and copies. The
    // loader itself may use this, because the destructor joins it.
    const auto post = [self, generation] (std::shared_ptr<AnalysisPlotDocument> document,
                                          std::shared_ptr<juce::XmlElement> report)
    {
        juce::MessageManager::callAsync ([self, generation, document, report]
        {
            if (self != nullptr)
                self->deliverLoadResult (document, report, generation);
        });
    };

    try
    {
        const auto loaded = plots::loadRecordingDocument (wavFile, midiTimelineFile, rememberedGraph.load(),
                                                          rasterWidth.load(), rasterHeight.load(), cancelled);
        if (! cancelled())
            post (loaded.document, loaded.report);
    }
    catch (...)
    {
        // An exception leaving a thread function would end the program. Posting a null document
        // instead lets documentLoaded clear busy and empty the view.
        if (! cancelled())
            post (nullptr, nullptr);
    }
}

void AnalysisPlots::deliverLoadResult (std::shared_ptr<AnalysisPlotDocument> document,
                                       std::shared_ptr<juce::XmlElement> report, int64_t generation)
{
    if (loadGeneration.load() != generation)
        return;
    // The loader passes the report as XML, and the drawable is created here on the message thread,
    // once the result is known to be current.
    if (document != nullptr && report != nullptr)
        document->legacyDrawable = juce::Drawable::createFromSVG (*report);
    documentLoaded (std::move (document), generation);
}

void AnalysisPlots::documentLoaded (std::shared_ptr<AnalysisPlotDocument> document, int64_t generation)
{
    if (loadGeneration.load() != generation)
        return;
    busy = false;
    // Taken and cleared at once, so that a retained view applies to one load only.
    const auto copy = retained;
    retained = {};

    // A report picture (no decodable recording) takes the retained view as it is: its zoom step
    // and scroll position survive the reload.
    if (copy.valid && document != nullptr)
    {
        auto state = copy.view;
        // Ranges are adapted only for a decoded recording, whose summary supplies the scale.
        if (document->summary.valid)
            plots::adaptRetainedRanges (state.ranges, copy, plots::plotScaleOf (document->summary));
        rememberedGraph = plots::clampGraph (copy.view.graph);
        view.setDocument (document, state);
    }
    else
    {
        view.setDocument (document);
    }
    view.onExpand = onExpand;
    if (onDocumentLoaded)
        onDocumentLoaded();
}
