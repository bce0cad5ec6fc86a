// The oscillogram as a component: selections, window requests and their debounce, keys, mouse
// and touch gestures, the controls, and what its plot draws where.
#include "viewers/Oscillogram.h"

#include "ViewerTestSupport.h"
#include "model/RunFolderFiles.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
using namespace lab::test::viewers;
using lab::test::openDescriptorsOn;
using lab::test::pumpMessages;
using lab::test::pumpMessagesUntil;

// Plot geometry of a 652 x 700 oscillogram: the plot is 652 x 372, its trace 600 px wide from x 46.
constexpr int oscillogramWidth = 652, oscillogramHeight = 700;

// The first sample sits at x 46 and the last at x 646, hence the division by length - 1: sample
// 500 of 1000 lands at 46 + 500 x 600 / 999 = 346.3. The length must be at least 2.
float xOfSample (juce::int64 sample, juce::int64 start, juce::int64 length)
{
    return 46.0f + (float) (sample - start) * 600.0f / (float) (length - 1);
}

// Holds an oscillogram of fixed size and counts its finished loads, which lets the helpers turn
// asynchronous requests into steps that return once the result is installed. The callback captures
// this, so an object must stay where it was built. A failed ASSERT inside a helper leaves just
// that helper; the test goes on.
struct Shown
{
    Shown()
    {
        oscillogram.setSize (oscillogramWidth, oscillogramHeight);
        oscillogram.onLoaded = [this] { ++loads; };
    }

    // Waits for the load, so it suits recordings that exist; tests of a missing or empty file call
    // selectRecording directly, because no load follows there. Note that keepView and timeline
    // come in the opposite order to selectRecording.
    void select (const juce::File& wav, bool keepView = false, const juce::File& timeline = {})
    {
        // Taken before the request, so that a load finishing early is still counted as the one
        // waited for.
        const int before = loads;
        oscillogram.selectRecording (wav, timeline, keepView);
        ASSERT_TRUE (oscillogram.loading);
        ASSERT_TRUE (pumpMessagesUntil ([&] { return loads > before; }, 10000));
    }

    // Returns after the debounce and the load have both run. Tests that look at the time in
    // between call setWindow themselves.
    void window (juce::int64 start, juce::int64 length)
    {
        const int before = loads;
        oscillogram.setWindow (start, length);
        ASSERT_TRUE (pumpMessagesUntil ([&] { return loads > before; }, 10000));
    }

    // The window last asked for, which changes as soon as a request is made. What has been loaded
    // is in installedWindow() and can lag behind it.
    std::pair<juce::int64, juce::int64> shown() const { return { oscillogram.windowStart, oscillogram.windowLength }; }

    // Finds the first direct child of the given type whose component name or button text matches.
    // An empty text takes the first child of that type, which is how the text editor and the combo
    // box are reached.
    template <typename Type>
    Type& child (const juce::String& text = {})
    {
        for (auto* c : oscillogram.getChildren())
            if (auto* typed = dynamic_cast<Type*> (c))
                if (text.isEmpty() || c->getName() == text || (dynamic_cast<juce::Button*> (c) != nullptr
                                                               && dynamic_cast<juce::Button*> (c)->getButtonText() == text))
                    return *typed;
        ADD_FAILURE() << "no child " << text;
        return *dynamic_cast<Type*> (oscillogram.getChildComponent (0));
    }

    void click (const juce::String& buttonText)
    {
        auto& button = child<juce::Button> (buttonText);
        ASSERT_TRUE (button.isEnabled()) << buttonText;
        // triggerClick posts the click as a message instead of running it here, so the short pump
        // is needed for the handler to run before the caller looks at the result.
        button.triggerClick();
        pumpMessages (5);
    }

