// Text on a real main screen: every editable field is a touch field, toggles and combo boxes draw
// their text at one font size, and the empty analysis panel scrolls nothing of its own.
#include "ui/SavedTestFolders.h"
#include "support/TestSupport.h"
#include "ui/MobileLab.h"
#include "ui/ScreenTest.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
using MainScreenText = lab::test::ScreenTest;
using lab::test::makeSavedTest;

// A renderer that notes the font of every glyph it draws.
struct GlyphFonts : juce::LowLevelGraphicsSoftwareRenderer
{
    explicit GlyphFonts (const juce::Image& image) : juce::LowLevelGraphicsSoftwareRenderer (image) {}

    void drawGlyph (int glyphNumber, const juce::AffineTransform& transform) override
    {
        const auto& font = getFont();
        sizes.insert ({ font.getHeight(), font.getHorizontalScale() });
        ++glyphs;
        juce::LowLevelGraphicsSoftwareRenderer::drawGlyph (glyphNumber, transform);
    }

    std::set<std::pair<float, float>> sizes; // (height, horizontal scale)
    int glyphs = 0;
};

// The font sizes a component's painting draws its text with.
std::set<std::pair<float, float>> textSizesOf (juce::Component& component, int* glyphs = nullptr)
{
    juce::Image image (juce::Image::ARGB, std::max (1, component.getWidth()), std::max (1, component.getHeight()), true);
    GlyphFonts renderer (image);
    juce::Graphics g (renderer);
    component.paintEntireComponent (g, true);
    if (glyphs != nullptr)
        *glyphs = renderer.glyphs;
    return renderer.sizes;
}

void collectEditors (juce::Component& parent, std::vector<juce::TextEditor*>& editors)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* editor = dynamic_cast<juce::TextEditor*> (child))
            editors.push_back (editor);
        collectEditors (*child, editors);
    }
}
} // namespace

// Every text field but the read-only evidence text is the touch text editor.
TEST_F (MainScreenText, everyFieldIsATouchField)
{
    MobileLab screen;
    std::vector<juce::TextEditor*> editors;
    collectEditors (screen, editors);
    juce::StringArray fields;
    for (auto* editor : editors)
    {
        if (editor == &screen.evidence.evidenceText)
            continue;
        fields.add (editor->getTextToShowWhenEmpty().upToFirstOccurrenceOf ("\n", false, false));
        EXPECT_NE (dynamic_cast<touchScroll::TextEditor*> (editor), nullptr) << fields.strings.getLast();
        EXPECT_FALSE (editor->getMouseClickGrabsKeyboardFocus()) << fields.strings.getLast();
    }
    EXPECT_EQ (fields, juce::StringArray ("Search plug-ins (name, format, vendor)...", "0:120>", "Centre time (s)"));
}

// At 600 px the setup's toggles and the compare boxes stand side by side, each 252 px wide: too
// narrow for their texts on one line.
TEST_F (MainScreenText, togglesAndCompareBoxesDrawOneFontSize)
{
    makeSavedTest ("20260101-100000-Gain-00000001", "Diagnostic Gain");
    makeSavedTest ("20260102-100000-Synth-00000002", "Diagnostic Synth");
    MobileLab screen;
    screen.setSize (600, 860);
    lab::test::pumpMessages (50);

    screen.pages.tabButtons[1].triggerClick();
    lab::test::pumpMessages (20);
    ASSERT_EQ (screen.controls.monitorToggle.getWidth(), 252);
    const std::set<std::pair<float, float>> toggleText { { 15.0f, 1.0f } };
    for (auto* toggle : { &screen.controls.monitorToggle, &screen.controls.telemetryToggle })
    {
        int glyphs = 0;
        EXPECT_EQ (textSizesOf (*toggle, &glyphs), toggleText) << toggle->getButtonText();
        EXPECT_EQ (glyphs, toggle->getButtonText().removeCharacters (" ").length()) << "the whole text is drawn";
    }

    screen.pages.tabButtons[2].triggerClick();
    lab::test::pumpMessages (20);
    ASSERT_EQ (screen.controls.compareCandidateBox.getWidth(), 252);
    ASSERT_GT (screen.controls.compareCandidateBox.getSelectedId(), 0);
    const auto reference = textSizesOf (screen.controls.compareReferenceBox);
    const auto candidate = textSizesOf (screen.controls.compareCandidateBox);
    ASSERT_EQ (candidate.size(), 1u);
    EXPECT_EQ (candidate.begin()->second, 1.0f);
    EXPECT_EQ (candidate, reference);
}

TEST_F (MainScreenText, emptyAnalysisPanelShowsNoScrollBarsOfItsOwn)
{
    MobileLab screen;
    screen.setSize (440, 860);
    screen.pages.tabButtons[3].triggerClick();
    lab::test::pumpMessages (50);
    auto& view = screen.evidence.analysisPlots.view;
    ASSERT_EQ (view.document, nullptr);
    ASSERT_TRUE (view.viewport.isVisible());
    ASSERT_GT (view.viewport.getHeight(), 100);
    EXPECT_FALSE (view.viewport.getVerticalScrollBar().isVisible());
    EXPECT_FALSE (view.viewport.getHorizontalScrollBar().isVisible());
    EXPECT_EQ (view.legacyCanvas.getBounds(), view.viewport.getLocalBounds());
    EXPECT_FALSE (view.isZoomed());

    // The page stays at the top after a scroll attempt on the empty panel's own viewport.
    view.viewport.setViewPosition (0, 400);
    EXPECT_EQ (view.viewport.getViewPosition(), juce::Point<int> (0, 0));
}
