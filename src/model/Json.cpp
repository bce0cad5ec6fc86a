#include "model/Json.h"

#include "model/AtomicFile.h"

#include <cstring>
#include <limits>
#include <stdexcept>

namespace lab
{
namespace
{
constexpr juce::int64 maxDocumentBytes = 8 * 1024 * 1024;

// What JUCE's parser would meet in this text: the deepest bracket nesting its recursion would
// reach, and the longest integer part of a number (it accumulates that part in a 64-bit integer
// without a check, so one of more than 18 digits overflows it). Strings are skipped the way the
// parser reads them (double or single quotes, backslash escapes); the scan ends where the
// top-level object or array closes, since the parser reads nothing after it.
struct TextScan
{
    int deepest = 0;
    int longestIntegerPart = 0;
    int longestExponent = 0; // its digits are added up in a 32-bit integer the same way
};

TextScan scanJsonText (const juce::String& text)
{
    TextScan scan;
    int depth = 0, digits = 0, exponentDigits = 0;
    juce::juce_wchar quote = 0, previous = 0, beforePrevious = 0;
    bool escaped = false, afterMinus = false;
    auto p = text.getCharPointer();
    for (auto c = p.getAndAdvance(); c != 0; beforePrevious = previous, previous = c, c = p.getAndAdvance())
    {
        if (quote != 0)
        {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == quote)
                quote = 0;
            continue;
        }

        if (afterMinus)
        {
            // After a minus sign the parser skips blanks and takes the next character, whatever
            // it is, as the first digit of the integer part.
            if (juce::CharacterFunctions::isWhitespace (c))
                continue;
            afterMinus = false;
            if (! (c >= '0' && c <= '9'))
            {
                digits = 1;
                scan.longestIntegerPart = juce::jmax (scan.longestIntegerPart, 1);
                continue;
            }
        }

        if (c >= '0' && c <= '9')
        {
            // An integer part starts a number: not after a decimal point or in an exponent.
            const bool continues = digits > 0;
            const bool startsInteger = ! (previous == '.' || previous == 'e' || previous == 'E'
                                          || ((previous == '+' || previous == '-') && (beforePrevious == 'e' || beforePrevious == 'E'))
                                          || (previous >= '0' && previous <= '9'));
            const bool startsExponent = previous == 'e' || previous == 'E'
                                        || ((previous == '+' || previous == '-') && (beforePrevious == 'e' || beforePrevious == 'E'));
            if (continues || startsInteger)
                scan.longestIntegerPart = juce::jmax (scan.longestIntegerPart, ++digits);
            else if (exponentDigits > 0 || startsExponent)
                scan.longestExponent = juce::jmax (scan.longestExponent, ++exponentDigits);
            continue;
        }
        digits = 0;
        exponentDigits = 0;
        if (c == '-' && previous != 'e' && previous != 'E')
        {
            afterMinus = true;
            continue;
        }

        if (c == '"' || c == '\'')
            quote = c;
        else if (c == '{' || c == '[')
            scan.deepest = juce::jmax (scan.deepest, ++depth);
        else if ((c == '}' || c == ']') && --depth <= 0)
            break;
    }
    return scan;
}
} // namespace

bool hasJsonKey (const juce::var& object, const juce::String& key)
{
    auto* o = object.getDynamicObject();
    return o != nullptr && key.isNotEmpty() && o->hasProperty (juce::Identifier (key));
}

juce::var jsonProperty (const juce::var& object, const juce::String& key, const juce::var& fallback)
{
    return hasJsonKey (object, key) ? object.getDynamicObject()->getProperty (juce::Identifier (key)) : fallback;
}

juce::var jsonProperty (const juce::var& object, const char* key, const juce::var& fallback)
{
    if (key == nullptr)
        return fallback;
    return jsonProperty (object, juce::String (juce::CharPointer_UTF8 (key)), fallback);
}

juce::var firstHeldJsonValue (std::initializer_list<std::pair<const juce::var*, const char*>> sources)
{
    for (const auto& [object, key] : sources)
        if (hasJsonKey (*object, key))
            return jsonProperty (*object, key, juce::var());
    return {};
}

double jsonNumber (const juce::var& object, const juce::String& key, double fallback)
{
    return hasJsonKey (object, key) ? static_cast<double> (jsonProperty (object, key, {})) : fallback;
}

bool jsonBool (const juce::var& object, const juce::String& key, bool fallback)
{
    return hasJsonKey (object, key) ? static_cast<bool> (jsonProperty (object, key, {})) : fallback;
}

juce::String jsonString (const juce::var& object, const juce::String& key, const juce::String& fallback)
{
    return hasJsonKey (object, key) ? jsonProperty (object, key, {}).toString() : fallback;
}

juce::Array<juce::var> jsonArray (const juce::var& value)
{
    if (auto* array = value.getArray())
        return *array;
    return {};
}

