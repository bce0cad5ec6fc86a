// Stored SVG reports as outside input: damaged embedded images, malformed UTF-8 and huge
// coordinates are read, parsed and drawn as the analysis view does, without fault.
#include "plots/PlotTestSupport.h"
#include "viewers/AnalysisReportFile.h"
#include "support/TestSupport.h"

#include "model/RunFolderFiles.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sys/stat.h>
#include <zlib.h>

namespace
{
// PNG stores its integers with the high byte first. Shifting gives that order on any host: 320 is
// 0x140 and is written as 00 00 01 40.
void appendBigEndian (juce::MemoryOutputStream& out, juce::uint32 value)
{
    const juce::uint8 b[] = { (juce::uint8) (value >> 24), (juce::uint8) (value >> 16), (juce::uint8) (value >> 8), (juce::uint8) value };
    out.write (b, 4);
}

// Writes one PNG chunk: length, four type letters, data and checksum. The length counts the data
// alone, while the checksum covers the type and the data, which is why both are joined in one
// block first. Empty data, as for IEND, gives a length of 0 and a checksum over the type only.
void appendChunk (juce::MemoryOutputStream& out, const char* type, const juce::MemoryBlock& data)
{
    appendBigEndian (out, (juce::uint32) data.getSize());
    juce::MemoryBlock typed (type, 4);
    typed.append (data.getData(), data.getSize());
    out.write (typed.getData(), typed.getSize());
    appendBigEndian (out, (juce::uint32) ::crc32 (0, static_cast<const Bytef*> (typed.getData()), (uInt) typed.getSize()));
}

enum class Damage { none, pixelData, declaredSize };

// An RGB PNG of the given size, whole or damaged.
juce::MemoryBlock png (int width, int height, Damage damage = Damage::none)
{
    juce::MemoryOutputStream header;
    appendBigEndian (header, (juce::uint32) width);
    appendBigEndian (header, (juce::uint32) height);
    // These five bytes follow the two four-byte sizes and complete the 13 bytes that IHDR must
    // have.
    const juce::uint8 format[] = { 8, 2, 0, 0, 0 };
    header.write (format, sizeof (format));

    // A row is one filter byte and three bytes for each pixel, so 8 by 6 pixels need 6 x 25 = 150
    // bytes. The zero fill gives unfiltered black rows.
    juce::MemoryBlock raw ((size_t) (height * (1 + width * 3)), true);
    // compressBound gives the worst case, and compress then replaces packedSize with the length it
    // really used. Without the setSize below, the chunk would carry unset bytes after the
    // compressed data.
    uLongf packedSize = compressBound ((uLong) raw.getSize());
    juce::MemoryBlock packed (packedSize);
    compress (static_cast<Bytef*> (packed.getData()), &packedSize, static_cast<const Bytef*> (raw.getData()), (uLong) raw.getSize());
    packed.setSize (packedSize);
    // The two header bytes of the zlib stream stay, and everything after them is overwritten.
    // appendChunk computes its checksum later, over the damaged bytes, so the chunk itself still
    // checks out and the fault appears only on decompression.
    if (damage == Damage::pixelData)
        for (size_t i = 2; i < packed.getSize(); ++i)
            packed[i] = (char) 0xff;

    juce::MemoryOutputStream out;
    const juce::uint8 signature[] = { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a };
    out.write (signature, sizeof (signature));
    // PNG requires IHDR first and IEND last, so the order of these calls matters.
    appendChunk (out, "IHDR", header.getMemoryBlock());
    appendChunk (out, "IDAT", packed);
    appendChunk (out, "IEND", {});
    return out.getMemoryBlock();
}

// The element's size is fixed at 8 by 6 whatever the PNG declares, so the two can disagree on
// purpose. Tests change single attributes by replacing exact text such as width="8", and a
// different spelling here would leave those replacements without effect.
juce::String imageElement (const juce::MemoryBlock& data, const juce::String& id)
{
    return "<image id=\"" + id + "\" x=\"0\" y=\"0\" width=\"8\" height=\"6\" xlink:href=\"data:image/png;base64,"
           + juce::Base64::toBase64 (data.getData(), data.getSize()) + "\"/>";
}

// The frame rectangle comes after the body, so finding it in the result shows that parsing went on
// past whatever the body held.
std::string svgText (const std::string& body)
{
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"320\" "
           "height=\"200\" viewBox=\"0 0 320 200\">"
           + body + "<rect id=\"frame\" x=\"1\" y=\"2\" width=\"30\" height=\"20\" fill=\"#204060\"/></svg>";
}

// The report as the view reads it from its file (bytes as given), parsed and drawn.
struct Drawn
{
    // Null when the parser refused the text; the drawable is then null as well, so tests check
    // this member before looking into it.
    std::unique_ptr<juce::XmlElement> document;
    std::unique_ptr<juce::Drawable> drawable;
};

// Goes through a real file so that the reading step sees the raw bytes, malformed ones included,
// before the parser does. Each stage runs only if the one before it gave a result, and the caller
// receives whatever was reached.
Drawn readAndDraw (const std::string& bytes)
{
    const auto file = lab::test::makeTempFolder ("report").getChildFile (lab::runFiles::analysisSvg);
    file.replaceWithData (bytes.data(), bytes.size());
    Drawn drawn;
    drawn.document = lab::plots::parseReportText (lab::plots::readReportText (file));
    if (drawn.document != nullptr)
        drawn.drawable = juce::Drawable::createFromSVG (*drawn.document);
    if (drawn.drawable != nullptr)
    {
        // 64 by 40 is the 320 by 200 report at a fifth of its size, with the same proportions. The
        // pixels are thrown away: the drawing is done so that decoding and painting run over the
        // content, here with the software renderer.
        juce::Image image (juce::Image::ARGB, 64, 40, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        drawn.drawable->drawWithin (g, image.getBounds().toFloat(), juce::RectanglePlacement::centred, 1.0f);
    }
    return drawn;
}

// Counts the element itself and its descendants, so a leaf gives 1 and an svg holding only the
// frame gives 2.
int countElements (const juce::XmlElement& element)
{
    int count = 1;
    for (auto* child : element.getChildIterator())
        count += countElements (*child);
    return count;
}

// The whole tree is walked, so images inside groups count too, and a namespace prefix on the tag
// makes no difference.
int countImages (const juce::XmlElement& element)
{
    int count = element.hasTagNameIgnoringNamespace ("image") ? 1 : 0;
    for (auto* child : element.getChildIterator())
        count += countImages (*child);
    return count;
}

// The length is taken in bytes up to the terminator, because the validity check works on bytes and
// not on characters.
bool isWellFormed (const juce::String& text)
{
    const auto* utf8 = text.toRawUTF8();
    return juce::CharPointer_UTF8::isValidString (utf8, (int) std::strlen (utf8));
}
// Looks at the element itself and then depth first through its descendants. getChildByAttribute
// sees direct children only and would miss an element nested in groups.
bool findId (const juce::XmlElement& element, const juce::String& id)
{
    if (element.getStringAttribute ("id") == id)
        return true;
    for (auto* child : element.getChildIterator())
        if (findId (*child, id))
            return true;
    return false;
}

// Every component's bounds lie within the clamp of 2^29 (a parent's origin and rounding move them
// a few pixels); returns the largest right edge.
int expectBoundsWithinRange (const juce::Component& c)
{
    // 2^29 is a quarter of the int range, so even a width from one limit to the other, about 2^30,
    // still fits an int. The 64 is the room for the few pixels of shift.
    constexpr int limit = (1 << 29) + 64;
    const auto b = c.getBounds();
    EXPECT_GE (b.getX(), -limit);
    EXPECT_LE (b.getRight(), limit);
    EXPECT_GE (b.getY(), -limit);
    EXPECT_LE (b.getBottom(), limit);
    // A right edge that wrapped around would show up as a negative size, even where the single
    // edges look acceptable.
    EXPECT_GE (b.getWidth(), 0);
    EXPECT_GE (b.getHeight(), 0);
    int widest = b.getRight();
    for (auto* child : c.getChildren())
        widest = std::max (widest, expectBoundsWithinRange (*child));
    return widest;
}
} // namespace

// Two ways for an image to fail are kept apart: one that stays in the document and fails on
// decoding, and those that are taken out before any decoding.
TEST (StoredReport, damagedOrOversizedImagesFailAndTheRestIsDrawn)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto whole = imageElement (png (8, 6), "whole");
    const auto damaged = imageElement (png (8, 6, Damage::pixelData), "damaged");

