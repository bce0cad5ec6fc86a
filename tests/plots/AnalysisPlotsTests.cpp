#include "plots/PlotTestSupport.h"
#include "model/Json.h"
#include "model/MidiTimeline.h"
#include "model/RunFolderFiles.h"
#include "viewers/AnalysisPlots.h"
#include "viewers/AnalysisReportFile.h"

#include <gtest/gtest.h>

namespace
{
namespace plots = lab::plots;
using lab::test::pumpMessagesUntil;
using namespace lab::test::plots;

const juce::String enDash = juce::String::fromUTF8 ("\xe2\x80\x93");

// The inline plots laid out at a size, counting installed documents.
struct LoadedPlots
{
    LoadedPlots()
    {
        plots.setSize (640, 480);
        plots.onDocumentLoaded = [this] { ++loaded; };
    }

    bool load (const juce::File& wav, bool keepView = false)
    {
        const int before = loaded;
        plots.loadRecording (wav, wav.getSiblingFile (lab::runFiles::midiTimeline), keepView);
        return pumpMessagesUntil ([&] { return loaded > before && ! plots.busy; }, 120000);
    }

    bool settle()
    {
        return pumpMessagesUntil ([&] { return ! plots.view.computing && plots.view.renderPending == 0; }, 120000);
    }

