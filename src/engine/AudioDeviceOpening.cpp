/*
 * Opens an audio device in up to two attempts, the saved state first and the default devices when
 * that is absent or fails, then reads back from the manager what was really opened. Both attempts
 * report through an error string, and an empty one means success. The channel masks to wait for
 * are worked out last, from the saved choice or the plain counts, cut to what the device has. The
 * comparison at the end can then be repeated against the open device, because its active channels
 * may change after opening.
 */
#include "engine/AudioDeviceOpening.h"

#include <optional>

namespace lab
{
namespace
{
// The channels a saved state chooses (the attribute the device manager writes when the user chose
// them), or none when it leaves the choice to the defaults.
std::optional<juce::BigInteger> savedChannels (const juce::XmlElement* savedDeviceState, const char* attribute)
{
    // A present attribute with no bits set gives an empty mask rather than none, so a choice of no
    // channels stays apart from no choice.
    if (savedDeviceState == nullptr || ! savedDeviceState->hasAttribute (attribute))
        return std::nullopt;
    juce::BigInteger channels;
    // Base 2 with the last digit as channel 0: "1100" sets bits 2 and 3.
    channels.parseString (savedDeviceState->getStringAttribute (attribute), 2);
    return channels;
}

// What is asked of a device that has `available` channels: the saved choice, else the first
// `count`.
juce::BigInteger askedChannels (const std::optional<juce::BigInteger>& saved, int count, int available)
{
    juce::BigInteger channels;
    if (saved.has_value())
        channels = *saved;
    else
        channels.setRange (0, juce::jmax (0, count), true);
    // An empty mask has highest bit -1 and is left alone, even with no channels available. A saved
    // "1111" on a device with 2 channels has highest bit 3, so two bits from bit 2 up are cleared
    // and bits 0 and 1 stay.
    if (channels.getHighestBit() >= available)
        channels.setRange (available, channels.getHighestBit() + 1 - available, false);
    return channels;
}

juce::String openWithSavedState (juce::AudioDeviceManager& deviceManager, int numInputChannels, int numOutputChannels,
                                 double sampleRate, int bufferSize, const juce::XmlElement& savedDeviceState)
{
    // The `true` lets the manager fall back to a default device, so an empty error does not prove
    // that the saved device is the one open; replacesSavedDevice finds that out later.
    auto error = deviceManager.initialise (numInputChannels, numOutputChannels, &savedDeviceState, true, {}, nullptr);
    if (error.isNotEmpty())
        return error;

    // The manager's setup now holds the channels that are active, not those asked for: a JACK
    // port that had not connected yet would drop out of the reopened device for good.
    auto setup = deviceManager.getAudioDeviceSetup();
    setup.sampleRate = sampleRate;
    setup.bufferSize = bufferSize;
    if (const auto outputs = savedChannels (&savedDeviceState, "audioDeviceOutChans"))
        setup.outputChannels = *outputs;
    if (numInputChannels <= 0)
    {
        // Clearing the mask alone would still leave an input device named in the setup.
        setup.inputDeviceName.clear();
        setup.inputChannels.clear();
        setup.useDefaultInputChannels = false;
    }
    else if (const auto inputs = savedChannels (&savedDeviceState, "audioDeviceInChans"))
    {
        setup.inputChannels = *inputs;
    }
    // An error here fails the whole attempt although initialise succeeded, and openAudioDevice
    // then turns to the defaults.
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
    // A single combined name stands for both directions and wins over the separate ones. Names the
    // state leaves empty are not compared.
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
    // Only this attempt writes the error, so a failed saved state followed by a working default
    // leaves it empty.
    if (! openedSaved)
        opened.error = openDefault (deviceManager, numInputChannels, numOutputChannels, sampleRate, bufferSize);

    auto* device = deviceManager.getCurrentAudioDevice();
    // The manager can report no error and still have no device; the text makes isOpen() false, so
    // the null pointer is not used below.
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
    // After a fallback the saved channel choice belongs to an attempt that failed, so the masks
    // come from the counts instead.
    const auto* state = openedSaved ? savedDeviceState : nullptr;
    opened.askedOutputs = askedChannels (savedChannels (state, "audioDeviceOutChans"), numOutputChannels,
                                         device->getOutputChannelNames().size());
    if (setup.inputDeviceName.isNotEmpty() && numInputChannels > 0)
        opened.askedInputs = askedChannels (savedChannels (state, "audioDeviceInChans"), numInputChannels,
                                            device->getInputChannelNames().size());

    if (savedDeviceState != nullptr && replacesSavedDevice (opened, *savedDeviceState, numInputChannels))
    {
        opened.savedDeviceReplaced = true;
        opened.status = "Saved audio device unavailable / opened " + opened.typeName + ": " + opened.outputDevice;
    }
    return opened;
}

bool channelsActive (const juce::BigInteger& asked, const juce::BigInteger& active)
{
    // An empty `asked` mask is met by whatever is active, so a take without inputs does not wait
    // for them.
    return (asked & active) == asked;
}

bool askedChannelsActive (const AudioDeviceOpening& opened, juce::AudioIODevice& device)
{
    return channelsActive (opened.askedOutputs, device.getActiveOutputChannels())
           && channelsActive (opened.askedInputs, device.getActiveInputChannels());
}
} // namespace lab
