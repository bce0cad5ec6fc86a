#pragma once

#include <juce_core/juce_core.h>

#include <initializer_list>
#include <utility>

namespace lab
{
// Property readers with fallbacks. A var that holds no object behaves as an object without keys.
juce::var jsonProperty (const juce::var& object, const juce::String& key, const juce::var& fallback);
juce::var jsonProperty (const juce::var& object, const char* key, const juce::var& fallback);
double jsonNumber (const juce::var& object, const juce::String& key, double fallback);
bool jsonBool (const juce::var& object, const juce::String& key, bool fallback);
juce::String jsonString (const juce::var& object, const juce::String& key, const juce::String& fallback);
juce::Array<juce::var> jsonArray (const juce::var& value);

// True when the var holds an object with that key (whatever its value, null included).
bool hasJsonKey (const juce::var& object, const juce::String& key);

// The value of the first (object, key) source that holds its key, taken unchanged even when it
// is null or unusable; void when no source holds its key.
juce::var firstHeldJsonValue (std::initializer_list<std::pair<const juce::var*, const char*>> sources);

// Sets a property; object and array values move their key to the end of the key order.
void setJsonProperty (juce::var& object, const juce::String& key, const juce::var& value);

// Throws std::runtime_error carrying the message when the condition fails.
void require (bool condition, const juce::String& message);

// True when the var holds an int, int64 or double (a boolean is no number).
inline bool isJsonNumber (const juce::var& value) noexcept { return value.isInt() || value.isInt64() || value.isDouble(); }

// True when the var holds an object. (A var holding an array also answers isObject().)
inline bool isJsonObject (const juce::var& value) noexcept { return value.getDynamicObject() != nullptr; }

// Deepest nesting of objects and arrays that readJsonFile accepts.
constexpr int maxJsonNestingDepth = 512;

// Longest integer part of a number that parseJsonText accepts (the framework's parser would
// overflow a 64-bit integer on more; every value the program reads fits in far fewer).
constexpr int maxJsonIntegerDigits = 18;
// Longest exponent of a number that parseJsonText accepts (the parser adds it up in a 32-bit int).
constexpr int maxJsonExponentDigits = 9;

// Parses JSON text, refusing documents nested deeper than maxJsonNestingDepth (the framework's
// parser is recursive and would overflow the stack) and numbers of more than maxJsonIntegerDigits
// digits before the decimal point or more than maxJsonExponentDigits in the exponent. Returns the parse result and fills
// errorMessage (empty on success). Use isJsonObject to test for an object.
juce::var parseJsonText (const juce::String& text, juce::String& errorMessage);

// The text of a document's bytes, as a file is read: UTF-16 after its byte-order mark, else UTF-8
// (a byte-order mark dropped), else Windows-1252. Reads nothing outside the numBytes given, also
// for a document that holds only a byte-order mark (the framework's reader reads past it).
juce::String documentText (const void* data, size_t numBytes);

// The text unchanged when it is valid UTF-8, else its bytes read as Windows-1252 (as a file is):
// the framework's ways of stepping through malformed UTF-8 disagree and run past the end.
juce::String wellFormedText (const juce::String& text);

// documentText, then parseJsonText: every JSON text read from a file or a blob goes this way.
juce::var parseJsonDocument (const void* data, size_t numBytes, juce::String& errorMessage);

// Reads a document: an object of at most 8 MiB. Throws "File not found: <path>", "Manifest
// exceeds 8 MiB limit" or "Invalid JSON: <parser message>".
juce::var readJsonFile (const juce::File& file);

// Writes a document (an object or an array) on one line, numbers with at most 15 decimals,
// beside the target (name + ".tmp") and renames it over the target in one step, so a reader sees
// the old document or the new one. Throws "Cannot write <path>" when the temporary file cannot be
// written whole (it is then removed) and "Cannot finalize <path>" when the rename fails (the
// temporary file stays); either way the previous target is untouched.
void writeJsonFileAtomically (const juce::File& target, const juce::var& value);

// An independent copy of a document: formatted as JSON text (at most 15 decimals) and parsed
// back, so no object or array is shared with the original.
juce::var copyJsonDocument (const juce::var& value);
} // namespace lab
