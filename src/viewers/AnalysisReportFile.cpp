#include "viewers/AnalysisReportFile.h"

#include "analysis/AnalysisSvg.h"
#include "model/AtomicFile.h"
#include "model/Json.h"
#include "model/RegularFile.h"
#include "model/RunFolderFiles.h"

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace lab::plots
{
namespace
{
constexpr juce::int64 maxReportBytes = 8 * 1024 * 1024;
constexpr juce::int64 maxRegeneratedFrames = 32000000;

// The font size the parser gives a text that names none, the most a glyph's width may be in font
// sizes, and how far, in pixels, a text may reach once placed.
constexpr double defaultTextSize = 15.0;
constexpr double textWidthPerCharacter = 4.0;
constexpr double maxReportTextReach = 268435456.0;

// PNG data whose header declares a size within the bound.
bool isBoundedPng (const juce::String& link)
{
    static const juce::String prefix ("data:image/png;base64,");
    if (! link.startsWithIgnoreCase (prefix))
        return false;
    // The signature and the header chunk are the first 24 bytes: 32 base64 characters.
    const auto head = link.substring (prefix.length()).removeCharacters ("\t\n\r ").substring (0, 32);
    juce::MemoryOutputStream bytes;
    if (head.length() < 32 || ! juce::Base64::convertFromBase64 (bytes, head) || bytes.getDataSize() < 24)
        return false;
    const auto* b = static_cast<const juce::uint8*> (bytes.getData());
    static const juce::uint8 signature[] = { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, 'I', 'H', 'D', 'R' };
    if (std::memcmp (b, signature, sizeof (signature)) != 0)
        return false;
    const auto width = juce::ByteOrder::bigEndianInt (b + 16);
    const auto height = juce::ByteOrder::bigEndianInt (b + 20);
    return width >= 1 && height >= 1 && width <= (juce::uint32) maxReportImageSide && height <= (juce::uint32) maxReportImageSide;
}

bool isBoundedSide (const juce::XmlElement& image, const char* name)
{
    if (! image.hasAttribute (name))
        return true;
    const auto side = image.getStringAttribute (name).getDoubleValue();
    return side > 0.0 && side <= maxReportImageSide;
}

// One transform list ("translate(10 5) rotate(30) scale(2)") composed as the SVG parser composes
// it; nothing when a number in it is not finite.
std::optional<juce::AffineTransform> parseTransformList (juce::String text)
{
    juce::AffineTransform result;
    for (text = text.trimStart(); text.isNotEmpty(); text = text.fromFirstOccurrenceOf (")", false, false).trimStart())
    {
        juce::StringArray tokens;
        tokens.addTokens (text.fromFirstOccurrenceOf ("(", false, false).upToFirstOccurrenceOf (")", false, false), ", ", "");
        tokens.removeEmptyStrings (true);
        double n[6] = {};
        for (int i = 0; i < 6; ++i)
        {
            n[i] = tokens[i].getDoubleValue();
            if (! std::isfinite (n[i]))
                return std::nullopt;
        }
        const auto f = [&n] (int i) { return (float) n[i]; };
        juce::AffineTransform step;
        if (text.startsWithIgnoreCase ("matrix"))
            step = juce::AffineTransform (f (0), f (2), f (4), f (1), f (3), f (5));
        else if (text.startsWithIgnoreCase ("translate"))
            step = juce::AffineTransform::translation (f (0), f (1));
        else if (text.startsWithIgnoreCase ("scale"))
            step = juce::AffineTransform::scale (f (0), tokens.size() > 1 ? f (1) : f (0));
        else if (text.startsWithIgnoreCase ("rotate"))
            step = juce::AffineTransform::rotation (juce::degreesToRadians (f (0)), f (1), f (2));
        else if (text.startsWithIgnoreCase ("skewX"))
            step = juce::AffineTransform::shear (std::tan (juce::degreesToRadians (f (0))), 0.0f);
        else if (text.startsWithIgnoreCase ("skewY"))
            step = juce::AffineTransform::shear (0.0f, std::tan (juce::degreesToRadians (f (0))));
        result = step.followedBy (result);
    }
    return result;
}

// The transform and its inverse (which maps the view's clip back onto the content) both within
// the bounds: one that flattens the content, or nearly, is beyond them.
bool isBoundedTransform (const juce::AffineTransform& t)
{
    const auto within = [] (double a, double b, double c, double d, double x, double y)
    {
        const auto scale = [] (double v) { return std::abs (v) <= maxReportScale; };
        const auto offset = [] (double v) { return std::abs (v) <= maxReportOffset; };
        return scale (a) && scale (b) && scale (c) && scale (d) && offset (x) && offset (y);
    };
    const double a = t.mat00, b = t.mat01, x = t.mat02, c = t.mat10, d = t.mat11, y = t.mat12;
    const auto determinant = a * d - b * c;
    if (! within (a, b, c, d, x, y) || ! (std::abs (determinant) > 0.0))
        return false;
    const auto ia = d / determinant, ib = -b / determinant, ic = -c / determinant, id = a / determinant;
    return within (ia, ib, ic, id, -(ia * x + ib * y), -(ic * x + id * y));
}

std::optional<juce::AffineTransform> bounded (const juce::AffineTransform& t)
{
    return isBoundedTransform (t) ? std::optional<juce::AffineTransform> (t) : std::nullopt;
}

// The largest magnitude of the numbers in an attribute's or a style sheet's text (0 when it holds
// none). Colours and links ("#204060", "url(#a)") hold no numbers; "inf" and "nan" count as
// infinite.
double largestNumberIn (const juce::String& text)
{
    auto largest = 0.0;
    const auto* start = text.toRawUTF8();
    for (const auto* c = start; *c != 0;)
    {
        if (*c == '#')
        {
            for (++c; juce::CharacterFunctions::isLetterOrDigit (*c); ++c) {}
        }
        else if (juce::CharacterFunctions::isLetter (*c))
        {
            const auto* word = c;
            while (juce::CharacterFunctions::isLetter (*c))
                ++c;
            const auto name = juce::String (word, (size_t) (c - word));
            if (name.equalsIgnoreCase ("inf") || name.equalsIgnoreCase ("infinity") || name.equalsIgnoreCase ("nan"))
                return HUGE_VAL;
        }
        else if (juce::CharacterFunctions::isDigit (*c) || (*c == '.' && juce::CharacterFunctions::isDigit (c[1])))
        {
            char* end = nullptr;
            const auto value = std::abs (std::strtod (c, &end));
            if (! (value <= largest))
                largest = std::isnan (value) ? HUGE_VAL : value;
            c = end > c ? end : c + 1;
        }
        else
        {
            ++c;
        }
    }
    return largest;
}

// Whether every number in an attribute's text lies within maxReportCoordinate.
bool holdsBoundedNumbers (const juce::String& text)
{
    return largestNumberIn (text) <= maxReportCoordinate;
}

// The attributes whose numbers are no coordinates or lengths (transforms have their own bound).
bool isGeometryAttribute (const juce::String& name)
{
    return name != "id" && name != "class" && name != "transform" && name != "xlink:href" && name != "href"
           && ! name.startsWith ("data-");
}

bool hasBoundedCoordinates (const juce::XmlElement& element)
{
    for (int i = 0; i < element.getNumAttributes(); ++i)
        if (isGeometryAttribute (element.getAttributeName (i)) && ! holdsBoundedNumbers (element.getAttributeValue (i)))
            return false;
    return true;
}

// At least as far as an svg element's viewBox can scale and move its content into its width and
// height (whichever way it is aligned); no view when the viewBox is not one the parser takes.
std::optional<juce::AffineTransform> viewOf (const juce::XmlElement& svg)
{
    juce::StringArray box;
    box.addTokens (svg.getStringAttribute ("viewBox"), ", \t\r\n", "");
    box.removeEmptyStrings (true);
    double v[4] = {};
    for (int i = 0; i < 4; ++i)
        v[i] = box[i].getDoubleValue();
    if (box.size() < 4 || ! (v[2] > 0.0 && v[3] > 0.0))
        return juce::AffineTransform();
    const auto side = [&svg] (const char* name)
    {
        const auto given = svg.getStringAttribute (name).getDoubleValue();
        return given > 0.0 || ! std::isfinite (given) ? given : 512.0;
    };
    const auto width = side ("width");
    const auto height = side ("height");
    const auto ratio = std::max (width / v[2], height / v[3]);
    if (! std::isfinite (ratio) || ! std::isfinite (v[0] * ratio) || ! std::isfinite (v[1] * ratio))
        return std::nullopt;
    return juce::AffineTransform::translation ((float) -v[0], (float) -v[1])
        .scaled ((float) ratio)
        .translated ((float) width, (float) height);
}

// The transform that places the element's content: its own transform list after the enclosing
// one, for an svg element its view first; nothing when it lies beyond the bound.
std::optional<juce::AffineTransform> placementOf (const juce::XmlElement& element, const juce::AffineTransform& outer)
{
    auto placed = outer;
    if (element.hasAttribute ("transform"))
    {
        const auto own = parseTransformList (element.getStringAttribute ("transform"));
        if (! own.has_value())
            return std::nullopt;
        placed = own->followedBy (outer);
    }
    if (element.hasTagNameIgnoringNamespace ("svg") && element.hasAttribute ("viewBox"))
    {
        const auto view = viewOf (element);
        if (! view.has_value())
            return std::nullopt;
        placed = view->followedBy (placed);
    }
    return bounded (placed);
}

// An image or a use moves its content by its x and y first.
std::optional<juce::AffineTransform> offsetBy (const juce::XmlElement& element, const juce::AffineTransform& placed)
{
    const auto x = element.getStringAttribute ("x").getDoubleValue();
    const auto y = element.getStringAttribute ("y").getDoubleValue();
    if (! std::isfinite (x) || ! std::isfinite (y))
        return std::nullopt;
    return bounded (placed.followedBy (juce::AffineTransform::translation ((float) x, (float) y)));
}

// The farthest, in pixels, that the numbers of an attribute or a style sheet can reach: the parser
// takes a length in inches as 96 pixels and a percentage of the view's size, so a number beside a
// unit counts 1024 times.
double reachOf (const juce::String& text)
{
    const auto largest = largestNumberIn (text);
    const auto withUnit = text.containsChar ('%') || text.containsIgnoreCase ("in") || text.containsIgnoreCase ("mm")
                          || text.containsIgnoreCase ("cm") || text.containsIgnoreCase ("pc");
    return withUnit ? largest * 1024.0 : largest;
}

// The largest font size the style sheets of a document can give a class (the parser's own size
// when they give none).
double styleSheetFontSize (const juce::XmlElement& element)
{
    auto largest = element.hasTagNameIgnoringNamespace ("style") ? reachOf (element.getAllSubText()) : 0.0;
    for (auto* child : element.getChildIterator())
        largest = std::max (largest, styleSheetFontSize (*child));
    return std::max (largest, defaultTextSize);
}

// A text's font size as the parser looks it up: its attribute, its style or, without a style, the
// style sheets through its class.
double fontSizeOf (const juce::XmlElement& text, double sheetFontSize)
{
    if (text.hasAttribute ("font-size"))
        return reachOf (text.getStringAttribute ("font-size"));
    const auto style = text.getStringAttribute ("style");
    if (style.isNotEmpty())
        return style.containsIgnoreCase ("font-size") ? reachOf (style) : defaultTextSize;
    return text.hasAttribute ("class") ? sheetFontSize : defaultTextSize;
}

bool isTextElement (const juce::XmlElement& element)
{
    return element.hasTagNameIgnoringNamespace ("text") || element.hasTagNameIgnoringNamespace ("tspan");
}

// The framework places a text's bounds, already transformed, through the transform once more: the
// scale counts squared, over the text's position and its extent (which grows with its characters
// and its font size). A text without a position takes one from those around it.
bool isBoundedText (const juce::XmlElement& text, const juce::AffineTransform& placed, double sheetFontSize)
{
    const double scale = std::max (std::abs (placed.mat00) + std::abs (placed.mat01),
                                   std::abs (placed.mat10) + std::abs (placed.mat11));
    const double offset = std::max (std::abs (placed.mat02), std::abs (placed.mat12));
    auto position = 0.0;
    for (const auto* name : { "x", "y" })
        position = std::max (position, text.hasAttribute (name) ? reachOf (text.getStringAttribute (name))
                                                                : maxReportCoordinate * 1024.0);
    const auto characters = (double) text.getAllSubText().length() + 1.0;
    const auto extent = characters * fontSizeOf (text, sheetFontSize) * textWidthPerCharacter;
    const auto reach = scale * scale * (position + extent) + (scale + 1.0) * offset;
    return reach <= maxReportTextReach;
}

// Whether every text in an element (itself among them) placed as given is within the bound.
bool holdsBoundedText (const juce::XmlElement& element, const juce::AffineTransform& placed, double sheetFontSize)
{
    if (isTextElement (element) && ! isBoundedText (element, placed, sheetFontSize))
        return false;
    for (auto* child : element.getChildIterator())
    {
        const auto inner = placementOf (*child, placed);
        if (! inner.has_value() || ! holdsBoundedText (*child, *inner, sheetFontSize))
            return false;
    }
    return true;
}

bool isSafeImage (const juce::XmlElement& image)
{
    return isBoundedPng (image.getStringAttribute ("xlink:href")) && isBoundedSide (image, "width")
           && isBoundedSide (image, "height");
}

// Elements by id as a use finds them: the first in document order that is no "defs".
using ElementsById = std::map<juce::String, const juce::XmlElement*>;

void collectIds (const juce::XmlElement& element, ElementsById& ids)
{
    for (auto* child : element.getChildIterator())
    {
        if (child->hasAttribute ("id") && ! child->hasTagName ("defs"))
            ids.emplace (child->getStringAttribute ("id"), child);
        collectIds (*child, ids);
    }
}

// A use draws the element it links with that element's own transform, then its own x and y. One
// that links another use is refused: the parser follows such links without end (a use that links
// itself overflows the stack).
bool isSafeUse (const juce::XmlElement& use, const juce::AffineTransform& placed, const ElementsById& ids,
                double sheetFontSize)
{
    const auto link = use.getStringAttribute ("xlink:href");
    const auto linked = link.startsWithChar ('#') ? ids.find (link.substring (1)) : ids.end();
    if (linked == ids.end())
        return offsetBy (use, placed).has_value();
    if (linked->second->hasTagName ("use"))
        return false;
    const auto drawn = placementOf (*linked->second, placed);
    const auto moved = drawn.has_value() ? offsetBy (use, *drawn) : std::nullopt;
    return moved.has_value() && holdsBoundedText (*linked->second, *moved, sheetFontSize);
}

// Removes what cannot be drawn within the bounds: elements placed beyond them, unsafe images and
// uses that hold elements (drawn by no one, but found by links).
void removeUnsafeContent (juce::XmlElement& element, const juce::AffineTransform& outer, double sheetFontSize)
{
    for (auto* child = element.getFirstChildElement(); child != nullptr;)
    {
        auto* next = child->getNextElement();
        const auto placed = placementOf (*child, outer);
        const auto unsafe = ! placed.has_value() || ! hasBoundedCoordinates (*child)
                            || (child->hasTagNameIgnoringNamespace ("image")
                                && ! (isSafeImage (*child) && offsetBy (*child, *placed)))
                            || (child->hasTagName ("use") && child->getNumChildElements() > 0)
                            || (isTextElement (*child) && ! isBoundedText (*child, *placed, sheetFontSize));
        if (unsafe)
            element.removeChildElement (child, true);
        else
            removeUnsafeContent (*child, *placed, sheetFontSize);
        child = next;
    }
}

// The uses (with their parents) that are unsafe among what removeUnsafeContent left, judged on
// that document before any is removed.
void findUnsafeUses (juce::XmlElement& element, const juce::AffineTransform& outer, const ElementsById& ids,
                     double sheetFontSize, std::vector<std::pair<juce::XmlElement*, juce::XmlElement*>>& found)
{
    for (auto* child : element.getChildIterator())
    {
        // removeUnsafeContent left no element placed beyond the bounds.
        const auto placed = placementOf (*child, outer);
        if (! placed.has_value() || (child->hasTagName ("use") && ! isSafeUse (*child, *placed, ids, sheetFontSize)))
            found.emplace_back (&element, child);
        else
            findUnsafeUses (*child, *placed, ids, sheetFontSize, found);
    }
}

} // namespace

juce::File analysisReportFileFor (const juce::File& wavFile)
{
    if (wavFile.getFileName() == lab::runFiles::output)
        return wavFile.getSiblingFile (lab::runFiles::analysisSvg);
    return wavFile.getSiblingFile (wavFile.getFileNameWithoutExtension() + "-analysis.svg");
}

juce::String readReportText (const juce::File& reportFile)
{
    juce::MemoryBlock bytes;
    if (! lab::readFileContent (reportFile, maxReportBytes, bytes) || (juce::int64) bytes.getSize() > maxReportBytes)
        return {};
    return juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize());
}

