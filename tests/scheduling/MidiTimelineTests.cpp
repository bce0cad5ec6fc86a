/*
 * Checks the MIDI timeline of a take from both ends: what the engine writes to a JSON file in its
 * pass folder, and what readTimeline accepts from such a file. Writer tests fill scheduledMidi by
 * hand or run a real pass, then call writeMidiTimeline with the frame count and compare the
 * result. The index nextMidi separates delivered entries from those still waiting. Reader tests
 * start from a valid document, break a rule or a limit and expect an empty, invalid timeline. The
 * last tests cover the marker texts and the integer check on JSON values.
 */
#include "SchedulingSupport.h"

#include "model/MidiTimeline.h"
#include "model/RunFolderFiles.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using lab::midi::TimelineEvent;

// An engine holding delivered MIDI as a finished take leaves it.
struct DeliveredTake
{
    std::unique_ptr<lab::Engine> engine = lab::test::schedulingEngine (R"({"kind": "none"})", 1.0);

    // One instance is made per filter, in list order, so a filter's position is its number under
    // "instances". Filter 0 hears every channel, another value just that channel: with { 0, 2, 3 }
    // a note on channel 3 is listed for [0, 2].
    explicit DeliveredTake (std::vector<int> channelFilters)
    {
        engine->passFolder = lab::test::makeTempFolder ("pass");
        for (auto filter : channelFilters)
        {
            engine->instances.emplace_back();
            engine->instances.back().midiChannel = filter;
        }
    }

    void add (juce::int64 sample, const juce::MidiMessage& message)
    {
        // The third member is the size before the push, so entries are numbered 0, 1, 2 as they
        // are added. nextMidi then points just past the last entry, which marks all of them as
        // delivered.
        engine->scheduledMidi.push_back ({ sample, message, (juce::int64) engine->scheduledMidi.size() });
        engine->nextMidi = (juce::int64) engine->scheduledMidi.size();
    }

    juce::var write (int frames)
    {
        engine->writeMidiTimeline (frames);
        return juce::JSON::parse (engine->passFolder.getChildFile (lab::runFiles::midiTimeline));
    }
};

