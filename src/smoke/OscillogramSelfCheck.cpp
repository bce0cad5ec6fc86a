// The oscillogram self-check: the window builder against fixtures whose every sample is known,
// then the screen's own oscillogram loading them in the background, with previews, the
// MIDI-to-cursor readout and the play cursor checked after each installed window.
#include "smoke/OscillogramSelfCheck.h"

#include "model/Json.h"
#include "model/RunFolderFiles.h"
#include "smoke/PlayCursorCheck.h"
#include "smoke/SmokeReporting.h"
#include "smoke/ViewerWait.h"
#include "ui/MobileLab.h"
#include "viewers/Oscillogram.h"

#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>

namespace lab::smoke
{
namespace
{
// The WAV header gets this rate, and the timeline's "sample_rate" has to agree with it: the window
// checks expect a 44100 Hz timeline beside this audio to be refused.
constexpr double fixtureRate = 48000.0;
constexpr int onsetFrames = 16;

// The phase-step sine: its phase turns by pi at phaseStepSample (double sine, float scaling).
float phaseStepSine (int i)
{
    // Adding pi negates the sine, so the wave jumps from about 0.54 at sample 4095 to about -0.57
    // at 4096, while neighbours elsewhere differ by at most about 0.056 (0.7 * 0.08).
    const double phase = i < phaseStepSample ? 0.0 : juce::MathConstants<double>::pi;
    return (float) std::sin (0.08 * i + phase) * 0.7f;
}

juce::var object (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    // The object is reference counted; the var returned below takes the reference that keeps it
    // alive.
    auto* o = new juce::DynamicObject();
    for (const auto& [key, value] : properties)
        o->setProperty (key, value);
    return juce::var (o);
}

juce::var noteEvent (int sample, const char* type, double velocity)
{
    return object ({ { "sample", sample },
                     { "type", type },
                     { "channel", 1 },
                     { "note", 60 },
                     { "velocity", velocity },
                     { "instances", juce::Array<juce::var> { 0 } } });
}

// A copy of the written document made from its one-line text.
juce::var reparsed (const juce::var& document)
{
    // Copying a juce::var that holds an object only shares that object, so the round trip through
    // text is what gives a separate tree to edit.
    juce::String error;
    auto copy = lab::parseJsonText (juce::JSON::toString (document, true), error);
    lab::require (error.isEmpty() && copy.isObject(), "Cannot write oscillogram fixture");
    return copy;
}

// The copy with another events array, re-added as the last key.
void replaceEvents (juce::var& document, const juce::Array<juce::var>& events)
{
    // A juce::DynamicObject keeps a replaced key in its old place, so the key is removed first.
    // The document must hold an object, which reparsed has already required.
    document.getDynamicObject()->removeProperty ("events");
    lab::setJsonProperty (document, "events", events);
}

void writeStereoWav (const juce::File& file, const juce::AudioBuffer<float>& buffer, const juce::String& failure)
{
    // juce::FileOutputStream opens an existing file at its end, so without the deletion a second
    // run would append to the old WAV.
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file, 32768);
    lab::require (stream->openedOk(), failure);
    juce::WavAudioFormat wav;
    // JUCE stores 32-bit WAV samples as floats, which lets the NaN and the exact sample values
    // survive the trip through the file. If no writer is made, the stream is still held by its
    // unique_ptr.
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), fixtureRate, 2, 32, {}, 0));
    lab::require (writer != nullptr, failure);
    stream.release(); // the writer owns it now
    lab::require (writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples()), failure);
    // Flushing here lets a failed write be reported, which the writer's destructor could not do.
    lab::require (writer->flush(), failure);
}

juce::var timelineDocument()
{
    // The note-on lies 12 samples before the phase step (4096 - 4084), the distance the preview
    // readout is later required to show. The event counts must follow the number of events listed.
    return object ({ { "schema_version", 1 },
                     { "reference", "host_input_samples" },
                     { "sample_rate", 48000 },
                     { "frames", phaseStepFrames },
                     { "events", juce::Array<juce::var> { noteEvent (4084, "note_on", 0.75), noteEvent (4144, "note_off", 0.0) } },
                     { "scheduled_event_count", 2 },
                     { "delivered_event_count", 2 } });
}