    // A damaged PNG passes the header check and fails inside the decoder, which must leave it.
    const auto drawn = readAndDraw (svgText ((whole + damaged).toStdString()));
    ASSERT_NE (drawn.drawable, nullptr);
    // The damaged image is still an element of the document; parsing does not test its pixel data.
    EXPECT_EQ (countImages (*drawn.document), 2);
    // Calling the decoder directly shows that the damage alone makes the difference, since the
    // same picture without it loads. The temporary blocks live until the end of the statement, so
    // their pointers stay valid during the call.
    EXPECT_FALSE (juce::PNGImageFormat::loadFrom (png (8, 6, Damage::pixelData).getData(), png (8, 6, Damage::pixelData).getSize()).isValid());
    EXPECT_TRUE (juce::PNGImageFormat::loadFrom (png (8, 6).getData(), png (8, 6).getSize()).isValid());

    // Images the decoder is never given: a declared size past the bound, a size attribute past it,
    // another format, and links to files (here a pipe that would block the opening for ever).
    const auto folder = lab::test::makeTempFolder ("linked");
    const auto pipe = folder.getChildFile ("picture.png");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    // Each element breaks one rule and is otherwise sound, so a rule that stopped working would
    // raise the count below. The two sizes are one past the bound, on one side each, and the last
    // link sits in a group to show that nested images are treated alike.
    juce::String refused = imageElement (png (lab::plots::maxReportImageSide + 1, 2), "wide")
                           + imageElement (png (2, lab::plots::maxReportImageSide + 1), "tall")
                           + imageElement (png (8, 6), "huge").replace ("width=\"8\"", "width=\"1e9\"")
                           + imageElement (png (8, 6), "none").replace ("height=\"6\"", "height=\"-6\"")
                           + imageElement (png (8, 6), "jpeg").replace ("image/png", "image/jpeg")
                           + "<image x=\"0\" y=\"0\" width=\"8\" height=\"6\" xlink:href=\"" + pipe.getFullPathName() + "\"/>"
                           + "<g><image width=\"8\" height=\"6\" xlink:href=\"picture.png\"/></g>";
    // The use element points at an image that is refused, and must not bring it back.
    const auto bounded = readAndDraw (svgText ((whole + refused + "<use xlink:href=\"#wide\"/>").toStdString()));
    ASSERT_NE (bounded.drawable, nullptr);
    // Only the whole image is left, counted over the entire tree.
    EXPECT_EQ (countImages (*bounded.document), 1);
    EXPECT_NE (bounded.document->getChildByAttribute ("id", "whole"), nullptr);
    EXPECT_NE (bounded.document->getChildByAttribute ("id", "frame"), nullptr);
}

