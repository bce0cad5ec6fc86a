// The run configuration document and the engine's check of it.
#include "engine/Engine.h"
#include "model/Json.h"
#include "model/RunConfiguration.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <stdexcept>

using lab::test::keysOf;

namespace
{
using Mutation = std::function<void (juce::var&)>;

// Neither value can be written in standard JSON, so cases that need them set the property from
// code.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

juce::var object() { return juce::var (new juce::DynamicObject()); }

// A failed parse gives back a void var, which the engine's check would accept as a configuration
// with every default. Throwing here keeps a typing mistake in a literal from turning into a test
// that passes for the wrong reason. A bare number or text is refused as well, since only objects
// and arrays get through.
juce::var parse (const juce::String& json)
{
    auto v = juce::JSON::parse (json);
    if (! v.isObject() && ! v.isArray())
        throw std::runtime_error ("bad test JSON: " + json.toStdString());
    return v;
}

// A valid pass configuration without telemetry (so no trace sampler starts).
juce::var baseConfiguration()
{
    // Everything except telemetry stays at the field defaults, so a case that changes one key
    // tests that key alone.
    lab::RunConfigurationFields fields;
    fields.telemetryEnabled = false;
    return lab::makeRunConfiguration (fields);
}

// The closure keeps the key as a bare pointer and runs later, inside the test body, so the key
// must be a string literal or otherwise outlive the cases. The value is held by the closure
// itself.
Mutation set (const char* key, const juce::var& value)
{
    return [key, value] (juce::var& c) { lab::setJsonProperty (c, key, value); };
}

// The text is parsed while the list of cases is built, so a malformed literal throws before the
// test body that needs it runs.
Mutation setJson (const char* key, const char* json) { return set (key, parse (json)); }

Mutation setSourceJson (const char* json) { return setJson ("source", json); }

// The second change sees the result of the first and wins if both set the same key.
Mutation both (Mutation a, Mutation b)
{
    return [a, b] (juce::var& c) { a (c); b (c); };
}

// Runs the check; returns "" when it passes, else the message.
juce::String checkMessage (lab::Engine& engine)
{
    // Only std::runtime_error counts as a rejected configuration. An exception of another kind
    // leaves this function and fails the test instead of being mistaken for a rule's message. The
    // engine keeps whatever the check had stored by then, which some tests inspect afterwards.
    try
    {
        engine.checkConfiguration();
        return {};
    }
    catch (const std::runtime_error& e)
    {
        return e.what();
    }
}

struct CheckCase
{
    // Becomes the last part of the test's name, so it has to be unique and may hold only letters,
    // digits and underscores.
    const char* name;
    Mutation mutate;
    const char* expected;  // "" when the document passes
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CheckCase. Without it a failing test would print the raw bytes of the struct.
void PrintTo (const CheckCase& c, std::ostream* os) { *os << c.name; }

class ConfigurationRule : public testing::TestWithParam<CheckCase>
{
};

// These texts are compared whole with what the check throws, so a message reworded in the engine
// has to be changed here too.
constexpr const char* rateMessage = "Sample rate must be 8000-768000";
constexpr const char* blockMessage = "Block size must be 16-8192";
constexpr const char* durationMessage = "Duration must be 0-300 s and tail 0-30 s";
constexpr const char* instancesMessage = "Instance count must be 1-16";
constexpr const char* modeMessage = "Unknown execution mode";
constexpr const char* liveInputMessage =
    "Live input requires real-time recording; record a dry take before offline replay";
constexpr const char* kindMessage = "Unknown source kind";
constexpr const char* captureMessage = "Only master output capture is currently supported";
constexpr const char* routingMessage = "Channel routing must be 0-63";
constexpr const char* topologyMessage = "Topology must be parallel or serial";
} // namespace

// Each case breaks at most one rule, so the message is the one of that rule; the passing cases
// sit on the inside of each boundary.
TEST_P (ConfigurationRule, FirstFailingRuleGivesItsMessage)
{
    // Each case builds its own configuration and engine, so nothing stored by one check can reach
    // the next.
    auto config = baseConfiguration();
    GetParam().mutate (config);
    lab::Engine engine (config, lab::test::testStorageFolder(), nullptr);
    EXPECT_EQ (checkMessage (engine), juce::String (GetParam().expected));
}

// The closing lambda names each test after its case, for example
// EveryRule/ConfigurationRule.FirstFailingRuleGivesItsMessage/block_15_99. That case is cut to 15
// and falls below 16, whereas 8192.9 is cut to 8192 and passes. 4294967552 is 2^32 + 256: a
// conversion that wraps at 32 bits would see a valid 256, so the range has to be judged on the
// original number. The sample rate is not cut, and 768000.5 is already too high.
INSTANTIATE_TEST_SUITE_P (
    EveryRule, ConfigurationRule,
    testing::Values (
        // 2. sample rate
        CheckCase { "rate_8000", set ("sample_rate", 8000), "" },
        CheckCase { "rate_7999", set ("sample_rate", 7999), rateMessage },
        CheckCase { "rate_768000", set ("sample_rate", 768000), "" },
        CheckCase { "rate_768000_5", set ("sample_rate", 768000.5), rateMessage },
        CheckCase { "rate_text", set ("sample_rate", "fast"), rateMessage },
        CheckCase { "rate_nan", set ("sample_rate", kNaN), rateMessage },
        CheckCase { "rate_infinite", set ("sample_rate", kInf), rateMessage },
        // 3. block size, truncated toward zero; odd numbers judged before conversion
        CheckCase { "block_16", set ("block_size", 16), "" },
        CheckCase { "block_15", set ("block_size", 15), blockMessage },
        CheckCase { "block_15_99", set ("block_size", 15.99), blockMessage },
        CheckCase { "block_8192_9", set ("block_size", 8192.9), "" },
        CheckCase { "block_8193", set ("block_size", 8193), blockMessage },
        CheckCase { "block_nan", set ("block_size", kNaN), blockMessage },
        CheckCase { "block_infinite", set ("block_size", kInf), blockMessage },
        CheckCase { "block_minus_infinite", set ("block_size", -kInf), blockMessage },
        CheckCase { "block_huge", set ("block_size", 1.0e300), blockMessage },
        CheckCase { "block_wraps_to_256", set ("block_size", 4294967552.0), blockMessage },
        CheckCase { "block_text", set ("block_size", "big"), blockMessage },
        // 4. duration and tail
        CheckCase { "duration_0", set ("duration", 0), durationMessage },
        CheckCase { "duration_tiny", set ("duration", 0.001), "" },
        CheckCase { "duration_300", set ("duration", 300), "" },
        CheckCase { "duration_300_01", set ("duration", 300.01), durationMessage },
        CheckCase { "duration_nan", set ("duration", kNaN), durationMessage },
        CheckCase { "tail_0", set ("tail", 0), "" },
        CheckCase { "tail_negative", set ("tail", -0.01), durationMessage },
        CheckCase { "tail_30", set ("tail", 30), "" },
        CheckCase { "tail_30_01", set ("tail", 30.01), durationMessage },
        CheckCase { "tail_infinite", set ("tail", kInf), durationMessage },
        // 5. instance count
        CheckCase { "instances_1", set ("instances", 1), "" },
        CheckCase { "instances_0", set ("instances", 0), instancesMessage },
        CheckCase { "instances_16", set ("instances", 16), "" },
        CheckCase { "instances_17", set ("instances", 17), instancesMessage },
        CheckCase { "instances_fraction_inside", set ("instances", 2.5), "" },
        CheckCase { "instances_text", set ("instances", "two"), instancesMessage },
        CheckCase { "instances_nan", set ("instances", kNaN), instancesMessage },
        // 6. mode of a pass copy
        CheckCase { "mode_live", set ("mode", "live"), "" },
        CheckCase { "mode_compare", set ("mode", "compare"), modeMessage },
        CheckCase { "mode_capitalised", set ("mode", "Offline"), modeMessage },
        // 7. live input needs a live pass (checked before the kind itself)
        CheckCase { "live_input_offline", setSourceJson (R"({"kind":"live_audio"})"), liveInputMessage },
        CheckCase { "live_input_live", both (set ("mode", "live"), setSourceJson (R"({"kind":"live_audio"})")), "" },
        // 8. source kind
        CheckCase { "kind_none", setSourceJson (R"({"kind":"none"})"), "" },
        CheckCase { "kind_notes", setSourceJson (R"({"kind":"notes","notes":[]})"), "" },
        CheckCase { "kind_midi_file", setSourceJson (R"({"kind":"midi_file","path":"/nowhere.mid"})"), "" },
        CheckCase { "kind_audio_file", setSourceJson (R"({"kind":"audio_file","path":"/nowhere.wav"})"), "" },
        CheckCase { "kind_capitalised", setSourceJson (R"({"kind":"Factory"})"), kindMessage },
        CheckCase { "kind_unknown", setSourceJson (R"({"kind":"midi"})"), kindMessage },
        // 9. factory sequence id
        CheckCase { "factory_generated", setSourceJson (R"({"kind":"factory","factory":"mpe_polyphony"})"), "" },
        CheckCase { "factory_embedded",
                    setSourceJson (R"({"kind":"factory","factory":"All Keys Sweep qrt notes, Rising velocity.mid"})"), "" },
        CheckCase { "factory_unknown", setSourceJson (R"({"kind":"factory","factory":"Envelope"})"),
                    "Unknown factory MIDI sequence: Envelope" },
        CheckCase { "factory_source_not_object", set ("source", "factory"), "" },
        // 10. capture
        CheckCase { "capture_capitalised", set ("capture", "Master"), captureMessage },
        CheckCase { "capture_dry", set ("capture", "dry"), captureMessage },
        // 11. routing
        CheckCase { "routing_63", setJson ("routing", R"({"input_channels":[63,0],"output_channels":[0,63]})"), "" },
        CheckCase { "routing_input_64", setJson ("routing", R"({"input_channels":[0,64]})"), routingMessage },
        CheckCase { "routing_output_negative", setJson ("routing", R"({"output_channels":[-1]})"), routingMessage },
        CheckCase { "routing_second_pair", setJson ("routing", R"({"input_channels":[2],"output_channels":[4,64]})"),
                    routingMessage },
        CheckCase { "routing_not_arrays", setJson ("routing", R"({"input_channels":7,"output_channels":{}})"), "" },
        CheckCase { "routing_huge", setJson ("routing", R"({"input_channels":[1e12]})"), routingMessage },
        CheckCase { "routing_built", set ("routing", lab::makeRouting ({ 0, 1 }, { 0, 1 })), "" },
        CheckCase { "routing_nan_element",
                    [] (juce::var& c)
                    {
                        // The array is put together by hand because a JSON literal cannot hold
                        // NaN. Comparing NaN with "below 0" and "above 63" gives false both times,
                        // so a check written only that way would let it through.
                        auto routing = object();
                        juce::Array<juce::var> inputs { kNaN };
                        lab::setJsonProperty (routing, "input_channels", inputs);
                        lab::setJsonProperty (c, "routing", routing);
                    },
                    routingMessage },
        // 13. topology
        CheckCase { "topology_serial", set ("topology", "serial"), "" },
        CheckCase { "topology_capitalised", set ("topology", "Serial"), topologyMessage },
        // 14. tempo, through the tempo map
        CheckCase { "tempo_mode", setJson ("tempo", R"({"mode":"ramp"})"), "Tempo mode must be steady or variable" },
        CheckCase { "tempo_bpm_600", setJson ("tempo", R"({"mode":"steady","bpm":600})"), "" },
        CheckCase { "tempo_bpm_601", setJson ("tempo", R"({"mode":"steady","bpm":601})"), "BPM must be 10-600" },
        CheckCase { "tempo_curve", setJson ("tempo", R"({"mode":"variable","points":[{"beat":4,"bpm":90,"curve":"smooth"}]})"),
                    "Tempo curve must be step or linear" },
        CheckCase { "tempo_point_bpm",
                    setJson ("tempo", R"({"mode":"variable","bpm":120,"points":[{"beat":0,"bpm":120},{"beat":4,"bpm":700}]})"),
                    "Invalid tempo-map point" }),
    [] (const testing::TestParamInfo<CheckCase>& info) { return std::string (info.param.name); });

// Earlier rules win: a document that breaks several rules reports the first of them.
TEST (ConfigurationCheck, FirstRuleInOrderWins)
{
    // All eight keys are bad at once, so the message shows which rule is looked at first.
    auto config = parse (R"({"sample_rate":100,"block_size":1,"duration":0,"instances":0,"mode":"x",
                             "capture":"x","topology":"x","tempo":{"mode":"x"}})");
    lab::Engine engine (config, lab::test::testStorageFolder(), nullptr);
    EXPECT_EQ (checkMessage (engine), rateMessage);