    // Builds an event in the plot's own coordinates. The event counts as dragged when the two
    // positions differ, and the handlers are called directly, so no window on screen or real
    // pointer is involved.
    juce::MouseEvent mouse (juce::Point<float> at, juce::Point<float> down, int clicks = 1)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, {},
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &oscillogram.getPlot(), &oscillogram.getPlot(), now, down, now, clicks, at != down);
    }

    // The default y of 100 lies below the MIDI lane, where a press moves the cursor. Tests of
    // marker selection pass y 30 to land inside the lane.
    void press (float x, float y = 100.0f)
    {
        oscillogram.getPlot().mouseDown (mouse ({ x, y }, { x, y }));
    }

    // Paints into an image the size of the plot at one pixel per unit, so a probed pixel has the
    // same x and y as a mouse position or a result of xOfSample.
    juce::Image draw()
    {
        const auto bounds = oscillogram.getPlot().getLocalBounds();
        juce::Image image (juce::Image::ARGB, bounds.getWidth(), bounds.getHeight(), true);
        juce::Graphics g (image);
        oscillogram.paintWaveform (g, bounds.toFloat());
        return image;
    }

    lab::Oscillogram oscillogram;
    int loads = 0;
};

using Window = std::pair<juce::int64, juce::int64>;

TEST (Oscillogram, SelectionAndWindowRequests)
{
    Shown view;
    EXPECT_EQ (view.oscillogram.readoutText(), "Choose a recording. Drag to pan; double-tap or + to zoom.");
    EXPECT_EQ (view.oscillogram.getPlot().getBounds(), juce::Rectangle<int> (0, 192, 652, 372));

    view.oscillogram.selectRecording (lab::test::testStorageFolder().getChildFile ("missing.wav"), {}, false);
    EXPECT_FALSE (view.oscillogram.loading);
    EXPECT_EQ (view.oscillogram.readoutText(), "No recorded audio selected.");
    view.oscillogram.setWindow (0, 100); // ignored without a recording
    EXPECT_EQ (view.shown(), Window (0, 0));

    view.select (writeRecording ("thousand.wav", 2, 1000, ramp));
    EXPECT_FALSE (view.oscillogram.loading);
    EXPECT_EQ (view.oscillogram.totalFrames, 1000);
    EXPECT_EQ (view.shown(), Window (0, 1000));
    // A fresh selection puts the cursor in the middle, 1000 / 2. In the readout below, the end
    // time is that of the last sample, 999 / 48000 = 0.0208125 s, and the delta is the change from
    // sample 499 at 0.99 to sample 500 at 0.
    EXPECT_EQ (view.oscillogram.cursorSample, 500);
    EXPECT_EQ (view.oscillogram.readoutText().upToFirstOccurrenceOf ("\n", true, false),
               "0.000000-0.020813 s | 1000 frames | exact samples\n");
    EXPECT_TRUE (view.oscillogram.readoutText().contains ("#500 | 0.010416667 s | L 0.0000000 delta -0.9900000 | R "));
    EXPECT_TRUE (view.oscillogram.readoutText().endsWith ("MIDI input timing unavailable for this recording."));

    // Start and length change at once, clamped; the load follows 35 ms after the last request.
    view.oscillogram.setWindow (-100, 5);
    // The view widens a request of 5 samples to 8, while loadWindow itself accepts 5. The limit
    // therefore belongs to the component.
    EXPECT_EQ (view.shown(), Window (0, 8));
    // Shorter than the 35 ms debounce, so the first request is still waiting when the second
    // replaces it. A longer pause here would produce two loads.
    pumpMessages (20);
    const int before = view.loads;
    const auto lastRequest = juce::Time::getMillisecondCounterHiRes();
    view.oscillogram.setWindow (995, 8);
    EXPECT_EQ (view.shown(), Window (992, 8));
    EXPECT_EQ (view.oscillogram.readoutText(), "Loading 992-999 samples...");
    ASSERT_TRUE (pumpMessagesUntil ([&] { return view.loads > before; }, 5000));
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - lastRequest, 35.0);
    // More than twice the debounce, which gives a wrongly kept first request time to show up in
    // the count.
    pumpMessages (80);
    EXPECT_EQ (view.loads, before + 1); // one load for the burst
    EXPECT_EQ (view.oscillogram.installedWindow().start, 992);
    EXPECT_EQ (view.oscillogram.cursorSample, 996); // the old cursor lies outside: the window's middle

    // A recording of 3 frames: every window is all 3 samples.
    view.select (writeRecording ("three.wav", 1, 3, ramp));
    view.window (1, 2);
    // The smallest window of 8 samples gives way to the length of the file when the file is
    // shorter.
    EXPECT_EQ (view.shown(), Window (0, 3));
    EXPECT_TRUE (view.oscillogram.installedWindow().exact);
}

