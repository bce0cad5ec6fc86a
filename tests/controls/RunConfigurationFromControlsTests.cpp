// The run configuration built from the setup controls and the instance slots: the whole default
// document as text, and the variations each control and slot field makes.
#include "support/TestSupport.h"
#include "ui/RunConfigurationFromControls.h"

#include "model/ControlBoxIds.h"
#include "model/FactoryMidi.h"
#include "model/TempoText.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace
{
using lab::ui::SetupControlValues;

// Puts the JSON on one line, so that expected values can be plain literals. Comparing text also
// checks key order and number form: 1 and 1.0 differ here.
juce::String jsonText (const juce::var& value)
{
    return juce::JSON::toString (value, true);
}

// Malformed text gives a void var instead of an error, so a typing slip in a case shows up as a
// wrong document, not as a parse failure.
juce::var parsed (const char* text)
{
    return juce::JSON::parse (text);
}

// The two inputs of runConfigurationFromControls held together, so that one function per case can
// change either of them.
struct Screen
{
    SetupControlValues controls;
    lab::InstanceSlots slots;
};
} // namespace

// Each case changes a default screen and checks a single key of the resulting document. Other keys
// are not looked at, so a case proves nothing about side effects elsewhere in the document.
TEST (RunConfigurationFromControls, variationsOfControlsAndSlots)
{
    // Real files are needed because the raw state case depends on whether a file exists on disk.
    const auto folder = lab::test::makeTempFolder ("states");
    const auto kept = folder.getChildFile ("kept.state");
    const auto deleted = folder.getChildFile ("deleted.state");
    // Only this file is written; the one called deleted never comes into being. Without the kept
    // file the preset_path case would fail for the wrong reason, so the test stops here.
    ASSERT_TRUE (kept.replaceWithText ("x"));

    struct Case
    {
        const char* name;
        std::function<void (Screen&)> change;
        // The top-level key whose JSON text is compared with expected.
        const char* key;
        juce::String expected;
    };
    const Case cases[] = {
        { "three instances, slot 2 customised, slot 1 active",
          [] (Screen& s)
          {
              s.controls.instanceCountId = 3;
              // The box speaks for the active slot, here slot 1, so its entry becomes builtin:gain
              // even though the slot's own target is not changed.
              s.controls.selection.boxTarget = "builtin:gain";
              // Slots are indexed from zero, so this is slot 2. It keeps builtin:click, while the
              // untouched slot 3 comes out as builtin:gain.
              s.slots[1].target = "builtin:click";
              s.slots[1].customised = true;
          },
          "instance_settings",
          "[{\"target\": \"builtin:gain\", \"gain\": 1.0, \"midi_channel\": 0}, "
          "{\"target\": \"builtin:click\", \"gain\": 1.0, \"midi_channel\": 0}, "
          "{\"target\": \"builtin:gain\", \"gain\": 1.0, \"midi_channel\": 0}]" },
        { "active slot 3: the document's target is slot 1's own",
          [] (Screen& s)
          {
              s.controls.instanceCountId = 3;
              // Index 2 is slot 3. The box now belongs to that slot, so the document's target must
              // come from slot 1's stored value and not from the box.
              s.controls.selection.activeSlot = 2;
              s.controls.selection.boxTarget = "builtin:gain";
              s.slots[0].target = "builtin:dropout";
          },
          "target", "\"builtin:dropout\"" },
        { "active slot 3: only its entry follows the box",
          [] (Screen& s)
          {
              s.controls.instanceCountId = 3;
              s.controls.selection.activeSlot = 2;
              s.controls.selection.boxTarget = "builtin:gain";
              // An empty target must still give a usable entry: it becomes builtin:synth, like
              // slot 1, and not the box's builtin:gain, which belongs to slot 3.
              s.slots[1].target = {};
          },
          "instance_settings",
          "[{\"target\": \"builtin:synth\", \"gain\": 1.0, \"midi_channel\": 0}, "
          "{\"target\": \"builtin:synth\", \"gain\": 1.0, \"midi_channel\": 0}, "
          "{\"target\": \"builtin:gain\", \"gain\": 1.0, \"midi_channel\": 0}]" },
        { "count box without selection",
          [] (Screen& s) { s.controls.instanceCountId = 0; }, "instances", "1" },
        { "count above 16", [] (Screen& s) { s.controls.instanceCountId = 17; }, "instances", "16" },
        { "clamped gain and channel",
          [] (Screen& s)
          {
              // Upper limits: gain 5.0 becomes 4.0 and channel 17 becomes 16.
              s.slots[0].gain = 5.0;
              s.slots[0].midiChannel = 17;
          },
          "instance_settings", "[{\"target\": \"builtin:synth\", \"gain\": 4.0, \"midi_channel\": 16}]" },
        { "negative gain and channel",
          [] (Screen& s)
          {
              // Lower limits: both values end at 0, which is also the channel an untouched slot
              // writes.
              s.slots[0].gain = -1.0;
              s.slots[0].midiChannel = -3;
          },
          "instance_settings", "[{\"target\": \"builtin:synth\", \"gain\": 0.0, \"midi_channel\": 0}]" },
        { "saved parameters and an existing raw state; a deleted one is left out",
          [kept, deleted] (Screen& s)
          {
              s.controls.instanceCountId = 2;
              // Parameters are written when they are an object. Slot 2 holds the array [1]
              // instead, and its entry has no parameters key at all.
              s.slots[0].savedParameters = parsed ("{\"cutoff\": 0.25}");
              s.slots[0].rawStateFile = kept;
              // A path to a file that does not exist is dropped, so slot 2 has no preset_path,
              // while slot 1 writes the full path of its file.
              s.slots[1].rawStateFile = deleted;
              s.slots[1].savedParameters = parsed ("[1]");
          },
          "instance_settings",
          "[{\"target\": \"builtin:synth\", \"gain\": 1.0, \"midi_channel\": 0, \"parameters\": {\"cutoff\": 0.25}, "
          "\"preset_path\": " + juce::JSON::toString (kept.getFullPathName()) + "}, "
          "{\"target\": \"builtin:synth\", \"gain\": 1.0, \"midi_channel\": 0}]" },
        { "variable tempo starting at beat 4 takes the slider",
          [] (Screen& s)
          {
              s.controls.tempoModeId = 2;
              s.controls.bpm = 133.0;
              // The first point is at beat 4, so the tempo before it has to come from the slider:
              // bpm is 133, not 90. The > after 90 makes that point's curve linear; a point
              // without it is a step.
              s.controls.tempoText = "4:90>\n8:140";
          },
          "tempo",
          "{\"mode\": \"variable\", \"bpm\": 133.0, \"points\": [{\"beat\": 4.0, \"bpm\": 90.0, \"curve\": \"linear\"}, "
          "{\"beat\": 8.0, \"bpm\": 140.0, \"curve\": \"step\"}]}" },
        { "variable tempo starting at beat 0 takes its point",
          [] (Screen& s)
          {
              s.controls.tempoModeId = 2;
              s.controls.bpm = 133.0;
              // A point at beat 0 already sets the starting tempo, so bpm becomes 90 and the
              // slider's 133 is ignored.
              s.controls.tempoText = "0:90";
          },
          "tempo", "{\"mode\": \"variable\", \"bpm\": 90.0, \"points\": [{\"beat\": 0.0, \"bpm\": 90.0, \"curve\": \"step\"}]}" },
        { "imported audio before any import", [] (Screen& s) { s.controls.sourceId = lab::sourceChoice::importedAudio; }, "source",
          "{\"kind\": \"audio_file\", \"path\": \"\"}" },
        { "imported MIDI", [folder] (Screen& s) { s.controls.sourceId = lab::sourceChoice::importedMidi; s.controls.importedMidiFile = folder.getChildFile ("a.mid"); },
          "source", "{\"kind\": \"midi_file\", \"path\": " + juce::JSON::toString (folder.getChildFile ("a.mid").getFullPathName()) + "}" },
        { "live audio input", [] (Screen& s) { s.controls.sourceId = lab::sourceChoice::liveInput; }, "source", "{\"kind\": \"live_audio\"}" },
        { "none", [] (Screen& s) { s.controls.sourceId = lab::sourceChoice::none; }, "source", "{\"kind\": \"none\"}" },
        { "unknown source id", [] (Screen& s) { s.controls.sourceId = 0; }, "source", "{\"kind\": \"none\"}" },
        { "saved MIDI notes, copied whatever they hold",
          [] (Screen& s)
          {
              s.controls.sourceId = lab::sourceChoice::savedNotes;
              // The note has a pitch and nothing else, which shows that prepared notes go into the
              // document without being checked or filled in.
              s.controls.preparedNotes = parsed ("{\"kind\": \"notes\", \"notes\": [{\"note\": 60}]}");
          },
          "source", "{\"kind\": \"notes\", \"notes\": [{\"note\": 60}]}" },
        { "warm start", [] (Screen& s) { s.controls.lifecycleId = 2; }, "start_mode", "\"warm\"" },
        { "compare mode", [] (Screen& s) { s.controls.executionId = 3; }, "mode", "\"compare\"" },
        { "live mode", [] (Screen& s) { s.controls.executionId = 2; }, "mode", "\"live\"" },
        { "unknown execution id", [] (Screen& s) { s.controls.executionId = 0; }, "mode", "\"offline\"" },
        { "serial routing", [] (Screen& s) { s.controls.routingId = 2; }, "topology", "\"serial\"" },
        { "out-of-range values pass unchecked",
          [] (Screen& s)
          {
              // The id itself is written as the rate, so 0 comes out as 0 instead of being
              // replaced by a default.
              s.controls.sampleRateId = 0;
              s.controls.duration = 0.5;
          },
          "sample_rate", "0" },
    };
    for (const auto& c : cases)
    {
        Screen setup;
        // A valid map is set for every case before its change, so a case that needs another text
        // overwrites it.
        setup.controls.tempoText = "0:120\n4:90\n8:140";
        c.change (setup);
        const auto config = lab::ui::runConfigurationFromControls (setup.controls, setup.slots);
        EXPECT_EQ (jsonText (config[c.key]), c.expected) << c.name;
    }
}