void setJsonProperty (juce::var& object, const juce::String& key, const juce::var& value)
{
    auto* o = object.getDynamicObject();
    if (o == nullptr || key.isEmpty())
        return;
    const juce::Identifier id (key);
    if (value.isObject() || value.isArray())
        o->removeProperty (id);
    o->setProperty (id, value);
}

void require (bool condition, const juce::String& message)
{
    if (! condition)
        throw std::runtime_error (message.toStdString());
}

juce::String documentText (const void* data, size_t numBytes)
{
    // Only a UTF-8 byte-order mark leaves the framework nothing to read, and it then reads the
    // byte after the block.
    const auto* bytes = static_cast<const juce::uint8*> (data);
    if (bytes == nullptr || numBytes == 0 || (numBytes == 3 && juce::CharPointer_UTF8::isByteOrderMark (bytes)))
        return {};
    jassert (numBytes <= (size_t) std::numeric_limits<int>::max());
    return juce::String::createStringFromData (bytes, (int) juce::jmin (numBytes, (size_t) std::numeric_limits<int>::max()));
}

juce::String wellFormedText (const juce::String& text)
{
    const auto* utf8 = text.toRawUTF8();
    const auto numBytes = std::strlen (utf8);
    if (juce::CharPointer_UTF8::isValidString (utf8, (int) juce::jmin (numBytes, (size_t) std::numeric_limits<int>::max())))
        return text;
    return documentText (utf8, numBytes);
}

juce::var parseJsonDocument (const void* data, size_t numBytes, juce::String& errorMessage)
{
    return parseJsonText (documentText (data, numBytes), errorMessage);
}

juce::var parseJsonText (const juce::String& original, juce::String& errorMessage)
{
    errorMessage.clear();

    // On malformed UTF-8 the parser's ways of stepping through the text disagree with each other
    // (and so with any scan made before it).
    const auto text = wellFormedText (original);

    const auto scan = scanJsonText (text);
    if (scan.deepest > maxJsonNestingDepth)
    {
        errorMessage = "Document nested deeper than " + juce::String (maxJsonNestingDepth) + " levels";
        return {};
    }
    if (scan.longestExponent > maxJsonExponentDigits)
    {
        errorMessage = "Number with an exponent of more than " + juce::String (maxJsonExponentDigits) + " digits";
        return {};
    }
    if (scan.longestIntegerPart > maxJsonIntegerDigits)
    {
        errorMessage = "Number with more than " + juce::String (maxJsonIntegerDigits) + " digits before its decimal point";
        return {};
    }
    juce::var result;
    const auto parsed = juce::JSON::parse (text, result);
    if (parsed.failed())
    {
        errorMessage = parsed.getErrorMessage();
        return {};
    }
    return result;
}

juce::var readJsonFile (const juce::File& file)
{
    require (file.existsAsFile(), "File not found: " + file.getFullPathName());
    require (file.getSize() <= maxDocumentBytes, "Manifest exceeds 8 MiB limit");

    // Read through one descriptor with the limit, so a file that grew after the size check is
    // refused as well and a file replaced meanwhile is read whole in one of its versions. A file
    // that cannot be opened reads as empty text.
    juce::MemoryBlock bytes;
    readFileContent (file, maxDocumentBytes, bytes);
    require ((juce::int64) bytes.getSize() <= maxDocumentBytes, "Manifest exceeds 8 MiB limit");

    juce::String error;
    auto document = parseJsonDocument (bytes.getData(), bytes.getSize(), error);
    // A var holding an array also reports isObject(): ask for the DynamicObject.
    if (error.isNotEmpty() || document.getDynamicObject() == nullptr)
        throw std::runtime_error (("Invalid JSON: " + error).toStdString());
    return document;
}

void writeJsonFileAtomically (const juce::File& target, const juce::var& value)
{
    const auto text = juce::JSON::toString (value, true, 15);
    const auto temporary = createTemporarySibling (target);
    if (temporary == juce::File())
        throw std::runtime_error (("Cannot write " + target.getFullPathName()).toStdString());

    // Every byte is checked: a short write (full disk) must never be moved over the target.
    const auto* utf8 = text.toRawUTF8();
    if (! writeFileContent (temporary, utf8, text.getNumBytesAsUTF8()))
    {
        if (temporary.existsAsFile())
            temporary.deleteFile();
        throw std::runtime_error (("Cannot write " + target.getFullPathName()).toStdString());
    }
    if (! replaceFileAtomically (temporary, target))
        throw std::runtime_error (("Cannot finalize " + target.getFullPathName()).toStdString());
}

juce::var copyJsonDocument (const juce::var& value)
{
    juce::String error;
    return parseJsonText (juce::JSON::toString (value, true, 15), error);
}
} // namespace lab