TEST (Oscillogram, KeepViewCarriesOnlyAZoomedWindow)
{
    const auto long48k = writeRecording ("a.wav", 1, 48000, ramp);
    const auto short1500 = writeRecording ("b.wav", 1, 1500, ramp);
    const auto long96k = writeRecording ("c.wav", 1, 96000, ramp);

    Shown view;
    view.select (long48k);
    view.window (1000, 1000);
    view.select (short1500, true);
    // A window of 1000 starting at 1000 would end at 2000 of 1500 frames, so the start moves to
    // 1500 - 1000 = 500. The cursor expected next is the middle, 500 + 500.
    EXPECT_EQ (view.shown(), Window (500, 1000)); // same length, start clamped
    EXPECT_EQ (view.oscillogram.cursorSample, 1000);

    view.window (200, 300);
    view.select (long96k, true);
    EXPECT_EQ (view.shown(), Window (200, 300));
    EXPECT_EQ (view.oscillogram.cursorSample, 350);

    view.select (long48k, false);
    EXPECT_EQ (view.shown(), Window (0, 48000));

    // An unzoomed view is not carried: the next recording loads whole.
    view.select (short1500, true);
    EXPECT_EQ (view.shown(), Window (0, 1500));

    // A typed centre time stays with a carried window and goes with any other selection.
    auto& centreTime = view.child<juce::TextEditor>();
    view.window (100, 200);
    centreTime.setText ("0.01");
    view.select (long48k, true);
    EXPECT_EQ (centreTime.getText(), "0.01");
    view.select (long96k, false);
    EXPECT_EQ (centreTime.getText(), "");
    centreTime.setText ("1.0");
    EXPECT_EQ (view.shown(), Window (0, 96000));
    // keepView alone does not save the typed time: the window covered the whole recording, so
    // nothing is carried and the text goes as well.
    view.select (short1500, true);
    EXPECT_EQ (centreTime.getText(), "");
    centreTime.setText ("1.0");
    // Called without the waiting helper, since an empty file starts no load.
    view.oscillogram.selectRecording ({}, {}, false);
    EXPECT_EQ (centreTime.getText(), "");
}

TEST (Oscillogram, ANewSelectionDropsTheLoadInFlight)
{
    const auto big = writeRecording ("big.wav", 2, 960000, ramp);
    const auto small = writeRecording ("small.wav", 1, 1000, ramp);
    Shown view;
    view.oscillogram.selectRecording (big, {}, false);
    view.select (small);
    // Leaves the longer load of 960000 frames time to report. If it were still delivered, the
    // count would reach 2 or the total would change to its length.
    pumpMessages (300);
    EXPECT_EQ (view.loads, 1);
    EXPECT_EQ (view.oscillogram.totalFrames, 1000);
}

TEST (Oscillogram, CancelEndsTheLoadAndItsReadsOfTheFile)
{
    const auto small = writeRecording ("small.wav", 1, 1000, ramp);
    const auto big = writeRecording ("big.wav", 2, 48000 * 60, ramp);
    Shown view;
    view.select (small);
    const int loaded = view.loads;

    // A requested window still waiting out its debounce never loads.
    view.oscillogram.setWindow (100, 200);
    view.oscillogram.cancelLoading();
    // Well past the 35 ms debounce, so a timer that survived the cancel would have started its
    // load by now.
    pumpMessages (100);
    EXPECT_EQ (view.loads, loaded);
    EXPECT_EQ (view.oscillogram.installedWindow().length, 1000);

    // A running load is interrupted and waited for: once cancel returns nothing reads the file,
    // and the window it was building is never installed. Cancelled at several moments of the load.
    for (int attempt = 0; attempt < 10; ++attempt)
    {
        view.oscillogram.selectRecording (big, {}, false);
        // An open descriptor proves that the loading thread has reached the file. Cancelling
        // earlier could pass without a running load to interrupt.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return openDescriptorsOn (big) > 0; }, 5000)) << attempt;
        // Sleeping, unlike pumping, lets the loading thread advance while no message is delivered
        // here. The attempts cancel 0 to 36 ms after the file was seen open, including moments
        // when a result may already be queued.
        juce::Thread::sleep (attempt * 4);
        view.oscillogram.cancelLoading();
        // Checked at once, with no pumping or waiting in between: cancelLoading must not return
        // before the reader has closed the file.
        EXPECT_EQ (openDescriptorsOn (big), 0) << attempt;
        EXPECT_FALSE (view.oscillogram.loading);
        // Delivers what the cancelled load may have posted, which must not be installed.
        pumpMessages (30);
        EXPECT_EQ (view.loads, loaded) << attempt;
    }
}

