// Real plug-ins load through JUCE's formats and process audio: the VST3 and VST2 test plug-ins
// that the build makes, and Debian's third-party VST2 plug-ins.
#include "engine/EngineTestSupport.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <memory>

namespace
{
constexpr double rate = 48000.0;
// Plug-ins are prepared with this size and processBlock fills buffers of the same size, so the two
// cannot drift apart.
constexpr int block = 256;

// Creates the first type found in the file. The result is null when the file holds no type or
// creation fails, so callers must check it before use. A creation error is also recorded as a test
// failure, without ending the test.
std::unique_ptr<juce::AudioPluginInstance> loadPlugin (juce::AudioPluginFormat& format, const juce::String& path)
{
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, path);
    if (types.isEmpty())
        return nullptr;
    juce::String error;
    auto instance = format.createInstanceFromDescription (*types[0], rate, block, error);
    EXPECT_TRUE (error.isEmpty()) << error;
    return instance;
}

// Finds the first parameter whose name, asked for at up to 64 characters, matches exactly. The
// pointer belongs to the processor and must not outlive it; it is null when no name matches.
juce::AudioProcessorParameter* parameterNamed (juce::AudioProcessor& processor, const juce::String& name)
{
    for (auto* p : processor.getParameters())
        if (p->getName (64) == name)
            return p;
    return nullptr;
}

// Processes one block of a constant input (0 for instruments) with an optional note-on.
juce::AudioBuffer<float> processBlock (juce::AudioProcessor& processor, float input, bool noteOn)
{
    // Processing is in place, so one buffer has to hold the larger side: an instrument with 0
    // inputs and 2 outputs gets 2 channels.
    const auto channels = juce::jmax (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer (channels, block);
    for (int ch = 0; ch < channels; ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), input, block);
    juce::MidiBuffer midi;
    if (noteOn)
        midi.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 100), 0);
    processor.processBlock (buffer, midi);
    return buffer;
}

bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (ch, i)))
                return false;
    return true;
}

// One row of the parameter table: the label names the test, vst3 picks the hosting format, and
// instrument decides the channel layout, the note-on and which output check applies.
struct OwnPlugin
{
    const char* label;
    bool vst3;
    const char* path;
    bool instrument;
};

// Found by GoogleTest through argument-dependent lookup, so a failure shows the label instead of
// the struct's raw bytes.
void PrintTo (const OwnPlugin& plugin, std::ostream* os) { *os << plugin.label; }

class OwnPluginTest : public testing::TestWithParam<OwnPlugin>
{
protected:
    std::unique_ptr<juce::AudioPluginFormat> makeFormat() const
    {
        if (GetParam().vst3)
            return std::make_unique<juce::VST3PluginFormat>();
        return std::make_unique<juce::VSTPluginFormat>();
    }
};

// One instance is taken through description, gain, state and fault in that order. The state is
// saved while Gain stands at 0.25 and before the fault is switched, so a second instance can be
// checked against that value.
TEST_P (OwnPluginTest, loadsProcessesAndRestoresState)
{
    const auto& plugin = GetParam();
    auto format = makeFormat();
    auto instance = loadPlugin (*format, plugin.path);
    ASSERT_NE (instance, nullptr) << plugin.path;

    EXPECT_EQ (instance->getPluginDescription().isInstrument, plugin.instrument);
    auto* gain = parameterNamed (*instance, "Gain");
    auto* fault = parameterNamed (*instance, "Fault");
    ASSERT_NE (gain, nullptr);
    ASSERT_NE (fault, nullptr);

    // The bus layout and channel counts are settled before prepareToPlay, because a processor sets
    // up its buffers for the layout it has at that point.
    instance->enableAllBuses();
    instance->setPlayConfigDetails (plugin.instrument ? 0 : 2, 2, rate, block);
    instance->prepareToPlay (rate, block);

    gain->setValueNotifyingHost (0.25f); // normalised 0.25 of 0..2 = 0.5
    const auto out = processBlock (*instance, 1.0f, plugin.instrument);
    ASSERT_TRUE (allFinite (out));
    // An instrument only has to be audible after its note-on. An effect has an exact answer, 1.0
    // in times a gain of 0.5, read at the block's last sample so that a gain ramp within the block
    // may finish first.
    if (plugin.instrument)
        EXPECT_GT (out.getMagnitude (0, 0, block), 0.01f);
    else
        EXPECT_NEAR (out.getSample (0, block - 1), 0.5f, 1.0e-4f);

    juce::MemoryBlock state;
    instance->getStateInformation (state);
    EXPECT_GT (state.getSize(), 0u);

    // This instance never has its gain set by the test, so the value checked below has to arrive
    // with the state.
    auto second = loadPlugin (*format, plugin.path);
    ASSERT_NE (second, nullptr);
    second->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_NEAR (parameterNamed (*second, "Gain")->getValue(), 0.25f, 1.0e-3f);

    // The fault switch: NaN output.
    fault->setValueNotifyingHost (2.0f / 3.0f); // "NaN" of four choices
    EXPECT_FALSE (allFinite (processBlock (*instance, 1.0f, plugin.instrument)));
    // Four choices lie at 0, 1/3, 2/3 and 1, so 2/3 is index 2 and 0 is index 0. The very next
    // block must be finite again: no NaN may linger inside the plug-in.
    fault->setValueNotifyingHost (0.0f);
    EXPECT_TRUE (allFinite (processBlock (*instance, 1.0f, plugin.instrument)));

    instance->releaseResources();
}