// Seventeen entries go in and thirteen come out. The program change, the system exclusive message,
// the note at sample 1000 and the entry past nextMidi are left out, yet still count in
// scheduled_event_count.
TEST (MidiTimelineWriter, RecordsDeliveredEventsWithListeners)
{
    DeliveredTake take ({ 0, 2, 3 });
    take.add (0, juce::MidiMessage::noteOn (3, 60, (juce::uint8) 127));
    take.add (5, juce::MidiMessage::noteOn (1, 61, (juce::uint8) 0));           // a note off
    take.add (5, juce::MidiMessage::programChange (1, 5));                       // not recorded
    // The bend scale has two halves around 8192: 0 gives (0 - 8192) / 8192 = -1 and 16383 gives
    // (16383 - 8192) / 8191 = 1, so both ends reach full scale.
    take.add (6, juce::MidiMessage::pitchWheel (2, 0));
    take.add (6, juce::MidiMessage::pitchWheel (2, 16383));
    take.add (6, juce::MidiMessage::pitchWheel (2, 8192));
    take.add (7, juce::MidiMessage::controllerEvent (4, 64, 63));
    take.add (7, juce::MidiMessage::controllerEvent (4, 64, 64));
    take.add (8, juce::MidiMessage::controllerEvent (5, 74, 127));
    take.add (8, juce::MidiMessage::channelPressureChange (5, 127));
    take.add (8, juce::MidiMessage::aftertouchChange (5, 70, 0));
    take.add (9, juce::MidiMessage::allNotesOff (6));
    take.add (9, juce::MidiMessage::allSoundOff (6));
    take.add (9, juce::MidiMessage::createSysExMessage ("\x01\x02", 2));          // no channel
    take.add (9, juce::MidiMessage::noteOff (1, 62, (juce::uint8) 64));
    take.add (1000, juce::MidiMessage::noteOn (1, 63, (juce::uint8) 1));        // beyond the frames
    take.add (10, juce::MidiMessage::noteOn (1, 64, (juce::uint8) 1));          // never delivered
    // Takes the last entry back out of the delivered ones. Its sample 10 is inside the 1000
    // frames, so nothing but nextMidi keeps it out of the file.
    take.engine->nextMidi = (juce::int64) take.engine->scheduledMidi.size() - 1;

    const auto document = take.write (1000);
    // Velocities are velocity / 127 at single precision.
    const auto v127 = juce::JSON::toString (juce::var ((double) (127 * (1.0f / 127.0f))));
    const auto v64 = juce::JSON::toString (juce::var ((double) (64 * (1.0f / 127.0f))));
    // The whole text is compared, so key order, number format and event order are part of the
    // check. V127 and V64 are replaced by JSON::toString's own text for the rounded floats, whose
    // digits need not be those of 1.0 or 64 / 127.
    EXPECT_EQ (juce::JSON::toString (document, true),
               juce::String (
               R"({"schema_version": 1, "sample_rate": 48000.0, "frames": 1000, "reference": "host_input_samples", )"
               R"("scheduled_event_count": 17, "delivered_event_count": 13, "events": [)"
               R"({"sample": 0, "type": "note_on", "channel": 3, "instances": [0, 2], "note": 60, "velocity": V127}, )"
               R"({"sample": 5, "type": "note_off", "channel": 1, "instances": [0], "note": 61, "velocity": 0.0}, )"
               R"({"sample": 6, "type": "pitch_bend", "channel": 2, "instances": [0, 1], "value": -1.0, "raw_value": 0}, )"
               R"({"sample": 6, "type": "pitch_bend", "channel": 2, "instances": [0, 1], "value": 1.0, "raw_value": 16383}, )"
               R"({"sample": 6, "type": "pitch_bend", "channel": 2, "instances": [0, 1], "value": 0.0, "raw_value": 8192}, )"
               R"({"sample": 7, "type": "sustain_off", "channel": 4, "instances": [0]}, )"
               R"({"sample": 7, "type": "sustain_on", "channel": 4, "instances": [0]}, )"
               R"({"sample": 8, "type": "slide", "channel": 5, "instances": [0], "value": 1.0, "controller": 74}, )"
               R"({"sample": 8, "type": "pressure", "channel": 5, "instances": [0], "value": 1.0}, )"
               R"({"sample": 8, "type": "poly_pressure", "channel": 5, "instances": [0], "note": 70, "value": 0.0}, )"
               R"({"sample": 9, "type": "all_notes_off", "channel": 6, "instances": [0]}, )"
               R"({"sample": 9, "type": "all_sound_off", "channel": 6, "instances": [0]}, )"
               R"({"sample": 9, "type": "note_off", "channel": 1, "instances": [0], "note": 62, "velocity": V64}]})")
                   .replace ("V127", v127)
                   .replace ("V64", v64));
    EXPECT_EQ ((double) document["events"][0]["velocity"], (double) (127 * (1.0f / 127.0f)));
    EXPECT_EQ ((double) document["events"][12]["velocity"], (double) (64 * (1.0f / 127.0f)));

    // A channel no instance listens to is not written at all.
    DeliveredTake deaf ({ 2, 4 });
    deaf.add (0, juce::MidiMessage::noteOn (3, 60, (juce::uint8) 100));
    const auto none = deaf.write (10);
    EXPECT_EQ ((int) none["delivered_event_count"], 0);
    EXPECT_EQ (none["events"].size(), 0);
    EXPECT_EQ ((int) none["scheduled_event_count"], 1);
}