    AnalysisPlots plots;
    int loaded = 0;
};

TEST (AnalysisPlotsLoader, ChoosesTheReportBesideTheRecording)
{
    const auto folder = lab::test::makeTempFolder ("run");
    struct Case
    {
        const char* wav;
        const char* report;
    };
    for (const auto& c : { Case { "output.wav", "analysis.svg" }, Case { "null.wav", "null-analysis.svg" },
                           Case { "dry.wav", "dry-analysis.svg" }, Case { "output.WAV", "output-analysis.svg" } })
        EXPECT_EQ (plots::analysisReportFileFor (folder.getChildFile (c.wav)), folder.getChildFile (c.report)) << c.wav;
}

TEST (AnalysisPlotsLoader, UndecodableRecordingShowsOnlyACurrentReport)
{
    LoadedPlots p;
    const auto folder = lab::test::makeTempFolder ("stored-report");
    const auto wav = folder.getChildFile (lab::runFiles::nullResidual);
    writeUndecodable (wav);
    writeReport (folder.getChildFile (lab::runFiles::nullAnalysisSvg));

    ASSERT_TRUE (p.load (wav));
    auto& view = p.plots.view;
    ASSERT_NE (view.document, nullptr);
    EXPECT_FALSE (view.document->isDecodable());
    EXPECT_NE (view.document->legacyDrawable, nullptr);
    EXPECT_EQ (view.readoutLabel.getText(), "null.wav / original recording scale");
    EXPECT_TRUE (view.zoomBox.isEnabled());
    EXPECT_FALSE (view.peakButton.isEnabled());
    EXPECT_TRUE (view.viewport.isVisible());
    EXPECT_FALSE (view.canvas.isVisible());

    // A view state restored on a stored report keeps its zoom id within 1..3.
    AnalysisPlotView::ViewState state;
    state.graph = 2;
    state.zoomId = 5;
    view.restoreViewState (state);
    EXPECT_EQ (view.zoomBox.getSelectedId(), 3);
    EXPECT_EQ (view.graphBox.getSelectedId(), 3);

    // A report of another version is not used, and the recording cannot make a new one.
    const auto old = folder.getChildFile (lab::runFiles::nullAnalysisSvg);
    writeReport (old, 12);
    const auto before = old.loadFileAsString();
    ASSERT_TRUE (p.load (wav));
    ASSERT_NE (view.document, nullptr);
    EXPECT_EQ (view.document->legacyDrawable, nullptr);
    EXPECT_EQ (view.readoutLabel.getText(), "null.wav / original recording scale");
    EXPECT_FALSE (view.zoomBox.isEnabled());
    EXPECT_EQ (old.loadFileAsString(), before);
}

TEST (AnalysisPlotsLoader, KeptViewOfAReportPictureSurvivesTheReload)
{
    LoadedPlots p;
    const auto folder = lab::test::makeTempFolder ("stored-report-keep");
    const auto wav = folder.getChildFile (lab::runFiles::output);
    writeUndecodable (wav);
    writeReport (folder.getChildFile (lab::runFiles::analysisSvg));
    ASSERT_TRUE (p.load (wav));
    auto& view = p.plots.view;
    ASSERT_NE (view.document->legacyDrawable, nullptr);

    // Two zoom steps on the stereo panel, then scrolled away from where the step put the view.
    view.graphBox.setSelectedId (2, juce::sendNotificationSync);
    view.zoomStep (1.8);
    view.zoomStep (1.8);
    ASSERT_EQ (view.zoomBox.getSelectedId(), 3);
    const auto scrolled = view.viewport.getViewPosition() + juce::Point<int> (37, 53);
    view.viewport.setViewPosition (scrolled);
    ASSERT_EQ (view.viewport.getViewPosition(), scrolled);

    ASSERT_TRUE (p.load (wav, true));
    ASSERT_NE (view.document->legacyDrawable, nullptr);
    EXPECT_EQ (view.graphBox.getSelectedId(), 2);
    EXPECT_EQ (view.zoomBox.getSelectedId(), 3);
    EXPECT_EQ (view.viewport.getViewPosition(), scrolled);

    // Without keeping the view the reload starts over at the fitted panel.
    ASSERT_TRUE (p.load (wav, false));
    EXPECT_EQ (view.zoomBox.getSelectedId(), 1);
    EXPECT_NE (view.viewport.getViewPosition(), scrolled);
}

TEST (AnalysisPlotsLoader, RegeneratedReportIsWrittenBesideTheRecording)
{
    const auto folder = lab::test::makeTempFolder ("regenerate");
    const auto wav = folder.getChildFile (lab::runFiles::dry);
    lab::writeFloatWav (wav, stereoTone (24000, 48000), 24000, 48000);
    const auto report = plots::analysisReportFileFor (wav);
    writeReport (report, 12);
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    ASSERT_TRUE (plots::regenerateAnalysisReport (formats, wav, report, {}, {}));
    EXPECT_TRUE (plots::isCurrentReportVersion (plots::readReportText (report)));
    EXPECT_TRUE (folder.getChildFile ("dry-analysis-frequencies.json").existsAsFile());

    // A recording cut short is not drawn as silence: the report stays as it was.
    writeReport (report, 12);
    juce::MemoryBlock bytes;
    wav.loadFileAsData (bytes);
    wav.replaceWithData (bytes.getData(), bytes.getSize() / 2);
    EXPECT_FALSE (plots::regenerateAnalysisReport (formats, wav, report, {}, {}));
    EXPECT_FALSE (plots::isCurrentReportVersion (plots::readReportText (report)));

    // A report over the 8 MiB document limit reads as nothing.
    const auto large = folder.getChildFile ("large-analysis.svg");
    juce::MemoryBlock big (8 * 1024 * 1024 + 1, true);
    large.replaceWithData (big.getData(), big.getSize());
    EXPECT_TRUE (plots::readReportText (large).isEmpty());
}

TEST (AnalysisPlotsLoader, AReportOfRealTextReadsWholeUpToTheLimitAndAsNothingPastIt)
{
    // The program's own report, padded at its end with a comment to the size of each case.
    const auto folder = lab::test::makeTempFolder ("report-limit");
    const auto own = folder.getChildFile ("own-analysis.svg");
    writeReport (own);
    const auto text = own.loadFileAsString();
    ASSERT_TRUE (plots::isCurrentReportVersion (text));
    constexpr juce::int64 limit = 8 * 1024 * 1024;
    for (const auto& [bytes, whole] : { std::pair { limit, true }, std::pair { limit + 1, false }, std::pair { limit + 4096, false } })
    {
        SCOPED_TRACE (bytes);
        const auto padding = (int) (bytes - text.getNumBytesAsUTF8() - 7);
        ASSERT_GT (padding, 0);
        const auto padded = text + "<!--" + juce::String::repeatedString ("x", padding) + "-->";
        ASSERT_EQ ((juce::int64) padded.getNumBytesAsUTF8(), bytes);
        const auto report = folder.getChildFile (lab::runFiles::analysisSvg);
        ASSERT_TRUE (report.replaceWithText (padded, false, false, nullptr));
        ASSERT_EQ (report.getSize(), bytes);
        const auto read = plots::readReportText (report);
        if (whole)
        {
            EXPECT_EQ (read, padded);
            EXPECT_TRUE (plots::isCurrentReportVersion (read));
        }
        else
        {
            EXPECT_TRUE (read.isEmpty()) << read.length() << " characters read";
        }
    }
}

TEST (AnalysisPlotsLoader, FilesBesideTheRecordingAreReadOnlyInsideItsFolder)
{
    // A run folder brought in from elsewhere links its timeline and stored report to files of
    // another folder; the program's own copies stand beside a second recording.
    const auto elsewhere = lab::test::makeTempFolder ("elsewhere");
    const auto frames = 24000;
    const auto on = juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100);
    const std::vector<lab::midi::DeliveredMidi> delivered { { 480, &on } };
    lab::writeJsonFileAtomically (elsewhere.getChildFile (lab::runFiles::midiTimeline),
                                  lab::midi::makeTimelineDocument (48000, frames, 1, delivered, { 0 }));
    writeReport (elsewhere.getChildFile (lab::runFiles::analysisSvg));
    const juce::String marker = "class=\"midi-marker note_on\" data-sample=\"480\"";

