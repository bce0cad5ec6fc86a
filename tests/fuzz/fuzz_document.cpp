// The document reader: any bytes as a document file, and the same bytes as JSON text.
#include "FuzzSupport.h"

#include "model/Json.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    try
    {
        const auto document = lab::readJsonFile (lab::fuzz::writeInput ("document.json", data, size));
        juce::ignoreUnused (juce::JSON::toString (document, true));
    }
    catch (const std::exception&)
    {
    }
    juce::String error;
    juce::ignoreUnused (lab::parseJsonDocument (data, size, error));
    return 0;
}
