// Opening the audio device on demand against the JACK dummy server (48000 Hz, period 256): the
// granted rate and buffer, inputs or none, a saved state that no longer opens, no device left
// open afterwards, no restart of a callback that starts once the asked channels are active, and
// (on a device of the test's own whose ports connect late) a reopened saved state's channels.
#include "CountingCallback.h"

#include "engine/AudioDeviceOpening.h"
#include "support/ScriptedDevice.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace
{
bool haveJack()
{
    return juce::SystemStats::getEnvironmentVariable ("ZOLV_TEST_JACK", {}).isNotEmpty();
}

// The JACK semaphores this process holds open: a JACK client keeps its own and those of the
// clients it is connected to, and releases them all when it closes. Other test processes using
// the server at the same time do not show here.
juce::StringArray jackSemaphoresOfThisProcess()
{
    juce::StringArray semaphores;
    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc/self/fd"), false, "*",
                                                           juce::File::findFilesAndDirectories))
    {
        const auto target = entry.getFile().getLinkedTarget().getFullPathName();
        if (target.startsWith ("/dev/shm/jack_sem."))
            semaphores.add (target);
    }
    return semaphores;
}

// Waits until the open device has the given numbers of active channels (JACK connects the ports
// of a new client a little after it opened).
bool activeChannelsSettleAt (juce::AudioDeviceManager& manager, int inputs, int outputs)
{
    return lab::test::pumpMessagesUntil ([&]
    {
        auto* device = manager.getCurrentAudioDevice();
        return device != nullptr && device->getActiveInputChannels().countNumberOfSetBits() == inputs
               && device->getActiveOutputChannels().countNumberOfSetBits() == outputs;
    }, 3000);
}

std::unique_ptr<juce::XmlElement> savedState (const char* outputDevice, const char* inputDevice)
{
    auto xml = std::make_unique<juce::XmlElement> ("DEVICESETUP");
    xml->setAttribute ("deviceType", "JACK");
    xml->setAttribute ("audioOutputDeviceName", outputDevice);
    xml->setAttribute ("audioInputDeviceName", inputDevice);
    xml->setAttribute ("audioDeviceRate", 48000.0);
    xml->setAttribute ("audioDeviceBufferSize", 256);
    return xml;
}

class AudioDeviceOpening : public testing::Test
{
protected:
    void SetUp() override
    {
        if (! haveJack())
            GTEST_SKIP() << "no JACK dummy server (run through scripts/test.sh)";
    }

    // Every use closes the device; no JACK client of this process stays open.
    void closeAndExpectNothingOpen()
    {
        manager.closeAudioDevice();
        EXPECT_EQ (manager.getCurrentAudioDevice(), nullptr);
        EXPECT_EQ (jackSemaphoresOfThisProcess(), juce::StringArray());
    }

    juce::AudioDeviceManager manager;
};

TEST_F (AudioDeviceOpening, defaultDeviceWithTheGrantedRateAndBuffer)
{
    struct Case
    {
        int inputs;
        double rate;
        int buffer;
        const char* inputDevice;
        int inputChannels;
    };
    const Case cases[] = { { 0, 48000.0, 256, "", 0 }, { 2, 48000.0, 256, "system", 2 }, { 0, 44100.0, 1024, "", 0 } };
    for (const auto& c : cases)
    {
        const auto opened = lab::openAudioDevice (manager, c.inputs, 2, c.rate, c.buffer, nullptr);
        ASSERT_TRUE (opened.isOpen()) << opened.error;
        EXPECT_EQ (opened.typeName, "JACK");
        EXPECT_EQ (opened.outputDevice, "system");
        EXPECT_EQ (opened.inputDevice, c.inputDevice);
        EXPECT_TRUE (activeChannelsSettleAt (manager, c.inputChannels, 2));
        EXPECT_EQ (opened.askedOutputs.toString (2), "11");
        EXPECT_EQ (opened.askedInputs.countNumberOfSetBits(), c.inputChannels);
        // JACK imposes the server's rate and period whatever is asked for.
        EXPECT_EQ (opened.sampleRate, 48000.0);
        EXPECT_EQ (opened.bufferSize, 256);
        EXPECT_FALSE (opened.savedDeviceReplaced);
        EXPECT_EQ (opened.status, "");
        EXPECT_FALSE (jackSemaphoresOfThisProcess().isEmpty());
        closeAndExpectNothingOpen();
    }
}

