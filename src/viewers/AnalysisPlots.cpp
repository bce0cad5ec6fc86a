#include "viewers/AnalysisPlots.h"
#include "audiofiles/AudioFormats.h"

#include "viewers/AnalysisRangeRules.h"
#include "viewers/AnalysisReportFile.h"
#include "viewers/TileSet.h"

#include <algorithm>

namespace plots = lab::plots;

AnalysisPlots::AnalysisPlots()
{
    setOpaque (true);
    setMouseClickGrabsKeyboardFocus (false);
    setViewportIgnoreDragFlag (true);
    addAndMakeVisible (view);
    view.onRasterChanged = [this] (int graph, int width, int height)
    {
        rememberedGraph = plots::clampGraph (graph);
        rasterWidth = width;
        rasterHeight = height;
    };
}

AnalysisPlots::~AnalysisPlots()
{
    cancelLoading();
}

void AnalysisPlots::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff1b1f2e));
}

void AnalysisPlots::resized()
{
    view.setBounds (getLocalBounds());
}

void AnalysisPlots::loadRecording (const juce::File& wavFile, const juce::File& midiTimelineFile, bool keepView)
{
    cancelLoading();
    if (! keepView)
        retained = {};
    else if (view.document != nullptr)
        retained = view.captureRetainedView();

    if (! wavFile.existsAsFile())
    {
        view.setDocument (nullptr);
        return;
    }
    rememberedGraph = retained.valid ? plots::clampGraph (retained.view.graph)
                                     : plots::clampGraph (view.graphBox.getSelectedId() - 1);
    busy = true;
    cancelRequested = false;
    const auto generation = ++loadGeneration;
    loaderThread = std::thread (&AnalysisPlots::runLoader, this, wavFile, midiTimelineFile, generation,
                                juce::Component::SafePointer<AnalysisPlots> (this));
}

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
        juce::AudioFormatManager formats;
        lab::registerAudioFormats (formats);
        auto document = std::make_shared<AnalysisPlotDocument>();
        document->wavFile = wavFile;
        document->midiTimelineFile = midiTimelineFile;
        document->displayName = wavFile.getFileName();
        document->legacyCaption = document->displayName + " / original recording scale";

        document->summary = lab::evidence::decodeRecording (formats, wavFile, midiTimelineFile, cancelled);
        if (cancelled())
            return;

        if (document->summary.valid)
        {
            const int graph = plots::clampGraph (rememberedGraph.load());
            const int width = std::clamp (rasterWidth.load(), 240, 1200);
            const int height = std::clamp (rasterHeight.load(), 180, 512);
            const auto scale = plots::plotScaleOf (document->summary);
            const auto tiles = lab::evidence::buildTileSet (formats, wavFile, document->summary, graph, width, height,
                                                            plots::resetRanges (&scale), cancelled, false,
                                                            document->fftBank.get());
            if (cancelled())
                return;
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
            post (document, nullptr);
            return;
        }

        const auto reportFile = plots::analysisReportFileFor (wavFile);
        std::shared_ptr<juce::XmlElement> report;
        if (reportFile.existsAsFile())
        {
            const auto text = plots::readReportText (reportFile);
            if (plots::isCurrentReportVersion (text))
                report = plots::parseReportText (text);
        }
        if (report == nullptr && ! cancelled()
            && plots::regenerateAnalysisReport (formats, wavFile, reportFile, document->summary, cancelled)
            && ! cancelled() && reportFile.existsAsFile())
            report = plots::parseReportText (plots::readReportText (reportFile));
        if (cancelled())
            return;
        post (document, report);
    }
    catch (...)
    {
        if (! cancelled())
            post (nullptr, nullptr);
    }
}

void AnalysisPlots::deliverLoadResult (std::shared_ptr<AnalysisPlotDocument> document,
                                       std::shared_ptr<juce::XmlElement> report, int64_t generation)
{
    if (loadGeneration.load() != generation)
        return;
    if (document != nullptr && report != nullptr)
        document->legacyDrawable = juce::Drawable::createFromSVG (*report);
    documentLoaded (std::move (document), generation);
}

void AnalysisPlots::documentLoaded (std::shared_ptr<AnalysisPlotDocument> document, int64_t generation)
{
    if (loadGeneration.load() != generation)
        return;
    busy = false;
    const auto copy = retained;
    retained = {};

    // A report picture (no decodable recording) takes the retained view as it is: its zoom step
    // and scroll position survive the reload.
    if (copy.valid && document != nullptr)
    {
        auto state = copy.view;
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