// A zone is announced through registered parameter 6: controllers 101 = 0 and 100 = 6 select it,
// and controller 6 carries the number of member channels. It counts on channel 1 as the lower zone
// and on channel 16 as the upper one; the same run on channel 2 leaves nothing.
TEST (MidiTimelineWriter, RecordsMpeZoneMessagesOnly)
{
    DeliveredTake take ({ 0 });
    for (int channel : { 1, 2, 16 })
    {
        take.add (channel, juce::MidiMessage::controllerEvent (channel, 101, 0));
        take.add (channel, juce::MidiMessage::controllerEvent (channel, 100, 6));
        // Data entry comes one sample after the selection, which shows that the event takes the
        // sample of controller 6: 1 + 1 = 2 on channel 1, 16 + 1 = 17 on channel 16. The
        // controller 38 that follows must not add a second event.
        take.add (channel + 1, juce::MidiMessage::controllerEvent (channel, 6, channel == 16 ? 7 : 15));
        take.add (channel + 1, juce::MidiMessage::controllerEvent (channel, 38, 0));
    }
    // Non-registered parameter 6, a value above 15 and registered parameter 0 are not zones.
    take.add (40, juce::MidiMessage::controllerEvent (1, 99, 0));
    take.add (40, juce::MidiMessage::controllerEvent (1, 98, 6));
    take.add (40, juce::MidiMessage::controllerEvent (1, 6, 3));
    take.add (41, juce::MidiMessage::controllerEvent (1, 101, 0));
    take.add (41, juce::MidiMessage::controllerEvent (1, 100, 6));
    take.add (41, juce::MidiMessage::controllerEvent (1, 6, 16));
    // Controller 101 is still 0 from sample 41, so this message alone moves the selection from
    // parameter 6 to parameter 0, and the 12 after it is no member count.
    take.add (42, juce::MidiMessage::controllerEvent (1, 100, 0));
    take.add (42, juce::MidiMessage::controllerEvent (1, 6, 12));

    const auto events = take.write (100)["events"];
    ASSERT_EQ (events.size(), 2);
    EXPECT_EQ (juce::JSON::toString (events, true),
               R"([{"sample": 2, "type": "mpe_zone", "channel": 1, "instances": [0], "zone": "lower", "member_channels": 15}, )"
               R"({"sample": 17, "type": "mpe_zone", "channel": 16, "instances": [0], "zone": "upper", "member_channels": 7}])");

    // The engine's own MPE set-up reads back as a lower zone of 15 member channels.
    DeliveredTake setUp ({ 0 });
    // setLowerZone also sends the bend ranges 48 and 2 as registered parameter 0; these must leave
    // no event, so the whole buffer yields one.
    for (const auto metadata : juce::MPEMessages::setLowerZone (15, 48, 2))
        setUp.add (0, metadata.getMessage());
    setUp.write (10);
    const auto timeline = lab::midi::readTimeline (setUp.engine->passFolder.getChildFile (lab::runFiles::midiTimeline));
    ASSERT_TRUE (timeline.valid);
    ASSERT_EQ (timeline.events.size(), 1u);
    EXPECT_EQ (timeline.events[0].zone, "lower");
    EXPECT_EQ (timeline.events[0].memberChannels, 15);
}

// Runs an engine from configuration to the file read back. The take has 1.0 s of source and 0.25 s
// of tail, so 1.25 * 48000 = 60000 frames. At 120 bpm a beat is 24000 samples, which puts the
// notes at 0.25, 0.75 and 1.25 beats on samples 6000, 18000 and 30000.
TEST (MidiTimelineWriter, RealPassWritesWhatItDelivered)
{
    auto config = juce::JSON::parse (R"({"schema_version": 1, "target": "builtin:synth", "mode": "offline",
        "instances": 2, "duration": 1.0, "tail": 0.25, "sample_rate": 48000, "block_size": 256,
        "telemetry": {"enabled": false}, "tempo": {"mode": "steady", "bpm": 120},
        "source": {"kind": "factory", "factory": "repeated"},
        "instance_settings": [{"target": "builtin:synth", "midi_channel": 0}, {"target": "builtin:synth", "midi_channel": 2}]})");
    const auto folder = lab::test::makeTempFolder ("real-pass");
    lab::Engine engine (config, folder, nullptr);
    engine.checkConfiguration();
    engine.configure (48000.0, 256, {}, false, false);
    if (engine.scheduledMidi.empty())
        engine.scheduleSourceMidi(); // configure has not scheduled the source yet

    // "repeated" over 2 beats: notes at 0.25, 0.75 and 1.25 beats, closed at the end of the source.
    ASSERT_EQ (engine.scheduledMidi.size(), 6u + 32u);

    std::vector<float> left (256), right (256);
    float* outputs[] = { left.data(), right.data() };
    // 60000 frames in blocks of 256 need 235 calls; the guard turns a pass that does not finish
    // into a failed assertion instead of a hang.
    for (int guard = 0; ! engine.finished.load() && guard < 1000; ++guard)
        engine.process (outputs, 2, nullptr, 0, 256);
    ASSERT_TRUE (engine.finished.load());
    const auto frames = (int) engine.publishedFrames.load();
    EXPECT_EQ (frames, 60000);
    EXPECT_EQ (engine.nextMidi, (juce::int64) engine.scheduledMidi.size());

    engine.writeMidiTimeline (frames);
    const auto file = folder.getChildFile (lab::runFiles::midiTimeline);
    const auto document = juce::JSON::parse (file);
    EXPECT_EQ ((int) document["scheduled_event_count"], 38);
    // 6 notes and the all-notes-off and sustain-off of every channel: channel 2 reaches both
    // instances, every other channel the first one only.
    EXPECT_EQ ((int) document["delivered_event_count"], 38);

    const auto timeline = lab::midi::readTimeline (file);
    ASSERT_TRUE (timeline.valid);
    EXPECT_EQ (timeline.sampleRate, 48000.0);
    EXPECT_EQ (timeline.frames, 60000);
    ASSERT_EQ (timeline.events.size(), 38u);
    const juce::int64 onsets[] = { 6000, 18000, 30000 };
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (timeline.events[(size_t) (2 * i)].type, "note_on");
        EXPECT_EQ (timeline.events[(size_t) (2 * i)].sample, onsets[i]);
        EXPECT_EQ (timeline.events[(size_t) (2 * i)].note, 60);
        EXPECT_FLOAT_EQ (timeline.events[(size_t) (2 * i)].velocity, 95.0f / 127.0f);
        EXPECT_EQ (timeline.events[(size_t) (2 * i + 1)].type, "note_off");
        EXPECT_EQ (timeline.events[(size_t) (2 * i + 1)].sample, onsets[i] + 6000);
    }
    // The closing events go channel by channel, sustain off before all notes off. Index 8 is
    // therefore the sustain off of channel 2, and the last one, 37, the all-notes-off of channel
    // 16.
    EXPECT_EQ (timeline.events[6].type, "sustain_off");
    EXPECT_EQ (timeline.events[6].sample, 48000);
    EXPECT_EQ (timeline.events.back().type, "all_notes_off");
    EXPECT_EQ (timeline.events.back().channel, 16);
    EXPECT_EQ (document["events"][8]["instances"].size(), 2); // sustain off on channel 2
}

