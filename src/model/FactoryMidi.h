#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace lab
{
// One entry of the factory MIDI catalogue: a sequence the engine generates, or a MIDI file
// compiled into the program.
struct FactoryMidiSequence
{
    juce::String id;             // "source"."factory" of a configuration; an embedded file's name
    juce::String title;          // "Factory MIDI / ..." as shown in the source choice
    bool generated = false;      // true for a generated sequence
    const char* data = nullptr;  // the embedded file's bytes; null for a generated sequence
    int size = 0;                // the embedded file's size; 0 for a generated sequence

    // True for an embedded file that carries bytes.
    bool isEmbeddedFile() const noexcept { return ! generated && data != nullptr && size > 0; }
};

// The whole catalogue: eight generated sequences, then the embedded files in natural order of
// their names. Entry i is the source choice's item i + 1. Built once on first use (thread-safe).
const std::vector<FactoryMidiSequence>& factoryMidiSequences();

// The eight generated entries, in catalogue order. Built once on first use (thread-safe).
const std::vector<FactoryMidiSequence>& generatedMidiSequences();

// Builds the catalogue; only factoryMidiSequences uses it.
std::vector<FactoryMidiSequence> buildFactoryMidiSequences();

// The entry with exactly this id, or null.
const FactoryMidiSequence* findFactoryMidiSequence (const juce::String& id);

// The position of the entry with exactly this id, or -1.
int factoryMidiSequenceIndex (const juce::String& id);
} // namespace lab
