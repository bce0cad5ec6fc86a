#pragma once

#include "analysis/ClickDetector.h"
#include "model/MidiTimeline.h"
#include "widgets/PageWheel.h"
#include "widgets/TouchTextEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace lab
{
// The evidence pane's oscillogram: a window of one recorded WAV file, sample-exact or as a
// per-column min/max envelope, with the recording's transition suspects, the host MIDI the pass
// delivered, the audition play cursor and a readout of the value under the cursor.
//
// Threading: every member function except loadWindow runs on the message thread, which owns all
// state. Windows are built by loadWindow on the component's one low-priority pool thread from a
// captured request; the job reads only that request, the shared generation counter and the shared
// caches (transition report, MIDI timeline) and hands its result back through a posted install
// that holds a safe pointer and the generation it was started with. Every selection, window
// request, cancelLoading and the destructor increment the generation, so a stale load stops at
// its next check and its result is never installed. Nothing ever waits for a running load except
// cancelLoading and the destructor.
class Oscillogram : public juce::Component, private juce::Timer
{
public:
    using GenerationCounter = std::atomic<juce::int64>;

    // One loaded window of a recording. Built once on the loading thread, then shared read-only.
    struct Window
    {
        juce::int64 totalFrames = 0;
        juce::int64 start = 0;
        juce::int64 length = 0;
        double sampleRate = 0.0;
        double peak = 0.0;  // largest finite |sample| over the window's channels; 0 when none
        bool exact = false; // one column per sample (length <= exactLimit)
        juce::String error; // empty on success

        // Per shown channel (at most two), one entry per column.
        std::vector<std::vector<float>> minimum;      // +inf where the column held no finite sample
        std::vector<std::vector<float>> maximum;      // -inf where none
        std::vector<std::vector<uint8_t>> nonfinite;  // 1 where the column held a NaN or an infinity

        std::shared_ptr<const DiscontinuityReport> discontinuities; // of the whole recording
        std::shared_ptr<const midi::Timeline> midiTimeline;         // delivered MIDI of the recording

        int channels() const noexcept { return (int) minimum.size(); }
        int columns() const noexcept { return minimum.empty() ? 0 : (int) minimum.front().size(); }
    };

    // The view carried from one recording to the next by a keep-view selection.
    struct RememberedView
    {
        bool valid = false;
        bool zoomed = false; // the window did not cover the whole recording
        juce::int64 start = 0;
        juce::int64 length = 0;
        juce::int64 cursor = -1;
        int midiIndex = -1;
    };

    // The drawing surface: paints the waveform, pans on drag, zooms on keys, wheel and double-tap.
    class Plot : public juce::Component
    {
    public:
        explicit Plot (Oscillogram& owner);

        void paint (juce::Graphics& g) override;
        bool keyPressed (const juce::KeyPress& key) override;
        void mouseDown (const juce::MouseEvent& e) override;
        void mouseDrag (const juce::MouseEvent& e) override;
        void mouseDoubleClick (const juce::MouseEvent& e) override;
        void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

    private:
        Oscillogram& oscillogram;
        juce::int64 dragAnchor = 0; // window start at the last press
        touchScroll::PageWheel pageWheel;
    };

    static constexpr juce::int64 exactLimit = 4096;   // longest window drawn sample by sample
    static constexpr int envelopeColumns = 2048;      // columns of a min/max window
    static constexpr int readBlockFrames = 32768;     // frames decoded per read
    static constexpr int debounceMs = 35;             // quiet time before a requested window loads
    static constexpr int dragThresholdPx = 4;         // a drag pans from this distance on

    Oscillogram();
    ~Oscillogram() override;

    // Selects a recording (an empty or missing WAV clears the view). The default MIDI-timeline
    // file means the WAV's sibling "midi-timeline.json". keepView carries a zoomed window, the
    // cursor and the selected MIDI event over to the new recording.
    void selectRecording (const juce::File& wavFile, const juce::File& midiTimelineFile, bool keepView);

    // Ends the load in progress: no requested window loads, the running job is interrupted and
    // waited for (up to 2000 ms) and its result is never installed. The shown state stays.
    void cancelLoading();

    // Asks for another window of the shown recording (clamped to it, at least min(8, frames)
    // long); start and length change together at once, the load follows 35 ms after the last
    // request.
    void setWindow (juce::int64 start, juce::int64 length);

    // Sets the audition play cursor (a sample position; anything not finite or negative hides it)
    // and repaints the plot only when the value changed.
    void setPlayCursorSample (double sample);

    // Builds one window on the calling thread. The caches are filled when empty and become the
    // window's transition report and MIDI timeline; keepWindow keeps the requested length when the
    // start has to be clamped. Returns an empty window when the generation moved on.
    static Window loadWindow (const juce::File& wavFile, juce::int64 start, juce::int64 length,
                              const std::shared_ptr<GenerationCounter>& generationCounter, juce::int64 generation,
                              std::shared_ptr<const DiscontinuityReport>& reportCache,
                              std::shared_ptr<const midi::Timeline>& timelineCache,
                              const juce::File& midiTimelineFile, bool keepWindow);

    // Drawing, gestures and readout.
    void paintWaveform (juce::Graphics& g, juce::Rectangle<float> bounds);
    void setCursorFromX (float x);
    bool hitMidiMarker (juce::Point<float> point);
    void zoomAroundCursor (double factor);
    void goToCentreTime();
    void updateReadout();

    void paint (juce::Graphics& g) override;
    void resized() override;

    Plot& getPlot() noexcept { return plot; }
    const Window& installedWindow() const noexcept { return *installed; }
    juce::String readoutText() const { return readout.getText(); }

    // Called after every installed load; set by the self-checks.
    std::function<void()> onLoaded;

private:
    struct LoadRequest
    {
        juce::Component::SafePointer<Oscillogram> owner;
        juce::int64 generation = 0;
        std::shared_ptr<GenerationCounter> counter;
        juce::File wavFile, midiTimelineFile;
        juce::int64 start = 0, length = 0;
        std::shared_ptr<const DiscontinuityReport> reportCache;
        std::shared_ptr<const midi::Timeline> timelineCache;
        RememberedView remembered;
        bool keepWindow = false;
    };

    void timerCallback() override;
    void startLoad();
    double loadDueAt = 0.0; // high-resolution millisecond counter value at which the requested window loads
    static void loadJob (LoadRequest request);
    void installWindow (juce::int64 generation, std::shared_ptr<const Window> window, const RememberedView& remembered);

    void stepMidiSelection (int direction);
    void updateMidiButtons (int eventCount);
    juce::int64 zoomCentre() const noexcept;
    bool midiLaneShown() const noexcept;

    Plot plot;
    juce::ThreadPool loadPool { 1, 0, juce::Thread::Priority::low };
    std::shared_ptr<GenerationCounter> loadGeneration = std::make_shared<GenerationCounter> (0);
    juce::File recordingFile, midiTimelineFile;
    std::shared_ptr<const Window> installed = std::make_shared<const Window>();
    RememberedView rememberedView;
    bool timelineHasExpressiveEvents = false; // an mpe_zone or continuous event anywhere in it

public:
    // State, read by the screen and the self-checks; changed only through the operations above
    // (the screen writes the play cursor through setPlayCursorSample).
    juce::int64 totalFrames = 0;
    juce::int64 windowStart = 0;
    juce::int64 windowLength = 0; // 0 asks the next load for the whole recording
    juce::int64 cursorSample = -1;
    double sampleRate = 0.0;
    double playCursorSample = -1.0;
    int selectedMidiIndex = -1;
    bool loading = false;

private:
    juce::TextButton fullButton { "Full" }, zoomOutButton { "-" }, zoomInButton { "+" },
        samples128Button { "128 samples" }, backButton { "<" }, forwardButton { ">" }, goButton { "Go" },
        previousMidiButton { "< MIDI" }, nextMidiButton { "MIDI >" };
    juce::ToggleButton midiMarkersToggle { "MIDI markers" };
    touchScroll::TextEditor centreTimeEditor;
    juce::ComboBox amplitudeBox;
    juce::Label readout;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Oscillogram)
};
} // namespace lab