// An arrow pans by three quarters of the window, 750 of 1000 samples. Plus and minus halve and
// double the length about the cursor: 20500 - 250 = 20250 and 20500 - 1000 = 19500. Keys with a
// modifier are declined and change nothing, except for the Shift needed to type a plus.
TEST (OscillogramInput, KeysPanZoomAndGoHome)
{
    Shown view;
    view.select (writeRecording ("keys.wav", 1, 48000, ramp));
    const struct
    {
        const char* what;
        juce::KeyPress key;
        bool handled;
        Window window;
    } cases[] = {
        { "left", juce::KeyPress (juce::KeyPress::leftKey), true, { 19250, 1000 } },
        { "right", juce::KeyPress (juce::KeyPress::rightKey), true, { 20750, 1000 } },
        { "plus", juce::KeyPress ('=', juce::ModifierKeys::shiftModifier, '+'), true, { 20250, 500 } },
        { "equals", juce::KeyPress ('=', {}, '='), true, { 20250, 500 } },
        { "minus", juce::KeyPress ('-', {}, '-'), true, { 19500, 2000 } },
        { "home", juce::KeyPress (juce::KeyPress::homeKey), true, { 0, 48000 } },
        { "shift left", juce::KeyPress (juce::KeyPress::leftKey, juce::ModifierKeys::shiftModifier, 0), false, { 20000, 1000 } },
        { "ctrl home", juce::KeyPress (juce::KeyPress::homeKey, juce::ModifierKeys::ctrlModifier, 0), false, { 20000, 1000 } },
        { "letter", juce::KeyPress ('a', {}, 'a'), false, { 20000, 1000 } },
    };
    for (const auto& c : cases)
    {
        // Each key starts from the same window and cursor, because the previous one moved them.
        // The cursor is set after the load, as installing a window can move it to the middle.
        view.window (20000, 1000);
        view.oscillogram.cursorSample = 20500;
        EXPECT_EQ (view.oscillogram.getPlot().keyPressed (c.key), c.handled) << c.what;
        EXPECT_EQ (view.shown(), c.window) << c.what;
    }

    // Pressing Right at the end keeps the window at the end.
    view.window (47000, 1000);
    view.oscillogram.getPlot().keyPressed (juce::KeyPress (juce::KeyPress::rightKey));
    // Three quarters further would start at 47750; the start is held at 48000 - 1000.
    EXPECT_EQ (view.shown(), Window (47000, 1000));
}

TEST (OscillogramInput, PressDragDoubleTapAndWheel)
{
    Shown view;
    view.select (writeRecording ("mouse.wav", 1, 48000, ramp));
    view.window (10000, 1000);
    auto& plot = view.oscillogram.getPlot();

    // A press puts the cursor under the finger (halfway: 999 x 0.5 rounds up).
    view.press (346.0f);
    EXPECT_EQ (view.oscillogram.cursorSample, 10500);
    view.press (0.0f);
    // Positions beside the trace clamp to its first and last sample, so the cursor stays within
    // the window.
    EXPECT_EQ (view.oscillogram.cursorSample, 10000);
    view.press (2000.0f);
    EXPECT_EQ (view.oscillogram.cursorSample, 10999);

    // Dragging pans from 4 px on; the content follows the finger.
    view.press (300.0f);
    plot.mouseDrag (view.mouse ({ 303.0f, 100.0f }, { 300.0f, 100.0f }));
    EXPECT_EQ (view.shown(), Window (10000, 1000));
    plot.mouseDrag (view.mouse ({ 304.0f, 100.0f }, { 300.0f, 100.0f }));
    // One pixel is 1000 / 600 samples, so 4 px are 6.67, and the fraction is dropped: 10000 - 6 =
    // 9994. Moving right reveals earlier samples.
    EXPECT_EQ (view.shown(), Window (9994, 1000));
    plot.mouseDrag (view.mouse ({ 240.0f, 100.0f }, { 300.0f, 100.0f }));
    // 60 px to the left are 60 x 1000 / 600 = 100 samples, added to 10000 and not to the 9994 of
    // the previous drag event.
    EXPECT_EQ (view.shown(), Window (10100, 1000)); // measured from the window at the press
    view.window (10000, 1000);

    // Double-tap zooms in eightfold about the tapped sample.
    plot.mouseDoubleClick (view.mouse ({ 346.0f, 100.0f }, { 346.0f, 100.0f }, 2));
    EXPECT_EQ (view.oscillogram.cursorSample, 10500);
    // 1000 / 8 = 125 samples, and half of that rounded down is 62, so the window starts at 10500 -
    // 62.
    EXPECT_EQ (view.shown(), Window (10438, 125));
    view.window (10000, 1000);

    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 0.5f;
    plot.mouseWheelMove (view.mouse ({ 46.0f, 100.0f }, { 46.0f, 100.0f }), wheel);
    // The wheel first moves the cursor to the sample under the pointer, here 10000, and then
    // centres the halved window on it: 10000 - 250. The sample does not stay under the pointer, so
    // turning back does not restore the old window.
    EXPECT_EQ (view.shown(), Window (9750, 500));
    wheel.deltaY = -0.5f;
    plot.mouseWheelMove (view.mouse ({ 46.0f, 100.0f }, { 46.0f, 100.0f }), wheel);
    EXPECT_EQ (view.shown(), Window (9250, 1000)); // about the cursor at the pointer's sample 9750
}

