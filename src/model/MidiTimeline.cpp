/*
 * Converts MIDI messages into a JSON timeline document, reads such a document back under strict
 * checks, and words single events as short labels. On the way out, makeTimelineDocument filters
 * the delivered messages, lets classify name each one and collect its values, and wraps the kept
 * events in a root object. On the way in, readTimeline checks the root keys first, then the events
 * in file order, passing each to readTypeFields once its type and channel are known. Both
 * directions depend on the same type names, key names and value ranges, so a change to one side
 * needs the matching change on the other.
 */
#include "model/MidiTimeline.h"

#include "model/AtomicFile.h"
#include "model/Json.h"
#include "model/RegularFile.h"

#include <cmath>

namespace lab
{
namespace
{
// Both ends are included. A missing key arrives as a void var and is refused with strings and
// booleans, so callers need no separate presence check; infinities and NaN fail as well.
bool isNumberInRange (const juce::var& value, double low, double high)
{
    if (! isJsonNumber (value))
        return false;
    const auto x = static_cast<double> (value);
    return std::isfinite (x) && x >= low && x <= high;
}

// An absent key and a JSON null both come back as a void var, which the number, string and array
// tests of the callers all refuse.
juce::var property (const juce::var& object, const char* key)
{
    return jsonProperty (object, key, juce::var());
}

// Tells an absent optional key from one that is present but null. With "raw_value": null this
// answers true, so the range check then refuses the event instead of a value being derived.
bool hasProperty (const juce::var& object, const char* key)
{
    auto* o = object.getDynamicObject();
    return o != nullptr && o->hasProperty (juce::Identifier (key));
}

// The complete vocabulary of event types, shared by what classify writes and what readTimeline
// accepts. A type written but not listed here would make the reader refuse the whole document.
const char* const eventTypes[] = { "note_on",  "note_off",      "all_notes_off", "all_sound_off",
                                   "pitch_bend", "pressure",    "poly_pressure", "sustain_on",
                                   "sustain_off", "slide",      "mpe_zone" };

bool isKnownType (const juce::String& type)
{
    for (const auto* known : eventTypes)
        if (type == known)
            return true;
    return false;
}

bool isNoteType (const juce::String& type)
{
    return type == "note_on" || type == "note_off";
}

// Reads the type-specific keys of one event; false when a rule fails.
bool readTypeFields (const juce::var& object, midi::TimelineEvent& event)
{
    // The caller must have set type and channel already: the branches choose by type, and the zone
    // check compares against the channel. On false the event may be partly filled and must be
    // dropped.
    const auto& type = event.type;
    if (isNoteType (type))
    {
        const auto note = property (object, "note");
        const auto velocity = property (object, "velocity");
        if (! isJsonIntegerInRange (note, 0, 127) || ! isNumberInRange (velocity, 0.0, 1.0))
            return false;
        event.note = static_cast<int> (note);
        event.velocity = static_cast<float> (static_cast<double> (velocity));
        return true;
    }
    if (type == "mpe_zone")
    {
        const auto zone = property (object, "zone");
        const auto members = property (object, "member_channels");
        if (! zone.isString())
            return false;
        const auto zoneText = zone.toString();
        // A lower zone is tied to channel 1 and an upper zone to channel 16, the same pairing
        // classify writes; any other combination refuses the event.
        if (! ((zoneText == "lower" && event.channel == 1) || (zoneText == "upper" && event.channel == 16)))
            return false;
        if (! isJsonIntegerInRange (members, 0, 15))
            return false;
        event.zone = zoneText;
        event.memberChannels = static_cast<int> (members);
        return true;
    }
    if (type == "pitch_bend")
    {
        const auto value = property (object, "value");
        if (! isNumberInRange (value, -1.0, 1.0))
            return false;
        event.value = static_cast<double> (value);
        // A raw_value that is present is taken as it stands after its range check; only when the
        // key is absent is it derived from value.
        if (hasProperty (object, "raw_value"))
        {
            const auto raw = property (object, "raw_value");
            if (! isJsonIntegerInRange (raw, 0, 16383))
                return false;
            event.rawValue = static_cast<int> (raw);
        }
        else
        {
            // The halves scale differently because 8192 steps lie below the centre and 8191 above
            // it. So -1.0 gives 0, 0.0 gives 8192 and 1.0 gives 16383; 0.5 gives 4095.5 + 8192 =
            // 12287.5, rounded to 12288.
            event.rawValue = static_cast<int> (std::llround ((event.value >= 0.0 ? event.value * 8191.0
                                                                                 : event.value * 8192.0) + 8192.0));
        }
        return true;
    }
    if (type == "pressure")
    {
        const auto value = property (object, "value");
        if (! isNumberInRange (value, 0.0, 1.0))
            return false;
        event.value = static_cast<double> (value);
        return true;
    }
    if (type == "poly_pressure")
    {
        const auto note = property (object, "note");
        const auto value = property (object, "value");
        if (! isJsonIntegerInRange (note, 0, 127) || ! isNumberInRange (value, 0.0, 1.0))
            return false;
        event.note = static_cast<int> (note);
        event.value = static_cast<double> (value);
        return true;
    }
    if (type == "slide")
    {
        const auto value = property (object, "value");
        if (! isNumberInRange (value, 0.0, 1.0))
            return false;
        // The controller key is optional, but when present it must be 74.
        if (hasProperty (object, "controller") && ! isJsonIntegerInRange (property (object, "controller"), 74, 74))
            return false;
        event.value = static_cast<double> (value);
        return true;
    }
    return true; // sustain and all-off types carry nothing more
}

const char* const noteNames[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

// The note must be 0 to 127, since a negative one would index before the table. Note 60 gives 60 %
// 12 = 0 and 60 / 12 - 1 = 4, hence "C4"; note 0 is "C-1" and 127 is "G9".
juce::String noteName (int note)
{
    return juce::String (noteNames[note % 12]) + juce::String (note / 12 - 1);
}

juce::String twoDecimals (double value)
{
    return juce::String (value, 2);
}

juce::var newObject()
{
    return juce::var (new juce::DynamicObject());
}

// The var must already hold a DynamicObject, as one from newObject does; there is no null check.
// Setting an existing key replaces its value and keeps its place in the key order.
void set (juce::var& object, const char* key, const juce::var& value)
{
    object.getDynamicObject()->setProperty (juce::Identifier (key), value);
}

// Fills the event object's type and type-specific keys; false when the message is not recorded.
bool classify (const juce::MidiMessage& message, int channel, juce::MidiRPNDetector& rpn, juce::var& event,
               juce::var& extra)
{
    auto setType = [&event] (const char* type) { set (event, "type", type); };

    // JUCE's isNoteOn is false for a note-on with velocity 0 and isNoteOff is true for it, so such
    // a message is recorded as note_off with velocity 0.
    if (message.isNoteOn())
    {
        setType ("note_on");
        set (extra, "note", message.getNoteNumber());
        set (extra, "velocity", static_cast<double> (message.getFloatVelocity()));
        return true;
    }
    if (message.isNoteOff())
    {
        setType ("note_off");
        set (extra, "note", message.getNoteNumber());
        set (extra, "velocity", static_cast<double> (message.getFloatVelocity()));
        return true;
    }
    if (message.isController() && message.getControllerNumber() == 123)
    {
        setType ("all_notes_off");
        return true;
    }
    if (message.isController() && message.getControllerNumber() == 120)
    {
        setType ("all_sound_off");
        return true;
    }
    if (message.isPitchWheel())
    {
        const auto raw = message.getPitchWheelValue();
        setType ("pitch_bend");
        // Inverse of the derivation in readTypeFields: raw 0 gives -1.0, 8192 gives 0.0 and 16383
        // gives 8191 / 8191 = 1.0. The raw value is stored beside it, so reading back needs no
        // rounding.
        set (extra, "value", raw < 8192 ? (raw - 8192) / 8192.0 : (raw - 8192) / 8191.0);
        set (extra, "raw_value", raw);
        return true;
    }
    if (message.isChannelPressure())
    {
        setType ("pressure");
        set (extra, "value", message.getChannelPressureValue() / 127.0);
        return true;
    }
    if (message.isAftertouch())
    {
        setType ("poly_pressure");
        set (extra, "note", message.getNoteNumber());
        set (extra, "value", message.getAfterTouchValue() / 127.0);
        return true;
    }
    if (message.isController() && message.getControllerNumber() == 64)
    {
        // The pedal is reduced to two states: controller values 0 to 63 are off, 64 to 127 are on.
        setType (message.getControllerValue() >= 64 ? "sustain_on" : "sustain_off");
        return true;
    }
    if (message.isController() && message.getControllerNumber() == 74)
    {
        setType ("slide");
        set (extra, "value", message.getControllerValue() / 127.0);
        set (extra, "controller", 74);
        return true;
    }
    if (message.isController())
    {
        // An MPE zone arrives as several controllers, which the detector collects per channel
        // across calls. On channel 1, controller 101 = 0, then 100 = 6, then 6 = 15 completes
        // parameter 6 with value 15: a lower zone with 15 member channels. The steps before the
        // last one return false and leave no event of their own.
        juce::MidiRPNMessage completed {};
        if (rpn.parseControllerMessage (channel, message.getControllerNumber(), message.getControllerValue(), completed)
            && ! completed.isNRPN && completed.parameterNumber == 6 && ! completed.is14BitValue
            && (completed.channel == 1 || completed.channel == 16) && completed.value <= 15)
        {
            setType ("mpe_zone");
            set (extra, "zone", completed.channel == 1 ? "lower" : "upper");
            set (extra, "member_channels", completed.value);
            return true;
        }
    }
    return false;
}
} // namespace

// Judges the value, not the stored type: 2.0 held as a double passes, while 2.5 and true are
// refused. Callers can therefore cast an accepted value without losing a fraction.
bool isJsonIntegerInRange (const juce::var& value, double low, double high)
{
    if (! isJsonNumber (value))
        return false;
    const auto x = static_cast<double> (value);
    return std::isfinite (x) && std::floor (x) == x && x >= low && x <= high;
}

namespace midi
{
// Events keep the order of delivered, which must not go backwards in sample if readTimeline is to
// accept the result. A message without listeners or outside the frame range is left out.
juce::var makeTimelineDocument (double sampleRate, juce::int64 frames, juce::int64 scheduledEventCount,
                                const std::vector<DeliveredMidi>& delivered,
                                const std::vector<int>& instanceChannelFilters)
{
    // One detector serves the whole loop, because the controllers that make up a zone message come
    // as separate items.
    juce::MidiRPNDetector rpn;
    juce::Array<juce::var> events;

    for (const auto& item : delivered)
    {
        if (item.message == nullptr || item.sample < 0 || item.sample >= frames)
            continue;
        const auto& message = *item.message;
        // JUCE reports channel 0 for messages without a channel, such as SysEx, and these are
        // skipped.
        const auto channel = message.getChannel();
        if (channel < 1 || channel > 16)
            continue;

        // Filter 0 hears all channels, other filters just their own. With filters {0, 2, 5}, a
        // message on channel 2 lists instances 0 and 1. An empty filter list yields no events at
        // all.
        juce::Array<juce::var> listeners;
        for (size_t i = 0; i < instanceChannelFilters.size(); ++i)
            if (instanceChannelFilters[i] == 0 || instanceChannelFilters[i] == channel)
                listeners.add (static_cast<int> (i));
        if (listeners.isEmpty())
            continue;

        auto event = newObject();
        set (event, "sample", item.sample);
        // A null placeholder that fixes type as the second key; classify replaces it in place.
        set (event, "type", juce::var());
        // The type-specific values wait in a separate object so that they can be appended after
        // channel and instances.
        auto extra = newObject();
        if (! classify (message, channel, rpn, event, extra))
            continue;
        set (event, "channel", channel);
        set (event, "instances", listeners);
        for (const auto& p : extra.getDynamicObject()->getProperties())
            event.getDynamicObject()->setProperty (p.name, p.value);
        events.add (event);
    }

    auto root = newObject();
    set (root, "schema_version", 1);
    set (root, "sample_rate", sampleRate);
    set (root, "frames", frames);
    set (root, "reference", "host_input_samples");
    set (root, "scheduled_event_count", scheduledEventCount);
    // Counts the events kept above, whereas the scheduled count is passed through from the caller.
    set (root, "delivered_event_count", events.size());
    set (root, "events", events);
    return root;
}

Timeline readTimeline (const juce::File& file)
{
    // Reading is all or nothing: one failed check, even on the last event, returns this default
    // Timeline and discards what was read so far.
    const Timeline invalid;
    if (! file.existsAsFile())
        return invalid;
    const auto size = file.getSize();
    if (size < 1 || size > maxTimelineFileBytes)
        return invalid;

    // One descriptor with the limit, so a file that grew after the size check is refused as well
    // and a file replaced meanwhile is read whole in one of its versions.
    juce::MemoryBlock bytes;
    if (! readFileContent (file, maxTimelineFileBytes, bytes))
        return invalid;
    if (bytes.getSize() < 1 || static_cast<juce::int64> (bytes.getSize()) > maxTimelineFileBytes)
        return invalid;

    juce::String error;
    const auto root = parseJsonDocument (bytes.getData(), bytes.getSize(), error);
    if (error.isNotEmpty() || ! isJsonObject (root))
        return invalid;

    if (! isJsonIntegerInRange (property (root, "schema_version"), 1, 1))
        return invalid;
    const auto reference = property (root, "reference");
    if (! reference.isString() || reference.toString() != "host_input_samples")
        return invalid;
    const auto rate = property (root, "sample_rate");
    if (! isNumberInRange (rate, 8000.0, 768000.0))
        return invalid;
    const auto framesValue = property (root, "frames");
    // The upper limit is 2^53 - 1, up to which a double holds each whole number exactly, so the
    // conversions through double below lose nothing.
    if (! isJsonIntegerInRange (framesValue, 1.0, 9007199254740991.0))
        return invalid;
    const auto* events = property (root, "events").getArray();
    if (events == nullptr || events->size() > maxTimelineEvents)
        return invalid;

    Timeline result;
    result.sampleRate = static_cast<double> (rate);
    result.frames = static_cast<juce::int64> (static_cast<double> (framesValue));
    result.events.reserve (static_cast<size_t> (events->size()));

    juce::int64 previousSample = 0;
    for (const auto& element : *events)
    {
        if (! isJsonObject (element))
            return invalid;

        TimelineEvent event;
        event.type = property (element, "type").toString();
        if (! isKnownType (event.type))
            return invalid;

        const auto sample = property (element, "sample");
        // Samples count from 0, so the last one allowed is frames - 1; with 100 frames, 99 passes
        // and 100 is refused.
        if (! isJsonIntegerInRange (sample, 0.0, static_cast<double> (result.frames - 1)))
            return invalid;
        event.sample = static_cast<juce::int64> (static_cast<double> (sample));
        // Equal samples are allowed, so several events may share one position, but a step
        // backwards refuses the file.
        if (event.sample < previousSample)
            return invalid;
        previousSample = event.sample;

        const auto channel = property (element, "channel");
        if (! isJsonIntegerInRange (channel, 1, 16))
            return invalid;
        event.channel = static_cast<int> (channel);

        // The instance list is checked for 1 to 16 entries, each from 0 to 15, but is not copied
        // into the event.
        const auto* instances = property (element, "instances").getArray();
        if (instances == nullptr || instances->isEmpty() || instances->size() > 16)
            return invalid;
        for (const auto& index : *instances)
            if (! isJsonIntegerInRange (index, 0, 15))
                return invalid;

        if (! readTypeFields (element, event))
            return invalid;

        result.events.push_back (std::move (event));
    }

    // Set last, after the root and all events have passed.
    result.valid = true;
    return result;
}

juce::String describeEvent (const TimelineEvent& event)
{
    const auto suffix = " / ch " + juce::String (event.channel);
    const auto& type = event.type;
    // Guards noteName against a note outside its table; such an event gets a label without a note
    // name.
    const auto hasNote = event.note >= 0 && event.note <= 127;

    if (isNoteType (type))
    {
        if (! hasNote)
            return type + suffix;
        return juce::String (type == "note_on" ? "ON " : "OFF ") + noteName (event.note) + " ("
               + juce::String (event.note) + ")" + suffix;
    }
    if (type == "mpe_zone")
        return juce::String ("MPE ") + (event.zone == "upper" ? "U " : "L ") + juce::String (event.memberChannels)
               + "ch" + suffix;
    // Negative values bring their own minus sign, so only the plus is added: 0.5 on channel 2
    // reads "PB +0.50 / ch 2".
    if (type == "pitch_bend")
        return juce::String ("PB ") + (event.value >= 0.0 ? "+" : "") + twoDecimals (event.value) + suffix;
    if (type == "pressure")
        return "PRESS " + twoDecimals (event.value) + suffix;
    if (type == "poly_pressure")
        return hasNote ? "POLY " + noteName (event.note) + " " + twoDecimals (event.value) + suffix
                       : "POLY " + twoDecimals (event.value) + suffix;
    if (type == "slide")
        return "CC74 " + twoDecimals (event.value) + suffix;
    if (type == "sustain_on")
        return "Sustain ON" + suffix;
    if (type == "sustain_off")
        return "Sustain OFF" + suffix;
    if (type == "all_sound_off")
        return "All sound OFF" + suffix;
    // Reached by all_notes_off and equally by a type that no branch above recognises.
    return "All notes OFF" + suffix;
}

bool isContinuousEvent (const juce::String& type)
{
    return type == "pitch_bend" || type == "pressure" || type == "poly_pressure" || type == "slide";
}

Timeline readRecordingTimeline (const juce::File& file, const juce::File& recording)
{
    // The check against the recording's own folder comes before any reading; when it fails, the
    // result is a default Timeline, as for a refused document.
    if (! isRegularFileInside (file, recording.getParentDirectory()))
        return {};
    return readTimeline (file);
}
} // namespace midi
} // namespace lab
