// The rules of the live-playback, prepare-saved and analysis-graph self-checks.
#include "smoke/AnalysisGraphsCheck.h"
#include "smoke/LivePlaybackCheck.h"
#include "smoke/PrepareSavedCheck.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

namespace
{
namespace analysis = lab::smoke::analysis;
namespace prepare = lab::smoke::prepare;
} // namespace

// The four arguments appear in the file name in the order they are passed, so 12, "landscape", 0
// and 1 give "12-landscape-0-zoom-1.png".
TEST (AnalysisGraphsCheckRules, PreviewNamesSafeAreasAndTheSuccessLine)
{
    EXPECT_EQ (analysis::previewName (0, "portrait", 3, 4), "0-portrait-3-zoom-4.png");
    EXPECT_EQ (analysis::previewName (12, "landscape", 0, 1), "12-landscape-0-zoom-1.png");

    // Portrait loses 59 pixels at the top and 34 at the bottom (852 - 59 - 34 = 759) and keeps its
    // full width. Landscape loses 59 at each side (852 - 118 = 734) and 21 at the bottom (393 - 21
    // = 372).
    const auto portrait = analysis::safeArea ({ 0, 0, 393, 852 }, analysis::phoneLayouts[0]);
    EXPECT_EQ (portrait, juce::Rectangle<int> (0, 59, 393, 759));
    const auto landscape = analysis::safeArea ({ 0, 0, 852, 393 }, analysis::phoneLayouts[1]);
    EXPECT_EQ (landscape, juce::Rectangle<int> (59, 0, 734, 372));

    // The line is compared as text, so a changed key order or an added space fails here even if
    // the parsed JSON would be equal.
    EXPECT_EQ (analysis::successLine (2), R"({"status":"passed","graphs":4,"layouts":2,"signals":2,"detail_pan":true})");
}

TEST (AnalysisGraphsCheckRules, DoneButtonMustLieInsideTheSafeAreaAndBeTouchable)
{
    // This is the landscape safe area worked out in the test above: x runs from 59 up to 793 and y
    // from 0 up to 372.
    const juce::Rectangle<int> area (59, 0, 734, 372);
    struct Case
    {
        juce::Rectangle<int> button;
        bool reachable;
    };
    // Each rejected button breaks a single limit. 701 + 92 is exactly 793 and still fits, while
    // 702 + 92 is 794. 329 + 44 is 373, one past the bottom. A height of 44 is accepted and 43 is
    // not.
    const Case cases[] {
        { { 689, 8, 92, 44 }, true },
        { { 701, 8, 92, 44 }, true },    // right edge on the area's right edge
        { { 702, 8, 92, 44 }, false },   // one pixel past it
        { { 58, 8, 92, 44 }, false },    // left of the inset
        { { 689, 8, 92, 43 }, false },   // too low to touch
        { { 689, 329, 92, 44 }, false }, // into the bottom inset
    };
    // The button is printed on failure because the loop would otherwise not show which row of the
    // table went wrong.
    for (const auto& c : cases)
        EXPECT_EQ (analysis::doneButtonReachable (c.button, area), c.reachable) << c.button.toString();
}

TEST (AnalysisGraphsCheckRules, ZoomMustRefineTheSpectrogramHop)
{
    // The inline zoom needs a strictly smaller hop: an equal one shows no more detail.
    EXPECT_TRUE (analysis::inlineZoomRefined (true, 0, 256, 64));
    EXPECT_FALSE (analysis::inlineZoomRefined (true, 0, 256, 256));
    // A hop of 0 is refused on either side. The next case matters more: 0 is smaller than 256, so
    // a bare comparison would accept it as finer.
    EXPECT_FALSE (analysis::inlineZoomRefined (true, 0, 0, 64));
    EXPECT_FALSE (analysis::inlineZoomRefined (true, 0, 256, 0));
    // The hops 256 and 64 passed above, so these two refusals come from the first two arguments
    // alone: the flag must be true and the number after it 0.
    EXPECT_FALSE (analysis::inlineZoomRefined (false, 0, 256, 64));
    EXPECT_FALSE (analysis::inlineZoomRefined (true, 2, 256, 64));

    EXPECT_TRUE (analysis::deepZoomRefined (256, 64));
    EXPECT_FALSE (analysis::deepZoomRefined (256, 256));
    // Unlike the inline rule, a first hop of 0 is accepted here, as long as the second one is
    // above 0.
    EXPECT_TRUE (analysis::deepZoomRefined (0, 64)); // no fit tile to compare with
    EXPECT_FALSE (analysis::deepZoomRefined (0, 0));
}

