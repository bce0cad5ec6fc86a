// Instance results, release, warm hand-over, parameter values and where processors die.
#include "EngineTestSupport.h"

#include "engine/Fixture.h"

#include <gtest/gtest.h>

#include <thread>

using lab::Engine;
using lab::ProcessorList;
using lab::test::Probe;

using lab::test::exceptionMessageOf;
using lab::test::keysOf;

namespace
{
// Each engine gets its own folder with a random suffix, so the several engines built inside one
// test do not share files. The null last argument is where the trace tests pass a trace, so these
// engines run without one. The configuration is checked here because every test calls configure
// next.
std::shared_ptr<Engine> makeEngine (const juce::var& config)
{
    auto engine = std::make_shared<Engine> (
        config, lab::test::makeTempFolder ("pass-" + juce::String (juce::Random::getSystemRandom().nextInt64())), nullptr);
    engine->checkConfiguration();
    return engine;
}

// Plays a configured engine to its end by hand, with no device buffers. Each call asks for a whole
// block or for the frames left, whichever is fewer, so 512 frames at a block size of 256 take two
// calls. The loop ends only when process sets finished.
void renderOffline (Engine& engine)
{
    while (! engine.finished.load())
        engine.process (nullptr, 0, nullptr, 0, (int) juce::jmin ((juce::int64) engine.blockSize, engine.totalFrames - engine.position));
}
} // namespace

TEST (EngineResults, CapturedOnceThenReleased)
{
    Probe probe (0, 2);
    probe->state.append ("end", 3);
    auto engine = makeEngine (lab::test::passConfiguration (512, 48000, R"({"target":"/plugins/Probe.so",
        "instance_settings":[{"midi_channel":4,"gain":0.75}]})"));
    // listOf moves ownership of the processor to the engine, and probe keeps just the raw pointer.
    // That pointer is valid only as long as the engine holds the processor.
    engine->configure (48000.0, 256, lab::test::listOf ({ &probe }), false, false);
    renderOffline (*engine);

    // False means the instances are not kept, so this call also releases them. The second call
    // must change nothing, which the single release counted below proves.
    engine->captureInstanceResults (false);
    engine->captureInstanceResults (false);
    EXPECT_EQ (probe->releaseCount, 1);
    EXPECT_TRUE (engine->resultsCaptured);
    EXPECT_TRUE (engine->instancesReleased);
    ASSERT_EQ (engine->results.size(), (size_t) 1);

    const auto& d = engine->results[0].description;
    // StringArray compares in order, so a key that is added, dropped or moved makes this fail.
    EXPECT_EQ (keysOf (d), juce::StringArray ({ "name", "identifier", "format", "is_instrument", "supports_mpe",
                                               "input_channels", "output_channels", "latency_samples", "parameters",
                                               "midi_channel", "mix_gain", "parameter_gestures" }));
    EXPECT_EQ (d["name"].toString(), "Probe");
    EXPECT_EQ (d["identifier"].toString(), "/plugins/Probe.so");
    EXPECT_EQ (d["format"].toString(), "VST2");
    EXPECT_TRUE ((bool) d["is_instrument"]);
    EXPECT_EQ ((int) d["output_channels"], 2);
    EXPECT_EQ ((int) d["midi_channel"], 4);
    // The gain of the instance settings appears in the description under mix_gain.
    EXPECT_DOUBLE_EQ ((double) d["mix_gain"], 0.75);
    EXPECT_EQ (d["parameter_gestures"]["status"].toString(), "measured");
    ASSERT_EQ (d["parameters"].size(), 1);
    EXPECT_EQ (keysOf (d["parameters"][0]), juce::StringArray ({ "id", "index", "name", "value", "text", "steps" }));
    EXPECT_EQ (d["parameters"][0]["id"].toString(), "level");
    EXPECT_EQ (engine->results[0].state.toString(), "end");

    // Release is one-way: once the resources are gone, the processors can no longer be handed to
    // another engine.
    EXPECT_EQ (exceptionMessageOf ([&] { engine->retainProcessors(); }),
               "Cannot retain processors after releasing their resources");
}

TEST (EngineResults, DescribesFixturesAndFormats)
{
    lab::Fixture gain ("builtin:gain");
    const auto d = lab::describeInstance (gain, "builtin:gain");
    EXPECT_EQ (d["format"].toString(), "Fixture");
    EXPECT_FALSE ((bool) d["is_instrument"]);  // takes audio input
    EXPECT_EQ ((int) d["input_channels"], 2);
    ASSERT_EQ (d["parameters"].size(), 5);
    EXPECT_EQ (d["parameters"][4]["id"].toString(), "release");
    EXPECT_EQ ((int) d["parameters"][4]["index"], 4);

    lab::test::ProbeProcessor probe (0, 2);
    // One probe serves every row, so the format can come only from the target text. The rows cover
    // an upper-case suffix, an identifier with a prefix instead of a file suffix, and a path
    // without a suffix, which falls back to VST3.
    for (const auto& [target, format] : std::vector<std::pair<const char*, const char*>> {
             { "/a/B.vst3", "VST3" }, { "/a/B.dll", "VST2" }, { "/a/B.VST", "VST2" }, { "/a/B.component", "AudioUnit" },
             { "AudioUnit:aumu,abcd,efgh", "AudioUnit" }, { "/a/B.lv2", "LV2" }, { "/a/B", "VST3" } })
        EXPECT_EQ (lab::describeInstance (probe, target)["format"].toString(), format) << target;
}

