// A tiny effect or instrument for the hosting tests. Parameters: "gain" and "fault"
// (0 none, 1 throw from processBlock, 2 NaN output, 3 stall for 50 ms per block).
// The state is the parameter tree as XML.
// A host that breaks the call order ends the process with a message on stderr, so the test that
// drove it fails: processBlock only between prepareToPlay and releaseResources, deletion only when
// released (or never prepared), and, as VST2, releaseResources (the host's suspend) only after
// prepareToPlay (the VST3 wrapper releases the processor by itself when it is terminated). As VST3,
// the wrapper calls reset for setProcessing (false) and releaseResources for setActive (false) and
// terminate: processing stops only while active, and an active plug-in is deactivated or
// terminated only after its processing stopped.
// The keyed effect has a mono main input "Input" and a mono side input "Key" (which may be off)
// and refuses any other main input; its stereo output carries the main input on the left and
// the key input on the right, so a test hears what each input received.
// With ZOLV_TEST_PLUGIN_EXITING_X_HANDLER set in the environment the plug-in acts like one built on
// GDK: it replaces the X error handler with one that ends the process when it is created and when
// its editor goes on screen, and its editor causes a harmless X error soon after.
// With ZOLV_TEST_PLUGIN_EDITOR_GROWS_TO=<width>x<height> the editor is a fixed-size one that opens
// at 200 x 120 and, once it is on screen, sizes itself to the given size, as editors that lay
// themselves out after they open do (VST2 asks the host through audioMasterSizeWindow, VST3
// through resizeView).
// The editor needs JUCE's X connection, which JUCE declares with this switch.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "ExitingXErrorHandler.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <thread>

namespace
{
[[noreturn]] void protocolBroken (const char* what)
{
    std::fprintf (stderr, "%s: the host broke the plug-in call order: %s\n", JucePlugin_Name, what);
    std::fflush (stderr);
    std::abort();
}

bool actsLikeAGdkPlugin()
{
    return std::getenv ("ZOLV_TEST_PLUGIN_EXITING_X_HANDLER") != nullptr;
}

// The generic editor, replacing the X error handler once it is on screen (as a toolkit started by
// the editor does; errors on JUCE's own connection stand for those the toolkit expects) and
// causing an X error at the next timer call.
class ExitingXHandlerEditor : public juce::GenericAudioProcessorEditor, private juce::Timer
{
public:
    using juce::GenericAudioProcessorEditor::GenericAudioProcessorEditor;
    ~ExitingXHandlerEditor() override { stopTimer(); }

private:
    void parentHierarchyChanged() override
    {
        juce::GenericAudioProcessorEditor::parentHierarchyChanged();
        if (installed || getPeer() == nullptr)
            return;
        installed = true;
        zolv::testplugin::installExitingXErrorHandler (juce::XWindowSystem::getInstance()->getDisplay());
        startTimer (20);
    }

    void timerCallback() override
    {
        stopTimer();
        zolv::testplugin::causeHarmlessXError();
    }

    bool installed = false;
};

// The size ZOLV_TEST_PLUGIN_EDITOR_GROWS_TO asks for, or none.
std::optional<juce::Point<int>> grownEditorSize()
{
    const auto* text = std::getenv ("ZOLV_TEST_PLUGIN_EDITOR_GROWS_TO");
    if (text == nullptr)
        return std::nullopt;
    const juce::String size (text);
    const auto width = size.upToFirstOccurrenceOf ("x", false, false).getIntValue();
    const auto height = size.fromFirstOccurrenceOf ("x", false, false).getIntValue();
    if (width <= 0 || height <= 0)
        return std::nullopt;
    return juce::Point<int> (width, height);
}

// A fixed-size editor, painted in one colour inside a white frame, that sizes itself once it has
// been on screen for a moment.
class GrowingEditor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    GrowingEditor (juce::AudioProcessor& processor, juce::Point<int> grown)
        : juce::AudioProcessorEditor (processor),
          grownSize (grown)
    {
        setOpaque (true);
        setSize (200, 120);
        startTimer (50);
    }

    ~GrowingEditor() override { stopTimer(); }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xffd03060));
        g.setColour (juce::Colours::white);
        g.drawRect (getLocalBounds(), 4);
    }

private:
    void timerCallback() override
    {
        if (! isShowing())
            return;
        if (++shownTicks < 3)
            return;
        stopTimer();
        setSize (grownSize.x, grownSize.y);
    }

    const juce::Point<int> grownSize;
    int shownTicks = 0;
};

class TestPlugin : public juce::AudioProcessor
{
public:
    TestPlugin()
        : juce::AudioProcessor (makeBuses()),
          parameters (*this, nullptr, "ZolvTestPlugin", makeLayout())
    {
        if (actsLikeAGdkPlugin())
            zolv::testplugin::installExitingXErrorHandler();
        gain = parameters.getRawParameterValue ("gain");
        fault = parameters.getRawParameterValue ("fault");
    }

    ~TestPlugin() override
    {
        if (prepared.load())
            protocolBroken ("deleted while prepared (no releaseResources after prepareToPlay)");
    }