    // Repairing only the rate moves the failure on to the next rule, the block size.
    lab::setJsonProperty (config, "sample_rate", 44100);
    lab::Engine second (config, lab::test::testStorageFolder(), nullptr);
    EXPECT_EQ (checkMessage (second), blockMessage);

    // A variable tempo with a bad point fails only once every earlier rule passed.
    auto tempoOnly = baseConfiguration();
    // A point of 700 BPM is refused by itself, as the tempo_point_bpm case shows. The unknown
    // topology set next has to be reported first all the same.
    lab::setJsonProperty (tempoOnly, "tempo",
                          parse (R"({"mode":"variable","points":[{"beat":1,"bpm":700}]})"));
    lab::setJsonProperty (tempoOnly, "topology", "chain");
    lab::Engine third (tempoOnly, lab::test::testStorageFolder(), nullptr);
    EXPECT_EQ (checkMessage (third), topologyMessage);
}

// An empty object (and a configuration that is no object at all) passes with every default.
TEST (ConfigurationCheck, EmptyObjectTakesEveryDefault)
{
    for (const auto& config : { object(), juce::var() })
    {
        lab::Engine engine (config, lab::test::testStorageFolder(), nullptr);
        // A failed check may leave the request half stored, so the values below mean something
        // only after it has passed.
        ASSERT_EQ (checkMessage (engine), "");
        EXPECT_EQ (engine.sampleRate, 48000.0);
        EXPECT_EQ (engine.blockSize, 256);
        EXPECT_FALSE (engine.live);
        EXPECT_FALSE (engine.liveInput);
        EXPECT_EQ (engine.sourceKind, "factory");
        // Slots 0 and 1 hold the input pair, slots 2 and 3 the output pair, and each pair defaults
        // to channels 0 and 1.
        EXPECT_EQ (engine.routing[0], 0);
        EXPECT_EQ (engine.routing[1], 1);
        EXPECT_EQ (engine.routing[2], 0);
        EXPECT_EQ (engine.routing[3], 1);
        EXPECT_TRUE (engine.monitor);
        EXPECT_FALSE (engine.serial);
        EXPECT_EQ (engine.requestedSampleRate, 48000.0);
        // The requested size is kept as a juce::var, unlike the converted blockSize, hence the
        // cast.
        EXPECT_EQ ((int) engine.requestedBlockSize, 256);
    }
}

