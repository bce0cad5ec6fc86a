#pragma once

#include "model/Json.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace lab::test
{
// A JSON document written inline in a test (UTF-8), or void for "null".
inline juce::var parsedJson (const char* json)
{
    const auto text = juce::String (juce::CharPointer_UTF8 (json));
    if (text == "null")
        return {};
    juce::String error;
    auto value = parseJsonText (text, error);
    EXPECT_TRUE (error.isEmpty()) << error;
    return value;
}

// A report fixture of tests/report/data.
inline juce::var reportFixture (const char* name)
{
    return readJsonFile (sourceFolder().getChildFile ("tests/report/data").getChildFile (name));
}
} // namespace lab::test