TEST (OscillogramInput, ButtonsCentreTimeAndMidiMarkers)
{
    const auto wav = writeRecording ("take/output.wav", 1, 480000, ramp);
    writeTimeline (wav.getSiblingFile (lab::runFiles::midiTimeline), 48000.0, 480000, { 100, 500, 900, 200000 });
    Shown view;
    view.select (wav);
    EXPECT_EQ (view.oscillogram.selectedMidiIndex, 0);
    EXPECT_FALSE (view.child<juce::Button> ("< MIDI").isEnabled());
    EXPECT_TRUE (view.child<juce::Button> ("MIDI >").isEnabled());
    // The cursor is in the middle, at 240000, so the delta is 240000 - 100 = 239900 samples, or
    // 239900 / 48 = 4997.917 ms.
    EXPECT_TRUE (view.oscillogram.readoutText().contains ("\nMIDI host input ON C4 (60) / ch 1 #100 | cursor delta +239900 samples / 4997.917 ms"));

    // Clicks a button that must lead to a load and returns the window that follows. A button that
    // leaves the window alone would run into the timeout, so the ignored times below are clicked
    // directly.
    const auto clicked = [&] (const char* button) {
        const int before = view.loads;
        view.click (button);
        EXPECT_TRUE (pumpMessagesUntil ([&] { return view.loads > before; }, 5000)) << button;
        return view.shown();
    };
    // The size button centres on the cursor: 240000 - 64. The arrow buttons further down pan by
    // three quarters of the window like the keys, 96 of 128 samples.
    EXPECT_EQ (clicked ("128 samples"), Window (239936, 128));
    EXPECT_EQ (clicked ("-"), Window (239872, 256));
    EXPECT_EQ (clicked ("+"), Window (239936, 128));
    EXPECT_EQ (clicked ("<"), Window (239840, 128));
    EXPECT_EQ (clicked (">"), Window (239936, 128));
    EXPECT_EQ (clicked ("Full"), Window (0, 480000));

    // Go centres the window on a typed time, limited to the recording.
    view.window (0, 48000);
    auto& editor = view.child<juce::TextEditor>();
    editor.setText ("1e9");
    // The length stays and the start is limited to 480000 - 48000. The next time, 2.5 s, is sample
    // 120000, less half the window of 48000.
    EXPECT_EQ (clicked ("Go"), Window (432000, 48000));
    editor.setText ("2.5");
    EXPECT_EQ (clicked ("Go"), Window (96000, 48000));
    // Blank text, a number too large for a double and a number with trailing text all leave the
    // window as it is. The whole text has to be a finite number.
    for (const auto* ignored : { "", "  ", "1e999", "1e5x" })
    {
        editor.setText (ignored);
        view.child<juce::Button> ("Go").triggerClick();
        // Longer than the debounce, so a load requested by mistake would have begun.
        pumpMessages (60);
        EXPECT_EQ (view.shown(), Window (96000, 48000)) << ignored;
    }

    // The MIDI buttons step through the events and put each a quarter into the window.
    view.window (0, 1000);
    // The selection moves from the event at 100 to the one at 500, which is placed a quarter into
    // the window: 500 - 1000 / 4 = 250.
    EXPECT_EQ (clicked ("MIDI >"), Window (250, 1000));
    EXPECT_EQ (view.oscillogram.selectedMidiIndex, 1);
    EXPECT_EQ (view.oscillogram.cursorSample, 500);
    EXPECT_TRUE (view.child<juce::Button> ("< MIDI").isEnabled());

    // A press in the MIDI lane selects a marker within 10 px; farther away it moves the cursor.
    view.window (0, 1000);
    view.press (xOfSample (100, 0, 1000) + 9.0f, 30.0f);
    EXPECT_EQ (view.oscillogram.selectedMidiIndex, 0);
    // Selecting a marker leaves the cursor where it was, so the distance between the two can be
    // read.
    EXPECT_EQ (view.oscillogram.cursorSample, 500);
    EXPECT_FALSE (view.child<juce::Button> ("< MIDI").isEnabled());
    view.press (xOfSample (500, 0, 1000) + 11.0f, 30.0f);
    EXPECT_EQ (view.oscillogram.selectedMidiIndex, 0);
    // 11 px are 11 x 999 / 600 = 18.3 samples, so the press lands on 518 and the selection stays
    // as it was.
    EXPECT_EQ (view.oscillogram.cursorSample, 518);
    view.press (xOfSample (500, 0, 1000) - 9.0f, 30.0f);
    EXPECT_EQ (view.oscillogram.selectedMidiIndex, 1);
    EXPECT_EQ (view.oscillogram.cursorSample, 518);
    // Below the lane, or with the markers off, a press always moves the cursor.
    view.press (xOfSample (100, 0, 1000), 60.0f);
    EXPECT_EQ (view.oscillogram.cursorSample, 100);
    view.child<juce::ToggleButton> ("MIDI markers").setToggleState (false, juce::sendNotificationSync);
    // There is an event exactly at 900, so with the markers shown this press would have selected
    // it.
    view.press (xOfSample (900, 0, 1000), 30.0f);
    EXPECT_EQ (view.oscillogram.cursorSample, 900);
    EXPECT_EQ (view.oscillogram.selectedMidiIndex, 1);
}