TEST (StoredReport, malformedUtf8IsReadAsWellFormedText)
{
    juce::ScopedJuceInitialiser_GUI gui;
    // A lead byte before the end of path data and of a text, an overlong zero and a cut sequence
    // at the end of the file.
    const auto drawn = readAndDraw (svgText ("<text id=\"label\" x=\"1\" y=\"9\">Take\xC0\x80" "AAAA\xF0</text>"
                                             "<path id=\"curve\" d=\"M 0 0 L 10 1\xF0\" fill=\"red\"/>"
                                             "<path d=\"M 5 5 L 9\xE2\x82\"/>")
                                    + "\xE2\x82");
    ASSERT_NE (drawn.document, nullptr);
    ASSERT_NE (drawn.drawable, nullptr);
    const auto* label = drawn.document->getChildByAttribute ("id", "label");
    ASSERT_NE (label, nullptr);
    EXPECT_TRUE (isWellFormed (label->getAllSubText()));
    // C0 80 becomes two replacement characters, one for each byte, and the lone F0 becomes one.
    // The AAAA between them has to come through unchanged, so no bad lead byte may swallow what
    // follows it.
    EXPECT_EQ (label->getAllSubText(), juce::String (juce::CharPointer_UTF8 ("Take\xEF\xBF\xBD\xEF\xBF\xBD" "AAAA\xEF\xBF\xBD")));
    // The path data ended in a lead byte just before its closing quote. That the attribute is
    // found and well formed shows the quote was not taken as part of a character.
    EXPECT_TRUE (isWellFormed (drawn.document->getChildByAttribute ("id", "curve")->getStringAttribute ("d")));
}