    const juce::String getName() const override { return JucePlugin_Name; }
    bool acceptsMidi() const override { return ZOLV_TEST_PLUGIN_IS_INSTRUMENT != 0; }
    bool producesMidi() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return "Default"; }
    void changeProgramName (int, const juce::String&) override {}
    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override
    {
        if (actsLikeAGdkPlugin())
            return new ExitingXHandlerEditor (*this);
        if (const auto grown = grownEditorSize())
            return new GrowingEditor (*this, *grown);
        return new juce::GenericAudioProcessorEditor (*this);
    }

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override
    {
        if (ZOLV_TEST_PLUGIN_IS_KEYED != 0)
        {
            const auto key = layouts.getChannelSet (true, 1);
            return layouts.getMainInputChannelSet() == juce::AudioChannelSet::mono()
                   && layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo()
                   && (key == juce::AudioChannelSet::mono() || key.isDisabled());
        }
        const auto out = layouts.getMainOutputChannelSet();
        if (out != juce::AudioChannelSet::stereo() && out != juce::AudioChannelSet::mono())
            return false;
        return ZOLV_TEST_PLUGIN_IS_INSTRUMENT != 0 || layouts.getMainInputChannelSet() == out;
    }

    void prepareToPlay (double sampleRate, int) override
    {
        rate = sampleRate;
        phase = 0.0;
        activeNote = -1;
        processingStopped = false;
        prepared = true;
    }

    void releaseResources() override
    {
        const auto wasPrepared = prepared.exchange (false);
        if (wrapperType != wrapperType_VST3)
        {
            if (! wasPrepared)
                protocolBroken ("releaseResources without prepareToPlay");
        }
        else if (wasPrepared && ! processingStopped.load())
        {
            protocolBroken ("setActive (false) or terminate while processing (no setProcessing (false) first)");
        }
    }

    void reset() override
    {
        if (wrapperType != wrapperType_VST3)
            return;
        if (! prepared.load())
            protocolBroken ("setProcessing (false) while not active");
        processingStopped = true;
    }

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        juce::ScopedNoDenormals noDenormals;
        if (! prepared.load())
            protocolBroken ("processBlock outside prepareToPlay ... releaseResources");
        const auto faultMode = juce::roundToInt (fault->load());
        if (faultMode == 1)
            throw std::runtime_error ("ZOLV test plug-in fault");
        if (faultMode == 3)
            std::this_thread::sleep_for (std::chrono::milliseconds (50));

        const auto g = gain->load();
        if (ZOLV_TEST_PLUGIN_IS_INSTRUMENT != 0)
            renderInstrument (buffer, midi, g);
        else if (ZOLV_TEST_PLUGIN_IS_KEYED != 0)
            renderKeyed (buffer, g);
        else
            buffer.applyGain (g);

        if (faultMode == 2)
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                buffer.setSample (ch, 0, std::numeric_limits<float>::quiet_NaN());
    }

    void getStateInformation (juce::MemoryBlock& destData) override
    {
        if (auto xml = parameters.copyState().createXml())
            copyXmlToBinary (*xml, destData);
    }

    void setStateInformation (const void* data, int sizeInBytes) override
    {
        if (auto xml = getXmlFromBinary (data, sizeInBytes))
            if (xml->hasTagName (parameters.state.getType()))
                parameters.replaceState (juce::ValueTree::fromXml (*xml));
    }

private:
    static BusesProperties makeBuses()
    {
        BusesProperties buses;
        if (ZOLV_TEST_PLUGIN_IS_KEYED != 0)
            return buses.withInput ("Input", juce::AudioChannelSet::mono(), true)
                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)
                .withInput ("Key", juce::AudioChannelSet::mono(), true);
        if (ZOLV_TEST_PLUGIN_IS_INSTRUMENT == 0)
            buses = buses.withInput ("Input", juce::AudioChannelSet::stereo(), true);
        return buses.withOutput ("Output", juce::AudioChannelSet::stereo(), true);
    }

    static juce::AudioProcessorValueTreeState::ParameterLayout makeLayout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "gain", 1 }, "Gain",
                                                                 juce::NormalisableRange<float> (0.0f, 2.0f), 1.0f));
        layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "fault", 1 }, "Fault",
                                                                  juce::StringArray { "None", "Throw", "NaN", "Stall" }, 0));
        return layout;
    }

    void renderInstrument (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi, float g)
    {
        buffer.clear();
        auto* left = buffer.getWritePointer (0);
        int position = 0;
        auto renderTo = [&] (int end)
        {
            for (; position < end; ++position)
            {
                if (activeNote < 0)
                    continue;
                left[position] = g * 0.25f * static_cast<float> (std::sin (phase));
                phase += juce::MathConstants<double>::twoPi * frequency / rate;
                if (phase >= juce::MathConstants<double>::twoPi)
                    phase -= juce::MathConstants<double>::twoPi;
            }
        };
        for (const auto metadata : midi)
        {
            renderTo (juce::jlimit (0, buffer.getNumSamples(), metadata.samplePosition));
            const auto message = metadata.getMessage();
            if (message.isNoteOn())
            {
                activeNote = message.getNoteNumber();
                frequency = juce::MidiMessage::getMidiNoteInHertz (activeNote);
            }
            else if (message.isNoteOff() && message.getNoteNumber() == activeNote)
                activeNote = -1;
        }
        renderTo (buffer.getNumSamples());
        for (int ch = 1; ch < buffer.getNumChannels(); ++ch)
            buffer.copyFrom (ch, 0, buffer, 0, 0, buffer.getNumSamples());
    }

    // The main input shares channel 0 with the left output and the key input channel 1 with the
    // right output: the left becomes the main input times the gain, the right keeps the key input
    // (silence without one).
    void renderKeyed (juce::AudioBuffer<float>& buffer, float g)
    {
        const auto n = buffer.getNumSamples();
        const auto* key = getBus (true, 1);
        buffer.applyGain (0, 0, n, g);
        if (key == nullptr || ! key->isEnabled())
            buffer.clear (1, 0, n);
    }

    juce::AudioProcessorValueTreeState parameters;
    std::atomic<float>* gain = nullptr;
    std::atomic<float>* fault = nullptr;
    std::atomic<bool> prepared { false }, processingStopped { false };
    double rate = 48000.0, phase = 0.0, frequency = 440.0;
    int activeNote = -1;
};
} // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TestPlugin();
}