    struct Case
    {
        const char* name;
        bool linked;
    };
    for (const auto& c : { Case { "own-files", false }, Case { "linked-files", true } })
    {
        SCOPED_TRACE (c.name);
        const auto run = makeRunFolder (c.name, frames);
        const auto wav = run.getChildFile (lab::runFiles::output);
        for (const auto* name : { "midi-timeline.json", "analysis.svg" })
        {
            const auto source = elsewhere.getChildFile (name);
            const auto target = run.getChildFile (name);
            ASSERT_TRUE (c.linked ? source.createSymbolicLink (target, true) : source.copyFileTo (target));
        }

        // A report written anew without the summary's timeline reads the one beside it.
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        const auto regenerated = run.getChildFile ("regenerated-analysis.svg");
        ASSERT_TRUE (plots::regenerateAnalysisReport (formats, wav, regenerated, {}, {}));
        EXPECT_EQ (regenerated.loadFileAsString().contains (marker), ! c.linked);

        // The stored report stands in for a recording that cannot be decoded.
        writeUndecodable (wav);
        const auto loaded = plots::loadRecordingDocument (wav, run.getChildFile (lab::runFiles::midiTimeline), 0, 640, 320, {});
        ASSERT_NE (loaded.document, nullptr);
        EXPECT_EQ (loaded.report != nullptr, ! c.linked);
    }
}

TEST (AnalysisPlotsLoader, TwoQuickLoadsInstallOnlyTheSecond)
{
    LoadedPlots p;
    const auto first = makeRunFolder ("first", 24000).getChildFile (lab::runFiles::output);
    const auto second = makeRunFolder ("second", 12000).getChildFile (lab::runFiles::output);
    p.plots.loadRecording (first, {}, false);
    EXPECT_TRUE (p.plots.busy);
    ASSERT_TRUE (p.load (second));
    lab::test::pumpMessages (200);
    EXPECT_EQ (p.loaded, 1);
    EXPECT_EQ (p.plots.view.document->wavFile, second);

    // A missing recording empties the view at once.
    p.plots.loadRecording (first.getSiblingFile ("missing.wav"), {}, false);
    EXPECT_FALSE (p.plots.busy);
    EXPECT_EQ (p.plots.view.document, nullptr);
    EXPECT_EQ (p.plots.view.readoutLabel.getText(), "Load or complete a test run to inspect interactive evidence");
}

