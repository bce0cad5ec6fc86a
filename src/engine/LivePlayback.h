#pragma once

#include "engine/LivePlayer.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace lab
{
//==============================================================================
// Live playing of one processor (not owned) on the audio device: notes from the on-screen
// keyboards (the keyboard state it owns and listens to) and from one MIDI input go into the
// processor, and its output goes to the device's outputs.
//
// Threading: everything here runs on the message thread, except queueMidiMessage and allNotesOff,
// which may be called from any thread (they read the atomic active flag and feed the player's
// thread-safe collector). The player's I/O callback runs on the audio thread. Stopping, and
// destroying it, leaves no audio or MIDI callback behind and no voice sounding in the processor.
class LivePlayback : private juce::MidiKeyboardState::Listener
{
public:
    LivePlayback();
    ~LivePlayback() override;

    // Starts playing the processor on the manager's open device (stopping first). Returns the
    // error text, empty on success; after an error live playing is off. An exception of the
    // processor's preparation stops and is passed on.
    juce::String start (juce::AudioDeviceManager& deviceManager, juce::AudioProcessor& processor);

    // Ends live playing: the processor first gets a note-off for every held key and all notes off
    // on every channel, then the MIDI input is closed, the player leaves the device and detaches
    // the processor (releasing it), and the keyboard state is cleared.
    void stop();

    // Connects the MIDI input with this identifier (empty: the on-screen keyboard only), silencing
    // the notes of the previous one first. Returns the error text, empty on success.
    juce::String connectMidiInput (const juce::String& identifier);
    void closeMidiInput();

    // Adds a short message, stamped now, to the notes played next; SysEx, messages longer than 3
    // bytes and messages while live playing is off are dropped (false).
    bool queueMidiMessage (const juce::MidiMessage& message);

    // Clears the keyboard state, then queues sustain off, all notes off and all sound off on
    // channels 1-16.
    void allNotesOff();

    bool isActive() const noexcept { return active.load(); }

    // Watchdog of live playing, asked by a message-thread timer: true once live playing has been on
    // for longer than boundMs (by the caller's clock) without a prepared processor on the device.
    // That happens when the device restarts off the message thread (the processor then waits as
    // pending and nothing is heard) or when preparing it again failed.
    bool preparationOverdue (double nowMs, double boundMs);
    const juce::String& getMidiInputId() const noexcept { return midiInputId; }
    detail::LivePlayer& getPlayer() noexcept { return player; }

    // The note state every on-screen keyboard of the program shows.
    juce::MidiKeyboardState keyboardState;

private:
    void handleNoteOn (juce::MidiKeyboardState*, int channel, int note, float velocity) override;
    void handleNoteOff (juce::MidiKeyboardState*, int channel, int note, float velocity) override;

    detail::LivePlayer player;
    juce::String midiInputId;
    bool midiInputWasEnabled = false;
    std::atomic<bool> active { false };
    double unpreparedSinceMs = -1.0;  // message thread; below 0 while prepared or not active

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LivePlayback)
};

// The MIDI input behind an item of the screen's MIDI input box: item 1 is the on-screen keyboard
// only (empty), items 2 onwards are the identifiers in order; any other id is empty too.
juce::String midiInputForBoxId (const juce::StringArray& identifiers, int boxId);
} // namespace lab