// The label becomes the end of the test name, as in loadsProcessesAndRestoresState/vst3_effect, so
// labels must be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P (Formats, OwnPluginTest,
    testing::Values (OwnPlugin { "vst3_effect", true, ZOLV_TEST_VST3_GAIN, false },
                     OwnPlugin { "vst3_instrument", true, ZOLV_TEST_VST3_SYNTH, true },
                     OwnPlugin { "vst2_effect", false, ZOLV_TEST_VST2_GAIN, false },
                     OwnPlugin { "vst2_instrument", false, ZOLV_TEST_VST2_SYNTH, true }),
    [] (const testing::TestParamInfo<OwnPlugin>& info) { return std::string (info.param.label); });

TEST (PluginHosting, vst3WrapperAddsBypassParameter)
{
    juce::VST3PluginFormat format;
    auto instance = loadPlugin (format, ZOLV_TEST_VST3_GAIN);
    ASSERT_NE (instance, nullptr);
    EXPECT_NE (instance->getBypassParameter(), nullptr);
}

TEST (PluginHosting, throwingPluginPropagatesException)
{
    juce::VST3PluginFormat format;
    auto instance = loadPlugin (format, ZOLV_TEST_VST3_GAIN);
    ASSERT_NE (instance, nullptr);
    instance->setPlayConfigDetails (2, 2, rate, block);
    // Prepared as for normal processing, so that the fault switch, not a missing setup step, is
    // what makes the block throw.
    instance->prepareToPlay (rate, block);
    auto* fault = parameterNamed (*instance, "Fault");
    ASSERT_NE (fault, nullptr);
    fault->setValueNotifyingHost (1.0f / 3.0f); // "Throw" of four choices
    // The exception has to pass from the plug-in's own library through the VST3 wrapper to this
    // caller; 1/3 is index 1 of the choices 0 to 3.
    EXPECT_ANY_THROW (processBlock (*instance, 1.0f, false));
    instance->releaseResources();
}

TEST (PluginHosting, debianVst2PluginsLoadAndProcess)
{
    juce::VSTPluginFormat format;
    const juce::StringArray candidates { "/usr/lib/vst/3BandEQ-vst.so", "/usr/lib/vst/PingPongPan-vst.so" };
    int loaded = 0;
    for (const auto& path : candidates)
    {
        // A missing package fails the test rather than skipping it, and the message names what to
        // install.
        ASSERT_TRUE (juce::File (path).existsAsFile()) << path << " (package dpf-plugins-vst)";
        auto instance = loadPlugin (format, path);
        ASSERT_NE (instance, nullptr) << path;
        EXPECT_FALSE (instance->getPluginDescription().isInstrument);
        instance->enableAllBuses();
        instance->setPlayConfigDetails (2, 2, rate, block);
        instance->prepareToPlay (rate, block);
        juce::AudioBuffer<float> last;
        // Eight blocks of 256 make 2048 samples, and only the last block is checked, which leaves
        // filters and delays time to respond to the constant input.
        for (int i = 0; i < 8; ++i)
            last = processBlock (*instance, 0.5f, false);
        EXPECT_TRUE (allFinite (last)) << path;
        EXPECT_GT (last.getMagnitude (0, block), 0.01f) << path;
        instance->releaseResources();
        ++loaded;
    }
    EXPECT_EQ (loaded, candidates.size());
}

// A keyed VST3 effect (mono main input, mono key, no stereo main input) takes a pass's source on
// its main input only: the key it passes to its right output stays silent.
TEST (PluginHosting, keyedEffectTakesTheSourceOnItsMainInputOnly)
{
    const auto folder = lab::test::makeTempFolder ("keyed");
    // The two source channels differ in value and sign, so a right channel that leaked or was
    // mixed in would show in the result.
    auto config = lab::test::constantStereoFileConfiguration (folder, 2048, 0.5f, -0.25f);
    lab::setJsonProperty (config, "target", juce::String (ZOLV_TEST_VST3_KEYED));
    auto engine = std::make_shared<lab::Engine> (config, folder.getChildFile ("pass"), nullptr);
    ASSERT_TRUE (folder.getChildFile ("pass").createDirectory());
    engine->checkConfiguration();
    engine->configure (rate, block, {}, false, false);
    // The last block is cut to the frames that remain: with 100 left, 100 are asked for instead of
    // 256.
    while (! engine->finished.load())
        engine->process (nullptr, 0, nullptr, 0,
                         (int) juce::jmin ((juce::int64) block, engine->totalFrames - engine->position));

    // Equal ends of the range prove that all 2048 samples are exactly 0.5. Averaging the source to
    // mono would give 0.125 instead.
    const auto left = juce::FloatVectorOperations::findMinAndMax (engine->masterCapture.getReadPointer (0), 2048);
    EXPECT_EQ (left, juce::Range<float> (0.5f, 0.5f));
    EXPECT_EQ (engine->masterCapture.getMagnitude (1, 0, 2048), 0.0f);
    engine->captureInstanceResults (false);
    const auto& description = engine->results[0].description;
    EXPECT_EQ (description["name"].toString(), "ZOLV Test Keyed");
    // The main input alone is counted; the mono key does not raise this to 2.
    EXPECT_EQ ((int) description["input_channels"], 1);
    EXPECT_FALSE (description.hasProperty ("silenced_input_buses"));
}
} // namespace