TEST_F (AudioDeviceOpening, aSavedStateIsReopenedWithoutInputsWhenNoneAreAskedFor)
{
    // The state the settings dialog keeps after the user chose the server with its inputs.
    const auto state = savedState ("system", "system");
    state->setAttribute ("audioDeviceInChans", "11");
    state->setAttribute ("audioDeviceOutChans", "11");

    const auto opened = lab::openAudioDevice (manager, 0, 2, 48000.0, 256, state.get());
    ASSERT_TRUE (opened.isOpen()) << opened.error;
    EXPECT_EQ (opened.outputDevice, "system");
    EXPECT_EQ (opened.inputDevice, "");
    EXPECT_TRUE (activeChannelsSettleAt (manager, 0, 2));
    EXPECT_FALSE (opened.savedDeviceReplaced);
    EXPECT_EQ (opened.status, "");
    closeAndExpectNothingOpen();

    const auto withInputs = lab::openAudioDevice (manager, 2, 2, 48000.0, 256, state.get());
    ASSERT_TRUE (withInputs.isOpen()) << withInputs.error;
    EXPECT_TRUE (activeChannelsSettleAt (manager, 2, 2));
    EXPECT_FALSE (withInputs.savedDeviceReplaced);
    EXPECT_EQ (withInputs.askedInputs.toString (2), "11");
    closeAndExpectNothingOpen();

    // The user chose the second output and the first input only: that choice is asked again, and
    // the channels a JACK port had not connected yet when the state was first opened are not lost.
    state->setAttribute ("audioDeviceInChans", "1");
    state->setAttribute ("audioDeviceOutChans", "10");
    const auto chosen = lab::openAudioDevice (manager, 2, 2, 48000.0, 256, state.get());
    ASSERT_TRUE (chosen.isOpen()) << chosen.error;
    EXPECT_EQ (chosen.askedOutputs.toString (2), "10");
    EXPECT_EQ (chosen.askedInputs.toString (2), "1");
    EXPECT_TRUE (activeChannelsSettleAt (manager, 1, 1));
    EXPECT_EQ (manager.getCurrentAudioDevice()->getActiveOutputChannels().toString (2), "10");
    closeAndExpectNothingOpen();
}

TEST_F (AudioDeviceOpening, aSavedChoiceOfMoreChannelsThanTheDeviceHasAsksOnlyTheDevicesOwn)
{
    // The server has two playback and two capture ports; the state chose four and three.
    const auto state = savedState ("system", "system");
    state->setAttribute ("audioDeviceOutChans", "1111");
    state->setAttribute ("audioDeviceInChans", "111");
    const auto opened = lab::openAudioDevice (manager, 2, 2, 48000.0, 256, state.get());
    ASSERT_TRUE (opened.isOpen()) << opened.error;
    EXPECT_FALSE (opened.savedDeviceReplaced);
    EXPECT_EQ (opened.askedOutputs.toString (2), "11");
    EXPECT_EQ (opened.askedInputs.toString (2), "11");
    // So a take does not wait for ports that do not exist.
    auto* device = manager.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    EXPECT_TRUE (lab::test::pumpMessagesUntil ([&] { return lab::askedChannelsActive (opened, *device); }, 3000));
    closeAndExpectNothingOpen();
}

TEST_F (AudioDeviceOpening, aSavedDeviceThatIsGoneOpensTheDefaultAndSaysWhich)
{
    for (const auto& [output, input, inputs] : { std::tuple { "gone-device", "", 0 }, std::tuple { "system", "gone-input", 2 } })
    {
        const auto state = savedState (output, input);
        const auto opened = lab::openAudioDevice (manager, inputs, 2, 48000.0, 256, state.get());
        ASSERT_TRUE (opened.isOpen()) << opened.error;
        EXPECT_EQ (opened.outputDevice, "system");
        EXPECT_TRUE (opened.savedDeviceReplaced) << output << " / " << input;
        EXPECT_EQ (opened.status, "Saved audio device unavailable / opened JACK: system");
        closeAndExpectNothingOpen();
    }
}

TEST (AskedChannels, areActiveWhenEveryAskedChannelIs)
{
    struct Case
    {
        const char* asked;
        const char* active;
        bool expected;
    };
    const Case cases[] = { { "0", "0", true },  { "11", "11", true }, { "11", "1", false }, { "11", "10", false },
                           { "11", "0", false }, { "1", "11", true },  { "101", "111", true } };
    for (const auto& c : cases)
    {
        juce::BigInteger asked, active;
        asked.parseString (c.asked, 2);
        active.parseString (c.active, 2);
        EXPECT_EQ (lab::channelsActive (asked, active), c.expected) << c.asked << " / " << c.active;
    }
}

TEST (AskedChannels, ofTheDeviceAreActiveOnlyWhenTheAskedInputsAreAsWellAsTheOutputs)
{
    // What a take waits for: every asked output and every asked input port.
    struct Case
    {
        const char *askedOutputs, *askedInputs, *activeOutputs, *activeInputs;
        bool active;
    };
    const Case cases[] = { { "11", "11", "11", "11", true },  { "11", "11", "11", "1", false },
                           { "11", "11", "11", "0", false },  { "11", "11", "1", "11", false },
                           { "11", "0", "11", "0", true },    { "10", "1", "10", "1", true },
                           { "10", "10", "11", "1", false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.askedOutputs) + "/" + c.askedInputs + " of " + c.activeOutputs + "/" + c.activeInputs);
        const auto bits = [] (const char* text)
        {
            juce::BigInteger b;
            b.parseString (text, 2);
            return b;
        };
        lab::AudioDeviceOpening opened;
        opened.askedOutputs = bits (c.askedOutputs);
        opened.askedInputs = bits (c.askedInputs);
        lab::test::ScriptedDevice device ("device", 48000.0, 256, bits (c.activeOutputs), bits (c.activeInputs));
        EXPECT_EQ (lab::askedChannelsActive (opened, device), c.active);
    }
}