TEST (AnalysisPlotsView, LoadsARunFolderAndRendersEachGraph)
{
    LoadedPlots p;
    const auto wav = makeRunFolder ("run", 48000).getChildFile (lab::runFiles::output);
    ASSERT_TRUE (p.load (wav));
    auto& view = p.plots.view;
    ASSERT_TRUE (view.hasDecodableDocument());
    ASSERT_TRUE (p.settle());

    // The loader computed the spectrogram at the reported raster: installed without a job.
    ASSERT_NE (view.spectrogramTile, nullptr);
    EXPECT_EQ (view.spectrogramTile, view.document->defaultSpectrogramTile);
    EXPECT_TRUE (view.spectrogramImage.isValid());
    const auto raster = view.rasterSize();
    EXPECT_TRUE (view.currentTileMatches (0, raster.width, raster.height));
    EXPECT_TRUE (view.readoutLabel.getText().startsWith ("0.00 ms " + enDash + " 1.000 s  |  0.00" + enDash + "30k Hz  |  hop "))
        << view.readoutLabel.getText();
    EXPECT_EQ (view.graphBox.getItemText (3), "Frequencies / 0" + enDash + "30000 Hz");
    EXPECT_EQ (view.midiButton.getButtonText(), "No MIDI");

    // Each other graph renders its own tile in the background.
    for (int id = 2; id <= 4; ++id)
    {
        view.graphBox.setSelectedId (id, juce::sendNotificationSync);
        ASSERT_TRUE (p.settle()) << id;
        const auto r = view.rasterSize();
        EXPECT_TRUE (view.currentTileMatches (id - 1, r.width, r.height)) << id;
    }
    EXPECT_NE (view.document->defaultFrequencyTile, nullptr);
    EXPECT_TRUE (view.readoutLabel.getText().contains ("  |  FFT ")) << view.readoutLabel.getText();

    // The spectrogram zoomed, then fitted again: the cached tile serves at once.
    view.graphBox.setSelectedId (1, juce::sendNotificationSync);
    const auto full = view.spectrogramTile;
    view.zoomStep (1.8);
    EXPECT_EQ (view.zoomBox.getSelectedId(), 0);
    EXPECT_EQ (view.zoomBox.getTextWhenNothingSelected(), "Zoom 1.8x");
    ASSERT_TRUE (p.settle());
    EXPECT_NE (view.spectrogramTile, full);
    EXPECT_FALSE (view.spectrogramTile->preview);
    view.fitClicked();
    EXPECT_FALSE (view.computing);
    EXPECT_EQ (view.spectrogramTile, full);
    EXPECT_EQ (view.zoomBox.getSelectedId(), 1);

    // A 2 px larger plot keeps the tile; 3 px renders a new one.
    p.plots.setSize (642, 482);
    EXPECT_EQ (view.renderPending, 0);
    EXPECT_FALSE (view.computing);
    p.plots.setSize (645, 482);
    EXPECT_TRUE (view.renderPending != 0 || view.computing);
    ASSERT_TRUE (p.settle());
    EXPECT_NE (view.spectrogramTile, full);

    // Toggling the mid/side scale repaints only; the spectrogram's axis renders at once.
    view.graphBox.setSelectedId (3, juce::sendNotificationSync);
    ASSERT_TRUE (p.settle());
    view.axisModeClicked();
    EXPECT_FALSE (view.computing);
    EXPECT_EQ (view.axisModeButton.getButtonText(), "dBFS");
    view.graphBox.setSelectedId (1, juce::sendNotificationSync);
    ASSERT_TRUE (p.settle());
    view.axisModeClicked();
    EXPECT_TRUE (view.computing);
    ASSERT_TRUE (p.settle());
    EXPECT_TRUE (view.spectrogramTile->linearFrequency);
}

TEST (AnalysisPlotsView, ViewStatesTravelBetweenViews)
{
    LoadedPlots p;
    const auto wav = makeRunFolder ("run", 48000, 192000).getChildFile (lab::runFiles::output);
    ASSERT_TRUE (p.load (wav));
    ASSERT_TRUE (p.settle());
    auto& view = p.plots.view;
    EXPECT_EQ (view.graphBox.getItemText (3), "Frequencies / 0" + enDash + "96k Hz");

    AnalysisPlotView::ViewState state = view.captureViewState();
    state.graph = 7;
    view.restoreViewState (state);
    EXPECT_EQ (view.graphBox.getSelectedId(), 4);
    state.graph = -1;
    view.restoreViewState (state);
    EXPECT_EQ (view.graphBox.getSelectedId(), 1);
    ASSERT_TRUE (p.settle());

    // A 10-sample spectrogram range comes back clamped; the zoom id travels as it is.
    state.ranges.spectrogramStart = 47995;
    state.ranges.spectrogramLength = 10;
    state.zoomId = 4;
    view.restoreViewState (state);
    EXPECT_EQ (view.ranges.spectrogramLength, 16);
    EXPECT_EQ (view.ranges.spectrogramStart, 48000 - 16);
    EXPECT_EQ (view.zoomBox.getSelectedId(), 4);
    ASSERT_TRUE (p.settle());
    view.fitClicked();
    ASSERT_TRUE (p.settle());

    // A second view on the same document (the overlay) installs the shared default tile without
    // rendering and shows the same ranges.
    AnalysisPlotView overlay (false);
    overlay.setSize (640, 488); // the overlay's taller rows: the same plot as the inline view
    overlay.setDocument (view.document, view.captureViewState());
    EXPECT_FALSE (overlay.computing);
    EXPECT_EQ (overlay.spectrogramTile, view.spectrogramTile);
    EXPECT_EQ (overlay.captureViewState().ranges.spectrogramLength, view.ranges.spectrogramLength);
    EXPECT_FALSE (overlay.expandButton.isVisible());
    EXPECT_TRUE (view.expandButton.isVisible());
}

