// Small processors, a fake audio device and configuration helpers for the engine tests.
#pragma once

#include "engine/Engine.h"
#include "model/Json.h"
#include "model/RunConfiguration.h"
#include "support/ScriptedDevice.h"
#include "support/StubProcessor.h"
#include "support/TestSupport.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include <unistd.h>

namespace lab::test
{
inline juce::var parseJson (const juce::String& text)
{
    auto v = juce::JSON::parse (text);
    if (! v.isObject())
        throw std::runtime_error ("bad test JSON: " + text.toStdString());
    return v;
}

// A pass configuration of the given frames at the rate (no tail, no telemetry), with extra keys
// merged over it from JSON text.
inline juce::var passConfiguration (juce::int64 frames, double rate = 48000.0, const juce::String& extra = "{}")
{
    auto c = parseJson ("{}");
    setJsonProperty (c, "sample_rate", rate);
    setJsonProperty (c, "duration", (double) frames / rate);
    setJsonProperty (c, "tail", 0);
    auto telemetry = parseJson (R"({"enabled":false})");
    setJsonProperty (c, "telemetry", telemetry);
    setJsonProperty (c, "source", parseJson (R"({"kind":"none"})"));
    const auto more = parseJson (extra);
    for (const auto& p : more.getDynamicObject()->getProperties())
        setJsonProperty (c, p.name.toString(), p.value);
    return c;
}

// A sparse file of the given size.
inline juce::File writeSparseFile (const juce::File& file, juce::int64 size)
{
    file.replaceWithText ({});
    if (::truncate (file.getFullPathName().toRawUTF8(), (off_t) size) != 0)
        throw std::runtime_error ("cannot size sparse file");
    return file;
}

// A processor with a fixed channel layout that records what the engine hands it: sub-block
// positions and lengths, the play head's tempo, its parameter value, the MIDI it receives and
// how often it is prepared and released. What it outputs is up to onProcess (silence by default).
class ProbeProcessor : public StubProcessor
{
public:
    struct Block
    {
        juce::int64 position = 0;
        int length = 0;
        double bpm = 0.0;
        float level = 0.0f;
        int channels = 0;
    };

    struct Received
    {
        juce::int64 sample = 0;  // play-head position + offset in the block
        juce::MidiMessage message;
    };

    ProbeProcessor (int inputs, int outputs, bool midi = true)
        : StubProcessor (busesFor (inputs, outputs)), numInputs (inputs), numOutputs (outputs), wantsMidi (midi)
    {
        addParameter (level = new juce::AudioParameterFloat (juce::ParameterID { "level", 1 }, "Level", 0.0f, 1.0f, 0.5f));
        blocks.reserve (100000);
        received.reserve (10000);
    }

    static BusesProperties busesFor (int inputs, int outputs)
    {
        BusesProperties buses;
        const auto set = [] (int n) { return n == 1 ? juce::AudioChannelSet::mono()
                                            : n == 2 ? juce::AudioChannelSet::stereo()
                                                     : juce::AudioChannelSet::discreteChannels (n); };
        if (inputs > 0)
            buses = buses.withInput ("Input", set (inputs), true);
        if (outputs > 0)
            buses = buses.withOutput ("Output", set (outputs), true);
        return buses;
    }

    ~ProbeProcessor() override
    {
        if (onDestroy)
            onDestroy();
    }

    std::function<void (juce::AudioBuffer<float>&, juce::MidiBuffer&)> onProcess;
    std::function<void()> onDestroy;
    std::function<void()> onRelease;
    juce::MemoryBlock state;  // returned by getStateInformation (empty by default)

    int prepareCount = 0;
    int releaseCount = 0;
    double preparedRate = 0.0;
    int preparedBlock = 0;
    std::vector<Block> blocks;
    std::vector<Received> received;
    juce::AudioParameterFloat* level = nullptr;

    const juce::String getName() const override { return "Probe"; }
    void prepareToPlay (double rate, int block) override
    {
        ++prepareCount;
        preparedRate = rate;
        preparedBlock = block;
    }
    void releaseResources() override
    {
        ++releaseCount;
        if (onRelease)
            onRelease();
    }

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        Block b;
        b.length = buffer.getNumSamples();
        b.channels = buffer.getNumChannels();
        b.level = level->get();
        if (auto* head = getPlayHead())
            if (auto position = head->getPosition())
            {
                b.position = position->getTimeInSamples().orFallback (-1);
                b.bpm = position->getBpm().orFallback (0.0);
            }
        if (blocks.size() < blocks.capacity())
            blocks.push_back (b);
        for (const auto metadata : midi)
            if (received.size() < received.capacity())
                received.push_back ({ b.position + metadata.samplePosition, metadata.getMessage() });
        if (onProcess)
            onProcess (buffer, midi);
    }
    using juce::AudioProcessor::processBlock;

    bool isBusesLayoutSupported (const BusesLayout& layout) const override
    {
        return layout.getMainInputChannels() == numInputs && layout.getMainOutputChannels() == numOutputs;
    }

