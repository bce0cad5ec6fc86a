// The expanded analysis graphs on a real main screen: opening on the inline view's document and
// state, zooming inside, closing through "Done" with the state carried back, and the closings that
// carry nothing back.
#include "analysis/FloatWav.h"
#include "model/Json.h"
#include "model/RunFolderFiles.h"
#include "support/TestSupport.h"
#include "ui/MobileLab.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
juce::File makeSavedRecording (const juce::String& name)
{
    const auto folder = lab::test::testStorageFolder().getChildFile ("runs").getChildFile (name);
    folder.createDirectory();
    juce::var report (new juce::DynamicObject());
    lab::setJsonProperty (report, "mode", "offline");
    lab::setJsonProperty (report, "status", "measured");
    lab::setJsonProperty (report, "plugin_name", "Diagnostic Gain");
    lab::writeJsonFileAtomically (folder.getChildFile (lab::runFiles::mobileReport), report);
    juce::AudioBuffer<float> buffer (2, 24000);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        buffer.setSample (0, i, 0.25f * std::sin (0.05f * (float) i));
        buffer.setSample (1, i, 0.125f * std::sin (0.07f * (float) i));
    }
    lab::writeFloatWav (folder.getChildFile (lab::runFiles::output), buffer, buffer.getNumSamples(), 48000.0);
    return folder;
}

bool plotsSettled (MobileLab& screen)
{
    return lab::test::pumpMessagesUntil ([&]
    {
        const auto& view = screen.evidence.analysisPlots.view;
        return ! screen.evidence.analysisPlots.busy && view.document != nullptr && ! view.computing
            && view.renderPending == 0;
    }, 120000);
}
} // namespace

TEST (AnalysisOverlayScreen, opensZoomsAndCarriesItsViewBack)
{
    makeSavedRecording ("20260104-100000-Gain-00000004");
    MobileLab screen;
    screen.setSize (MobileLab::defaultWidth, MobileLab::defaultHeight);

    // Nothing loaded yet: "Expand" does nothing.
    screen.openAnalysisOverlay();
    EXPECT_EQ (screen.evidence.plotOverlay, nullptr);

    screen.controls.savedTestsBox.setSelectedId (1, juce::sendNotificationSync);
    ASSERT_TRUE (plotsSettled (screen));
    auto& inlineView = screen.evidence.analysisPlots.view;
    ASSERT_TRUE (inlineView.hasDecodableDocument());
    inlineView.zoomStep (1.8);

    // Expand through the inline view's button: the same document, zoom and ranges over the screen.
    inlineView.expandButton.triggerClick();
    ASSERT_TRUE (lab::test::pumpMessagesUntil ([&] { return screen.evidence.plotOverlay != nullptr; }, 2000));
    auto* overlay = screen.evidence.plotOverlay.get();
    EXPECT_EQ (overlay->getParentComponent(), &screen);
    EXPECT_EQ (overlay->getBounds(), screen.getLocalBounds());
    EXPECT_EQ (overlay->view.document, inlineView.document);
    EXPECT_TRUE (overlay->view.isZoomed());
    EXPECT_EQ (overlay->view.ranges.spectrogramLength, inlineView.ranges.spectrogramLength);

    // The play cursor reaches the overlay's view too.
    screen.setPlayCursor (1200.0);
    EXPECT_EQ (overlay->view.playCursorSample, 1200.0);
    screen.setPlayCursor (-1.0);

    // Another graph, zoomed and panned inside the overlay; "Done" pressed twice closes once.
    overlay->view.graphBox.setSelectedId (3, juce::sendNotificationSync);
    overlay->view.zoomStep (1.8);
    overlay->view.zoomStep (1.8);
    overlay->view.panBy (-0.1, 0.0);
    const auto shown = overlay->view.captureViewState();
    overlay->doneButton.triggerClick();
    overlay->doneButton.triggerClick();
    ASSERT_TRUE (lab::test::pumpMessagesUntil ([&] { return screen.evidence.plotOverlay == nullptr; }, 2000));
    lab::test::pumpMessages (50);
    EXPECT_EQ (inlineView.graphBox.getSelectedId(), 3);
    EXPECT_EQ (inlineView.zoomBox.getSelectedId(), shown.zoomId);
    EXPECT_EQ (inlineView.ranges.midSideStart, shown.ranges.midSideStart);
    EXPECT_EQ (inlineView.ranges.midSideLength, shown.ranges.midSideLength);
    EXPECT_GT (inlineView.ranges.midSideStart, 0.0);
}

TEST (AnalysisOverlayScreen, newSignalAndClearedEvidenceCloseWithoutCarryingBack)
{
    makeSavedRecording ("20260105-100000-Gain-00000005");
    MobileLab screen;
    screen.setSize (MobileLab::defaultWidth, MobileLab::defaultHeight);
    screen.controls.savedTestsBox.setSelectedId (1, juce::sendNotificationSync);
    ASSERT_TRUE (plotsSettled (screen));
    auto& inlineView = screen.evidence.analysisPlots.view;
    const int childrenBefore = screen.getNumChildComponents();

    screen.openAnalysisOverlay();
    ASSERT_NE (screen.evidence.plotOverlay, nullptr);
    EXPECT_EQ (screen.getNumChildComponents(), childrenBefore + 1);
    // A second expand replaces the overlay with a fresh one.
    const auto* first = screen.evidence.plotOverlay.get();
    screen.evidence.plotOverlay->view.zoomStep (1.8);
    screen.openAnalysisOverlay();
    EXPECT_NE (screen.evidence.plotOverlay.get(), first);
    EXPECT_FALSE (screen.evidence.plotOverlay->view.isZoomed());
    EXPECT_EQ (screen.getNumChildComponents(), childrenBefore + 1);

    // A new audition signal closes at once; a "Done" posted before finds nothing to carry back.
    screen.evidence.plotOverlay->view.zoomStep (1.8);
    screen.evidence.plotOverlay->onClose();
    screen.loadAuditionSignal (false);
    EXPECT_EQ (screen.evidence.plotOverlay, nullptr);
    EXPECT_EQ (screen.getNumChildComponents(), childrenBefore);
    ASSERT_TRUE (plotsSettled (screen));
    EXPECT_FALSE (inlineView.isZoomed());

    screen.openAnalysisOverlay();
    ASSERT_NE (screen.evidence.plotOverlay, nullptr);
    screen.clearEvidenceView ("Cleared");
    EXPECT_EQ (screen.evidence.plotOverlay, nullptr);
    EXPECT_EQ (inlineView.document, nullptr);
    screen.openAnalysisOverlay();
    EXPECT_EQ (screen.evidence.plotOverlay, nullptr);

    // An overlay still open when the screen goes is deleted with it.
    screen.openSavedTest (0);
    ASSERT_TRUE (plotsSettled (screen));
    screen.openAnalysisOverlay();
    ASSERT_NE (screen.evidence.plotOverlay, nullptr);
}
