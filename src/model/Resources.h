#pragma once

namespace lab::resources
{
// The files compiled into the program, in two groups (images, MIDI files). Each group has a list
// of resource identifiers (made from the file names, e.g. "kelvaro_png") and the matching list of
// original file names, and a lookup from identifier to bytes.

// Lookups: the bytes and their size, or null and size 0 for a null, empty or unknown identifier
// (a resource file name is not an identifier).
const char* namedImage (const char* identifier, int& size);
const char* namedMidiFile (const char* identifier, int& size);

// The group lists, in the same order; index out of range gives null.
int imageCount();
const char* imageIdentifier (int index);
const char* imageFileName (int index);

int midiFileCount();
const char* midiFileIdentifier (int index);
const char* midiFileName (int index);
} // namespace lab::resources