    bool acceptsMidi() const override { return wantsMidi; }
    void getStateInformation (juce::MemoryBlock& dest) override { dest = state; }
    void setStateInformation (const void* data, int size) override { state.replaceAll (data, (size_t) size); }

private:
    const int numInputs, numOutputs;
    const bool wantsMidi;
};

// Fills every channel with a constant.
inline std::function<void (juce::AudioBuffer<float>&, juce::MidiBuffer&)> constantOutput (float value)
{
    return [value] (juce::AudioBuffer<float>& b, juce::MidiBuffer&)
    {
        for (int c = 0; c < b.getNumChannels(); ++c)
            juce::FloatVectorOperations::fill (b.getWritePointer (c), value, b.getNumSamples());
    };
}

// Left output channel = the given left value, right = right value (other channels untouched).
inline std::function<void (juce::AudioBuffer<float>&, juce::MidiBuffer&)> stereoOutput (float left, float right)
{
    return [left, right] (juce::AudioBuffer<float>& b, juce::MidiBuffer&)
    {
        juce::FloatVectorOperations::fill (b.getWritePointer (0), left, b.getNumSamples());
        juce::FloatVectorOperations::fill (b.getWritePointer (1), right, b.getNumSamples());
    };
}

// A probe handed to the engine, with a raw pointer kept for inspection.
struct Probe
{
    ProbeProcessor* raw = nullptr;
    std::unique_ptr<juce::AudioProcessor> owned;

    Probe (int inputs, int outputs, bool midi = true)
        : owned (std::make_unique<ProbeProcessor> (inputs, outputs, midi))
    {
        raw = static_cast<ProbeProcessor*> (owned.get());
    }
    ProbeProcessor* operator->() const { return raw; }
};

inline ProcessorList listOf (std::vector<Probe*> probes)
{
    ProcessorList list;
    for (auto* p : probes)
        list.push_back (std::move (p->owned));
    return list;
}

// A device that only reports a sample rate; the engine's device callbacks are driven by hand.
class FakeDevice : public ScriptedDevice
{
public:
    explicit FakeDevice (double rate) : ScriptedDevice ("Fake", rate, 256, 3, 3) {}
};

// Plain device buffers for driving the device callback.
struct DeviceBuffers
{
    DeviceBuffers (int inputs, int outputs, int frames) : in (inputs, frames), out (outputs, frames)
    {
        in.clear();
        out.clear();
    }
    juce::AudioBuffer<float> in, out;

    void fillOutputs (float value)
    {
        for (int c = 0; c < out.getNumChannels(); ++c)
            juce::FloatVectorOperations::fill (out.getWritePointer (c), value, out.getNumSamples());
    }
};

// Writes a 32-bit float WAV file of the given channels.
inline juce::File writeFloatWavFile (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate)
{
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), rate, (unsigned int) audio.getNumChannels(), 32, {}, 0));
    if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()))
        throw std::runtime_error ("cannot write test WAV");
    return file;
}

// A pass configuration whose source is a stereo audio file holding a constant left and right
// value for the whole pass (48 kHz).
inline juce::var constantStereoFileConfiguration (const juce::File& folder, int frames, float left, float right)
{
    juce::AudioBuffer<float> audio (2, frames);
    juce::FloatVectorOperations::fill (audio.getWritePointer (0), left, frames);
    juce::FloatVectorOperations::fill (audio.getWritePointer (1), right, frames);
    const auto file = writeFloatWavFile (folder.getChildFile ("constant.wav"), audio, 48000.0);
    auto config = passConfiguration (frames, 48000.0);
    auto source = parseJson (R"({"kind":"audio_file"})");
    setJsonProperty (source, "path", file.getFullPathName());
    setJsonProperty (config, "source", source);
    return config;
}

// A 16-bit PCM WAV file whose header announces the frames; the data is a sparse hole.
inline juce::File writeSparseWavFile (const juce::File& file, int channels, juce::int64 frames, int rate)
{
    const auto dataBytes = (juce::uint32) (frames * channels * 2);
    juce::MemoryOutputStream header;
    header.write ("RIFF", 4);
    header.writeInt ((int) (36 + dataBytes));
    header.write ("WAVE", 4);
    header.write ("fmt ", 4);
    header.writeInt (16);
    header.writeShort (1);
    header.writeShort ((short) channels);
    header.writeInt (rate);
    header.writeInt (rate * channels * 2);
    header.writeShort ((short) (channels * 2));
    header.writeShort (16);
    header.write ("data", 4);
    header.writeInt ((int) dataBytes);
    file.replaceWithData (header.getData(), header.getDataSize());
    if (::truncate (file.getFullPathName().toRawUTF8(), (off_t) header.getDataSize() + (off_t) dataBytes) != 0)
        throw std::runtime_error ("cannot size sparse WAV");
    return file;
}
} // namespace lab::test