//==============================================================================
juce::var validDocument()
{
    return juce::JSON::parse (R"({"schema_version": 1, "sample_rate": 44100, "frames": 100,
        "reference": "host_input_samples", "scheduled_event_count": 9, "delivered_event_count": 4, "events": [
        {"sample": 0, "type": "note_on", "channel": 1, "instances": [0], "note": 60, "velocity": 0.5},
        {"sample": 10, "type": "pitch_bend", "channel": 2, "instances": [0, 15], "value": 0.5},
        {"sample": 10, "type": "slide", "channel": 2, "instances": [1], "value": 0.25},
        {"sample": 99, "type": "mpe_zone", "channel": 16, "instances": [0], "zone": "upper", "member_channels": 0}]})");
}

lab::midi::Timeline readText (const juce::String& text)
{
    const auto file = lab::test::makeTempFolder ("read").getChildFile (lab::runFiles::midiTimeline);
    EXPECT_TRUE (file.replaceWithText (text));
    return lab::midi::readTimeline (file);
}

lab::midi::Timeline readDocument (const juce::var& document)
{
    return readText (juce::JSON::toString (document, true));
}

// A refused file must leave nothing half read: even when the fourth event breaks a rule, the rate,
// the frame count and the three events before it are gone.
void expectInvalid (const lab::midi::Timeline& timeline)
{
    EXPECT_FALSE (timeline.valid);
    EXPECT_EQ (timeline.sampleRate, 0.0);
    EXPECT_EQ (timeline.frames, 0);
    EXPECT_TRUE (timeline.events.empty());
}

TEST (MidiTimelineReader, ReadsAValidDocument)
{
    const auto timeline = readDocument (validDocument());
    ASSERT_TRUE (timeline.valid);
    EXPECT_EQ (timeline.sampleRate, 44100.0);
    EXPECT_EQ (timeline.frames, 100);
    ASSERT_EQ (timeline.events.size(), 4u);
    EXPECT_EQ (timeline.events[0].note, 60);
    EXPECT_EQ (timeline.events[0].velocity, 0.5f);
    // A field the event does not have keeps its default, -1 for the note. This bend has no
    // raw_value, so it is worked out from the value: 8192 + 0.5 * 8191 = 12287.5, then rounded.
    EXPECT_EQ (timeline.events[1].note, -1);
    EXPECT_EQ (timeline.events[1].value, 0.5);
    EXPECT_EQ (timeline.events[1].rawValue, 12288); // llround (12287.5)
    EXPECT_EQ (timeline.events[2].value, 0.25);
    EXPECT_EQ (timeline.events[3].zone, "upper");
    EXPECT_EQ (timeline.events[3].memberChannels, 0);
    EXPECT_EQ (timeline.events[3].sample, 99);

    auto empty = validDocument();
    // An empty list is valid, even though delivered_event_count still says 4: the reader does not
    // hold the two against each other.
    empty.getDynamicObject()->setProperty ("events", juce::Array<juce::var>());
    EXPECT_TRUE (readDocument (empty).valid);
}

