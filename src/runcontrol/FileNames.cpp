#include "runcontrol/FileNames.h"

namespace lab
{
namespace
{
bool isKept (juce::juce_wchar c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_';
}

bool isTrimmed (char c) noexcept { return c == '.' || c == '-' || c == '_'; }

void trimEnd (std::string& s)
{
    while (! s.empty() && isTrimmed (s.back()))
        s.pop_back();
}

bool isReservedDeviceName (const std::string& s)
{
    std::string upper;
    for (auto c : s)
        upper += (c >= 'a' && c <= 'z') ? (char) (c - 'a' + 'A') : c;

    if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL")
        return true;
    return upper.size() == 4 && (upper.compare (0, 3, "COM") == 0 || upper.compare (0, 3, "LPT") == 0)
           && upper[3] >= '1' && upper[3] <= '9';
}
} // namespace

juce::String sanitiseFileName (const juce::String& text, int maxLength)
{
    // Every kept character is ASCII, so the text is read byte by byte: the bytes of a multi-byte
    // character are never kept and form one run, and text that is not valid UTF-8 (a Linux file
    // name can hold any bytes) is never stepped through by character lengths it does not have.
    std::string result;
    bool inRun = false;
    for (auto* p = text.toRawUTF8(); *p != 0; ++p)
    {
        const auto c = (juce::juce_wchar) (unsigned char) *p;
        if (isKept (c))
        {
            result += (char) c;
            inRun = false;
        }
        else if (! inRun)
        {
            if (! result.empty())
                result += '-';
            inRun = true;
        }
    }

    size_t start = 0;
    while (start < result.size() && isTrimmed (result[start]))
        ++start;
    result.erase (0, start);
    trimEnd (result);

    if (maxLength > 0 && result.size() > (size_t) maxLength)
    {
        result.resize ((size_t) maxLength);
        trimEnd (result);
    }

    if (result.empty())
        return "plugin";
    if (isReservedDeviceName (result))
        return "t-" + juce::String (result);
    return juce::String (result);
}
} // namespace lab