// Colour tests of probed pixels.
bool isAmber (juce::Colour c) { return c.getRed() > 150 && c.getGreen() > 90 && c.getBlue() < 90 && c.getRed() > c.getGreen(); }
// The colour tests accept ranges because smoothed edges and blending shift the values; the
// background test below compares exactly, as nothing may be drawn there.
bool isOrangeRed (juce::Colour c) { return c.getRed() > 200 && c.getGreen() > 30 && c.getGreen() < 110 && c.getBlue() < 40; }
bool isLight (juce::Colour c) { return c.getBrightness() > 0.7f && c.getSaturation() < 0.2f; }
bool isGreen (juce::Colour c) { return c.getGreen() > 100 && c.getGreen() > c.getRed() + 40 && c.getGreen() > c.getBlue() + 20; }
bool isBackground (juce::Colour c) { return c == juce::Colour (0xff0a0a0f); }
// Orange-red pixels pass this test as well, so a probe for the right trace has to stay away from
// the NaN column.
bool isRightChannel (juce::Colour c) { return c.getRed() > 120 && c.getRed() > c.getGreen() + 60; }

// The left channel is silent but for one NaN and the right is a constant 0.5, so each probe has
// one expected cause. The left trace runs along the middle of its lane, near y 121, which leaves y
// 100 free for the cursor lines and the NaN column.
TEST (OscillogramPaint, MarkersAppearWhereTheyBelong)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const auto wav = writeRecording ("take/output.wav", 2, 1000, [=] (int c, int i) {
        if (c == 1)
            return 0.5f;
        return i == 300 ? nan : 0.0f;
    });
    writeTimeline (wav.getSiblingFile (lab::runFiles::midiTimeline), 48000.0, 1000, { 100 });

    Shown view;
    {
        const auto empty = view.draw();
        EXPECT_TRUE (isBackground (empty.getPixelAt (20, 20)));
        int light = 0; // "Recorded waveform" in the middle
        for (int x = 226; x < 426; ++x)
            for (int y = 170; y < 200; ++y)
                light += empty.getPixelAt (x, y).getBrightness() > 0.5f ? 1 : 0;
        // Bright pixels are counted over an area because the exact shape of the text depends on
        // the font.
        EXPECT_GT (light, 50);
    }

    view.select (wav);
    view.press (xOfSample (520, 0, 1000));
    view.oscillogram.setPlayCursorSample (760.0);

    // Lanes of the 372 px plot below the MIDI lane: y0 46, lane height 151; left lane's traces
    // from y 62.6 to 180.4, right lane's from 213.6 to 331.4 with the 0.5 level at y 218.
    auto image = view.draw();
    EXPECT_TRUE (isAmber (image.getPixelAt ((int) xOfSample (520, 0, 1000), 50))) << "cursor";
    EXPECT_TRUE (isLight (image.getPixelAt ((int) xOfSample (760, 0, 1000), 100))) << "play cursor";
    EXPECT_TRUE (isLight (image.getPixelAt ((int) xOfSample (760, 0, 1000), 48))) << "play cursor triangle";
    EXPECT_TRUE (isOrangeRed (image.getPixelAt ((int) xOfSample (300, 0, 1000), 100))) << "NaN column";
    EXPECT_TRUE (isGreen (image.getPixelAt ((int) xOfSample (100, 0, 1000), 22))) << "note-on marker";
    // The 0.5 level sits 54.5 px above the lane's centre at y 272.5, out of a half height of 58.9
    // px. Full height is therefore about 0.54 and not 1: the scale follows the level of the
    // recording.
    EXPECT_TRUE (isRightChannel (image.getPixelAt (400, 218))) << "right trace";
    EXPECT_TRUE (isBackground (image.getPixelAt (400, 100))) << "empty trace area";
    EXPECT_TRUE (isBackground (image.getPixelAt (xOfSample (600, 0, 1000), 50)));

    // A fixed scale below the level: the trace reaches the clip edge and the lane says so.
    view.child<juce::ComboBox>().setSelectedId (4, juce::sendNotificationSync);
    image = view.draw();
    int amber = 0;
    for (int x = 46; x < 646; ++x)
        for (int y = 214; y < 229; ++y)
            amber += isAmber (image.getPixelAt (x, y)) ? 1 : 0;
    EXPECT_GT (amber, 20) << "Beyond displayed range";
    view.child<juce::ComboBox>().setSelectedId (1, juce::sendNotificationSync);

    // While another window is requested, lanes show no traces.
    view.oscillogram.setWindow (0, 500);
    // Drawn without pumping messages, so the request is still pending and the loaded window is the
    // old one. Painting its traces would place them on the wrong time axis.
    image = view.draw();
    EXPECT_TRUE (isBackground (image.getPixelAt (400, 218)));
    EXPECT_FALSE (isOrangeRed (image.getPixelAt ((int) xOfSample (300, 0, 1000), 100)));
}

// With a single sample there is no distance to divide by, so the position cannot come from the
// formula in xOfSample; the line belongs at the trace's left edge, x 46.
TEST (OscillogramPaint, PlayCursorOfAOneFrameRecordingSitsAtTheTraceStart)
{
    Shown view;
    view.select (writeRecording ("one.wav", 1, 1, [] (int, int) { return 0.25f; }));
    EXPECT_EQ (view.shown(), Window (0, 1));
    view.oscillogram.setPlayCursorSample (0.0);
    EXPECT_EQ (view.oscillogram.playCursorSample, 0.0);
    const auto image = view.draw();
    EXPECT_TRUE (isLight (image.getPixelAt (46, 100)));

    view.oscillogram.setPlayCursorSample (std::numeric_limits<double>::quiet_NaN());
    // NaN and negative positions are both stored as -1, so later code has one value to test for.
    // Zero is a valid position, as shown above.
    EXPECT_EQ (view.oscillogram.playCursorSample, -1.0);
    view.oscillogram.setPlayCursorSample (-3.0);
    EXPECT_EQ (view.oscillogram.playCursorSample, -1.0);
}
} // namespace
