/*
 * Checks how scheduleAutomation turns the "parameters" array of a configuration into events
 * ordered by sample, and which entries it refuses. automationEngine builds an engine with two
 * processors and puts the test's JSON into its config; a test then calls scheduleAutomation and
 * looks at engine->automation or at the thrown message. The processors must be in place before
 * that call, because entries are resolved to parameter pointers. Times are seconds at 48000 Hz, so
 * 0.5 becomes sample 24000.
 */
#include "SchedulingSupport.h"

#include "engine/ProcessorFactory.h"
#include "support/StubProcessor.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
using lab::test::thrownMessage;

// Its second parameter has no hosted id: configurations name it by its index.
struct TwoParameterProcessor : lab::test::StubProcessor
{
    TwoParameterProcessor()
        : lab::test::StubProcessor (BusesProperties().withOutput ("Out", juce::AudioChannelSet::stereo()))
    {
        // The order of these calls fixes the indexes: "cutoff" is parameter 0 and the plain one
        // parameter 1, which the tests therefore address as "1".
        addParameter (new juce::AudioParameterFloat (juce::ParameterID { "cutoff", 1 }, "Cutoff", 0.0f, 1.0f, 0.5f));
        addParameter (new lab::test::PlainParameter ("Plain"));
    }
    const juce::String getName() const override { return "Two parameters"; }
};

// Instance 0 is the built-in gain fixture, instance 1 the processor above.
std::unique_ptr<lab::Engine> automationEngine (const char* parametersJson)
{
    auto engine = lab::test::schedulingEngine (R"({"kind": "none"})", 8.0);
    engine->config.getDynamicObject()->setProperty ("parameters", juce::JSON::parse (parametersJson));
    engine->instances.emplace_back();
    engine->instances.back().processor = lab::createProcessorForTarget ("builtin:gain", engine->pluginFormats, 48000.0, 256);
    engine->instances.emplace_back();
    engine->instances.back().processor = std::make_unique<TwoParameterProcessor>();
    return engine;
}

// Two entries share sample 24000 and must keep their JSON order, "1" before "cutoff". The fourth
// entry has no time and lands on sample 0, ahead of those written before it; its instance 1.9 is
// cut down to 1.
TEST (AutomationScheduling, FindsParametersByIdAndIndexAndSortsStably)
{
    auto engine = automationEngine (R"([
        {"instance": 0, "id": "gain", "value": 0.5, "time": 1.0},
        {"instance": 1, "id": "1", "value": 1, "time": 0.5},
        {"instance": 1, "id": "cutoff", "value": 0, "time": 0.5},
        {"instance": 1.9, "id": "cutoff", "value": 0.25},
        {"instance": 0, "id": "gain", "value": 0.75, "time": 30}
    ])");
    engine->scheduleAutomation();

    auto& gainProcessor = *engine->instances[0].processor;
    auto& other = *engine->instances[1].processor;
    juce::AudioProcessorParameter* gain = nullptr;
    for (auto* p : gainProcessor.getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p); hosted != nullptr && hosted->getParameterID() == "gain")
            gain = p;
    ASSERT_NE (gain, nullptr);

    struct Expected
    {
        juce::int64 sample;
        int instance;
        juce::AudioProcessorParameter* parameter;
        float value;
        const char* id;
    };
    // Parameters are compared by pointer, so an entry resolved on the wrong instance fails even if
    // the ids agree. The id is expected as the configuration spells it.
    const Expected expected[] = {
        { 0, 1, other.getParameters()[0], 0.25f, "cutoff" },
        { 24000, 1, other.getParameters()[1], 1.0f, "1" },
        { 24000, 1, other.getParameters()[0], 0.0f, "cutoff" },
        { 48000, 0, gain, 0.5f, "gain" },
        { 1440000, 0, gain, 0.75f, "gain" }, // beyond the take: kept, never delivered
    };
    ASSERT_EQ (engine->automation.size(), std::size (expected));
    for (size_t i = 0; i < std::size (expected); ++i)
    {
        SCOPED_TRACE (i);
        const auto& event = engine->automation[i];
        EXPECT_EQ (event.sample, expected[i].sample);
        EXPECT_EQ (event.instance, expected[i].instance);
        EXPECT_EQ (event.parameter, expected[i].parameter);
        EXPECT_EQ (event.value, expected[i].value);
        EXPECT_EQ (event.parameterId, expected[i].id);
    }
}

TEST (AutomationScheduling, RefusesBadEntries)
{
    struct Case
    {
        const char* parameters;
        const char* error;
    };
    // Values must lie in 0 to 1, times must not be negative and the instance must exist. In the
    // seventh case value 2 is reported rather than the unknown id "volume", so the range check
    // precedes the lookup. A missing id is looked up as empty text.
    const Case cases[] = {
        { R"([{"id": "gain", "value": 1.01}])", "Invalid automation event" },
        { R"([{"id": "gain", "value": -0.01}])", "Invalid automation event" },
        { R"([{"id": "gain", "time": -0.1}])", "Invalid automation event" },
        { R"([{"instance": 2, "id": "gain"}])", "Invalid automation event" },
        { R"([{"instance": -1, "id": "gain"}])", "Invalid automation event" },
        { R"([{"instance": 1e300, "id": "gain"}])", "Invalid automation event" },
        { R"([{"id": "gain", "value": 0.5}, {"id": "volume", "value": 2}])", "Invalid automation event" },
        { R"([{"id": "volume", "value": 0.5}])", "Unknown automation parameter: volume" },
        { R"([{"value": 0.5}])", "Unknown automation parameter: " },
        { R"([{"instance": 1, "id": "0"}])", "Unknown automation parameter: 0" }, // parameter 0 has an id
        { R"([{"instance": 0, "id": "cutoff"}])", "Unknown automation parameter: cutoff" },
        { R"({"id": "gain"})", "" }, // not an array: no automation
    };
    for (const auto& c : cases)
    {
        auto engine = automationEngine (c.parameters);
        EXPECT_EQ (thrownMessage ([&] { engine->scheduleAutomation(); }), c.error) << c.parameters;
    }

    // The limit is inclusive: 10001 entries throw, 10000 pass. A bare id is a complete entry,
    // since value, time and instance have defaults.
    juce::Array<juce::var> many;
    for (int i = 0; i < 10001; ++i)
        many.add (juce::JSON::parse (R"({"id": "gain"})"));
    auto crowded = automationEngine ("[]");
    crowded->config.getDynamicObject()->setProperty ("parameters", many);
    EXPECT_EQ (thrownMessage ([&] { crowded->scheduleAutomation(); }), "Too many automation events");
    many.removeLast();
    auto full = automationEngine ("[]");
    full->config.getDynamicObject()->setProperty ("parameters", many);
    full->scheduleAutomation();
    EXPECT_EQ (full->automation.size(), 10000u);
}

TEST (AutomationScheduling, FarTimesStayBeyondTheTake)
{
    // A time whose sample does not fit 64 bits must not wrap round to the start of the take.
    auto engine = automationEngine (R"([{"id": "gain", "value": 0.5, "time": 1e300}, {"id": "gain", "value": 0.1, "time": 2}])");
    engine->scheduleAutomation();
    ASSERT_EQ (engine->automation.size(), 2u);
    // The entry at 1e300 is first in the JSON but is held at the largest int64, so it sorts behind
    // 2 s, sample 96000.
    EXPECT_EQ (engine->automation[0].sample, 96000);
    EXPECT_EQ (engine->automation[1].sample, std::numeric_limits<juce::int64>::max());
}
} // namespace