TEST (StoredReport, processingInstructionsDoNotStopTheParser)
{
    juce::ScopedJuceInitialiser_GUI gui;
    // The parser used to loop for ever once text followed an instruction inside an element; one
    // left open takes the rest of the text, so the document is refused as any cut one.
    struct Case
    {
        const char* body;
        bool parsed;
    };
    // The second case has text on both sides of its instructions and a character of several bytes
    // between them. In the third the open instruction swallows the closing svg tag, so no complete
    // document remains.
    const Case cases[] = { { "<g id=\"label\"><?x?>text</g>", true },
                           { "<g id=\"label\">a<?x y?>\xEF\xBF\xBD<?z?>b</g>", true },
                           { "<g id=\"label\"/><?open", false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.body);
        const auto drawn = readAndDraw ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + svgText (c.body));
        // Stops this case if the outcome is wrong, so the lookups below never go through a null
        // document.
        ASSERT_EQ (drawn.document != nullptr, c.parsed);
        if (c.parsed)
        {
            EXPECT_NE (drawn.document->getChildByAttribute ("id", "label"), nullptr);
            // The texts themselves hold no question mark, so one found here would come from an
            // instruction that leaked into the content.
            EXPECT_FALSE (drawn.document->getAllSubText().contains ("?"));
        }
    }
}

TEST (StoredReport, pathDataEndingInALineCommandWithoutItsNumberIsReadWithinItsText)
{
    juce::ScopedJuceInitialiser_GUI gui;
    // The parser used to step past the end of the text over such a command (also one followed by
    // a form feed or a vertical tab, which its number reader skips as white space); it draws the
    // path as if the command were not there.
    struct Case
    {
        // Path data as written inside the attribute, where character references are still allowed.
        const char* data;
        const char* drawnAs;
    };
    // Entries with &#11; and &#12; reach the path reader as a vertical tab and a form feed,
    // because the XML parser resolves references first. The third entry has three such commands in
    // a row. The last one is complete and equals its counterpart, which shows that proper h and v
    // commands still count.
    const Case cases[] = { { "M 0 0 L 5 5 h", "M 0 0 L 5 5" },
                           { "M 0 0 L 3 4 v , ", "M 0 0 L 3 4" },
                           { "M 1 1 H 4 V\tv h", "M 1 1 H 4" },
                           { "M 0 0 L 6 2 H&#12;", "M 0 0 L 6 2" },
                           { "M 0 0 L 2 7 V&#11;&#12;", "M 0 0 L 2 7" },
                           { "M 0 0 h 3 v 2", "M 0 0 h 3 v 2" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.data);
        const auto pathElement = [] (const char* data)
        {
            return svgText ("<path id=\"line\" stroke=\"red\" d=\"" + std::string (data) + "\"/>");
        };
        const auto drawn = readAndDraw (pathElement (c.data));
        const auto expected = readAndDraw (pathElement (c.drawnAs));
        ASSERT_NE (drawn.drawable, nullptr);
        ASSERT_NE (expected.drawable, nullptr);
        // Comparing bounds is enough here, because a command that was read with a made-up number
        // would move an edge of the line.
        EXPECT_EQ (drawn.drawable->getDrawableBounds(), expected.drawable->getDrawableBounds());
    }
}

TEST (StoredReport, hugeCoordinatesGiveBoundsWithinRange)
{
    juce::ScopedJuceInitialiser_GUI gui;
    // 3e38 is just below the largest float, so sums and differences of such values overflow. The
    // two nested scales multiply to 1e40, which no float can hold, although each one alone is a
    // valid number.
    const auto drawn = readAndDraw (svgText ("<path d=\"M 1e30 0 L 3e38 -3e38 Z\" fill=\"red\"/>"
                                             "<rect x=\"-1e30\" y=\"1e30\" width=\"1e38\" height=\"1e38\"/>"
                                             "<g transform=\"scale(1e20)\"><g transform=\"scale(1e20)\">"
                                             "<circle cx=\"1e10\" cy=\"5\" r=\"1e30\"/></g></g>"
                                             "<path d=\"M 0 0 L inf 5 L nan 7\"/>"));
    ASSERT_NE (drawn.drawable, nullptr);
    // The shapes beyond the coordinate bound are left out and the rest is drawn.
    ASSERT_EQ (drawn.document->getNumChildElements(), 1);
    EXPECT_NE (drawn.document->getChildByAttribute ("id", "frame"), nullptr);
    expectBoundsWithinRange (*drawn.drawable);

    // A drawing with such a shape still gets integer bounds within range, the far edge at the clamp.
    juce::Path path;
    // Built in code, this path does not pass through the report parser, so the limit on the
    // component's own bounds is tested without the filtering before it.
    path.startNewSubPath (1e30f, 0.0f);
    path.lineTo (3e38f, -3e38f);
    path.closeSubPath();
    juce::DrawablePath far;
    far.setPath (path);
    // The right edge must reach at least 2^29 - 64, which shows that it was held at the clamp and
    // did not collapse to zero or wrap around.
    EXPECT_GT (expectBoundsWithinRange (far), (1 << 29) - 64);
}