// The check stores the request: truncated block size, flags, source kind and routing.
TEST (ConfigurationCheck, StoresTheCheckedRequest)
{
    // Each value differs from its default, so a field the check forgot to store would show up. The
    // fractions separate two treatments: 511.7 is cut to 511 while the rate keeps its 44100.5. The
    // mode has to be live, since live_audio is refused in an offline pass.
    auto config = parse (R"({"sample_rate":44100.5,"block_size":511.7,"mode":"live","source":{"kind":"live_audio"},
                             "routing":{"input_channels":[3],"output_channels":[5,6]},"monitor":false,
                             "topology":"serial","telemetry":{"enabled":false}})");
    lab::Engine engine (config, lab::test::testStorageFolder(), nullptr);
    ASSERT_EQ (checkMessage (engine), "");
    EXPECT_EQ (engine.sampleRate, 44100.5);
    EXPECT_EQ (engine.blockSize, 511);
    EXPECT_TRUE (engine.live);
    EXPECT_TRUE (engine.liveInput);
    EXPECT_EQ (engine.sourceKind, "live_audio");
    EXPECT_EQ (engine.routing[0], 3);  // a one-element array sets both channels of its pair
    EXPECT_EQ (engine.routing[1], 3);
    EXPECT_EQ (engine.routing[2], 5);
    EXPECT_EQ (engine.routing[3], 6);
    EXPECT_FALSE (engine.monitor);
    EXPECT_TRUE (engine.serial);
    EXPECT_EQ (engine.requestedBlockSize.toString(), "511.7");  // kept as written

    // The routing of a failing second pair is stored up to the failure.
    auto failing = baseConfiguration();
    // The 64 is one past the last allowed channel. By then the single 2 has filled both input
    // slots and the 4 has gone into the first output slot, so an engine whose check failed must
    // not be taken to hold its earlier routing.
    lab::setJsonProperty (failing, "routing", parse (R"({"input_channels":[2],"output_channels":[4,64]})"));
    lab::Engine second (failing, lab::test::testStorageFolder(), nullptr);
    EXPECT_EQ (checkMessage (second), routingMessage);
    EXPECT_EQ (second.routing[0], 2);
    EXPECT_EQ (second.routing[1], 2);
    EXPECT_EQ (second.routing[2], 4);

    // Empty arrays and a routing that is no object leave the engine's routing as it was.
    auto empty = baseConfiguration();
    lab::setJsonProperty (empty, "routing", parse (R"({"input_channels":[],"output_channels":[]})"));
    lab::Engine third (empty, lab::test::testStorageFolder(), nullptr);
    // The 7 is planted before the check: it would be lost if an empty array reset the pair to its
    // defaults. Slot 1 was not touched and still shows its default.
    third.routing[0] = 7;
    ASSERT_EQ (checkMessage (third), "");
    EXPECT_EQ (third.routing[0], 7);
    EXPECT_EQ (third.routing[1], 1);
}

