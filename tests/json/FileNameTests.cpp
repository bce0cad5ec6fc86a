#include "runcontrol/FileNames.h"

#include <gtest/gtest.h>

#include <iterator>

namespace
{
juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }
} // namespace

TEST (FileNames, sanitiseTable)
{
    struct Case
    {
        const char* text;  // UTF-8
        int limit;
        const char* expected;
    };
    const Case cases[] {
        // Nothing kept.
        { "", 26, "plugin" },
        { "!!!", 26, "plugin" },
        { "---", 26, "plugin" },
        { "._-_.", 0, "plugin" },
        { "\xc3\x9c\xc3\x9c", 26, "plugin" },
        // Runs of other characters become one '-'.
        { "My Synth (x64)", 26, "My-Synth-x64" },
        { "a - b", 26, "a-b" },
        { "a.-_b", 26, "a.-_b" },
        { "a/b\\c:d*e?f\"g<h>i|j", 0, "a-b-c-d-e-f-g-h-i-j" },
        { "tab\there\nnew", 0, "tab-here-new" },
        { "a\xf0\x9f\x8e\xb9\xf0\x9f\x8e\xb9 b", 0, "a-b" },   // characters outside the BMP
        // Bytes that are not UTF-8 (Linux file names may hold any): each run is one '-', and a
        // lead byte at the very end is read as one byte, never past the end.
        { "Gain\xf0", 0, "Gain" },
        { "\xf0", 0, "plugin" },
        { "a\xc3", 0, "a" },
        { "a\xff" "b\xf0\x9f" "c", 0, "a-b-c" },
        // Trimming of '.', '-' and '_' at both ends.
        { "__Gain__", 26, "Gain" },
        { ".hidden.", 26, "hidden" },
        { "  (Gain)  ", 26, "Gain" },
        // Characters outside ASCII are not letters.
        { "\xc3\x9c" "ber Gain", 26, "ber-Gain" },
        { "Gain \xc3\x9c", 26, "Gain" },
        { "Caf\xc3\xa9 Verb", 26, "Caf-Verb" },
        // The length cut, then the end trimmed again.
        { "abcdefghij-klm", 10, "abcdefghij" },
        { "abcdefghij-klm", 11, "abcdefghij" },
        { "abcdefghij-klm", 12, "abcdefghij-k" },
        { "abcdefghij", 10, "abcdefghij" },   // exactly the limit: not cut
        { "Diagnostic Synth + Diagnostic Gain", 26, "Diagnostic-Synth-Diagnosti" },
        { "Diagnostic Synth + Diagnostic Gain", 22, "Diagnostic-Synth-Diagn" },
        { "Diagnostic Synth", 10, "Diagnostic" },
        { "...abc", 2, "ab" },   // trimmed at the start before the cut
        { "a----------------------------b", 0, "a-b" },
        { "abcdefghijklmnopqrstuvwxyz0123456789", 0, "abcdefghijklmnopqrstuvwxyz0123456789" },
        { "abcdefghijklmnopqrstuvwxyz0123456789", -5, "abcdefghijklmnopqrstuvwxyz0123456789" },
        { "---", 1, "plugin" },
        { ".-_x", 1, "x" },
        // Device names, in any case, get a prefix; only exact names count.
        { "con", 26, "t-con" },
        { "Nul", 26, "t-Nul" },
        { "PRN", 26, "t-PRN" },
        { "aux", 26, "t-aux" },
        { "com1", 26, "t-com1" },
        { "LPT9", 26, "t-LPT9" },
        { "lPt5", 26, "t-lPt5" },
        { " con. ", 26, "t-con" },   // a device name after trimming
        { "COM0", 26, "COM0" },
        { "COM10", 26, "COM10" },
        { "LPT", 26, "LPT" },
        { "CONSOLE", 26, "CONSOLE" },
        { "CON.txt", 26, "CON.txt" },
        { "plugin", 26, "plugin" },
        // The prefix comes after the cut and may exceed the limit.
        { "CONSOLE", 3, "t-CON" },
        { "com9 port", 4, "t-com9" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (lab::sanitiseFileName (utf8 (c.text), c.limit), juce::String (c.expected))
            << "text '" << c.text << "' limit " << c.limit;

    // The limit is optional and means none.
    EXPECT_EQ (lab::sanitiseFileName ("Diagnostic Synth + Diagnostic Gain"), "Diagnostic-Synth-Diagnostic-Gain");
}

TEST (FileNames, resultIsNeverEmptyAndHoldsOnlySafeCharacters)
{
    juce::Random random (1234);
    const juce::juce_wchar alphabet[] = { 'a', 'Z', '7', '.', '_', '-', ' ', '/', '\\', ':', '*', 0xdc, 0x4e2d, 0x1f3b9, 1, 127 };
    for (int round = 0; round < 2000; ++round)
    {
        juce::String text;
        const auto length = random.nextInt (40);
        for (int i = 0; i < length; ++i)
            text += juce::String::charToString (alphabet[random.nextInt ((int) std::size (alphabet))]);
        const auto limit = random.nextInt (30) - 2;

        const auto result = lab::sanitiseFileName (text, limit);
        SCOPED_TRACE (text.toStdString() + " / " + std::to_string (limit));
        ASSERT_TRUE (result.isNotEmpty());
        ASSERT_TRUE (result.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-")) << result;
        if (result != "plugin" && ! result.startsWith ("t-"))
        {
            ASSERT_FALSE (result.startsWithChar ('.') || result.startsWithChar ('-') || result.startsWithChar ('_')) << result;
            ASSERT_FALSE (result.endsWithChar ('.') || result.endsWithChar ('-') || result.endsWithChar ('_')) << result;
            ASSERT_FALSE (result.contains ("--")) << result;
            if (limit > 0)
            {
                ASSERT_LE (result.length(), limit) << result;
            }
        }
    }
}