TEST (AnalysisPlotsView, KeptViewFollowsTheFullRangeOfTheNextRecording)
{
    LoadedPlots p;
    ASSERT_TRUE (p.load (makeRunFolder ("short", 24000).getChildFile (lab::runFiles::output)));
    auto& view = p.plots.view;
    view.graphBox.setSelectedId (3, juce::sendNotificationSync);
    ASSERT_TRUE (p.settle());
    view.ranges.midSideStart = 1000;
    view.ranges.midSideLength = 5000;

    ASSERT_TRUE (p.load (makeRunFolder ("long", 96000).getChildFile (lab::runFiles::output), true));
    EXPECT_EQ (view.graphBox.getSelectedId(), 3);
    EXPECT_EQ (view.ranges.spectrogramLength, 96000);
    EXPECT_EQ (view.ranges.midSideStart, 1000);
    EXPECT_EQ (view.ranges.midSideLength, 5000);
    ASSERT_TRUE (p.settle());
    EXPECT_EQ (view.midSideTile->length, 5000);
}

// On a decoded recording "Peak" and "Fit" show different boxes, the axis button moves between
// them, and the peak box, a little wider than the axis, renders and stays put.
TEST (AnalysisPlotsView, StereoPeakBoxDiffersFromTheFullBox)
{
    LoadedPlots p;
    ASSERT_TRUE (p.load (makeRunFolder ("stereo", 24000).getChildFile (lab::runFiles::output)));
    auto& view = p.plots.view;
    const auto& summary = view.document->summary;
    ASSERT_GT (summary.stereoPeak, 0.05);
    ASSERT_DOUBLE_EQ (summary.stereoAxis, summary.stereoPeak); // what decoding makes of a loud take
    const double a = summary.stereoAxis, h = 1.15 * summary.stereoPeak;
    view.graphBox.setSelectedId (2, juce::sendNotificationSync);
    ASSERT_TRUE (p.settle());

    view.peakClicked();
    EXPECT_DOUBLE_EQ (view.ranges.stereoSideMin, -h);
    EXPECT_DOUBLE_EQ (view.ranges.stereoMidMax, h);
    ASSERT_TRUE (p.settle());
    const auto raster = view.rasterSize();
    EXPECT_TRUE (view.currentTileMatches (1, raster.width, raster.height));
    view.zoomAt (1.0 / 1.8, 0.5, 0.5, false, false);
    EXPECT_DOUBLE_EQ (view.ranges.stereoSideMax, h); // zooming out keeps the wider box

    view.fitClicked();
    EXPECT_DOUBLE_EQ (view.ranges.stereoSideMax, a);
    EXPECT_EQ (view.axisModeButton.getButtonText(), "Peak Box");
    view.axisModeClicked();
    EXPECT_DOUBLE_EQ (view.ranges.stereoSideMax, h);
    view.axisModeClicked();
    EXPECT_DOUBLE_EQ (view.ranges.stereoSideMax, a);
}

TEST (AnalysisPlotsView, UnreadableRecordingEndsComputing)
{
    const auto wav = makeRunFolder ("run", 24000).getChildFile (lab::runFiles::output);
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    auto document = std::make_shared<AnalysisPlotDocument>();
    document->wavFile = wav;
    document->displayName = "output.wav";
    document->summary = lab::evidence::decodeRecording (formats, wav, {}, {});
    document->summary.decoded.reset(); // tiles read the file, as for a long recording
    ASSERT_TRUE (document->summary.valid);

    AnalysisPlotView view (true);
    view.setSize (640, 480);
    writeUndecodable (wav);
    view.setDocument (document);
    EXPECT_TRUE (view.computing);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! view.computing; }, 120000));
    EXPECT_TRUE (view.readoutLabel.getText().endsWith ("  |  graph unavailable")) << view.readoutLabel.getText();
    EXPECT_EQ (view.spectrogramTile, nullptr);

    // A synchronous render finds nothing to install either and leaves nothing outstanding.
    EXPECT_TRUE (view.renderActiveGraphNow());
    EXPECT_FALSE (view.computing);
}
} // namespace
