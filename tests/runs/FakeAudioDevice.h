// A device type with one device that calls back from its own thread as fast as it can, at the
// rate, input channel count and xrun count it is given; its callbacks can be held back, and it can
// report a restart (stopped, then about to start) from its own thread.
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <thread>

namespace lab::test
{
// Takes the place of audio hardware: useFakeDevice registers a FakeDeviceType and a saved setup
// that names it, the type creates a RunningFakeDevice, and that device drives the callback from
// its own thread. All of them share one FakeDeviceSettings by reference, so it must outlive the
// device manager. The two atomic switches may be flipped while the thread runs; the plain values
// have to be set before the device starts.
struct FakeDeviceSettings
{
    double rate = 44100.0;
    int inputs = 1;
    int xruns = -1;
    std::atomic<bool> deliver { true };
    // A one-shot request: the device thread clears it when it acts on it, so each setting gives
    // one restart.
    std::atomic<bool> restartOnDeviceThread { false };
};

class RunningFakeDevice : public juce::AudioIODevice
{
public:
    explicit RunningFakeDevice (FakeDeviceSettings& s) : juce::AudioIODevice ("Fake Device", "Fake"), settings (s) {}
    // Closing joins the thread; destroying a std::thread that is still joinable would end the
    // program.
    ~RunningFakeDevice() override { close(); }

    juce::StringArray getOutputChannelNames() override { return { "Out 1", "Out 2" }; }
    juce::StringArray getInputChannelNames() override
    {
        juce::StringArray names;
        for (int i = 0; i < settings.inputs; ++i)
            names.add ("In " + juce::String (i + 1));
        return names;
    }
    juce::Array<double> getAvailableSampleRates() override { return { settings.rate }; }
    juce::Array<int> getAvailableBufferSizes() override { return { 256 }; }
    int getDefaultBufferSize() override { return 256; }
    // The requested rate and buffer size are ignored, which is how a run meets a rate it did not
    // ask for. The empty string returned means success.
    juce::String open (const juce::BigInteger& ins, const juce::BigInteger& outs, double, int) override
    {
        activeInputs = ins;
        // Clears the channels the device does not have: with one input, a request for channels 0
        // and 1 keeps only channel 0.
        activeInputs.setRange (settings.inputs, 64, false);
        activeOutputs = outs;
        activeOutputs.setRange (2, 64, false);
        opened = true;
        return {};
    }
    void close() override
    {
        stop();
        opened = false;
    }
    bool isOpen() override { return opened; }
    void start (juce::AudioIODeviceCallback* callback) override
    {
        // Ends an earlier run first, so two threads never drive callbacks at once. A null callback
        // then simply leaves the device stopped.
        stop();
        if (callback == nullptr)
            return;
        // The callback is told before the thread exists, so it can prepare before the first block
        // arrives.
        callback->audioDeviceAboutToStart (this);
        // Has to be set before the thread is created, or the loop could read false and end at
        // once.
        running = true;
        thread = std::thread ([this, callback]
        {
            // The buffer keeps at least one channel even with no inputs, while the callback is
            // still given the real count. The input is silence.
            juce::AudioBuffer<float> in (juce::jmax (1, settings.inputs), 256), out (2, 256);
            in.clear();
            while (running.load())
            {
                // Reads and clears the request in one step. It is handled even while blocks are
                // held back.
                if (settings.restartOnDeviceThread.exchange (false))
                {
                    callback->audioDeviceStopped();
                    callback->audioDeviceAboutToStart (this);
                }
                if (settings.deliver.load())
                    callback->audioDeviceIOCallbackWithContext (in.getArrayOfReadPointers(), settings.inputs,
                                                                out.getArrayOfWritePointers(), 2, 256, {});
                // A block of 256 frames lasts about 5.8 ms at 44100 Hz, so this short pause runs
                // passes far faster than real time without spinning.
                std::this_thread::sleep_for (std::chrono::microseconds (200));
            }
        });
        playingCallback = callback;
    }
    void stop() override
    {
        // The order matters: the flag ends the loop, the join waits for a block in progress, and
        // only then is the callback told, so no block can follow audioDeviceStopped.
        running = false;
        if (thread.joinable())
            thread.join();
        // Taking the pointer out makes a repeated stop harmless, as when close is followed by the
        // destructor: the callback hears of it once.
        if (auto* callback = std::exchange (playingCallback, nullptr))
            callback->audioDeviceStopped();
    }
    bool isPlaying() override { return running.load(); }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return 256; }
    double getCurrentSampleRate() override { return settings.rate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
    juce::BigInteger getActiveInputChannels() const override { return activeInputs; }
    int getOutputLatencyInSamples() override { return 64; }
    int getInputLatencyInSamples() override { return 32; }
    int getXRunCount() const noexcept override { return settings.xruns; }

private:
    FakeDeviceSettings& settings;
    juce::BigInteger activeInputs, activeOutputs;
    bool opened = false;
    std::atomic<bool> running { false };
    std::thread thread;
    juce::AudioIODeviceCallback* playingCallback = nullptr;
};

class FakeDeviceType : public juce::AudioIODeviceType
{
public:
    explicit FakeDeviceType (FakeDeviceSettings& s) : juce::AudioIODeviceType ("Fake"), settings (s) {}
    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool) const override { return { "Fake Device" }; }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* device, bool) const override { return device != nullptr ? 0 : -1; }
    bool hasSeparateInputsAndOutputs() const override { return false; }
    juce::AudioIODevice* createDevice (const juce::String&, const juce::String&) override
    {
        // The caller takes ownership of the device, as JUCE expects of this method.
        return new RunningFakeDevice (settings);
    }

private:
    FakeDeviceSettings& settings;
};

// Makes the screen's device manager open the fake device for every device pass.
inline void useFakeDevice (juce::AudioDeviceManager& deviceManager, std::unique_ptr<juce::XmlElement>& savedState,
                           FakeDeviceSettings& settings)
{
    // Makes the manager build its list of platform types before the fake one joins it, since it
    // fills the list only while it is empty.
    deviceManager.getAvailableDeviceTypes();
    deviceManager.addAudioDeviceType (std::make_unique<FakeDeviceType> (settings));
    // The names must equal those given by the type and the device above, because the manager finds
    // the saved device by name.
    savedState = juce::parseXML (R"(<DEVICESETUP deviceType="Fake" audioOutputDeviceName="Fake Device" )"
                                 R"(audioInputDeviceName="Fake Device"/>)");
}
} // namespace lab::test