TEST (LivePlaybackCheckRules, EditSurvivesOnlyWithinTheToleranceOfTheValueReadBack)
{
    using lab::smoke::live::editSurvived;
    // The limit lies between a difference of 5.0e-6, which passes, and 2.0e-5, which fails. Floats
    // near 0.37 are about 3.0e-8 apart, so both offsets survive rounding.
    struct Case
    {
        // The comparison is with the value read back after the edit, not with the value that was
        // requested. 1/3 therefore passes against a reading of 1/3, but 0.37 fails against it by
        // about 0.037.
        float current, reportedAfterEdit;
        bool survived;
    };
    // A continuous parameter reads the edit back as 0.37; a stepped one as its nearest step.
    const Case cases[] = {
        { 0.37f, 0.37f, true },
        { 0.37f + 5.0e-6f, 0.37f, true },
        { 0.37f + 2.0e-5f, 0.37f, false },
        { 0.0f, 0.37f, false },
        { 1.0f / 3.0f, 1.0f / 3.0f, true },
        { 0.37f, 1.0f / 3.0f, false },
        { 0.0f, 1.0f / 3.0f, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (editSurvived (c.current, c.reportedAfterEdit), c.survived) << c.current << " / " << c.reportedAfterEdit;
}

TEST (PrepareSavedCheckRules, TestMidiFileHoldsOneNoteOnChannelTwo)
{
    const auto data = prepare::testMidiFileData();
    // With false the stream reads the bytes in place instead of copying them, so data has to
    // outlive it.
    juce::MemoryInputStream stream (data, false);
    juce::MidiFile file;
    int type = 0;
    // Everything below depends on a parsed file, so a failed read ends the test. The call also
    // stores the MIDI file format in type.
    ASSERT_TRUE (file.readFrom (stream, true, &type));
    EXPECT_EQ (type, 1);
    // A positive time format counts ticks per quarter note, and readFrom leaves the time stamps in
    // those ticks.
    EXPECT_EQ (file.getTimeFormat(), 480);
    ASSERT_EQ (file.getNumTracks(), 1);
    // A file without tempo events plays at the MIDI default of 120 beats per minute. At 480 ticks
    // per quarter note, the 240 ticks checked below last 0.25 seconds.
    juce::MidiMessageSequence tempos;
    file.findAllTempoEvents (tempos);
    EXPECT_EQ (tempos.getNumEvents(), 0);

    const auto& track = *file.getTrack (0);
    // Meta events such as the end of the track are left out, so the count below covers note
    // messages alone.
    std::vector<juce::MidiMessage> notes;
    for (const auto* event : track)
        if (event->message.isNoteOnOrOff())
            notes.push_back (event->message);
    // The size is asserted, not just expected, because the lines below index both entries.
    ASSERT_EQ (notes.size(), 2u);
    EXPECT_TRUE (notes[0].isNoteOn());
    EXPECT_EQ (notes[0].getChannel(), 2);
    EXPECT_EQ (notes[0].getNoteNumber(), 64);
    // 0.8 x 127 is 101.6, which the conversion rounds to a velocity of 102.
    EXPECT_EQ (notes[0].getVelocity(), juce::MidiMessage::floatValueToMidiByte (0.8f));
    EXPECT_DOUBLE_EQ (notes[0].getTimeStamp(), 0.0);
    EXPECT_TRUE (notes[1].isNoteOff());
    EXPECT_DOUBLE_EQ (notes[1].getTimeStamp(), 240.0);
}

TEST (PrepareSavedCheckRules, AutomationAndChangedParameters)
{
    const auto events = prepare::automationEvents();
    // The shape is asserted first, since the checks below read properties of element 0.
    ASSERT_TRUE (events.isArray());
    ASSERT_EQ (events.size(), 1);
    EXPECT_DOUBLE_EQ ((double) events[0]["time"], 0.1);
    EXPECT_EQ ((int) events[0]["instance"], 1);
    EXPECT_EQ (events[0]["id"].toString(), "gain");
    EXPECT_DOUBLE_EQ ((double) events[0]["value"], 0.93);

    // changedParameter returns the name of a parameter that no longer matches the first state, or
    // an empty string if they all match.
    const auto first = juce::JSON::parse (R"({"gain":0.32,"tone":0.5})");
    // A difference of 5.0e-7 counts as unchanged, while the 2.0e-6 in the next case is reported.
    EXPECT_EQ (prepare::changedParameter (first, juce::JSON::parse (R"({"gain":0.3200005,"tone":0.5})")), "");
    EXPECT_EQ (prepare::changedParameter (first, juce::JSON::parse (R"({"gain":0.320002,"tone":0.5})")), "gain");
    // A parameter missing from the second state counts as changed. With no state at all both are
    // missing, and "gain", the first in the object, is the one returned.
    EXPECT_EQ (prepare::changedParameter (first, juce::JSON::parse (R"({"gain":0.32})")), "tone");
    EXPECT_EQ (prepare::changedParameter (first, juce::var()), "gain");
    // A second state with more parameters than the first changes nothing the first froze.
    EXPECT_EQ (prepare::changedParameter (juce::JSON::parse ("{}"), first), "");
}