// Covers what the single-key cases leave out: the order of all the top-level keys, automation
// gathered from several slots, and the independence of the document from the screen.
TEST (RunConfigurationFromControls, preparedRoutingAndAutomationOfTheSlotsInUse)
{
    Screen setup;
    setup.controls.instanceCountId = 3;
    setup.controls.preparedRouting = parsed ("{\"channels\": [0, 1]}");
    // The stored instance 7 is replaced by the index of the slot holding the point, 1. The next
    // point has no instance and gets the same one.
    setup.slots[1].automation.add (parsed ("{\"parameter\": \"gain\", \"time\": 1, \"value\": 0.5, \"instance\": 7}"));
    setup.slots[1].automation.add (parsed ("{\"parameter\": \"gain\", \"time\": 2, \"value\": 1}"));
    // Index 3 is the fourth slot and the count is 3, so this point must not reach the document.
    setup.slots[3].automation.add (parsed ("{\"parameter\": \"unused\", \"time\": 0, \"value\": 0}"));

    const auto config = lab::ui::runConfigurationFromControls (setup.controls, setup.slots);
    juce::StringArray keys;
    for (const auto& property : config.getDynamicObject()->getProperties())
        keys.add (property.name.toString());
    // The order of the properties is checked as well as their presence, since the document is
    // compared and saved as text.
    EXPECT_EQ (keys.joinIntoString (","), "schema_version,target,start_mode,mode,instances,topology,duration,tail,"
                                          "sample_rate,block_size,monitor,capture,routing,telemetry,tempo,source,"
                                          "parameters,instance_settings");
    EXPECT_EQ (jsonText (config["parameters"]),
               "[{\"parameter\": \"gain\", \"time\": 1, \"value\": 0.5, \"instance\": 1}, "
               "{\"parameter\": \"gain\", \"time\": 2, \"value\": 1, \"instance\": 1}]");

    // Deep copies: the document can be changed without touching the screen's values.
    config["routing"]["channels"].getArray()->set (0, 5);
    // A juce::var refers to a shared object when copied, so a plain copy would let this change
    // reach the slot's own automation point.
    config["parameters"][0].getDynamicObject()->setProperty ("value", 0.0);
    EXPECT_EQ (jsonText (setup.controls.preparedRouting), "{\"channels\": [0, 1]}");
    // The 7 is still there, so the new instance number was also written to a copy and not to the
    // slot's point.
    EXPECT_EQ (jsonText (setup.slots[1].automation[0]),
               "{\"parameter\": \"gain\", \"time\": 1, \"value\": 0.5, \"instance\": 7}");
}

