/*
 * Builds the factory MIDI catalogue once, on first use, and answers lookups by id from it.
 * Generated entries come first in a fixed order, followed by the embedded files in natural name
 * order. An entry's position matters outside this code, because the source box numbers its items
 * as index + 1.
 */
#include "model/FactoryMidi.h"

#include "model/Resources.h"

#include <algorithm>

namespace lab
{
namespace
{
FactoryMidiSequence generatedEntry (const char* id, const char* titleSuffix)
{
    FactoryMidiSequence entry;
    entry.id = id;
    entry.title = juce::String ("Factory MIDI / ") + juce::String (juce::CharPointer_UTF8 (titleSuffix));
    entry.generated = true;
    return entry;
}
} // namespace

const std::vector<FactoryMidiSequence>& generatedMidiSequences()
{
    // Built on the first call and kept for the program's life, so the returned reference stays
    // valid.
    static const std::vector<FactoryMidiSequence> entries {
        generatedEntry ("envelope", "envelope"),
        generatedEntry ("repeated", "repeated notes"),
        generatedEntry ("polyphony", "polyphony"),
        generatedEntry ("sustain", "sustain"),
        generatedEntry ("performance", "chords"),
        generatedEntry ("mpe_glide", "MPE pitch glide"),
        generatedEntry ("mpe_expression", "MPE pressure & slide"),
        generatedEntry ("mpe_polyphony", "MPE polyphony"),
    };
    return entries;
}

std::vector<FactoryMidiSequence> buildFactoryMidiSequences()
{
    std::vector<FactoryMidiSequence> catalogue (generatedMidiSequences());

    // Collected separately so that sorting cannot move the generated entries from the front.
    std::vector<FactoryMidiSequence> embedded;
    for (int i = 0; i < resources::midiFileCount(); ++i)
    {
        const auto* identifier = resources::midiFileIdentifier (i);
        const auto* fileName = resources::midiFileName (i);
        if (identifier == nullptr || fileName == nullptr)
            continue;
        int size = 0;
        const auto* data = resources::namedMidiFile (identifier, size);
        // A size of 0 is accepted, so an empty resource still gets an entry.
        if (data == nullptr || size < 0)
            continue;

        FactoryMidiSequence entry;
        entry.id = juce::String (juce::CharPointer_UTF8 (fileName));
        entry.title = "Factory MIDI / " + entry.id;
        entry.generated = false;
        // Only the pointer is stored; the bytes stay in the resource.
        entry.data = data;
        entry.size = size;
        embedded.push_back (std::move (entry));
    }

    // Natural order puts "Take 2" before "Take 10", and the stable sort keeps resource order for
    // names that compare equal.
    std::stable_sort (embedded.begin(), embedded.end(), [] (const auto& a, const auto& b)
                      { return a.id.compareNatural (b.id) < 0; });
    catalogue.insert (catalogue.end(), embedded.begin(), embedded.end());
    return catalogue;
}

const std::vector<FactoryMidiSequence>& factoryMidiSequences()
{
    static const std::vector<FactoryMidiSequence> catalogue = buildFactoryMidiSequences();
    return catalogue;
}

const FactoryMidiSequence* findFactoryMidiSequence (const juce::String& id)
{
    const auto index = factoryMidiSequenceIndex (id);
    // Points into the static catalogue, which is never modified, so callers may keep it.
    return index >= 0 ? &factoryMidiSequences()[(size_t) index] : nullptr;
}

int factoryMidiSequenceIndex (const juce::String& id)
{
    // The comparison is exact and the first match wins, so a generated entry takes precedence over
    // an embedded file with the same id.
    const auto& catalogue = factoryMidiSequences();
    for (size_t i = 0; i < catalogue.size(); ++i)
        if (catalogue[i].id == id)
            return (int) i;
    return -1;
}
} // namespace lab
