#include "engine/AudioDeviceOpening.h"

namespace lab
{
namespace
{
juce::String openWithSavedState (juce::AudioDeviceManager& deviceManager, int numInputChannels, int numOutputChannels,
                                 double sampleRate, int bufferSize, const juce::XmlElement& savedDeviceState)
{
    auto error = deviceManager.initialise (numInputChannels, numOutputChannels, &savedDeviceState, true, {}, nullptr);
    if (error.isNotEmpty())
        return error;

    auto setup = deviceManager.getAudioDeviceSetup();
    setup.sampleRate = sampleRate;
    setup.bufferSize = bufferSize;
    if (numInputChannels <= 0)
    {
        setup.inputDeviceName.clear();
        setup.inputChannels.clear();
        setup.useDefaultInputChannels = false;
    }
    return deviceManager.setAudioDeviceSetup (setup, true);
}

juce::String openDefault (juce::AudioDeviceManager& deviceManager, int numInputChannels, int numOutputChannels,
                          double sampleRate, int bufferSize)
{
    juce::AudioDeviceManager::AudioDeviceSetup preferred;
    preferred.sampleRate = sampleRate;
    preferred.bufferSize = bufferSize;
    preferred.useDefaultInputChannels = true;
    preferred.useDefaultOutputChannels = true;
    return deviceManager.initialise (numInputChannels, numOutputChannels, nullptr, true, {}, &preferred);
}

// True when the open device is not the one the saved state names (type, output device, or the
// input device when inputs were asked for).
bool replacesSavedDevice (const AudioDeviceOpening& opened, const juce::XmlElement& saved, int numInputChannels)
{
    const auto combined = saved.getStringAttribute ("audioDeviceName");
    const auto savedOutput = combined.isNotEmpty() ? combined : saved.getStringAttribute ("audioOutputDeviceName");
    const auto savedInput = combined.isNotEmpty() ? combined : saved.getStringAttribute ("audioInputDeviceName");
    const auto savedType = saved.getStringAttribute ("deviceType");

    if (savedType.isNotEmpty() && savedType != opened.typeName)
        return true;
    if (savedOutput.isNotEmpty() && savedOutput != opened.outputDevice)
        return true;
    return numInputChannels > 0 && savedInput.isNotEmpty() && savedInput != opened.inputDevice;
}
} // namespace

AudioDeviceOpening openAudioDevice (juce::AudioDeviceManager& deviceManager, int numInputChannels,
                                    int numOutputChannels, double sampleRate, int bufferSize,
                                    const juce::XmlElement* savedDeviceState)
{
    AudioDeviceOpening opened;
    bool openedSaved = false;
    if (savedDeviceState != nullptr)
        openedSaved = openWithSavedState (deviceManager, numInputChannels, numOutputChannels, sampleRate,
                                          bufferSize, *savedDeviceState)
                          .isEmpty();
    if (! openedSaved)
        opened.error = openDefault (deviceManager, numInputChannels, numOutputChannels, sampleRate, bufferSize);

    auto* device = deviceManager.getCurrentAudioDevice();
    if (opened.error.isEmpty() && device == nullptr)
        opened.error = "No audio device is available";
    if (! opened.isOpen())
        return opened;

    const auto setup = deviceManager.getAudioDeviceSetup();
    opened.typeName = deviceManager.getCurrentAudioDeviceType();
    opened.outputDevice = setup.outputDeviceName;
    opened.inputDevice = setup.inputDeviceName;
    opened.sampleRate = device->getCurrentSampleRate();
    opened.bufferSize = device->getCurrentBufferSizeSamples();

    if (savedDeviceState != nullptr && replacesSavedDevice (opened, *savedDeviceState, numInputChannels))
    {
        opened.savedDeviceReplaced = true;
        opened.status = "Saved audio device unavailable / opened " + opened.typeName + ": " + opened.outputDevice;
    }
    return opened;
}

bool channelsActive (const juce::BigInteger& asked, const juce::BigInteger& active)
{
    return (asked & active) == asked;
}

bool askedChannelsActive (juce::AudioDeviceManager& deviceManager)
{
    auto* device = deviceManager.getCurrentAudioDevice();
    if (device == nullptr)
        return false;
    const auto setup = deviceManager.getAudioDeviceSetup();
    return channelsActive (setup.outputChannels, device->getActiveOutputChannels())
           && channelsActive (setup.inputChannels, device->getActiveInputChannels());
}
} // namespace lab