//==============================================================================
namespace
{
// Builds the expected key list from the program's own keyOrder table, so a key added there is
// expected here without a change. Routing and parameters can be left out because a document omits
// them when they are not set.
juce::StringArray documentOrder (bool withRouting, bool withParameters)
{
    juce::StringArray keys;
    for (auto* key : lab::runconfig::keyOrder)
    {
        const juce::String k (key);
        if ((k == "routing" && ! withRouting) || (k == "parameters" && ! withParameters))
            continue;
        keys.add (k);
    }
    return keys;
}

// Sets both optional keys, so the document made from it has the complete key list. Its values also
// have to satisfy the engine's check, which ReadBackFromDiskUnchanged relies on.
lab::RunConfigurationFields fullSetup()
{
    lab::RunConfigurationFields f;
    f.target = "builtin:gain";
    f.startMode = "warm";
    f.mode = "live";
    f.instances = 2;
    f.topology = "serial";
    f.duration = 2.5;
    f.tail = 0.5;
    f.sampleRate = 96000;
    f.blockSize = 512;
    f.monitor = false;
    f.routing = lab::makeRouting ({ 2, 3 }, { 0, 1 });
    f.telemetryEnabled = false;
    f.tempo = lab::makeVariableTempo (90, { lab::makeTempoPoint (0, 90, true), lab::makeTempoPoint (8, 140, false) });
    f.source = lab::makeFileSource ("audio_file", "/data/take.wav");
    // One entry is enough to make the parameters key appear; an empty list would leave it out.
    f.parameters = juce::Array<juce::var> { lab::makeAutomationEntry (1, "gain", 0.5, 1.0) };
    auto values = object();
    lab::setJsonProperty (values, "gain", 0.3);
    // The second entry also passes parameter values and a preset path, and the key order test
    // looks at that entry because it has all five keys.
    f.instanceSettings = juce::Array<juce::var> { lab::makeInstanceSettings ("builtin:gain", 0.5, 0),
                                                  lab::makeInstanceSettings ("builtin:gain", 2.0, 3, values,
                                                                             "/data/state-1.bin") };
    return f;
}
} // namespace

