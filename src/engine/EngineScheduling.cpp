// Source MIDI, note and automation scheduling of lab::Engine, and the pass's MIDI timeline.
#include "engine/EngineScheduling.h"

#include "engine/Engine.h"
#include "model/FactoryMidi.h"
#include "model/Json.h"
#include "model/MidiTimeline.h"
#include "model/RegularFile.h"
#include "model/RunFolderFiles.h"
#include "model/Timeline.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace lab
{
namespace
{
constexpr double pi = 3.14159265358979323846;

[[noreturn]] void fail (const juce::String& message)
{
    throw std::runtime_error (message.toStdString());
}

juce::MidiMessage controller (int channel, int number, int value)
{
    // Clamping keeps the value in the 0 to 127 that a MIDI data byte can carry. Channel and
    // controller number are passed on unchecked, so callers must give valid ones.
    return juce::MidiMessage::controllerEvent (channel, number, juce::jlimit (0, 127, value));
}

juce::MidiMessage pressure (int channel, int value)
{
    return juce::MidiMessage::channelPressureChange (channel, juce::jlimit (0, 127, value));
}

// Stability matters: events on the same sample keep the order in which they were added. The
// generated sequences rely on this when they put a bend or pressure and then its note-on at one
// beat.
template <typename Sequence>
void stableSortBySample (Sequence& events)
{
    std::stable_sort (events.begin(), events.end(),
                      [] (const auto& a, const auto& b) { return a.sample < b.sample; });
}
} // namespace

juce::int64 detail::samplePositionOf (double position)
{
    // Positions beyond any take saturate instead of wrapping to the start of the take.
    constexpr auto limit = 9.0e18;
    // NaN is tested first because each comparison below is false for it, and it would otherwise
    // reach llround. The limit lies just under 2^63 (about 9.22e18), so the final rounding cannot
    // overflow.
    if (std::isnan (position))
        return std::numeric_limits<juce::int64>::min();
    if (position >= limit)
        return std::numeric_limits<juce::int64>::max();
    if (position <= -limit)
        return std::numeric_limits<juce::int64>::min();
    return static_cast<juce::int64> (std::llround (position));
}

int detail::truncatedInt (double value)
{
    // Out-of-range values become a value every range check refuses.
    if (! std::isfinite (value) || value >= 2147483647.0 || value <= -2147483648.0)
        return std::numeric_limits<int>::min();
    // Fractions are dropped, so 60.9 gives note 60. INT_MIN, the answer for bad input, fails the
    // lower bound of the note, channel and instance checks further down.
    return static_cast<int> (value);
}

juce::uint8 detail::noteOnVelocity (float velocity)
{
    // A velocity above 0 must stay a note-on: MIDI velocity 0 would mean note-off.
    return static_cast<juce::uint8> (juce::jlimit (1, 127, juce::roundToInt (velocity * 127.0f)));
}

// The centre 8192 has 8191 steps above it and 8192 below, so each side gets its own scale: 1 gives
// 16383, 0 gives 8192 and -1 gives 0. A bend of 7/48 gives 9387. NaN and infinity become the
// centre.
int detail::pitchWheelValueOf (double value)
{
    const auto v = std::isfinite (value) ? juce::jlimit (-1.0, 1.0, value) : 0.0;
    const auto raw = v >= 0.0 ? std::llround (8191.0 * v + 8192.0) : std::llround (8192.0 * v + 8192.0);
    return static_cast<int> (juce::jlimit<long long> (0, 16383, raw));
}

//==============================================================================
void Engine::scheduleMidiAtSample (juce::int64 sample, const juce::MidiMessage& message)
{
    // Positions outside the take are dropped without an error, including the saturated ones from
    // samplePositionOf. The end itself, sourceFrames, is accepted because the closing controllers
    // are placed there. A note that runs past the end keeps its note-on and loses its note-off, so
    // those controllers have to stop it.
    if (sample < 0 || sample > sourceFrames)
        return;
    // The last field is the list size before the push, so it numbers the accepted events in order
    // of arrival.
    scheduledMidi.push_back ({ sample, message, static_cast<juce::int64> (scheduledMidi.size()) });
}

// Turns a beat into seconds through the timeline and then into a sample. A negative or non-finite
// beat throws, while a beat past the end is only dropped by scheduleMidiAtSample.
void Engine::scheduleMidiAtBeat (double beat, const juce::MidiMessage& message)
{
    if (! std::isfinite (beat) || beat < 0.0)
        fail ("Invalid MIDI beat");
    scheduleMidiAtSample (detail::samplePositionOf (timeline->secondsAtBeat (beat) * sampleRate), message);
}

// Puts every message of the buffer on one sample and ignores the positions inside the buffer.
// Their order survives the final stable sort, which a multi-message setup such as an MPE zone
// needs.
void Engine::scheduleMidiBufferAtBeat (double beat, const juce::MidiBuffer& buffer)
{
    const auto sample = detail::samplePositionOf (timeline->secondsAtBeat (beat) * sampleRate);
    for (const auto metadata : buffer)
        scheduleMidiAtSample (sample, metadata.getMessage());
}

// Rejects a bad field with an exception instead of clamping it. An accepted note becomes a note-on
// and note-off pair.
void Engine::scheduleNote (double startBeat, double lengthBeats, int note, float velocity, int channel)
{
    if (! (std::isfinite (startBeat) && startBeat >= 0.0) || ! (std::isfinite (lengthBeats) && lengthBeats > 0.0)
        || note < 0 || note > 127 || ! (std::isfinite (velocity) && velocity >= 0.0f && velocity <= 1.0f)
        || channel < 1 || channel > 16)
        fail ("Invalid MIDI note");

    // This comes after the validation, so a silent note with a bad key or channel still fails.
    if (velocity == 0.0f)
        return;

    const auto on = detail::samplePositionOf (timeline->secondsAtBeat (startBeat) * sampleRate);
    // The end beat is converted on its own, rather than adding a converted length, so the timeline
    // decides where both ends fall. If both round to the same sample, the note-on still comes
    // first because it is added first.
    const auto off = detail::samplePositionOf (timeline->secondsAtBeat (startBeat + lengthBeats) * sampleRate);
    scheduleMidiAtSample (on, juce::MidiMessage::noteOn (channel, note, detail::noteOnVelocity (velocity)));
    scheduleMidiAtSample (off, juce::MidiMessage::noteOff (channel, note, (juce::uint8) 0));
}

void Engine::schedulePitchBend (double beat, int channel, double value)
{
    scheduleMidiAtBeat (beat, juce::MidiMessage::pitchWheel (channel, detail::pitchWheelValueOf (value)));
}

// Appends the events of all tracks, one track after another, to the shared list, so the result is
// in time order only after the sort in scheduleSourceMidi.
void Engine::scheduleMidiFile (juce::InputStream& stream)
{
    juce::MidiFile file;
    if (! file.readFrom (stream, true))
        fail ("Cannot decode MIDI file");

    // JUCE gives a positive number for ticks per quarter note and a negative one for SMPTE.
    // Refusing zero as well protects the division below.
    const auto ticksPerQuarter = static_cast<int> (file.getTimeFormat());
    if (ticksPerQuarter <= 0)
        fail ("SMPTE MIDI timing is not supported in this version");

    for (int t = 0; t < file.getNumTracks(); ++t)
    {
        const auto* track = file.getTrack (t);
        for (int e = 0; e < track->getNumEvents(); ++e)
        {
            const auto& message = track->getEventPointer (e)->message;
            // Meta events include the file's own tempo changes. Skipping them leaves the timing to
            // the engine's timeline.
            if (message.isMetaEvent())
                continue;
            if (message.getRawDataSize() > detail::maxScheduledMessageBytes)
                fail ("MIDI SysEx message exceeds supported size");

            // Time stamps are still in ticks here: tick 960 in a file with 480 ticks per quarter
            // is beat 2.
            const auto beat = message.getTimeStamp() / ticksPerQuarter;
            scheduleMidiAtSample (detail::samplePositionOf (timeline->secondsAtBeat (beat) * sampleRate), message);
            // Checking inside the loop stops an oversized file early instead of after all of it is
            // in memory. Events beyond the take were never added and do not count.
            if (scheduledMidi.size() > detail::maxScheduledSourceEvents)
                fail ("MIDI sequence too large");
        }
    }
}

// Fills the schedule from the configured source, closes it with end-of-take controllers and sorts
// it. The order of these three steps matters, as each works on the list the previous one left.
void Engine::scheduleSourceMidi()
{
    const auto source = jsonProperty (config, "source", juce::var());

    if (sourceKind == "factory")
    {
        const auto id = jsonString (source, "factory", "envelope");
        const auto* entry = findFactoryMidiSequence (id);
        // An id without an entry also goes to scheduleGeneratedSequence, which throws if it does
        // not know the name either.
        if (entry != nullptr && ! entry->generated)
        {
            if (entry->data == nullptr || entry->size <= 0)
                fail ("Embedded factory MIDI file is empty: " + id);
            // The false argument makes the stream read the embedded bytes in place without copying
            // them.
            juce::MemoryInputStream in (entry->data, static_cast<size_t> (entry->size), false);
            scheduleMidiFile (in);
        }
        else
        {
            scheduleGeneratedSequence (id);
        }
    }
    else if (sourceKind == "notes")
    {
        const auto notes = jsonArray (jsonProperty (source, "notes", juce::var()));
        // Each note adds at most two events, so 10000 notes stay well within the limit of 100000
        // source events.
        if (notes.size() > detail::maxScheduledNotes)
            fail ("Too many notes");
        // A missing field takes the default given here. Numbers that do not fit an int become
        // INT_MIN and are then refused by scheduleNote.
        for (const auto& entry : notes)
            scheduleNote (jsonNumber (entry, "start_beat", 0.0), jsonNumber (entry, "duration_beats", 1.0),
                          detail::truncatedInt (jsonNumber (entry, "note", 60.0)),
                          static_cast<float> (jsonNumber (entry, "velocity", 0.8)),
                          detail::truncatedInt (jsonNumber (entry, "channel", 1.0)));
    }
    else if (sourceKind == "midi_file")
    {
        const auto path = jsonString (source, "path", {});
        if (! juce::File::isAbsolutePath (path))
            fail ("Cannot open MIDI file");
        const auto in = openRegularFileStream (juce::File (path));
        if (in == nullptr)
            fail ("Cannot open MIDI file");
        scheduleMidiFile (*in);
    }

    // Repeats the limit for sources that did not pass through the file loop, before the end events
    // are added.
    if (scheduledMidi.size() > detail::maxScheduledSourceEvents)
        fail ("MIDI sequence too large");

    if (! scheduledMidi.empty())
    {
        // Each channel gets pedal up (64) and then all notes off (123), so no pedal holds a note
        // after the take. Being added last, they stay behind any source event on the final sample.
        // An empty schedule gets none.
        for (int channel = 1; channel <= 16; ++channel)
        {
            scheduleMidiAtSample (sourceFrames, controller (channel, 64, 0));
            scheduleMidiAtSample (sourceFrames, controller (channel, 123, 0));
        }
    }

    // Sorting has to be the last step: writeMidiTimeline treats the first nextMidi entries as the
    // delivered ones, which needs a list in playing order.
    stableSortBySample (scheduledMidi);
}

void Engine::scheduleGeneratedSequence (const juce::String& id)
{
    // Length of the take in beats. The sequences below fit their notes to it, so a short take gets
    // fewer or shorter notes.
    const auto L = timeline->beatsAtSeconds (static_cast<double> (sourceFrames) / sampleRate);

    auto note = [this] (double start, double length, int key, float velocity, int channel)
    { scheduleNote (start, length, key, velocity, channel); };
    auto bend = [this] (double beat, int channel, double value) { schedulePitchBend (beat, channel, value); };
    auto atBeat = [this] (double beat, const juce::MidiMessage& message) { scheduleMidiAtBeat (beat, message); };
    // Lower zone with 15 member channels, 48 semitones of bend per note and 2 on the master
    // channel. Member bends below are therefore written as semitones divided by 48.
    auto mpeSetUp = [this] { scheduleMidiBufferAtBeat (0.0, juce::MPEMessages::setLowerZone (15, 48, 2)); };

    if (id == "envelope")
    {
        // With L = 3 the notes start at 0.25 and 2.25, and the second is cut from 1.25 to 0.65
        // beats. The loop bound keeps every length above 0.2, so scheduleNote never sees an empty
        // note.
        for (double s = 0.25; s < L - 0.3; s += 2.0)
            note (s, std::min (L - s - 0.1, 1.25), 60, 0.75f, 1);
    }
    else if (id == "repeated")
    {
        for (double s = 0.25; s < L - 0.3; s += 0.5)
            note (s, 0.25, 60, 0.75f, 1);
    }
    else if (id == "polyphony")
    {
        // Forty overlapping keys, 36 to 75. The last starts at beat 1.615 and, unless the 0.1
        // minimum applies, ends 0.185 beats before the end of the take.
        for (int i = 0; i <= 39; ++i)
            note (0.25 + 0.035 * i, std::max (L - 1.8, 0.1), 36 + i, 0.65f, 1);
    }
    else if (id == "sustain")
    {
        scheduleMidiAtSample (0, controller (1, 64, 127));
        // The key climbs by 3 for each step of 0.75 beats and wraps within the octave: 61, 64, 67,
        // 70, then 61 again.
        for (double s = 0.25; s < L - 0.5; s += 0.75)
            note (s, 0.3, 60 + (static_cast<int> (4.0 * s) % 12), 0.7f, 1);
        // The pedal is lifted a quarter of a second before the end, 12000 samples at 48 kHz, so
        // the held notes can be heard releasing. A shorter take lifts it at sample 0.
        const auto quarterSecond = static_cast<juce::int64> (0.25 * sampleRate);
        scheduleMidiAtSample (std::max<juce::int64> (sourceFrames - quarterSecond, 0), controller (1, 64, 0));
    }
    else if (id == "performance")
    {
        for (double s = 0.25; s < L - 0.5; s += 4.0)
        {
            const auto d = std::min (L - s - 0.1, 3.0);
            for (int key : { 48, 55, 60, 64 })
                note (s, d, key, 0.6f, 1);
        }
    }
    else if (id == "mpe_glide")
    {
        mpeSetUp();
        for (double s = std::min (0.1 * L, 0.2); s + 0.35 < L - 0.02; s += 4.0)
        {
            const auto d = std::min (L - s - 0.06, 3.2);
            // Bend and pressure are reset before the note-on at the same beat, so the note does
            // not start with values left from the previous phrase.
            bend (s, 2, 0.0);
            atBeat (s, pressure (2, 0));
            note (s, d, 60, 0.75f, 2);
            // One full sine over the note: 7 semitones up at step 6, 7 down at step 18 and back to
            // the centre at step 24.
            for (int i = 1; i <= 24; ++i)
                bend (s + (i / 24.0) * d, 2, std::sin (2.0 * pi * i / 24.0) * 7.0 / 48.0);

            // The second voice enters after 12 percent of the phrase and lasts the other 88, so
            // both end together. It dips 5 semitones at its middle and returns.
            const auto t = s + 0.12 * d;
            const auto e = 0.88 * d;
            bend (t, 3, 0.0);
            atBeat (t, pressure (3, 0));
            note (t, e, 64, 0.7f, 3);
            for (int i = 1; i <= 20; ++i)
                bend (t + (i / 20.0) * e, 3, std::sin (pi * i / 20.0) * -5.0 / 48.0);
        }
    }
    else if (id == "mpe_expression")
    {
        mpeSetUp();
        for (double s = std::min (0.1 * L, 0.2); s + 0.35 < L - 0.02; s += 4.0)
        {
            const auto d = std::min (L - s - 0.06, 3.2);
            // Channel 1 is the zone's master, so its bend moves both notes at once.
            bend (s, 1, 0.0);
            bend (s, 2, 0.0);
            atBeat (s, pressure (2, 0));
            atBeat (s, controller (2, 74, 0));
            bend (s, 3, 0.0);
            atBeat (s, pressure (3, 0));
            atBeat (s, controller (3, 74, 127));
            note (s, d, 60, 0.65f, 2);
            note (s, d, 67, 0.65f, 3);
            for (int i = 1; i <= 24; ++i)
            {
                // Both pressures swell and fade over the note while the two brightness ramps run
                // in opposite directions. The master bend peaks at half of its 2-semitone range, 1
                // semitone.
                const auto p = i / 24.0;
                const auto q = s + p * d;
                atBeat (q, pressure (2, static_cast<int> (std::llround (127.0 * std::sin (pi * p)))));
                atBeat (q, controller (2, 74, static_cast<int> (std::llround (127.0 * p))));
                atBeat (q, pressure (3, static_cast<int> (std::llround (110.0 * std::sin (pi * p)))));
                atBeat (q, controller (3, 74, static_cast<int> (std::llround (127.0 * (1.0 - p)))));
                bend (q, 1, 0.5 * std::sin (2.0 * pi * p));
            }
            bend (s + d, 1, 0.0);
        }
    }
    else if (id == "mpe_polyphony")
    {
        // Entry i of each table belongs to the voice on channel i + 2. Key 60 appears twice, bent
        // by -2 and +2 semitones, which only works because each note has its own channel.
        static constexpr int keys[8] = { 48, 55, 60, 60, 64, 67, 71, 72 };
        static constexpr int slides[8] = { 16, 32, 48, 96, 64, 110, 80, 127 };
        static constexpr int pressures[8] = { 20, 40, 60, 90, 50, 75, 100, 85 };
        static constexpr double bends[8] = { 0.0, 0.0, -2.0, 2.0, 0.5, -1.5, 3.0, -0.5 };

        mpeSetUp();
        if (L > 0.25)
        {
            const auto o = std::min (0.08 * L, 0.15);
            const auto P = std::max (L - o - 0.08, 0.25);
            atBeat (o, controller (1, 64, 127));
            for (int i = 0; i <= 7; ++i)
            {
                const auto c = i + 2;
                const auto q = o + 0.06 * P * i;
                // With L = 8, o is 0.15 and P is 7.77, so each note lasts 4.27 beats. The eighth
                // starts at 3.41, before the first ends at 4.42, and all eight overlap.
                const auto r = std::max (std::min (L - q - 0.06, 0.55 * P), 0.12);
                if (q + r >= L)
                    continue;
                bend (q, c, 0.0);
                atBeat (q, controller (c, 74, slides[i]));
                atBeat (q, pressure (c, 0));
                note (q, r, keys[i], 0.62f, c);
                // Four equal steps reach the full bend at 65 percent of the note.
                for (int j = 1; j <= 4; ++j)
                    bend (q + 0.65 * r * 0.25 * j, c, 0.25 * j * bends[i] / 48.0);
                // This falls between the second and third bend although it is added after the
                // fourth. The final sort puts it in place.
                atBeat (q + 0.35 * r, pressure (c, pressures[i]));
            }
            atBeat (0.85 * P + o, controller (1, 64, 0));
        }
    }
    else
    {
        fail ("Unknown factory MIDI sequence: " + id);
    }
}

// Checks each configured parameter change and resolves its id to a parameter once, before playback
// needs it. One bad entry fails the whole configuration.
void Engine::scheduleAutomation()
{
    const auto parameters = jsonArray (jsonProperty (config, "parameters", juce::var()));
    if (parameters.size() > detail::maxAutomationEvents)
        fail ("Too many automation events");

    for (const auto& entry : parameters)
    {
        const auto instance = detail::truncatedInt (jsonNumber (entry, "instance", 0.0));
        const auto value = jsonNumber (entry, "value", 0.0);
        const auto time = jsonNumber (entry, "time", 0.0);
        if (instance < 0 || instance >= static_cast<int> (instances.size()) || ! std::isfinite (value)
            || value < 0.0 || value > 1.0 || ! std::isfinite (time) || time < 0.0)
            fail ("Invalid automation event");

        const auto id = jsonString (entry, "id", {});
        // The pointer belongs to the processor, so an automation entry is valid only as long as
        // its instance keeps that processor.
        juce::AudioProcessorParameter* found = nullptr;
        if (auto* processor = instances[(size_t) instance].processor.get())
        {
            const auto& list = processor->getParameters();
            // The search does not stop at a match, so if two parameters share a key the later one
            // is used.
            for (int i = 0; i < list.size(); ++i)
                if (parameterKey (*list[i], i) == id)
                    found = list[i];
        }
        if (found == nullptr)
            fail ("Unknown automation parameter: " + id);

        // Automation time is in seconds, not beats: 1.5 at 48 kHz is sample 72000. No end-of-take
        // check is made here.
        automation.push_back ({ detail::samplePositionOf (time * sampleRate), instance, found,
                                static_cast<float> (value), id });
    }

    // Entries on the same sample keep their configuration order.
    stableSortBySample (automation);
}

void Engine::writeMidiTimeline (int frames)
{
    // Limits nextMidi to the range from 0 to the list size, so the loop below stays inside the
    // list.
    const auto delivered = std::min<juce::int64> (static_cast<juce::int64> (scheduledMidi.size()),
                                                  std::max<juce::int64> (nextMidi, 0));
    std::vector<midi::DeliveredMidi> events;
    events.reserve (static_cast<size_t> (delivered));
    // The entries point into scheduledMidi, so that list must not change until the document has
    // been built.
    for (juce::int64 i = 0; i < delivered; ++i)
        events.push_back ({ scheduledMidi[(size_t) i].sample, &scheduledMidi[(size_t) i].message });

    std::vector<int> filters;
    filters.reserve (instances.size());
    for (const auto& instance : instances)
        filters.push_back (instance.midiChannel);

    // The total number of scheduled events goes in beside the delivered ones, as the two can
    // differ.
    writeJsonFileAtomically (passFolder.getChildFile (runFiles::midiTimeline),
                             midi::makeTimelineDocument (sampleRate, frames,
                                                         static_cast<juce::int64> (scheduledMidi.size()), events,
                                                         filters));
}
} // namespace lab
