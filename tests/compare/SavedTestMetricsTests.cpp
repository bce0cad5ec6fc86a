/*
 * Checks how two saved tests become a comparison table. The first test covers the reduction of one
 * JSON value, a number or an array of channels, to a single figure. The second builds two nested
 * documents in code, passes them to metricsDelta and reads back the flat reference and candidate
 * columns and the rows with their differences. Key order, labels and units are compared as text,
 * so a reordered or renamed row fails as surely as a wrong number.
 */
#include "CompareTestSupport.h"

#include "runcontrol/SavedTestMetrics.h"

using namespace lab::test;

TEST (SavedTestMetrics, largestNumberOfAValue)
{
    struct Case
    {
        juce::var value;
        bool absolute;
        juce::var expected;
    };
    // Inside an array, entries that are not numbers are passed over: true, void and 2 give 2,
    // while two strings leave nothing and give void. A bare boolean, infinity or the text "3"
    // gives void too. With absolute set the sign is dropped before comparing, so 0.01 and -0.02
    // give 0.02 instead of 0.01.
    const Case cases[] {
        { array ({ -6.0, -3.5 }), false, -3.5 },
        { array ({ 0.01, -0.02 }), true, 0.02 },
        { array ({ 0.01, -0.02 }), false, 0.01 },
        { -4.25, false, -4.25 },
        { -4.25, true, 4.25 },
        { (juce::int64) 7, false, (juce::int64) 7 },
        { array ({ "a", "b" }), false, juce::var() },
        { array ({ true, juce::var(), 2 }), false, 2 },
        { array ({}), false, juce::var() },
        { true, false, juce::var() },
        { std::numeric_limits<double>::infinity(), false, juce::var() },
        { "3", false, juce::var() },
        { juce::var(), false, juce::var() },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::JSON::toString (c.value, true));
        const auto result = lab::maxNumber (c.value, c.absolute);
        // Voidness is compared first because a void var converts to 0.0, which would make a
        // missing result look like a real zero.
        EXPECT_EQ (result.isVoid(), c.expected.isVoid());
        if (! c.expected.isVoid())
        {
            // Both sides are read as double, so integer and floating-point cases share one check.
            EXPECT_EQ ((double) result, (double) c.expected);
        }
    }
}

TEST (SavedTestMetrics, deltasOfTwoSavedTests)
{
    // The reference has no RMS, click, CPU or maximum-time values, and its device_xruns is a
    // boolean, so several columns must come out void even here.
    const auto reference = object (
        { { "mode", "compare" },
          { "plugin_name", "Diagnostic Synth" },
          { "result", object ({ { "sample_rate", 48000 },
                                { "block_size", 256 },
                                { "timing", object ({ { "p99_ms", 0.5 }, { "device_xruns", true } }) },
                                { "performance", object ({ { "main_thread_stall_count", 2 } }) } }) },
          { "analysis", object ({ { "duration_seconds", 1.5 },
                                  { "peak_dbfs", array ({ -6.0, -3.5 }) },
                                  { "dc", array ({ 0.01, -0.02 }) },
                                  { "stereo", object ({ { "correlation", 0.75 } }) } }) } });
    // The mode sits under manifest here but at the top level in the reference; both places must be
    // read. There is no plug-in name and no analysis block.
    const auto candidate = object ({ { "manifest", object ({ { "mode", "live" } }) },
                                     { "result", object ({ { "sample_rate", 44100 },
                                                           { "timing", object ({ { "p99_ms", 0.75 } }) } }) } });

    const auto table = lab::metricsDelta (reference, candidate);
    EXPECT_EQ (keysOf (table).joinIntoString (","), "reference,candidate,metrics_delta");

    const auto a = table["reference"];
    // The column lists its full set of keys even where the document has no value, such as
    // rms_dbfs.
    EXPECT_EQ (keysOf (a).joinIntoString (","),
               "plugin_name,mode,sample_rate,block_size,duration_seconds,peak_dbfs,rms_dbfs,dc_max_abs,"
               "stereo_correlation,click_candidate_count,p99_ms,max_ms,over_budget_count,device_xruns,"
               "cpu_average_one_core_percent,cpu_peak_one_core_percent,main_thread_stall_count");
    EXPECT_EQ (a["mode"].toString(), "compare");
    EXPECT_EQ ((double) a["peak_dbfs"], -3.5);
    EXPECT_EQ ((double) a["dc_max_abs"], 0.02);
    EXPECT_TRUE (a["device_xruns"].isVoid()); // a boolean is no number

    const auto b = table["candidate"];
    // A document without a name gets this fallback text.
    EXPECT_EQ (b["plugin_name"].toString(), "Plug-in");
    EXPECT_EQ (b["mode"].toString(), "live");
    EXPECT_TRUE (b["duration_seconds"].isVoid());

    const auto rows = table["metrics_delta"];
    // Fifteen rows are the seventeen column keys less plugin_name and mode, which have no
    // difference to take.
    ASSERT_EQ (rows.size(), 15);
    juce::StringArray summary;
    for (int i = 0; i < rows.size(); ++i)
    {
        const auto row = rows[i];
        EXPECT_EQ (keysOf (row).joinIntoString (","), "key,label,unit,reference,candidate,delta");
        // A void delta is spelled out as null, since its own text would be empty and hard to tell
        // from a lost field.
        summary.add (row["key"].toString() + "|" + row["label"].toString() + "|" + row["unit"].toString() + "|"
                     + (row["delta"].isVoid() ? juce::String ("null") : row["delta"].toString()));
    }
    // Delta is candidate minus reference: 44100 - 48000 = -3900.0 and 0.75 - 0.5 = 0.25. A value
    // on one side only, such as block size 256, gives null, not a difference from zero.
    EXPECT_EQ (summary.joinIntoString ("\n"), "sample_rate|Sample rate|Hz|-3900.0\n"
                                              "block_size|Block size|frames|null\n"
                                              "duration_seconds|Duration|s|null\n"
                                              "peak_dbfs|Peak level (max ch)|dBFS|null\n"
                                              "rms_dbfs|RMS level (max ch)|dBFS|null\n"
                                              "dc_max_abs|DC offset (max abs)||null\n"
                                              "stereo_correlation|Stereo correlation||null\n"
                                              "click_candidate_count|Transition candidates|count|null\n"
                                              "p99_ms|Processing p99|ms|0.25\n"
                                              "max_ms|Processing max|ms|null\n"
                                              "over_budget_count|Over-budget callbacks|count|null\n"
                                              "device_xruns|Device xruns|count|null\n"
                                              "cpu_average_one_core_percent|CPU avg (1 core)|%|null\n"
                                              "cpu_peak_one_core_percent|CPU peak (1 core)|%|null\n"
                                              "main_thread_stall_count|UI stalls (50ms+)|count|null");
}
