#pragma once

#include <juce_core/juce_core.h>

namespace lab
{
// Property readers with fallbacks. A var that holds no object behaves as an object without keys.
juce::var jsonProperty (const juce::var& object, const juce::String& key, const juce::var& fallback);
juce::var jsonProperty (const juce::var& object, const char* key, const juce::var& fallback);
double jsonNumber (const juce::var& object, const juce::String& key, double fallback);
bool jsonBool (const juce::var& object, const juce::String& key, bool fallback);
juce::String jsonString (const juce::var& object, const juce::String& key, const juce::String& fallback);
juce::Array<juce::var> jsonArray (const juce::var& value);

// Sets a property; object and array values move their key to the end of the key order.
void setJsonProperty (juce::var& object, const juce::String& key, const juce::var& value);

// Throws std::runtime_error carrying the message when the condition fails.
void require (bool condition, const juce::String& message);

// Deepest nesting of objects and arrays that readJsonFile accepts.
constexpr int maxJsonNestingDepth = 512;

// Parses JSON text, refusing documents nested deeper than maxJsonNestingDepth.
// Returns the parse result and fills errorMessage (empty on success).
juce::var parseJsonText (const juce::String& text, juce::String& errorMessage);

// Reads a document: an object of at most 8 MiB. Throws on failure.
juce::var readJsonFile (const juce::File& file);

// Writes a document on one line beside the target (name + ".tmp") and renames it over the target.
void writeJsonFileAtomically (const juce::File& target, const juce::var& value);
} // namespace lab