lab::Oscillogram::Window windowOf (const juce::File& wav, juce::int64 start, juce::int64 length,
                                   const juce::File& timelineFile = {})
{
    // Each call starts with empty caches, so no window can reuse the discontinuity report or
    // timeline of an earlier check. The counter holds the same generation, 0, that is passed to
    // the loader.
    auto counter = std::make_shared<lab::Oscillogram::GenerationCounter> (0);
    std::shared_ptr<const lab::DiscontinuityReport> reportCache;
    std::shared_ptr<const lab::midi::Timeline> timelineCache;
    return lab::Oscillogram::loadWindow (wav, start, length, counter, 0, reportCache, timelineCache, timelineFile, false);
}

bool hasCandidateAt (const lab::Oscillogram::Window& window, juce::int64 sample)
{
    // A window without a report counts as having no candidate; otherwise the position must match
    // to the sample.
    if (window.discontinuities == nullptr)
        return false;
    for (const auto& candidate : window.discontinuities->candidates)
        if (candidate.sample == sample)
            return true;
    return false;
}

bool lastMaximumIsPeak (const lab::Oscillogram::Window& window)
{
    // The sizes are tested before back(), which is undefined on an empty vector. Exact equality is
    // intended: the peak of 0.95 stands above the sine's 0.7 and must come through unrounded.
    return window.channels() > 0 && window.columns() > 0 && window.maximum[0].back() == phaseStepLastPeak;
}

bool nonfiniteAt (const lab::Oscillogram::Window& window, int channel, int column)
{
    // The column is relative to the window: an envelope bin in the overview, an offset from the
    // start in an exact window.
    return window.channels() > channel && window.columns() > column && window.nonfinite[(size_t) channel][(size_t) column] != 0;
}

// The step callback on the screen's oscillogram: one step per installed window (the fourth ends
// the check), each waited for at most viewerLoadTimeoutMs.
class OscillogramPreviewSteps : private juce::Timer
{
public:
    OscillogramPreviewSteps (MobileLab& screenToCheck, const juce::File& checkFolder)
        : screen (&screenToCheck), folder (checkFolder), onsetFile (checkFolder.getChildFile ("note-on.wav"))
    {
    }

    ~OscillogramPreviewSteps() override { stopTimer(); }

    void waitForLoad()
    {
        // Each window gets a fresh deadline. The timer only polls it, so a timeout is noticed at
        // the first tick after it has passed.
        deadline = juce::Time::getMillisecondCounterHiRes() + viewerLoadTimeoutMs;
        startTimer (viewerPollIntervalMs * 10);
    }

    void windowInstalled()
    {
        // Windows that arrive after the check has passed, failed or timed out are ignored, as are
        // those after the screen is gone.
        auto* owner = screen.getComponent();
        if (owner == nullptr || finished)
            return;
        stopTimer();
        // A failed requirement inside a step arrives here as an exception and becomes the check's
        // failure report, instead of escaping into the oscillogram's callback.
        try
        {
            if (runStep (owner->evidence.oscillogram))
                waitForLoad();
        }
        catch (const std::exception& error)
        {
            end();
            reportFailure (error.what());
        }
    }

private:
    void timerCallback() override
    {
        if (finished || juce::Time::getMillisecondCounterHiRes() < deadline)
            return;
        end();
        reportFailure (viewerTimeoutMessage);
    }

    void end()
    {
        finished = true;
        stopTimer();
    }