TEST (RunConfigurationDocument, KeysAreWrittenInDocumentOrder)
{
    // Untouched fields have no routing and no automation, so both keys are missing from the
    // document.
    lab::RunConfigurationFields plain;
    const auto minimal = lab::makeRunConfiguration (plain);
    EXPECT_EQ (keysOf (minimal), documentOrder (false, false));

    const auto full = lab::makeRunConfiguration (fullSetup());
    EXPECT_EQ (keysOf (full), documentOrder (true, true));

    // Nested objects keep their own orders.
    EXPECT_EQ (keysOf (full["tempo"]), juce::StringArray ({ "mode", "bpm", "points" }));
    EXPECT_EQ (keysOf (full["tempo"]["points"][0]), juce::StringArray ({ "beat", "bpm", "curve" }));
    EXPECT_EQ (keysOf (full["source"]), juce::StringArray ({ "kind", "path" }));
    EXPECT_EQ (keysOf (full["parameters"][0]), juce::StringArray ({ "instance", "id", "value", "time" }));
    EXPECT_EQ (keysOf (full["instance_settings"][1]),
               juce::StringArray ({ "target", "gain", "midi_channel", "parameters", "preset_path" }));
    EXPECT_EQ (keysOf (full["telemetry"]), juce::StringArray ({ "enabled" }));

    // An empty automation list is left out rather than written empty.
    auto noAutomation = fullSetup();
    noAutomation.parameters = juce::Array<juce::var>();
    EXPECT_FALSE (lab::makeRunConfiguration (noAutomation).hasProperty ("parameters"));
}

