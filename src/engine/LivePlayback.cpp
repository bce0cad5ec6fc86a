/*
 * Runs one processor live on the audio device and feeds it notes. On-screen keyboard events pass
 * through the listener callbacks into the player's message collector, while a connected MIDI input
 * delivers to the player directly. The active flag is set only once a start has fully succeeded,
 * and queued messages are refused while it is clear. Stopping undoes the whole setup and also
 * serves as the cleanup for a failed start.
 */
#include "engine/LivePlayback.h"

namespace lab
{
namespace
{
// The pedal goes up before the notes end, since a held pedal could keep released notes sounding.
void addChannelResets (juce::MidiBuffer& messages)
{
    for (int channel = 1; channel <= 16; ++channel)
    {
        messages.addEvent (juce::MidiMessage::controllerEvent (channel, 64, 0), 0);
        messages.addEvent (juce::MidiMessage::allNotesOff (channel), 0);
        messages.addEvent (juce::MidiMessage::allSoundOff (channel), 0);
    }
}
} // namespace

LivePlayback::LivePlayback()
{
    keyboardState.addListener (this);
}

LivePlayback::~LivePlayback()
{
    stop();
    keyboardState.removeListener (this);
}

juce::String LivePlayback::start (juce::AudioDeviceManager& deviceManager, juce::AudioProcessor& processor)
{
    stop();

    auto* device = deviceManager.getCurrentAudioDevice();
    if (device == nullptr || ! device->isOpen() || device->getActiveOutputChannels().isZero())
        return "Open an audio output device before playing the plug-in.";
    // Written as a negated comparison so that a NaN rate is rejected too.
    if (! (device->getCurrentSampleRate() > 0.0) || device->getCurrentBufferSizeSamples() < 1)
        return "The audio device has no valid sample rate or buffer size.";

    try
    {
        player.setDeviceManager (&deviceManager);
        processor.setNonRealtime (false);
        deviceManager.addAudioCallback (&player);

        auto error = player.setProcessor (&processor);
        // A processor the device did not take would stay silent: live playing stays off then.
        if (error.isEmpty() && player.getActiveProcessor() != &processor)
            error = "The plug-in could not be prepared for live playing.";
        if (error.isNotEmpty())
        {
            stop();
            return error;
        }
    }
    catch (...)
    {
        // Detaches the half-built setup before the exception travels on, so the player keeps no
        // pointer to the processor.
        stop();
        throw;
    }
    unpreparedSinceMs = -1.0;
    active.store (true);
    return {};
}

// Measures one unbroken unprepared stretch, starting at the first call that sees it; being
// prepared or inactive restarts the measurement. With a bound of 500, a stretch first seen at 1000
// is not overdue at 1500 but is at 1501.
bool LivePlayback::preparationOverdue (double nowMs, double boundMs)
{
    if (! isActive() || player.isPlayingPrepared())
    {
        unpreparedSinceMs = -1.0;
        return false;
    }
    if (unpreparedSinceMs < 0.0)
        unpreparedSinceMs = nowMs;
    return nowMs - unpreparedSinceMs > boundMs;
}

void LivePlayback::stop()
{
    // Clearing the flag first blocks further queued messages, and the exchange makes a repeated
    // stop skip the silencing.
    const auto wasActive = active.exchange (false);
    if (wasActive)
    {
        // No voice may outlive live playing: every held key ends, then every channel is reset.
        juce::MidiBuffer messages;
        for (int channel = 1; channel <= 16; ++channel)
            for (int note = 0; note < 128; ++note)
                if (keyboardState.isNoteOn (channel, note))
                    messages.addEvent (juce::MidiMessage::noteOff (channel, note), 0);
        addChannelResets (messages);
        // Has to happen while the processor is still attached to the player.
        player.silenceProcessor (messages);
    }
    // Needs the player's device manager, so it comes before that pointer is cleared.
    closeMidiInput();
    if (auto* manager = player.getDeviceManager())
        manager->removeAudioCallback (&player);
    player.setProcessor (nullptr);
    player.setDeviceManager (nullptr);
    keyboardState.reset();
}

juce::String LivePlayback::connectMidiInput (const juce::String& identifier)
{
    if (identifier == midiInputId)
        return {};
    // Ends notes from the old input, whose note-offs will no longer arrive once it is closed.
    allNotesOff();
    closeMidiInput();
    if (identifier.isEmpty())
        return {};

    auto* manager = player.getDeviceManager();
    if (! isActive() || manager == nullptr)
        return "Start live playback before connecting MIDI.";

    bool available = false;
    for (const auto& input : juce::MidiInput::getAvailableDevices())
        available = available || input.identifier == identifier;
    if (! available)
        return "The selected MIDI input is no longer available. Refresh the MIDI inputs.";

    // Remembered so that closing restores the device's earlier setting and an input enabled
    // elsewhere stays enabled.
    const auto wasEnabled = manager->isMidiInputDeviceEnabled (identifier);
    manager->setMidiInputDeviceEnabled (identifier, true);
    // Enabling returns no result, so a failed open shows only by asking again.
    if (! manager->isMidiInputDeviceEnabled (identifier))
        return "Cannot open the selected MIDI input.";
    midiInputId = identifier;
    midiInputWasEnabled = wasEnabled;
    manager->addMidiInputDeviceCallback (identifier, &player);
    return {};
}

void LivePlayback::closeMidiInput()
{
    auto* manager = player.getDeviceManager();
    if (manager != nullptr && midiInputId.isNotEmpty())
    {
        manager->removeMidiInputDeviceCallback (midiInputId, &player);
        if (! midiInputWasEnabled)
            manager->setMidiInputDeviceEnabled (midiInputId, false);
    }
    midiInputId.clear();
    midiInputWasEnabled = false;
}

bool LivePlayback::queueMidiMessage (const juce::MidiMessage& message)
{
    if (! isActive() || message.isSysEx() || message.getRawDataSize() > 3)
        return false;
    auto stamped = message;
    // The collector expects seconds on the millisecond counter's clock: 1500 ms becomes 1.5.
    stamped.setTimeStamp (juce::Time::getMillisecondCounterHiRes() * 0.001);
    player.getCollector().addMessageToQueue (stamped);
    return true;
}

// Goes through the message queue, so unlike the silencing in stop it has an effect only while live
// playing is active.
void LivePlayback::allNotesOff()
{
    keyboardState.reset();
    for (int channel = 1; channel <= 16; ++channel)
    {
        queueMidiMessage (juce::MidiMessage::controllerEvent (channel, 64, 0));
        queueMidiMessage (juce::MidiMessage::allNotesOff (channel));
        queueMidiMessage (juce::MidiMessage::allSoundOff (channel));
    }
}

// The result is ignored: a key pressed while nothing plays is simply dropped.
void LivePlayback::handleNoteOn (juce::MidiKeyboardState*, int channel, int note, float velocity)
{
    queueMidiMessage (juce::MidiMessage::noteOn (channel, note, velocity));
}

void LivePlayback::handleNoteOff (juce::MidiKeyboardState*, int channel, int note, float velocity)
{
    queueMidiMessage (juce::MidiMessage::noteOff (channel, note, velocity));
}

// Box id 2 is the first identifier; ids 0 and 1 and those past the end give an empty string, which
// connectMidiInput takes as a request to disconnect.
juce::String midiInputForBoxId (const juce::StringArray& identifiers, int boxId)
{
    const auto index = boxId - 2;
    return index >= 0 && index < identifiers.size() ? identifiers[index] : juce::String();
}
} // namespace lab