juce::String readRecordingReportText (const juce::File& reportFile, const juce::File& wavFile)
{
    return lab::isRegularFileInside (reportFile, wavFile.getParentDirectory()) ? readReportText (reportFile)
                                                                              : juce::String();
}

std::unique_ptr<juce::XmlElement> parseReportText (const juce::String& text)
{
    auto document = juce::parseXML (lab::wellFormedText (text));
    if (document == nullptr)
        return document;
    for (int i = document->getNumAttributes(); --i >= 0;)
        if (isGeometryAttribute (document->getAttributeName (i)) && ! holdsBoundedNumbers (document->getAttributeValue (i)))
            document->removeAttribute (document->getAttributeName (i));
    auto placed = placementOf (*document, {});
    if (! placed.has_value())
    {
        document->removeAttribute ("transform");
        document->removeAttribute ("viewBox");
        placed = juce::AffineTransform();
    }
    const auto sheetFontSize = styleSheetFontSize (*document);
    removeUnsafeContent (*document, *placed, sheetFontSize);
    ElementsById ids;
    collectIds (*document, ids);
    std::vector<std::pair<juce::XmlElement*, juce::XmlElement*>> unsafeUses;
    findUnsafeUses (*document, *placed, ids, sheetFontSize, unsafeUses);
    // Uses hold no elements by now: removing one removes no other.
    for (const auto& [parent, use] : unsafeUses)
        parent->removeChildElement (use, true);
    return document;
}