    // True when the step asked for another window.
    bool runStep (lab::Oscillogram& oscillogram)
    {
        // The name is picked before the step advances. Steps 2 and 3 share "sample-stems.png": the
        // onset file is previewed there as first loaded and then as the narrow window.
        const char* const previews[] = { "overview.png", "sample-detail.png", "sample-stems.png" };
        savePreview (oscillogram, folder.getChildFile (previews[juce::jmin (step, 2)]),
                                "Cannot save oscillogram preview");
        switch (step)
        {
            case 0:
                // The step moves on before the window is requested, so the callback for that
                // window enters the next case. Samples 4080 to 4207 take in both note edges, the
                // phase step and the NaN.
                step = 1;
                oscillogram.setWindow (4080, 128);
                return true;
            case 1:
                // At 48000 Hz, 12 samples last 12 / 48000 s, which is 0.250 ms.
                lab::require (oscillogram.readoutText().contains ("+12 samples / 0.250 ms"),
                              "MIDI-to-cursor sample/millisecond delta is incorrect");
                // The narrow size stays for the later steps, as nothing here sets it back.
                oscillogram.setSize (320, 500);
                savePreview (oscillogram, folder.getChildFile ("phone-detail.png"),
                                        "Cannot save narrow oscillogram preview");
                step = 2;
                oscillogram.selectRecording (onsetFile, folder.getChildFile ("onset-midi.json"), false);
                return true;
            case 2:
                step = 3;
                // Samples 2 to 9 include frame 8, where both the onset and its note-on lie, hence
                // the zero delta required next.
                oscillogram.setWindow (2, 8);
                return true;
            default:
                lab::require (oscillogram.readoutText().contains ("+0 samples / 0.000 ms"),
                              "Onset stem did not align with MIDI");
                // Sample 5 lies inside the window of samples 2 to 9; a cursor outside it would
                // leave no difference to find.
                checkPlayCursorRendering (oscillogram, 5.0, "Oscillogram play cursor did not render or clear cleanly");
                end();
                reportSuccess (oscillogramSuccessLine());
                return false;
        }
    }

    // This becomes null when the screen is deleted, so a late callback does not reach a dead
    // component.
    juce::Component::SafePointer<MobileLab> screen;
    juce::File folder, onsetFile;
    int step = 0;
    double deadline = 0.0;
    bool finished = false;
};
} // namespace

float phaseStepLeftSample (int i)
{
    return i == phaseStepFrames - 1 ? phaseStepLastPeak : phaseStepSine (i);
}

void writePhaseStepFixtures (const juce::File& folder)
{
    juce::AudioBuffer<float> buffer (2, phaseStepFrames);
    for (int i = 0; i < phaseStepFrames; ++i)
    {
        const auto sample = phaseStepSine (i);
        buffer.setSample (0, i, sample);
        buffer.setSample (1, i, -sample);
    }
    // Both special samples are set after the loop, which would otherwise overwrite them with the
    // sine.
    buffer.setSample (0, phaseStepFrames - 1, phaseStepLastPeak);
    buffer.setSample (1, phaseStepNanSample, std::numeric_limits<float>::quiet_NaN());
    writeStereoWav (folder.getChildFile ("phase-step.wav"), buffer, "Cannot write oscillogram fixture");
    lab::writeJsonFileAtomically (folder.getChildFile (lab::runFiles::midiTimeline), timelineDocument());
}

void writeOnsetFixtures (const juce::File& folder)
{
    juce::AudioBuffer<float> buffer (2, onsetFrames);
    // A new juce::AudioBuffer is not zeroed, and frames 0 to 7 must be silent for the onset at 8
    // to be the first nonzero sample.
    buffer.clear();
    for (int channel = 0; channel < 2; ++channel)
    {
        buffer.setSample (channel, 8, 0.23f);
        for (int i = 9; i < onsetFrames; ++i)
            buffer.setSample (channel, i, 0.36f);
    }
    writeStereoWav (folder.getChildFile ("note-on.wav"), buffer, "Cannot write onset fixture");

    // The frame and event counts are changed along with the events, so that the document describes
    // the 16-frame file and its single note.
    auto onset = reparsed (timelineDocument());
    lab::setJsonProperty (onset, "frames", onsetFrames);
    lab::setJsonProperty (onset, "scheduled_event_count", 1);
    lab::setJsonProperty (onset, "delivered_event_count", 1);
    replaceEvents (onset, { noteEvent (8, "note_on", 0.75) });
    lab::writeJsonFileAtomically (folder.getChildFile ("onset-midi.json"), onset);
}

