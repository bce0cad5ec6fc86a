// Stored SVG reports that declare entities in their document type: the ones a document declares
// expand as written, and a document whose entities refer to each other without end, or nest or
// grow past the parser's bounds, is refused instead of overflowing the stack or the memory.
#include "viewers/AnalysisReportFile.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <string>

namespace
{
std::string withEntities (const std::string& declarations, const std::string& width)
{
    return "<?xml version=\"1.0\"?>\n<!DOCTYPE svg [" + declarations
           + "]>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"320\" height=\"200\" viewBox=\"0 0 320 200\">"
             "<rect id=\"r\" x=\"1\" y=\"2\" width=\""
           + width + "\" height=\"20\" fill=\"#204060\"/></svg>";
}

// A chain of entities each referring to the next, the last holding "7". (The parser splits a
// document type at white space: declarations need it between them.)
std::string chainOf (int length)
{
    std::string declarations;
    for (int i = 0; i < length; ++i)
        declarations += "<!ENTITY e" + std::to_string (i) + " \""
                        + (i + 1 < length ? "&e" + std::to_string (i + 1) + ";" : std::string ("7")) + "\">\n";
    return declarations;
}
} // namespace

TEST (StoredReportEntities, declaredEntitiesExpandAndEndlessOrOversizedOnesAreRefused)
{
    juce::ScopedJuceInitialiser_GUI gui;
    struct Case
    {
        const char* what;
        std::string text;
        const char* width; // nullptr: the document is refused
    };
    const Case cases[] = {
        { "a plain entity", withEntities ("<!ENTITY w \"64\">", "&w;"), "64" },
        { "an entity referring to another", withEntities ("<!ENTITY a \"4\">\n<!ENTITY b \"&a;2&amp;\">", "&b;"), "42&" },
        { "a chain of 16 entities", withEntities (chainOf (16), "&e0;"), "7" },
        { "a chain of 17 entities", withEntities (chainOf (17), "&e0;"), nullptr },
        // (the parser once took "&Xa;" for a reference to "a" itself; an unknown name reads as itself)
        { "an entity naming an unknown one", withEntities ("<!ENTITY a \"&Xa;\">", "&a;"), "Xa" },
        { "two entities referring to each other", withEntities ("<!ENTITY a \"&b;\">\n<!ENTITY b \"&a;\">", "&a;"), nullptr },
        { "entities expanding to 16^6 characters",
          withEntities ("<!ENTITY a \"aaaaaaaaaaaaaaaa\">\n"
                        "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">\n"
                        "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">\n"
                        "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">\n"
                        "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">\n"
                        "<!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">",
                        "&f;"),
          nullptr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto document = lab::plots::parseReportText (juce::String::fromUTF8 (c.text.data(), (int) c.text.size()));
        ASSERT_EQ (document != nullptr, c.width != nullptr);
        if (document == nullptr)
            continue;
        const auto* rect = document->getChildByAttribute ("id", "r");
        ASSERT_NE (rect, nullptr);
        EXPECT_EQ (rect->getStringAttribute ("width"), juce::String (c.width));
    }
}
