// The oscillogram's state: selecting a recording, the window model and the background loads.
#include "viewers/Oscillogram.h"

#include "viewers/CursorMarker.h"
#include "widgets/LabColourScheme.h"

#include <algorithm>
#include <cmath>

namespace lab
{
// Wires the controls to the window and MIDI operations. Until a load has installed a recording
// totalFrames is 0, and setWindow ignores requests.
Oscillogram::Oscillogram() : plot (*this)
{
    setOpaque (true);
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
    // Keeps an enclosing viewport from scrolling on drags that start here, since the plot uses
    // drags to pan.
    setViewportIgnoreDragFlag (true);

    addAndMakeVisible (plot);
    for (auto* button : { &fullButton, &zoomOutButton, &zoomInButton, &samples128Button, &backButton, &forwardButton,
                          &goButton, &previousMidiButton, &nextMidiButton })
        addAndMakeVisible (*button);
    addAndMakeVisible (midiMarkersToggle);
    addAndMakeVisible (centreTimeEditor);
    addAndMakeVisible (amplitudeBox);
    addAndMakeVisible (readout);

    fullButton.onClick = [this] { setWindow (0, totalFrames); };
    zoomOutButton.onClick = [this] { zoomAroundCursor (2.0); };
    zoomInButton.onClick = [this] { zoomAroundCursor (0.5); };
    // Starts 64 samples before the centre: a centre of 1000 shows samples 936 to 1063, unless
    // setWindow has to clamp.
    samples128Button.onClick = [this] { setWindow (zoomCentre() - 64, 128); };
    // Steps by three quarters of the window, so a quarter of the old view stays visible: 1000
    // samples move by 750.
    backButton.onClick = [this] { setWindow (windowStart - (juce::int64) (0.75 * (double) windowLength), windowLength); };
    forwardButton.onClick = [this] { setWindow (windowStart + (juce::int64) (0.75 * (double) windowLength), windowLength); };
    goButton.onClick = [this] { goToCentreTime(); };
    previousMidiButton.onClick = [this] { stepMidiSelection (-1); };
    nextMidiButton.onClick = [this] { stepMidiSelection (1); };
    previousMidiButton.setEnabled (false);
    nextMidiButton.setEnabled (false);

    midiMarkersToggle.setToggleState (true, juce::dontSendNotification);
    midiMarkersToggle.onClick = [this] { plot.repaint(); };

    centreTimeEditor.setTextToShowWhenEmpty ("Centre time (s)", juce::Colour (colours::secondaryText));
    centreTimeEditor.setInputRestrictions (20, "0123456789.eE+-");
    centreTimeEditor.onReturnKey = [this] { goButton.triggerClick(); };

    amplitudeBox.addItem ("Fit amplitude", 1);
    amplitudeBox.addItem ("+/-1.0", 2);
    amplitudeBox.addItem ("+/-0.5", 3);
    amplitudeBox.addItem ("+/-0.1", 4);
    amplitudeBox.addItem ("+/-0.01", 5);
    amplitudeBox.addItem ("+/-0.001", 6);
    amplitudeBox.setSelectedId (1, juce::dontSendNotification);
    amplitudeBox.onChange = [this] { plot.repaint(); };

    readout.setFont (juce::Font (11.0f));
    readout.setColour (juce::Label::textColourId, juce::Colour (colours::secondaryText));
    readout.setJustificationType (juce::Justification::topLeft);
    readout.setText ("Choose a recording. Drag to pan; double-tap or + to zoom.", juce::dontSendNotification);

    setSize (360, 500);
}

Oscillogram::~Oscillogram()
{
    // Must happen while the members are still alive, so that the timer and the pool are quiet
    // before they are destroyed.
    cancelLoading();
}

void Oscillogram::cancelLoading()
{
    // The timer stops first so that it cannot queue another load. The generation moves on before
    // the wait, so the running job finds itself stale and can end early, and an install already
    // posted is rejected.
    stopTimer();
    loadGeneration->fetch_add (1);
    loadPool.removeAllJobs (true, 2000);
    loading = false;
}

void Oscillogram::selectRecording (const juce::File& wavFile, const juce::File& timelineFile, bool keepView)
{
    // The view is captured before the fields below are reset. If totalFrames is 0 because the
    // previous selection has not been installed yet, the view remembered earlier stays, so
    // stepping quickly through recordings still carries the last one shown.
    if (! keepView)
        rememberedView = {};
    else if (totalFrames > 0)
        rememberedView = { true, windowStart > 0 || (windowLength > 0 && windowLength < totalFrames),
                           windowStart, windowLength, cursorSample, selectedMidiIndex };

    loadGeneration->fetch_add (1);
    stopTimer();

    recordingFile = wavFile;
    midiTimelineFile = timelineFile;
    // An empty window also drops the old transition report and MIDI timeline, which startLoad
    // would otherwise hand to the new recording's load as caches.
    installed = std::make_shared<const Window>();
    timelineHasExpressiveEvents = false;
    totalFrames = 0;
    playCursorSample = -1.0;
    sampleRate = 0.0;

    const bool carryWindow = rememberedView.valid && rememberedView.zoomed;
    // A typed centre time belongs to the window it centred: it goes with a window not carried over.
    if (! carryWindow)
        centreTimeEditor.setText ({}, false);
    windowStart = carryWindow ? std::max<juce::int64> (0, rememberedView.start) : 0;
    windowLength = carryWindow ? std::max<juce::int64> (1, rememberedView.length) : 0;
    cursorSample = rememberedView.valid ? rememberedView.cursor : -1;
    selectedMidiIndex = rememberedView.valid ? rememberedView.midiIndex : -1;

    previousMidiButton.setEnabled (false);
    nextMidiButton.setEnabled (false);

    loading = recordingFile.existsAsFile();
    readout.setText (loading ? "Loading oscillogram..." : "No recorded audio selected.", juce::dontSendNotification);
    plot.repaint();

    // A selection loads at once; only window requests go through the debounce timer.
    if (loading)
        startLoad();
}

void Oscillogram::setWindow (juce::int64 start, juce::int64 length)
{
    if (totalFrames <= 0)
        return;

    // The length is settled before the start, whose upper limit depends on it. In a recording of
    // 100000 frames, start 99999 with length 2 becomes start 99992 with length 8; a recording of 4
    // frames is always shown whole.
    const auto minimumLength = std::min<juce::int64> (8, totalFrames);
    const auto newLength = length >= minimumLength ? std::min (length, totalFrames) : minimumLength;
    const auto newStart = start < 0 ? 0 : std::min (start, totalFrames - newLength);
    // Both change together: a waiter that sees the new start also sees the new length.
    windowStart = newStart;
    windowLength = newLength;

    // Raised here rather than when the load starts, so a load already running cannot install its
    // older window during the debounce.
    loadGeneration->fetch_add (1);
    // JUCE's timer thread subtracts the time since its last wake-up from a restarted timer, so a
    // restart alone can fire early: the callback checks the deadline and waits out the rest.
    loadDueAt = juce::Time::getMillisecondCounterHiRes() + debounceMs;
    startTimer (debounceMs);

    readout.setText ("Loading " + juce::String (windowStart) + "-" + juce::String (windowStart + windowLength - 1)
                         + " samples...",
                     juce::dontSendNotification);
}

void Oscillogram::setPlayCursorSample (double sample)
{
    const double value = playCursorValue (sample);
    if (value == playCursorSample)
        return;
    playCursorSample = value;
    plot.repaint();
}

void Oscillogram::timerCallback()
{
    const double remaining = loadDueAt - juce::Time::getMillisecondCounterHiRes();
    if (remaining > 0.0)
    {
        // Rounded up so that the next callback does not come before the deadline: 12.3 ms left
        // waits 13.
        startTimer ((int) std::ceil (remaining));
        return;
    }
    // A JUCE timer repeats until stopped; this makes each request load once.
    stopTimer();
    startLoad();
}

void Oscillogram::startLoad()
{
    // A timeout of 0 signals the running job without blocking the message thread. The pool has one
    // thread, so the new job begins only after the old one has left it.
    loadPool.removeAllJobs (true, 0);
    loading = true;

    LoadRequest request;
    request.owner = this;
    request.generation = loadGeneration->load();
    // Sharing the counter lets the job check its generation even if the component is gone by then.
    request.counter = loadGeneration;
    request.wavFile = recordingFile;
    request.midiTimelineFile = midiTimelineFile;
    request.start = windowStart;
    request.length = windowLength;
    // Another window of the same recording reuses the report and timeline already installed; after
    // a new selection both are null.
    request.reportCache = installed->discontinuities;
    request.timelineCache = installed->midiTimeline;
    request.remembered = rememberedView;
    request.keepWindow = rememberedView.valid && rememberedView.zoomed;

    loadPool.addJob ([request = std::move (request)]() mutable { loadJob (std::move (request)); });
}

// Runs on the pool thread and touches only its own request, never the component's fields.
void Oscillogram::loadJob (LoadRequest request)
{
    auto window = std::make_shared<const Window> (loadWindow (request.wavFile, request.start, request.length,
                                                              request.counter, request.generation, request.reportCache,
                                                              request.timelineCache, request.midiTimelineFile,
                                                              request.keepWindow));
    if (request.counter->load() != request.generation)
        return;

    // The install runs later on the message thread. By then the component may be deleted, which
    // the safe pointer shows, or a newer request may exist, which installWindow checks again.
    juce::MessageManager::callAsync (
        [owner = request.owner, generation = request.generation, window = std::move (window),
         remembered = request.remembered]() mutable {
            if (auto* oscillogram = owner.getComponent())
                oscillogram->installWindow (generation, std::move (window), remembered);
        });
}

void Oscillogram::installWindow (juce::int64 generation, std::shared_ptr<const Window> window,
                                 const RememberedView& remembered)
{
    if (window == nullptr || loadGeneration->load() != generation)
        return;

    loading = false;
    // The carried view is used up by the first install; from then on the live cursor and selection
    // count.
    rememberedView = {};

    // Taken before the old window is released, and afterwards only compared, never dereferenced.
    const auto* previousTimeline = installed->midiTimeline.get();
    installed = std::move (window);
    totalFrames = installed->totalFrames;
    sampleRate = installed->sampleRate;
    // The loaded window replaces the requested one, since the loader may have clamped it or turned
    // length 0 into the whole recording.
    windowStart = installed->start;
    windowLength = installed->length;

    const auto inWindow = [this] (juce::int64 sample) { return sample >= windowStart && sample < windowStart + windowLength; };
    // A remembered cursor wins if it lies in the window, then the current one; otherwise the
    // middle is used, such as 1100 for start 1000 and length 200.
    if (remembered.valid && remembered.cursor >= 0 && inWindow (remembered.cursor))
        cursorSample = remembered.cursor;
    else if (! inWindow (cursorSample))
        cursorSample = windowStart + windowLength / 2;

    const auto& timeline = installed->midiTimeline;
    const int eventCount = timeline != nullptr ? (int) timeline->events.size() : 0;
    if (eventCount > 0)
    {
        // The index is carried over, not the event itself, so it is limited to the new timeline:
        // index 12 among 5 events selects 4.
        if (remembered.valid && remembered.midiIndex >= 0)
            selectedMidiIndex = std::min (remembered.midiIndex, eventCount - 1);
        else if (selectedMidiIndex < 0)
            selectedMidiIndex = 0;
        else
            selectedMidiIndex = std::min (selectedMidiIndex, eventCount - 1);
    }
    else
    {
        selectedMidiIndex = -1;
    }
    updateMidiButtons (eventCount);

    // The timeline is shared by every window of a recording: scan it once.
    if (timeline.get() != previousTimeline)
        timelineHasExpressiveEvents = false;
    // With an unchanged timeline the earlier flag stays valid and the scan is skipped; otherwise
    // one matching event settles it.
    if (timeline != nullptr && timeline.get() != previousTimeline)
        for (const auto& event : timeline->events)
            if (event.type == "mpe_zone" || midi::isContinuousEvent (event.type))
            {
                timelineHasExpressiveEvents = true;
                break;
            }

    updateReadout();
    plot.repaint();
    // Called last, so the callback sees the complete new state.
    if (onLoaded)
        onLoaded();
}

void Oscillogram::updateMidiButtons (int eventCount)
{
    // Each button is enabled only while a neighbour exists on its side: with 3 events and index 0,
    // only the next button works.
    previousMidiButton.setEnabled (eventCount > 0 && selectedMidiIndex > 0);
    nextMidiButton.setEnabled (eventCount > 0 && selectedMidiIndex + 1 < eventCount);
}
} // namespace lab