TEST (RunConfigurationDocument, DefaultDocumentHoldsTheDefaults)
{
    const auto doc = lab::makeRunConfiguration ({});
    // The text is spelled out and not built from keyOrder, so this test catches an unintended
    // change to the order itself, which the list-based tests would simply follow. It also pins
    // number formatting: the duration is written as 8.0, the sample rate as 48000 without a
    // decimal point.
    EXPECT_EQ (juce::JSON::toString (doc, true),
               R"({"schema_version": 1, "target": "builtin:synth", "start_mode": "cold", "mode": "offline", )"
               R"("instances": 1, "topology": "parallel", "duration": 8.0, "tail": 1.0, "sample_rate": 48000, )"
               R"("block_size": 256, "monitor": true, "capture": "master", "telemetry": {"enabled": true}, )"
               R"("tempo": {"mode": "steady", "bpm": 120.0}, "source": {"kind": "factory", "factory": "envelope"}, )"
               R"("instance_settings": [{"target": "builtin:synth", "gain": 1.0, "midi_channel": 0}]})");
}

// Written with the atomic writer and read back, the document keeps its keys, order and values
// and passes the check with the same stored request.
TEST (RunConfigurationDocument, ReadBackFromDiskUnchanged)
{
    const auto written = lab::makeRunConfiguration (fullSetup());
    const auto file = lab::test::makeTempFolder ("doc").getChildFile ("manifest.json");
    lab::writeJsonFileAtomically (file, written);

    const auto read = lab::readJsonFile (file);
    EXPECT_EQ (keysOf (read), documentOrder (true, true));
    // Comparing the text catches a value whose type changed on its way through the file, such as a
    // gain of 2.0 coming back as 2.
    EXPECT_EQ (juce::JSON::toString (read, true), juce::JSON::toString (written, true));

    // The engine gets the document that was read, not the one that was written, so the request
    // checked below comes from the file alone.
    lab::Engine engine (read, file.getParentDirectory(), nullptr);
    ASSERT_EQ (checkMessage (engine), "");
    EXPECT_EQ (engine.sampleRate, 96000.0);
    EXPECT_EQ (engine.blockSize, 512);
    EXPECT_TRUE (engine.live);
    EXPECT_EQ (engine.sourceKind, "audio_file");
    EXPECT_EQ (engine.routing[0], 2);
    EXPECT_EQ (engine.routing[1], 3);
    EXPECT_FALSE (engine.monitor);
    EXPECT_TRUE (engine.serial);
}

TEST (RunConfigurationDocument, NumberConversionIsTotal)
{
    using lab::detail::truncateToInt32;
    // The fraction is cut toward zero, so -3.7 gives -3 and not -4.
    EXPECT_EQ (truncateToInt32 (8192.9), 8192);
    EXPECT_EQ (truncateToInt32 (-3.7), -3);
    // Casting NaN, an infinity or an out-of-range double to int is undefined behaviour in C++, so
    // each needs a result of its own. NaN and both infinities become 0.
    EXPECT_EQ (truncateToInt32 (kNaN), 0);
    EXPECT_EQ (truncateToInt32 (kInf), 0);
    EXPECT_EQ (truncateToInt32 (-kInf), 0);
    // Finite values beyond the int range are clamped to the nearest limit instead of wrapping, so
    // a huge number stays huge for a range check that follows.
    EXPECT_EQ (truncateToInt32 (1.0e300), std::numeric_limits<int>::max());
    EXPECT_EQ (truncateToInt32 (-1.0e300), std::numeric_limits<int>::min());
}