TEST (EngineResults, KeptInstancesStayPreparedForReuse)
{
    Probe probe (0, 2);
    auto engine = makeEngine (lab::test::passConfiguration (512));
    engine->configure (48000.0, 256, lab::test::listOf ({ &probe }), false, false);
    renderOffline (*engine);
    // True keeps the processors prepared, so the results are read without a call to
    // releaseResources.
    engine->captureInstanceResults (true);
    EXPECT_EQ (probe->releaseCount, 0);
    EXPECT_FALSE (engine->instancesReleased);

    auto processors = engine->retainProcessors();
    ASSERT_EQ (processors.size(), (size_t) 1);
    EXPECT_EQ (processors[0].get(), probe.raw);
    // The play head must be detached at hand-over, because the processor outlives the engine that
    // was driving it.
    EXPECT_EQ (probe->getPlayHead(), nullptr);
    EXPECT_TRUE (engine->instances.empty());
    EXPECT_TRUE (engine->results.empty());
    EXPECT_FALSE (engine->resultsCaptured);
    // The flag is set although releaseCount stays 0: the engine has given its instances away and
    // has none left to release.
    EXPECT_TRUE (engine->instancesReleased);
    EXPECT_EQ (probe->releaseCount, 0);

    // Warm reuse at the same rate and block size does not prepare again.
    auto warm = makeEngine (lab::test::passConfiguration (512));
    // The fourth argument asks for a warm start. Rate and block size match the first pass, so the
    // preparation done there still holds.
    warm->configure (48000.0, 256, std::move (processors), true, false);
    EXPECT_EQ (probe->prepareCount, 1);
    EXPECT_EQ (probe->releaseCount, 0);
    renderOffline (*warm);
    // Each pass of 512 frames makes two blocks of 256, and the probe has now been through two
    // passes.
    EXPECT_EQ (probe->blocks.size(), (size_t) 4);

    // At another block size the processor is released and prepared anew.
    auto moved = warm->retainProcessors();
    auto resized = makeEngine (lab::test::passConfiguration (512));
    // The block size goes from 256 to 512, so even a warm start has to release first and then
    // prepare, giving one release and a second preparation.
    resized->configure (48000.0, 512, std::move (moved), true, false);
    EXPECT_EQ (probe->releaseCount, 1);
    EXPECT_EQ (probe->prepareCount, 2);
    EXPECT_EQ (probe->preparedBlock, 512);

    // A cold start with handed-over processors prepares them in any case.
    auto again = resized->retainProcessors();
    auto cold = makeEngine (lab::test::passConfiguration (512));
    // Rate and block size are the same as in the resized engine, so only the false warm argument
    // explains the third preparation.
    cold->configure (48000.0, 512, std::move (again), false, false);
    EXPECT_EQ (probe->prepareCount, 3);
}

TEST (EngineResults, WarmFixtureContinuesItsSampleCounter)
{
    auto config = lab::test::passConfiguration (1024, 48000, R"({"target":"builtin:synth"})");
    auto first = makeEngine (config);
    // With an empty processor list the engine creates the fixture itself from the configured
    // target, which is why the cast below holds.
    first->configure (48000.0, 256, {}, false, false);
    renderOffline (*first);
    auto processors = first->retainProcessors();
    auto* fixture = static_cast<lab::Fixture*> (processors[0].get());
    EXPECT_EQ (fixture->getSampleCounter(), 1024);
    // The fixture must drop its link at hand-over, as the next engine takes it over.
    EXPECT_FALSE (fixture->isLinkedToEngine());

    auto second = makeEngine (config);
    second->configure (48000.0, 256, std::move (processors), true, false);
    renderOffline (*second);
    // The counter goes on from 1024 for another 1024 frames, so a warm start does not reset it.
    // The raw pointer is still good because the second engine now owns the fixture.
    EXPECT_EQ (fixture->getSampleCounter(), 2048);
}