bool isCurrentReportVersion (const juce::String& svgText)
{
    return svgText.contains ("data-zolv-analysis-version=\"" + juce::String (lab::mobile_analysis::analysisSvgVersion)
                             + "\"");
}

bool regenerateAnalysisReport (juce::AudioFormatManager& formats, const juce::File& wavFile, const juce::File& reportFile,
                               const lab::evidence::RecordingSummary& summary,
                               const lab::evidence::CancelToken& cancelled)
{
    std::atomic<bool> shortRead { false };
    auto reader = lab::evidence::detail::openRecordingReader (formats, wavFile, &shortRead);
    if (reader == nullptr || ! (reader->sampleRate > 0.0) || reader->numChannels < 1 || reader->lengthInSamples < 1
        || reader->lengthInSamples > maxRegeneratedFrames)
        return false;

    const int channels = (int) std::min<unsigned int> (reader->numChannels, 4);
    const int frames = (int) reader->lengthInSamples;
    juce::AudioBuffer<float> capture (channels, frames);
    for (int done = 0; done < frames;)
    {
        if (lab::evidence::isCancelled (cancelled))
            return false;
        const int count = std::min (lab::evidence::recordingChunkFrames, frames - done);
        float* destinations[4] = {};
        for (int c = 0; c < channels; ++c)
            destinations[c] = capture.getWritePointer (c, done);
        // A report drawn from samples that could not be read would show silence as evidence.
        if (! reader->read (destinations, channels, done, count) || shortRead.load())
            return false;
        done += count;
    }

    lab::midi::Timeline timeline;
    timeline.sampleRate = summary.midiSampleRate;
    timeline.frames = summary.midiFrames;
    timeline.valid = summary.midiValid;
    timeline.events = summary.midiEvents;
    lab::mobile_analysis::writeAnalysisSvg (reportFile, capture, reader->sampleRate,
                                            timeline.events.empty() ? nullptr : &timeline, nullptr);
    return true;
}
} // namespace lab::plots
