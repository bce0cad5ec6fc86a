#pragma once

#include "viewers/AnalysisPlotDocument.h"
#include "viewers/AnalysisPlotRanges.h"
#include "viewers/AnalysisPlotView.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

namespace lab::plots
{
// What the loader makes of one recording: its document, and the report shown in place of the
// graphs when the recording cannot be decoded.
struct LoadedRecording
{
    std::shared_ptr<AnalysisPlotDocument> document;
    std::shared_ptr<juce::XmlElement> report;
};

// The plots' load of a recording (a WAV file plus its midi-timeline.json), callable on any thread:
// the decoded summary and the default tile of the graph (raster width clamped to 240..1200, height
// to 180..512); for a recording that cannot be decoded, its stored report when current, else one
// written anew beside it (readRecordingReportText, regenerateAnalysisReport), or none. Both null
// when the work was cancelled. Exceptions (a failed report write) pass through.
LoadedRecording loadRecordingDocument (const juce::File& wavFile, const juce::File& midiTimelineFile, int graph,
                                       int rasterWidth, int rasterHeight, const lab::evidence::CancelToken& cancelled);
} // namespace lab::plots

// The inline analysis graphs of the evidence pane: one inline view, and a loader thread that
// turns a recording (a WAV file plus its midi-timeline.json) into a document, so the message
// thread never decodes audio or parses a report.
//
// Threads: every member is used on the message thread, except inside runLoader on loaderThread,
// which reads only the atomics below and its own copies. At most one loader runs; cancelLoading
// (also run by every load and by the destructor) joins it, and the loader polls the cancel test in
// every long step, so the join ends promptly. A loader's document reaches the view only through a
// posted message guarded by a safe pointer and the load's generation.
class AnalysisPlots : public juce::Component
{
public:
    using RetainedView = AnalysisRetainedView;

    AnalysisPlots();
    ~AnalysisPlots() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // Loads a recording in the background; with keepView the view shown now is carried onto it.
    void loadRecording (const juce::File& wavFile, const juce::File& midiTimelineFile, bool keepView);
    void cancelLoading();

    std::function<void()> onExpand;
    std::function<void()> onDocumentLoaded;
    AnalysisPlotView view { true };
    RetainedView retained;
    bool busy = false;

private:
    void runLoader (juce::File wavFile, juce::File midiTimelineFile, int64_t generation,
                    juce::Component::SafePointer<AnalysisPlots> self);
    void deliverLoadResult (std::shared_ptr<AnalysisPlotDocument> document, std::shared_ptr<juce::XmlElement> report,
                            int64_t generation);
    void documentLoaded (std::shared_ptr<AnalysisPlotDocument> document, int64_t generation);

    std::thread loaderThread;
    std::atomic<int64_t> loadGeneration { 0 };
    std::atomic<bool> cancelRequested { false };
    std::atomic<int> rememberedGraph { 0 };
    std::atomic<int> rasterWidth { 640 };
    std::atomic<int> rasterHeight { 320 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AnalysisPlots)
};