void checkOscillogramWindows (const juce::File& folder)
{
    const auto wav = folder.getChildFile ("phase-step.wav");

    // The phase-step fixtures must already be in the folder. A length of 0 asks for the whole
    // file, which the next check confirms as 8192 frames.
    const auto overview = windowOf (wav, 0, 0);
    lab::require (overview.error.isEmpty() && ! overview.exact && overview.length == phaseStepFrames
                      && lastMaximumIsPeak (overview),
                  "Overview discarded the final transient");
    lab::require (hasCandidateAt (overview, phaseStepSample), "Waveform did not mark the injected phase-reversal transition");
    // Integer division finds the bin holding the NaN, provided the columns divide the frames
    // evenly. With 1024 columns, for example, a bin would span 8 frames and 4110 / 8 would give
    // column 513.
    const int nanColumn = phaseStepNanSample / (phaseStepFrames / lab::Oscillogram::envelopeColumns);
    lab::require (nonfiniteAt (overview, 1, nanColumn) && std::isfinite (overview.minimum[1][(size_t) nanColumn])
                      && std::isfinite (overview.maximum[1][(size_t) nanColumn]),
                  "Mixed nonfinite bin discarded its finite extrema");
    const auto& timeline = overview.midiTimeline;
    lab::require (timeline != nullptr && timeline->valid && timeline->events.size() == 2
                      && timeline->events[0].sample == 4084 && timeline->events[1].sample == 4144,
                  "MIDI input edges were not retained at their exact sample positions");

    auto mismatched = reparsed (timelineDocument());
    lab::setJsonProperty (mismatched, "sample_rate", 44100);
    // The temporary document lives until the end of this statement, so the array pointer stays
    // valid during the call.
    replaceEvents (mismatched, *timelineDocument()["events"].getArray());
    lab::writeJsonFileAtomically (folder.getChildFile ("mismatched-midi.json"), mismatched);
    const auto misaligned = windowOf (wav, 0, 128, folder.getChildFile ("mismatched-midi.json"));
    // A refused timeline must still be returned, marked invalid, rather than left null.
    lab::require (misaligned.midiTimeline != nullptr && ! misaligned.midiTimeline->valid,
                  "Misaligned MIDI sample rate was plotted");

    const auto exact = windowOf (wav, 4080, 128);
    lab::require (exact.exact && exact.start == 4080 && exact.length == 128 && nonfiniteAt (exact, 1, phaseStepNanSample - 4080),
                  "Exact sample window or nonfinite marker failed");
    // An exact window has a column per sample, so its minimum is the sample itself. The expected
    // value comes from the function that also made the fixture, which allows comparison without a
    // tolerance.
    for (int i = 0; i < 128; ++i)
        lab::require (exact.minimum[0][(size_t) i] == phaseStepLeftSample (4080 + i),
                      "Oscillogram changed sample amplitude or position");

    // Only samples 8188 to 8191 exist, so the requested 128 must be cut to 4 with the final peak
    // kept.
    const auto end = windowOf (wav, 8188, 128);
    lab::require (end.length == 4 && lastMaximumIsPeak (end), "End-window bounds lost a sample");
}

juce::String oscillogramSuccessLine()
{
    // These values are literal text, to be updated by hand when the fixtures or checks change.
    return "{\"status\":\"passed\",\"exact_samples\":128,\"phase_step_sample\":4096,\"last_peak\":\"preserved\","
           "\"nonfinite\":\"marked\",\"midi_edges\":2,\"midi_cursor_delta_samples\":12,\"midi_cursor_delta_ms\":0.250,"
           "\"onset_stem_delta_samples\":0}";
}

void startOscillogramPreviews (MobileLab& screen, const juce::File& folder)
{
    auto steps = std::make_shared<OscillogramPreviewSteps> (screen, folder);
    screen.evidence.oscillogram.setSize (800, 500);
    // The callback's shared pointer keeps the steps alive while it stays set. It is installed
    // before the recording is selected, so the first window cannot be missed.
    screen.evidence.oscillogram.onLoaded = [steps] { steps->windowInstalled(); };
    screen.evidence.oscillogram.selectRecording (folder.getChildFile ("phase-step.wav"), {}, false);
    steps->waitForLoad();
}
} // namespace lab::smoke