// Bad tempo text must stop the build with an exception that carries the parser's own message, with
// nothing added.
TEST (RunConfigurationFromControls, variableTempoThatDoesNotParseStopsWithTheParsersText)
{
    // A null message means that only agreement with the parser is checked; the empty text also has
    // its wording fixed here.
    const struct { const char* text; const char* message; } cases[] = {
        { "", "Add at least one variable tempo point (e.g. 0:120)." },
        { "0:120\nfast", nullptr },
        { "4:120\n2:90", nullptr },
    };
    for (const auto& c : cases)
    {
        Screen setup;
        setup.controls.tempoModeId = 2;
        setup.controls.tempoText = c.text;
        const auto expected = lab::parseTempoText (c.text);
        // If the parser accepted the text, there would be no error to expect, so the test ends
        // before the call.
        ASSERT_FALSE (expected.ok) << c.text;
        try
        {
            lab::ui::runConfigurationFromControls (setup.controls, setup.slots);
            // Reached only when the call returns normally; without it a missing exception would
            // pass unnoticed.
            ADD_FAILURE() << "no failure for " << c.text;
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_EQ (juce::String (e.what()), expected.error) << c.text;
            if (c.message != nullptr)
            {
                EXPECT_EQ (juce::String (e.what()), c.message);
            }
        }
    }
    // Steady mode never reads the text.
    Screen steady;
    // The same word makes the second case above fail, but here the tempo mode is left at its
    // default.
    steady.controls.tempoText = "fast";
    EXPECT_NO_THROW (lab::ui::runConfigurationFromControls (steady.controls, steady.slots));
}
