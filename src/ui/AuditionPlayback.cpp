/*
 * Plays one WAV through a chain of reader source, transport and player. Starting builds it from
 * the file towards the device, and stopping takes it apart from the device back to the file, so
 * the audio thread never pulls from a deleted part.
 */
#include "ui/AuditionPlayback.h"

#include "analysis/RecordingDecode.h"
#include "ui/AuditionRules.h"

namespace lab
{
AuditionPlayback::AuditionPlayback (juce::AudioDeviceManager& deviceManager) : devices (deviceManager)
{
}

AuditionPlayback::~AuditionPlayback()
{
    stop (false);
}

juce::String AuditionPlayback::start (juce::AudioFormatManager& formats, const juce::File& wavFile,
                                      const juce::XmlElement* savedDeviceState)
{
    auto reader = evidence::detail::openRecordingReader (formats, wavFile);
    if (reader == nullptr)
        return "Cannot decode recording";
    const double fileRate = reader->sampleRate;
    const auto fileLength = reader->lengthInSamples;

    // The transport must let go of the old reader source before the next line deletes it.
    transport.setSource (nullptr);
    readerSource = std::make_unique<juce::AudioFormatReaderSource> (reader.release(), true);

    const auto error = devices.initialise (0, 2, savedDeviceState, true, {}, nullptr);
    if (error.isNotEmpty())
        return error;

    // Given the file's rate, the transport resamples when the device runs at another one.
    transport.setSource (readerSource.get(), 0, nullptr, fileRate, 2);
    player.setSource (&transport);
    sampleRate = fileRate;
    length = fileLength;
    devices.addAudioCallback (&player);
    playerAdded = true;
    transport.start();
    playing = true;
    return {};
}

void AuditionPlayback::stop (bool closeDevice)
{
    transport.stop();
    // Once this returns, the device thread no longer calls the player, so the sources can be
    // detached and deleted.
    if (playerAdded)
        devices.removeAudioCallback (&player);
    playerAdded = false;
    player.setSource (nullptr);
    transport.setSource (nullptr);
    readerSource.reset();

    playing = false;
    sampleRate = 0.0;
    length = 0;
    if (closeDevice)
        devices.closeAudioDevice();
}

double AuditionPlayback::cursorSample() const
{
    if (! playing)
        return -1.0;
    return audition::cursorSample (transport.getCurrentPosition(), sampleRate, length);
}
} // namespace lab
