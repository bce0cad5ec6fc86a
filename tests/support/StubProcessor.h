/*
 * Supplies default answers for the methods an audio processor must have, so that a test class
 * overrides just those it cares about. The template takes its base as a parameter and inherits its
 * constructors, which lets one set of stubs serve both a plain processor and a plug-in instance. A
 * separate parameter class holds a name and a value.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace lab::test
{
// A processor that does nothing: test processors derive from it and override what they probe.
// The base is juce::AudioProcessor, or juce::AudioPluginInstance for a stand-in hosted plug-in.
template <typename Base>
class BasicStubProcessor : public Base
{
public:
    using Base::Base;

    const juce::String getName() const override { return "Stub"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    // The buffer is left as it came, so audio passes through unchanged. This override would hide
    // the base's double-precision overload, which the using-declaration below brings back.
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using Base::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    // JUCE asks for at least one program, even where programs are not supported.
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};

class StubProcessor : public BasicStubProcessor<juce::AudioProcessor>
{
public:
    using BasicStubProcessor::BasicStubProcessor;
};

// A parameter with no identifier: hosts address it by index.
class PlainParameter : public juce::AudioProcessorParameter
{
public:
    explicit PlainParameter (juce::String parameterName = "p") : name (std::move (parameterName)) {}

    float getValue() const override { return value; }
    // Stores the value without clamping it or telling listeners; JUCE's setValueNotifyingHost adds
    // the notice.
    void setValue (float newValue) override { value = newValue; }
    float getDefaultValue() const override { return 0.0f; }
    juce::String getName (int) const override { return name; }
    juce::String getLabel() const override { return {}; }
    float getValueForText (const juce::String& text) const override { return text.getFloatValue(); }

private:
    juce::String name;
    float value = 0.0f;
};
} // namespace lab::test
