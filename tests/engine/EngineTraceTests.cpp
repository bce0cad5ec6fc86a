// A whole take as configure schedules it (factory MIDI and automation from the configuration),
// and what the engine records into the pass's trace.
#include "EngineTestSupport.h"

#include "model/RunFolderFiles.h"
#include "telemetry/TestTrace.h"

#include <gtest/gtest.h>

#include <map>

using lab::Engine;
using lab::test::Probe;

namespace
{
// Stands in for the device by calling process directly without buffers. The last request shrinks
// to the frames left: 48000 frames at 256 make 187 full blocks and one of 128.
void renderOffline (Engine& engine)
{
    while (! engine.finished.load())
        engine.process (nullptr, 0, nullptr, 0, (int) juce::jmin ((juce::int64) engine.blockSize, engine.totalFrames - engine.position));
}

// Tallies the exported events by name. A file without an event array gives an empty map, and
// looking up a name that never occurred yields 0, so the tests can check for absent events in the
// same way.
std::map<juce::String, int> countByName (const juce::File& traceFile)
{
    std::map<juce::String, int> counts;
    const auto doc = juce::JSON::parse (traceFile);
    if (auto* events = doc["traceEvents"].getArray())
        for (const auto& e : *events)
            ++counts[e["name"].toString()];
    return counts;
}
} // namespace

TEST (EngineTrace, ScheduledAndDeliveredItemsAreRecorded)
{
    // The test keeps its own reference to the trace, because it exports the files itself after
    // rendering.
    auto trace = std::make_shared<lab::telemetry::TestTrace>();
    auto config = lab::test::passConfiguration (48000, 48000, R"({"source":{"kind":"factory","factory":"envelope"},
        "target":"builtin:synth"})");
    auto folder = lab::test::makeTempFolder ("traced");
    auto engine = std::make_shared<Engine> (config, folder, trace);
    EXPECT_TRUE (trace->isStarted());
    engine->checkConfiguration();
    engine->configure (48000.0, 256, {}, false, false);

    // One second at 120 BPM: one envelope note (on and off) and the 32 end-of-take messages,
    // which lie at the end of a take without tail and are never delivered.
    ASSERT_EQ (engine->scheduledMidi.size(), (size_t) 34);
    renderOffline (*engine);
    // nextMidi is the index of the first message not yet delivered. It stops at 2 of 34, since the
    // other 32 lie at sample 48000, one past the last rendered frame.
    EXPECT_EQ (engine->nextMidi, 2);
    EXPECT_GT (engine->masterCapture.getMagnitude (0, 0, 48000), 0.0f);

    trace->exportFiles (folder);
    auto counts = countByName (folder.getChildFile (lab::runFiles::testTrace));
    EXPECT_EQ (counts["midi_scheduled"], 34);
    EXPECT_EQ (counts["tempo_scheduled"], 1);
    EXPECT_EQ (counts["automation_scheduled"], 0);
    EXPECT_EQ (counts["midi_delivered"], 2);
    EXPECT_EQ (counts["offline_block"], (int) engine->timings.size());
    // No automation splits the blocks here, so there is one plugin call for each offline block.
    EXPECT_EQ (counts["plugin_process"], (int) engine->timings.size());
    EXPECT_EQ (counts["audio_callback"], 0);
    EXPECT_EQ (counts["engine_configure"], 3);  // queued, started, completed
}

TEST (EngineTrace, ConfiguredAutomationLandsOnItsSample)
{
    auto trace = std::make_shared<lab::telemetry::TestTrace>();
    // The later change is listed first, so the order checked below must come from sorting. At 48
    // kHz, 0.001 s is sample 48 and 0.01 s is sample 480.
    auto config = lab::test::passConfiguration (1024, 48000, R"({"parameters":[
        {"instance":0,"id":"level","value":0.9,"time":0.01},
        {"instance":0,"id":"level","value":0.1,"time":0.001}]})");
    auto folder = lab::test::makeTempFolder ("automation");
    auto engine = std::make_shared<Engine> (config, folder, trace);
    engine->checkConfiguration();
    Probe probe (0, 2);
    engine->configure (48000.0, 256, lab::test::listOf ({ &probe }), false, false);
    ASSERT_EQ (engine->automation.size(), (size_t) 2);
    EXPECT_EQ (engine->automation[0].sample, 48);  // sorted by sample
    EXPECT_EQ (engine->automation[1].sample, 480);

    renderOffline (*engine);
    // A block is cut where a change falls, and the new value holds from the first sample of the
    // new piece. Block 0 splits at 48 and block 256 at 480, while 512 and 768 stay whole. The
    // first piece still has the parameter's default of 0.5.
    const std::vector<std::pair<juce::int64, float>> expected {
        { 0, 0.5f }, { 48, 0.1f }, { 256, 0.1f }, { 480, 0.9f }, { 512, 0.9f }, { 768, 0.9f }
    };
    ASSERT_EQ (probe->blocks.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (probe->blocks[i].position, expected[i].first);
        EXPECT_NEAR (probe->blocks[i].level, expected[i].second, 1.0e-6);
    }

    trace->exportFiles (folder);
    auto counts = countByName (folder.getChildFile (lab::runFiles::testTrace));
    EXPECT_EQ (counts["automation_scheduled"], 2);
    EXPECT_EQ (counts["automation_delivered"], 2);
    // Four blocks plus two cuts give six plugin calls, while the offline block count below stays
    // at four.
    EXPECT_EQ (counts["plugin_process"], 6);  // one per sub-block
    EXPECT_EQ (counts["offline_block"], 4);
}

// A configure that fails records its task as cancelled.
TEST (EngineTrace, FailedConfigureCancelsItsTask)
{
    auto trace = std::make_shared<lab::telemetry::TestTrace>();
    auto folder = lab::test::makeTempFolder ("cancelled");
    auto engine = std::make_shared<Engine> (lab::test::passConfiguration (256), folder, trace);
    engine->checkConfiguration();
    // The exception must reach the caller, and the trace must still be usable for the export that
    // follows.
    EXPECT_THROW (engine->configure (1.0, 256, {}, false, false), std::runtime_error);
    trace->exportFiles (folder);
    const auto doc = juce::JSON::parse (folder.getChildFile (lab::runFiles::testTrace));
    juce::StringArray lifecycle;
    // Events are read in file order, so the collected list shows the sequence of states and not
    // just which ones occurred.
    for (const auto& e : *doc["traceEvents"].getArray())
        if (e["name"].toString() == "engine_configure")
            lifecycle.add (e["args"]["lifecycle"].toString());
    EXPECT_EQ (lifecycle, juce::StringArray ({ "queued", "started", "cancelled" }));
}