TEST (EngineResults, ParameterValues)
{
    lab::Fixture synth ("builtin:synth");
    auto values = lab::test::parseJson (R"({"gain":0.5,"3":0.25,"nothing":0.9})");
    // The key "nothing" matches no parameter and is skipped without an error. The key "3" is
    // skipped too, because parameter 3 has an id of its own and keeps 0.65.
    lab::applyParameterValues (synth, values);
    EXPECT_FLOAT_EQ (synth.getParameters()[0]->getValue(), 0.5f);
    EXPECT_FLOAT_EQ (synth.getParameters()[3]->getValue(), 0.65f);  // ids win over index text for hosted ids

    // A value that is not an object is ignored: it neither throws nor resets what was set before.
    lab::applyParameterValues (synth, juce::var ("not an object"));
    EXPECT_FLOAT_EQ (synth.getParameters()[0]->getValue(), 0.5f);

    // Values set before the first bad one keep their new values.
    EXPECT_EQ (exceptionMessageOf ([&] { lab::applyParameterValues (synth, lab::test::parseJson (R"({"gain":0.1,"attack":1.5})")); }),
               "Parameter values must be normalized 0-1");
    EXPECT_FLOAT_EQ (synth.getParameters()[0]->getValue(), 0.1f);

    // Parameters without a hosted id are keyed by their index.
    struct Plain : juce::AudioProcessorParameter
    {
        float v = 0.0f;
        float getValue() const override { return v; }
        void setValue (float x) override { v = x; }
        float getDefaultValue() const override { return 0.0f; }
        juce::String getName (int) const override { return "plain"; }
        juce::String getLabel() const override { return {}; }
        float getValueForText (const juce::String&) const override { return 0.0f; }
    };
    lab::test::ProbeProcessor probe (0, 2);
    auto* plain = new Plain();
    // The processor takes ownership of the parameter. Its index is 1 because the probe's
    // constructor has already added "level" at 0.
    probe.addParameter (plain);
    lab::applyParameterValues (probe, lab::test::parseJson (R"({"1":0.75})"));
    EXPECT_FLOAT_EQ (plain->getValue(), 0.75f);
    // The description uses the same index text as id, so values saved under described ids can be
    // applied again.
    EXPECT_EQ (lab::describeInstance (probe, "x.vst3")["parameters"][1]["id"].toString(), "1");
}

TEST (EngineResults, ReleaseAndDeleteReportsTheFirstFailure)
{
    int deleted = 0;
    std::vector<Probe> probes;
    for (int i = 0; i < 3; ++i)
    {
        probes.emplace_back (0, 2);
        probes.back()->onDestroy = [&deleted] { ++deleted; };
    }
    // The first and the last processor fail, with a working one between them, to show that one
    // failure does not stop the rest from being deleted.
    probes[0]->onRelease = [] { throw std::runtime_error ("first"); };
    probes[2]->onRelease = [] { throw std::runtime_error ("third"); };
    auto list = lab::test::listOf ({ &probes[0], &probes[1], &probes[2] });
    // A null entry must be passed over.
    list.push_back (nullptr);
    // The error is thrown only after the whole list has been handled. The first message wins,
    // "third" is dropped, and the list ends up empty despite the exception.
    EXPECT_EQ (exceptionMessageOf ([&] { lab::releaseAndDeleteProcessors (list); }), "first");
    EXPECT_EQ (deleted, 3);
    EXPECT_TRUE (list.empty());
}

// The last reference to an engine dropped on a worker thread: the processors are destroyed
// later on the message thread, never on the worker.
TEST (EngineResults, ProcessorsDieOnTheMessageThread)
{
    Probe probe (0, 2);
    // -1 means the callback has not run, which keeps that case apart from 0, a run on the wrong
    // thread.
    std::atomic<int> destroyedOnMessageThread { -1 }, releasedOnMessageThread { -1 };
    probe->onDestroy = [&destroyedOnMessageThread]
    { destroyedOnMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread() ? 1 : 0; };
    probe->onRelease = [&releasedOnMessageThread]
    { releasedOnMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread() ? 1 : 0; };

    auto engine = makeEngine (lab::test::passConfiguration (512));
    engine->configure (48000.0, 256, lab::test::listOf ({ &probe }), false, false);
    // The engine is moved into the lambda, so the worker holds the only reference and its reset is
    // the last one. The lambda is mutable because reset changes the captured pointer.
    std::thread worker ([e = std::move (engine)]() mutable { e.reset(); });
    worker.join();

    // The worker has ended and no messages have been pumped yet, so a value other than -1 would
    // mean the processor died on the worker.
    EXPECT_EQ (destroyedOnMessageThread.load(), -1);
    // The wait covers destruction only, so the release has to have happened by then for the last
    // check to pass.
    EXPECT_TRUE (lab::test::pumpMessagesUntil ([&] { return destroyedOnMessageThread.load() != -1; }, 5000));
    EXPECT_EQ (destroyedOnMessageThread.load(), 1);
    EXPECT_EQ (releasedOnMessageThread.load(), 1);
}