TEST (StoredReport, transformsBeyondTheBoundAreLeftOut)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto image = imageElement (png (8, 6), "picture");
    // Carries an id of its own, so that a search for the picture finds the use element and not the
    // image it links to.
    const auto source = imageElement (png (8, 6), "source");
    struct Case
    {
        const char* name;
        juce::String body;
        // Whether the element with the id picture must still be in the document after parsing.
        bool kept;
    };
    // Refused cases stand beside accepted ones of the same kind, so a bound that is too strict
    // fails as well. Some go wrong only in combination: two scales of 1000 make 1e6, also when one
    // is on the source and the other around its use. The matrix 1 5 2 10 has the determinant 1 x
    // 10 - 5 x 2 = 0 and flattens its content. For texts, length and scale count together: 2000
    // letters at a scale of 300 are dropped, 140 at 12 are kept.
    const Case cases[] = {
        { "nested scales of an image", "<g transform=\"scale(1e20)\"><g transform=\"scale(1e20)\">" + image + "</g></g>", false },
        { "nested scales of a text", "<g transform=\"scale(1e20)\"><g transform=\"scale(1e20)\"><text id=\"picture\" x=\"1\" y=\"9\">A</text></g></g>", false },
        { "scales that compose beyond the bound", "<g transform=\"scale(1000)\"><g transform=\"scale(1000)\">" + image + "</g></g>", false },
        { "a matrix on the image", image.replace ("<image ", "<image transform=\"matrix(1e30 0 0 1e30 0 0)\" "), false },
        { "a transform that flattens the content", "<g transform=\"matrix(1 5 2 10 10 0)\"><text id=\"picture\" x=\"1\" y=\"1\">A</text></g>", false },
        { "a transform that nearly flattens it", "<g transform=\"scale(1 0.0001)\">" + image + "</g>", false },
        { "a far translation", "<g transform=\"translate(1e38, 0)\">" + image + "</g>", false },
        { "a far vertical translation", "<g transform=\"translate(0, 1e38)\">" + image + "</g>", false },
        { "a huge skew on an image", "<g transform=\"skewX(89.9999)\">" + image + "</g>", false },
        { "a huge skew on an image, its offsets within the bound", "<g transform=\"translate(0, -200) skewX(89.9999)\">" + image + "</g>", false },
        { "a huge vertical skew on an image", image.replace ("<image ", "<image transform=\"skewY(-89.9999)\" "), false },
        { "a skew within the bound", "<g transform=\"skewX(30)\">" + image + "</g>", true },
        { "a transform that is not a number", "<g transform=\"rotate(nan) scale(2)\">" + image + "</g>", false },
        { "a huge image position", image.replace ("x=\"0\"", "x=\"1e38\""), false },
        { "a huge text position", "<text id=\"picture\" x=\"3e38\" y=\"9\">A</text>", false },
        { "a huge font size", "<g style=\"font-size:1e30\"><text id=\"picture\" x=\"1\" y=\"9\">AB</text></g>", false },
        { "coordinates that are not numbers", "<path id=\"picture\" d=\"M 0 0 L inf 5 L NaN 7\"/>", false },
        { "huge coordinates in a group", "<g><path id=\"picture\" d=\"M -3e38 0 L 3e38 1e30 Z\"/></g>", false },
        { "colours, links and a text within the bound", "<g fill=\"#204060\" style=\"font-size:12;stroke:#ffffff\"><text id=\"picture\" x=\"1\" y=\"9\" fill=\"url(#g99999999)\">Banana</text></g>", true },
        { "a huge viewBox", "<svg viewBox=\"0 0 3e38 3e38\" width=\"3e38\" height=\"3e38\">" + image + "</svg>", false },
        { "a tiny viewBox in a wide view", "<svg viewBox=\"0 0 1 1\" width=\"1e30\" height=\"1e30\">" + image + "</svg>", false },
        { "a viewBox within the bound", "<svg viewBox=\"10 0 200 100\" width=\"100\" height=\"50\">" + image + "</svg>", true },
        { "a use that links itself", "<use id=\"picture\" xlink:href=\"#picture\"/>", false },
        { "uses that link each other", "<use id=\"picture\" xlink:href=\"#other\"/><use id=\"other\" xlink:href=\"#picture\"/>", false },
        { "a use holding what another links", "<use id=\"picture\" xlink:href=\"#inner\"><use id=\"inner\" xlink:href=\"#picture\"/></use>", false },
        { "a use placed far away", source + "<use id=\"picture\" x=\"1e38\" y=\"1e38\" xlink:href=\"#source\"/>", false },
        { "a use of a far scaled image", source.replace ("<image ", "<image transform=\"scale(1000)\" ") + "<g transform=\"scale(1000)\"><use id=\"picture\" xlink:href=\"#source\"/></g>", false },
        { "a use within the bound", source + "<use id=\"picture\" x=\"20\" y=\"10\" xlink:href=\"#source\"/>", true },
        { "a long text under a large scale", "<g transform=\"matrix(0 205 2 10 10)\"><text id=\"picture\" x=\"1\" y=\"2\">" + juce::String::repeatedString ("kVBORw0KGgo", 600) + "</text></g>", false },
        { "a text sized by a style sheet under a scale", "<style>.big{font-size:60000in}</style><g transform=\"scale(20)\"><text id=\"picture\" class=\"big\" x=\"1\" y=\"9\">AB</text></g>", false },
        { "a use of a long text under a large scale", "<text id=\"source\" x=\"1\" y=\"9\">" + juce::String::repeatedString ("W", 2000) + "</text><g transform=\"scale(300)\"><use id=\"picture\" xlink:href=\"#source\"/></g>", false },
        { "a long text with no position under a large scale", "<g transform=\"scale(300)\"><text id=\"picture\">" + juce::String::repeatedString ("W", 2000) + "</text></g>", false },
        { "a long text with no position, unscaled", "<g><text id=\"picture\">" + juce::String::repeatedString ("W", 200) + "</text></g>", true },
        { "a sentence under a scale within the bound", "<g transform=\"scale(12)\"><text id=\"picture\" x=\"1\" y=\"9\" font-size=\"20\">" + juce::String::repeatedString ("Banana ", 20) + "</text></g>", true },
        { "a scale and a rotation within the bound", "<g transform=\"translate(10 5) rotate(30) scale(2, 0.5)\">" + image + "</g>", true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto drawn = readAndDraw (svgText (c.body.toStdString()));
        // Even when the body is dropped the report itself must still give a drawable.
        ASSERT_NE (drawn.drawable, nullptr);
        EXPECT_NE (drawn.document->getChildByAttribute ("id", "frame"), nullptr);
        // The picture is often nested in groups or an inner svg, so the whole tree is searched.
        EXPECT_EQ (findId (*drawn.document, "picture"), c.kept);
        // Applies to the kept cases as well, whose bounds must also stay within the limit after
        // their transforms.
        expectBoundsWithinRange (*drawn.drawable);
    }
}

// Guards the other side of the bounds: they must not remove anything from a report the program
// writes itself. Both parsers get the same text, so a difference can only come from the bounded
// one.
TEST (StoredReport, theProgramsOwnReportKeepsEveryElement)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto report = lab::test::makeTempFolder ("own-report").getChildFile (lab::runFiles::analysisSvg);
    lab::test::plots::writeReport (report);
    const auto text = lab::plots::readReportText (report);
    const auto plain = juce::parseXML (text);
    const auto bounded = lab::plots::parseReportText (text);
    ASSERT_NE (plain, nullptr);
    ASSERT_NE (bounded, nullptr);
    // Without an image in the report the comparison would say nothing about the image rules.
    EXPECT_GT (countImages (*bounded), 0);
    // The counts are compared first because a mismatch shows how many elements were lost, where
    // the comparison below only gives yes or no.
    EXPECT_EQ (countElements (*bounded), countElements (*plain));
    // With false the order of the attributes must match too, so the documents agree in structure,
    // values and order.
    EXPECT_TRUE (bounded->isEquivalentTo (plain.get(), false));
}
