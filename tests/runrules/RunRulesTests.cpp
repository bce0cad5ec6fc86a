// The pure rules of run control as tables: audio-session snapshots, the report's status and the
// status line, the progress line, the capture budget, the lifecycle and failure documents, the
// target label and the run folder's name.
#include "model/Json.h"
#include "runcontrol/AudioSession.h"
#include "runcontrol/RunDocuments.h"
#include "runcontrol/RunInputs.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using lab::test::keysOf;

namespace
{
// Feeds small JSON texts, numbers and flags to the rule functions and compares what comes back
// with exact strings, key orders and booleans. Most tests keep a table of cases and walk it in one
// loop, so a further case is a further row. The tests share no state; json only turns literal text
// into a juce::var. Text that does not parse gives a void var, so a slip in a literal shows up as
// absent properties and not as a parse error.
juce::var json (const juce::String& text)
{
    return juce::JSON::parse (text);
}

} // namespace

TEST (AudioSession, snapshotsCompareByPlatformThenSessionValues)
{
    // The fragment ends with a comma so that the route can be joined to it. The rows below alter
    // one value of the joined text by replacing an exact substring, so a spelling changed here
    // must be changed there too; otherwise the replacement finds nothing and both sides stay
    // equal.
    const auto mobile = R"("platform":"ios","sample_rate":48000,"io_buffer_duration_seconds":0.005,"input_channels":1,)"
                        R"("output_channels":2,"category":"playAndRecord","mode":"measurement",)";
    const auto route = R"("route":{"inputs":[{"uid":"mic","type":"MicrophoneBuiltIn","channels":1}],"outputs":[]})";
    const juce::String base = juce::String ("{") + mobile + route + "}";
    struct Case { juce::String a, b; bool same; };
    // A desktop preview ignores the OS version, while other snapshots compare value by value. A
    // sample rate 0.05 away still matches and 0.2 does not; a buffer duration 0.0000000005 away
    // matches and 0.00001 does not. Channel counts, the mode and the entries of the route must
    // agree, so losing a uid or gaining an output counts as a change.
    const Case cases[] {
        { R"({"platform":"desktop_preview","os_version":"A"})", R"({"platform":"desktop_preview","os_version":"B"})", true },
        { R"({"platform":"desktop_preview"})", R"({"platform":"other"})", false },
        { R"({})", R"({"platform":"desktop_preview"})", false },
        { base, base, true },
        { base, base.replace ("48000", "48000.05"), true },
        { base, base.replace ("48000", "48000.2"), false },
        { base, base.replace ("0.005", "0.0050000005"), true },
        { base, base.replace ("0.005", "0.00501"), false },
        { base, base.replace ("\"input_channels\":1", "\"input_channels\":2"), false },
        { base, base.replace ("measurement", "default"), false },
        { base, base.replace ("\"uid\":\"mic\",", ""), false },
        { base, base.replace ("\"outputs\":[]", "\"outputs\":[{\"uid\":\"x\",\"type\":\"y\",\"channels\":2}]"), false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (lab::mobilePlatform::sameAudioConfiguration (json (c.a), json (c.b)), c.same) << c.a << " / " << c.b;

    const auto snapshot = lab::mobilePlatform::platformInfo();
    EXPECT_EQ (keysOf (snapshot), juce::StringArray ({ "platform", "on_device", "os_version", "device_model" }));
    EXPECT_EQ (snapshot["device_model"].toString(), "Desktop preview");
    // The text "1" and the number 1 do not match even with 1.0 as the last argument, so the type
    // of the value counts and text is not converted.
    EXPECT_FALSE (lab::mobilePlatform::numbersMatch (json (R"({"x":"1"})"), json (R"({"x":1})"), "x", 1.0));
}

TEST (RunDocuments, reportStatusFirstMatchWins)
{
    const auto nan = json (R"({"status":"numerical_failure"})");
    const auto measured = json (R"({"status":"measured"})");
    const auto invalidCapture = json (R"({"status":"invalid_capture"})");
    const auto invalidNull = json (R"({"status":"invalid"})");
    struct Case { juce::var analysis, online, comparison; bool inconclusive, stopped; const char* status; };
    // An empty var means that document does not exist and by itself leaves the status at measured.
    // A bad verdict from the analysis or the online analysis wins even when both flags are set;
    // next come an invalid comparison and the inconclusive flag, and the stopped flag counts only
    // after those.
    const Case cases[] {
        { measured, {}, {}, false, false, "measured" },
        { {}, {}, {}, false, false, "measured" },
        { invalidCapture, {}, {}, false, false, "invalid_capture" },
        { nan, {}, {}, true, true, "numerical_failure" },
        { measured, nan, {}, false, false, "numerical_failure" },
        { measured, measured, invalidNull, false, true, "inconclusive" },
        { measured, {}, {}, true, true, "inconclusive" },
        { measured, {}, {}, false, true, "stopped" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (lab::reportStatus (c.analysis, c.online, c.comparison, c.inconclusive, c.stopped), c.status);
}

TEST (RunDocuments, statusLineFollowsFlagsRateAndVerdict)
{
    const auto report = [] (const char* status, bool liveMismatch)
    {
        // The parentheses keep the choice of ending apart from the concatenation, because + binds
        // tighter than the conditional operator. Each ending closes the outer brace of the report
        // itself.
        auto r = json (juce::String (R"({"status":")") + status + R"(","mode":"live",)"
                       + (liveMismatch ? R"("manifest":{"sample_rate":48000},"result":{"mode":"live","sample_rate":44100,)"
                                         R"("device_context":{"requested_sample_rate":48000,"actual_sample_rate":44100}}})"
                                       : R"("result":{"mode":"live","sample_rate":48000}})"));
        return r;
    };
    struct Case { juce::var report; bool inconclusive, stopped; const char* text; };
    // The flags come before the verdict here: a numerical failure with the stopped flag reads as
    // stopped, although reportStatus would put the failure first. The inconclusive flag beats the
    // stopped flag, and the differing rate is named only for a measured report.
    const Case cases[] {
        { report ("measured", false), false, false, "Complete / evidence saved on this device" },
        { report ("measured", true), false, false, "Complete at 44100 Hz (requested 48000 Hz unavailable)" },
        { report ("stopped", false), false, true, "Stopped / evidence retained" },
        { report ("numerical_failure", false), false, true, "Stopped / evidence retained" },
        { report ("inconclusive", false), true, true, "Inconclusive / partial evidence retained" },
        // A verdict that is not a measurement never reads as complete.
        { report ("numerical_failure", false), false, false, "Inconclusive / partial evidence retained" },
        { report ("inconclusive", true), false, false, "Inconclusive / partial evidence retained" },
        { report ("invalid_capture", false), false, false, "Inconclusive / partial evidence retained" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (lab::completionStatusText (c.report, c.inconclusive, c.stopped), c.text);
}

TEST (RunDocuments, progressBudgetLifecycleAndFailure)
{
    // Frames are divided by the rate in use, not the requested one: 110250 / 44100 is 2.5 s and
    // 396900 / 44100 is 9.0 s. The third line below names no pass and no rates, although 48000 and
    // 48000.5 differ slightly.
    EXPECT_EQ (lab::progressText (true, 110250, 396900, 44100.0, true, 48000.0),
               "Recording 2.5 / 9.0 s / online pass (44100 Hz / req 48000 Hz)");
    EXPECT_EQ (lab::progressText (false, 0, 48000, 48000.0, true, 48000.0), "Rendering 0.0 / 1.0 s / offline pass");
    EXPECT_EQ (lab::progressText (true, 24000, 48000, 48000.0, false, 48000.5), "Recording 0.5 / 1.0 s");

    // The same first two values fit at 96000 and no longer fit at 192000, so the budget depends on
    // the rate too.
    EXPECT_TRUE (lab::captureFitsBudget (300.0, 30.0, 96000.0));
    EXPECT_FALSE (lab::captureFitsBudget (300.0, 30.0, 192000.0));
    // Every ordered comparison with NaN is false, so a rule that only rejected values above a
    // limit would let this one through.
    EXPECT_FALSE (lab::captureFitsBudget (std::numeric_limits<double>::quiet_NaN(), 1.0, 48000.0));

    const auto lifecycle = lab::makeInstanceLifecycle ("warm", true, { 3, 4 }, false);
    EXPECT_EQ (juce::JSON::toString (lifecycle, true),
               R"({"start_mode": "warm", "reused": true, "instance_ids": [3, 4], "state_restored": false})");
    // An empty id list is accepted, and state_restored follows the last argument.
    EXPECT_EQ (lab::makeInstanceLifecycle ("warm", true, {}, true)["state_restored"], juce::var (true));

    // The first flag alone brings in both audio_configuration_changed and affects_capture. With
    // all three flags off the keys are left out, not written as false.
    const auto event = lab::makeSystemEvent ("t", "Route changed", true, false, false);
    EXPECT_EQ (keysOf (event), juce::StringArray ({ "observed_at", "message", "audio_configuration_changed",
                                                    "affects_capture" }));
    EXPECT_EQ (keysOf (lab::makeSystemEvent ("t", "App moved to the background", false, false, false)),
               juce::StringArray ({ "observed_at", "message" }));

    // With no events given, system_events is still written as an empty array. The flag moves the
    // status from harness_error to inconclusive.
    EXPECT_EQ (juce::JSON::toString (lab::makeFailureDocument ("Boom", false, {}), true),
               R"({"error": "Boom", "status": "harness_error", "system_events": []})");
    EXPECT_EQ (lab::makeFailureDocument ("Boom", true, {})["status"].toString(), "inconclusive");

    // Without a device the record holds the platform keys followed by the request.
    const auto record = lab::makeDeviceRecord (json (R"({"sample_rate":48000})"), nullptr);
    EXPECT_EQ (keysOf (record), juce::StringArray ({ "platform", "on_device", "os_version", "device_model",
                                                     "requested_sample_rate", "requested_block_size" }));
    // An absent key would read as void as well; the key list above is what proves that the block
    // size is present with a null value.
    EXPECT_TRUE (record["requested_block_size"].isVoid());
}

TEST (RunInputs, targetsLabelAndInstanceTargets)
{
    // The id blank yields an empty name, which is how the table reaches the fallback label.
    const auto name = [] (const juce::String& id) { return id == "builtin:synth" ? juce::String ("Diagnostic Synth")
                                                           : id == "builtin:gain" ? juce::String ("Diagnostic Gain")
                                                           : id == "blank" ? juce::String() : id; };
    struct Case { juce::String document, label; };
    // The lookup knows only exact ids, so the first row shows that spaces are trimmed, and it also
    // shows that a repeated target is named once. An empty target in instance_settings is passed
    // over for the targets list, which in turn comes before the single target.
    const Case cases[] {
        { R"({"instance_settings":[{"target":" builtin:synth "},{"target":"builtin:gain"},{"target":"builtin:synth"}]})",
          "Diagnostic Synth + Diagnostic Gain" },
        { R"({"instance_settings":[{"target":""}],"targets":["builtin:gain"],"target":"builtin:synth"})", "Diagnostic Gain" },
        { R"({"target":"builtin:synth"})", "Diagnostic Synth" },
        { R"({"target":"blank"})", "Plug-in" },
        { R"({})", "Plug-in" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (lab::targetsLabelOf (json (c.document), name), c.label) << c.document;

    // Three instances with two settings entries: the first keeps its own target, spaces included,
    // the second has none and the third has no entry, so both take the document's target.
    EXPECT_EQ (lab::instanceTargetsOf (json (R"({"instances":3,"target":"t","instance_settings":[{"target":" a"},{}]})")),
               juce::StringArray ({ " a", "t", "t" }));
    // The instance count decides the length, so the second entry is dropped.
    EXPECT_EQ (lab::instanceTargetsOf (json (R"({"instances":1,"instance_settings":[{"target":"a"},{"target":"b"}]})")),
               juce::StringArray ({ "a" }));
    EXPECT_TRUE (lab::instanceTargetsOf (json (R"({"instances":0})")).isEmpty());

    // juce::Time counts months from zero, so 11 is December and appears as 12 in the name.
    const auto folder = lab::runFolderName (juce::Time (2026, 11, 26, 21, 5, 9), juce::String::repeatedString ("Abc ", 10),
                                            "0123abcd-ffff-eeee");
    // The 40 characters of the title become hyphenated words cut to 26, which ends the name part
    // in the middle of a word. Only the first eight characters of the id are used.
    EXPECT_EQ (folder, "20261226-210509-Abc-Abc-Abc-Abc-Abc-Abc-Ab-0123abcd");
}