// A device whose ports connect late: after an open, no channel is active yet. It keeps the
// channels each open asked for.
class LatePortsDevice : public lab::test::ScriptedDevice
{
public:
    explicit LatePortsDevice (juce::Array<juce::BigInteger>& outputsAsked, juce::Array<juce::BigInteger>& inputsAsked)
        : ScriptedDevice ("Late Device", 48000.0, 256, {}, {}), outputs (outputsAsked), inputs (inputsAsked)
    {
        typeName = "Late";
    }
    juce::String open (const juce::BigInteger& ins, const juce::BigInteger& outs, double, int) override
    {
        inputs.add (ins);
        outputs.add (outs);
        return {};
    }

private:
    juce::Array<juce::BigInteger>& outputs;
    juce::Array<juce::BigInteger>& inputs;
};

class LatePortsDeviceType : public juce::AudioIODeviceType
{
public:
    LatePortsDeviceType() : juce::AudioIODeviceType ("Late") {}
    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool) const override { return { "Late Device" }; }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* device, bool) const override { return device != nullptr ? 0 : -1; }
    bool hasSeparateInputsAndOutputs() const override { return false; }
    juce::AudioIODevice* createDevice (const juce::String&, const juce::String&) override
    {
        return new LatePortsDevice (outputsAsked, inputsAsked);
    }

    juce::Array<juce::BigInteger> outputsAsked, inputsAsked;
};

// Reopening from a saved state asks the device for the saved channels, not for those active after
// the state was first applied (none yet, while the ports connect).
TEST (AudioDeviceReopening, asksForTheSavedChannelsNotTheOnesActiveAfterTheFirstOpen)
{
    struct Case
    {
        int inputs;
        const char *outputChannels, *inputChannels;
    };
    for (const auto& c : { Case { 0, "10", "11" }, Case { 2, "11", "10" }, Case { 2, "1", "1" } })
    {
        SCOPED_TRACE (juce::String (c.inputs) + " inputs, " + c.outputChannels + " / " + c.inputChannels);
        juce::AudioDeviceManager manager;
        manager.getAvailableDeviceTypes();
        auto type = std::make_unique<LatePortsDeviceType>();
        auto& late = *type;
        manager.addAudioDeviceType (std::move (type));
        auto state = juce::parseXML (R"(<DEVICESETUP deviceType="Late" audioOutputDeviceName="Late Device" )"
                                     R"(audioInputDeviceName="Late Device" audioDeviceRate="48000" audioDeviceBufferSize="256"/>)");
        state->setAttribute ("audioDeviceOutChans", c.outputChannels);
        state->setAttribute ("audioDeviceInChans", c.inputChannels);

        const auto opened = lab::openAudioDevice (manager, c.inputs, 2, 48000.0, 256, state.get());
        ASSERT_TRUE (opened.isOpen()) << opened.error;
        EXPECT_EQ (opened.typeName, "Late");
        ASSERT_FALSE (late.outputsAsked.isEmpty());
        EXPECT_EQ (late.outputsAsked.getLast().toString (2), c.outputChannels);
        EXPECT_EQ (late.inputsAsked.getLast().toString (2), c.inputs > 0 ? c.inputChannels : "0");
        EXPECT_EQ (opened.askedOutputs.toString (2), c.outputChannels);
        manager.closeAudioDevice();
    }
}

// A JACK client's ports connect a little after the device opened, and the device's callback is
// then stopped and started again (now and then, on a busy machine). A callback added once the asked
// channels are active runs on undisturbed.
TEST_F (AudioDeviceOpening, aCallbackAddedOnceTheAskedChannelsAreActiveIsNeverRestarted)
{
    for (int open = 0; open < 12; ++open)
    {
        SCOPED_TRACE (open);
        const int inputs = open % 2 == 0 ? 0 : 2;
        const auto opened = lab::openAudioDevice (manager, inputs, 2, 48000.0, 256, nullptr);
        ASSERT_TRUE (opened.isOpen()) << opened.error;
        auto* device = manager.getCurrentAudioDevice();
        ASSERT_NE (device, nullptr);
        ASSERT_TRUE (lab::test::pumpMessagesUntil ([&] { return lab::askedChannelsActive (opened, *device); }, 3000));
        EXPECT_EQ (device->getActiveOutputChannels().countNumberOfSetBits(), 2);
        EXPECT_EQ (device->getActiveInputChannels().countNumberOfSetBits(), inputs);

        lab::test::CountingCallback callback;
        manager.addAudioCallback (&callback);
        EXPECT_TRUE (lab::test::pumpMessagesUntil ([&] { return callback.callbacks.load() >= 20; }, 3000));
        EXPECT_EQ (callback.stops.load(), 0);
        manager.removeAudioCallback (&callback);
        closeAndExpectNothingOpen();
    }
}
} // namespace