// Each case applies one Edit to a fresh valid document, so a refusal can be put down to that Edit;
// the second loop shows neighbouring values that still pass.
TEST (MidiTimelineReader, RefusesEveryBrokenRule)
{
    using Edit = std::function<void (juce::var&)>;
    auto set = [] (const char* key, juce::var value) -> Edit
    { return [key, value] (juce::var& d) { d.getDynamicObject()->setProperty (key, value); }; };
    auto remove = [] (const char* key) -> Edit { return [key] (juce::var& d) { d.getDynamicObject()->removeProperty (key); }; };
    auto event = [] (int index, const char* key, juce::var value) -> Edit
    { return [=] (juce::var& d) { d["events"][index].getDynamicObject()->setProperty (key, value); }; };
    auto dropFromEvent = [] (int index, const char* key) -> Edit
    { return [=] (juce::var& d) { d["events"][index].getDynamicObject()->removeProperty (key); }; };
    auto json = [] (const char* text) { return juce::JSON::parse (text); };

    struct Case
    {
        const char* what;
        Edit edit;
    };
    // Numbers must be stored as numbers: var would convert "1" or true to 1, so texts and booleans
    // have to be refused by type. Several cases sit just past a limit, such as rate 768001, a
    // sample equal to frames, channel 17, instance 16, note 128 and raw bend 16384; 2^53 frames is
    // itself refused. Sample 9 fails because it follows 10.
    const Case cases[] = {
        { "schema 2", set ("schema_version", 2) },
        { "schema text", set ("schema_version", "1") },
        { "schema true", set ("schema_version", true) },
        { "schema 1.5", set ("schema_version", 1.5) },
        { "no reference", remove ("reference") },
        { "other reference", set ("reference", "device_samples") },
        { "rate text", set ("sample_rate", "44100") },
        { "rate low", set ("sample_rate", 7999.5) },
        { "rate high", set ("sample_rate", 768001) },
        { "frames 0", set ("frames", 0) },
        { "frames fraction", set ("frames", 100.5) },
        { "frames beyond 2^53", set ("frames", 9007199254740992.0) },
        { "events missing", remove ("events") },
        { "events object", set ("events", json ("{}")) },
        { "event not object", [] (juce::var& d) { d["events"].getArray()->set (0, 5); } },
        { "unknown type", event (0, "type", "program_change") },
        { "type missing", dropFromEvent (0, "type") },
        { "sample 5.5", event (1, "sample", 5.5) },
        { "sample = frames", event (3, "sample", 100) },
        { "sample negative", event (0, "sample", -1) },
        { "samples decrease", event (2, "sample", 9) },
        { "channel true", event (0, "channel", true) },
        { "channel 0", event (0, "channel", 0) },
        { "channel 17", event (0, "channel", 17) },
        { "instances missing", dropFromEvent (0, "instances") },
        { "instances empty", event (0, "instances", json ("[]")) },
        { "instance 16", event (0, "instances", json ("[16]")) },
        { "instance fraction", event (0, "instances", json ("[0.5]")) },
        { "instances 17", event (0, "instances", json ("[0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,0]")) },
        { "note 128", event (0, "note", 128) },
        { "note missing", dropFromEvent (0, "note") },
        { "velocity 1.1", event (0, "velocity", 1.1) },
        { "velocity text", event (0, "velocity", "0.5") },
        { "bend 1.5", event (1, "value", 1.5) },
        { "bend raw 16384", event (1, "raw_value", 16384) },
        { "bend raw fraction", event (1, "raw_value", 1.5) },
        { "slide controller 75", event (2, "controller", 75) },
        { "slide value missing", dropFromEvent (2, "value") },
        { "upper zone on channel 1", [] (juce::var& d) { d["events"][3].getDynamicObject()->setProperty ("channel", 1); } },
        { "zone sideways", event (3, "zone", "middle") },
        { "zone number", event (3, "zone", 1) },
        { "members 16", event (3, "member_channels", 16) },
        { "pressure 2", [] (juce::var& d) { d["events"][2].getDynamicObject()->setProperty ("type", "pressure");
                                            d["events"][2].getDynamicObject()->setProperty ("value", 2); } },
        { "poly without note", [] (juce::var& d) { d["events"][2].getDynamicObject()->setProperty ("type", "poly_pressure"); } },
        { "event is an array", [json] (juce::var& d) { d["events"].getArray()->set (0, json ("[0, 60]")); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto document = validDocument();
        c.edit (document);
        expectInvalid (readDocument (document));
    }

    // The same edits that stay within the rules are accepted.
    for (const auto& edit : { event (2, "sample", 10), event (2, "controller", 74), dropFromEvent (2, "controller"),
                              event (1, "raw_value", 0), set ("sample_rate", 768000.0), set ("unknown_key", 1) })
    {
        // Equal samples in a row pass, as do a slide with controller 74 or none, a rate of exactly
        // 768000 and an unknown key. A raw_value of 0 beside a value of 0.5 passes too, so the two
        // are not compared.
        auto document = validDocument();
        edit (document);
        EXPECT_TRUE (readDocument (document).valid);
    }

    // Here the file as a whole is unusable: cut-off JSON, a top level that is no object, a missing
    // file, a folder. The 100000 open brackets are aimed at the parser, which could run out of
    // stack if it made one nested call per bracket.
    expectInvalid (readText ("{\"schema_version\": 1,"));
    expectInvalid (readText ("[1, 2, 3]"));
    expectInvalid (readText (juce::String::repeatedString ("[", 100000)));
    expectInvalid (lab::midi::readTimeline (lab::test::makeTempFolder ("missing").getChildFile ("none.json")));
    expectInvalid (lab::midi::readTimeline (lab::test::makeTempFolder ("folder")));
}

TEST (MidiTimelineReader, SizeAndCountLimits)
{
    const auto folder = lab::test::makeTempFolder ("limits");
    const auto text = juce::JSON::toString (validDocument(), true);

    // Brings the valid document to an exact byte size with trailing blanks, which JSON allows, so
    // that size is the sole difference. Blanks go out in chunks of 1048576 bytes, the last one cut
    // by min. The size is part of the name because FileOutputStream appends to a file that exists.
    auto padded = [&] (juce::int64 size)
    {
        const auto file = folder.getChildFile ("padded-" + juce::String (size) + ".json");
        juce::FileOutputStream out (file);
        out.writeText (text, false, false, nullptr);
        const auto padding = size - (juce::int64) text.getNumBytesAsUTF8();
        const std::string blanks (1 << 20, ' ');
        for (juce::int64 written = 0; written < padding;)
        {
            const auto n = std::min<juce::int64> ((juce::int64) blanks.size(), padding - written);
            out.write (blanks.data(), (size_t) n);
            written += n;
        }
        out.flush();
        return file;
    };

    const auto exact = padded (lab::midi::maxTimelineFileBytes);
    ASSERT_EQ (exact.getSize(), 64 * 1024 * 1024);
    EXPECT_TRUE (lab::midi::readTimeline (exact).valid);
    expectInvalid (lab::midi::readTimeline (padded (lab::midi::maxTimelineFileBytes + 1)));

    const auto empty = folder.getChildFile ("empty.json");
    ASSERT_TRUE (empty.create().wasOk());
    expectInvalid (lab::midi::readTimeline (empty));

    // The entries share one object, which is enough because they are just turned into text. At
    // about 70 bytes each, 100032 events make some 7 MB, far below the file limit, so the count
    // alone decides.
    auto countOf = [&] (int count)
    {
        auto document = validDocument();
        juce::Array<juce::var> events;
        const auto one = juce::JSON::parse (R"({"sample": 0, "type": "sustain_on", "channel": 1, "instances": [0]})");
        for (int i = 0; i < count; ++i)
            events.add (one);
        document.getDynamicObject()->setProperty ("events", events);
        return readDocument (document);
    };
    const auto full = countOf (lab::midi::maxTimelineEvents);
    EXPECT_TRUE (full.valid);
    EXPECT_EQ (full.events.size(), 100032u);
    expectInvalid (countOf (lab::midi::maxTimelineEvents + 1));
}

TEST (MidiTimelineMarkers, DescribeEvents)
{
    // The defaults are for fields an event lacks; the note uses -1 because 0 is a real note, C-1.
    auto make = [] (const char* type, int channel, int note = -1, double value = 0.0, const char* zone = "", int members = 0)
    {
        TimelineEvent e;
        e.type = type;
        e.channel = channel;
        e.note = note;
        e.value = value;
        e.zone = zone;
        e.memberChannels = members;
        return e;
    };
    struct Case
    {
        TimelineEvent event;
        const char* text;
    };
    // Octaves have 12 notes, with 60 as C4: 127 is 10 * 12 + 7, so G in octave 10 - 1 = 9. Note
    // 128 has no name and falls back to the bare type, while poly pressure without a note just
    // drops the name. Values get two decimals, 0.126 becoming 0.13, and bends also a sign, even at
    // zero.
    const Case cases[] = {
        { make ("note_on", 1, 60), "ON C4 (60) / ch 1" },
        { make ("note_off", 10, 0), "OFF C-1 (0) / ch 10" },
        { make ("note_on", 2, 127), "ON G9 (127) / ch 2" },
        { make ("note_on", 2, 61), "ON C#4 (61) / ch 2" },
        { make ("note_off", 3, 128), "note_off / ch 3" },
        { make ("mpe_zone", 1, -1, 0, "lower", 15), "MPE L 15ch / ch 1" },
        { make ("mpe_zone", 16, -1, 0, "upper", 7), "MPE U 7ch / ch 16" },
        { make ("pitch_bend", 1, -1, 0.5), "PB +0.50 / ch 1" },
        { make ("pitch_bend", 1, -1, 0.0), "PB +0.00 / ch 1" },
        { make ("pitch_bend", 4, -1, -0.25), "PB -0.25 / ch 4" },
        { make ("pressure", 2, -1, 1.0), "PRESS 1.00 / ch 2" },
        { make ("poly_pressure", 2, 69, 0.333), "POLY A4 0.33 / ch 2" },
        { make ("poly_pressure", 2, -1, 0.5), "POLY 0.50 / ch 2" },
        { make ("slide", 5, -1, 0.126), "CC74 0.13 / ch 5" },
        { make ("sustain_on", 1), "Sustain ON / ch 1" },
        { make ("sustain_off", 1), "Sustain OFF / ch 1" },
        { make ("all_sound_off", 9), "All sound OFF / ch 9" },
        { make ("all_notes_off", 9), "All notes OFF / ch 9" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (lab::midi::describeEvent (c.event), c.text);

    // Events that carry a stream of values count as continuous; notes, zones and switches do not,
    // nor does an empty type.
    for (const char* type : { "pitch_bend", "pressure", "poly_pressure", "slide" })
        EXPECT_TRUE (lab::midi::isContinuousEvent (type)) << type;
    for (const char* type : { "note_on", "note_off", "mpe_zone", "sustain_on", "all_notes_off", "" })
        EXPECT_FALSE (lab::midi::isContinuousEvent (type)) << type;
}

// The type of the var decides: a whole double such as 4.0 counts as an integer, while true, "3"
// and a void var do not, although var would convert them. Both limits belong to the range, as 4
// within 4 to 4 shows.
TEST (MidiTimelineReader, IntegerRule)
{
    EXPECT_TRUE (lab::isJsonIntegerInRange (3, 0, 5));
    EXPECT_TRUE (lab::isJsonIntegerInRange ((juce::int64) 1 << 40, 0, 1.0e13));
    EXPECT_TRUE (lab::isJsonIntegerInRange (4.0, 4, 4));
    EXPECT_FALSE (lab::isJsonIntegerInRange (4.5, 0, 5));
    EXPECT_FALSE (lab::isJsonIntegerInRange (6, 0, 5));
    EXPECT_FALSE (lab::isJsonIntegerInRange (true, 0, 5));
    EXPECT_FALSE (lab::isJsonIntegerInRange ("3", 0, 5));
    EXPECT_FALSE (lab::isJsonIntegerInRange (juce::var(), 0, 5));
    // Infinity is not above an infinite limit, so a range check alone would let it through; it has
    // to be refused for not being a finite whole number.
    EXPECT_FALSE (lab::isJsonIntegerInRange (std::numeric_limits<double>::infinity(), 0, INFINITY));
}
} // namespace
