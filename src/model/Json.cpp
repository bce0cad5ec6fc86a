#include "model/Json.h"

#include "model/AtomicFile.h"

#include <stdexcept>

namespace lab
{
namespace
{
constexpr juce::int64 maxDocumentBytes = 8 * 1024 * 1024;

// Deepest bracket nesting of JSON text, counting only brackets outside strings.
int nestingDepthOf (const juce::String& text)
{
    int depth = 0, deepest = 0;
    bool inString = false, escaped = false;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (inString)
        {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"')
            inString = true;
        else if (c == '{' || c == '[')
            deepest = juce::jmax (deepest, ++depth);
        else if (c == '}' || c == ']')
            --depth;
    }
    return deepest;
}
} // namespace

static bool hasKey (const juce::var& object, const juce::String& key)
{
    auto* o = object.getDynamicObject();
    return o != nullptr && key.isNotEmpty() && o->hasProperty (juce::Identifier (key));
}

juce::var jsonProperty (const juce::var& object, const juce::String& key, const juce::var& fallback)
{
    return hasKey (object, key) ? object.getDynamicObject()->getProperty (juce::Identifier (key)) : fallback;
}

juce::var jsonProperty (const juce::var& object, const char* key, const juce::var& fallback)
{
    return jsonProperty (object, juce::String (juce::CharPointer_UTF8 (key)), fallback);
}

double jsonNumber (const juce::var& object, const juce::String& key, double fallback)
{
    return hasKey (object, key) ? static_cast<double> (jsonProperty (object, key, {})) : fallback;
}

bool jsonBool (const juce::var& object, const juce::String& key, bool fallback)
{
    return hasKey (object, key) ? static_cast<bool> (jsonProperty (object, key, {})) : fallback;
}

juce::String jsonString (const juce::var& object, const juce::String& key, const juce::String& fallback)
{
    return hasKey (object, key) ? jsonProperty (object, key, {}).toString() : fallback;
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

juce::var parseJsonText (const juce::String& text, juce::String& errorMessage)
{
    errorMessage.clear();
    if (nestingDepthOf (text) > maxJsonNestingDepth)
    {
        errorMessage = "Document nested deeper than " + juce::String (maxJsonNestingDepth) + " levels";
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

    juce::String error;
    auto document = parseJsonText (file.loadFileAsString(), error);
    if (error.isNotEmpty() || ! document.isObject())
        throw std::runtime_error (("Invalid JSON: " + error).toStdString());
    return document;
}

void writeJsonFileAtomically (const juce::File& target, const juce::var& value)
{
    const auto temporary = temporarySiblingFor (target);
    const auto text = juce::JSON::toString (value, true, 15);
    if (! temporary.replaceWithText (text, false, false, "\r\n"))
        throw std::runtime_error (("Cannot write " + target.getFullPathName()).toStdString());
    if (! replaceFileAtomically (temporary, target))
        throw std::runtime_error (("Cannot finalize " + target.getFullPathName()).toStdString());
}
} // namespace lab
