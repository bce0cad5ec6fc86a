// Names that are not valid UTF-8 (Linux file names are bytes): the text the framework makes of
// them, the program's own listings of folders that hold such names, an import of such a file and
// a file URL whose escapes decode to malformed UTF-8.
#include "model/Json.h"
#include "model/RunFolderFiles.h"
#include "runcontrol/EvidenceExport.h"
#include "runcontrol/SavedInputs.h"
#include "runcontrol/SavedTests.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Malformed bytes and the text they read as: each maximal ill-formed part is one U+FFFD.
struct MalformedName
{
    const char* bytes;
    const char* text;
};

const MalformedName malformedNames[] = {
    { "Take\xC0\x80" "AAAA", "Take\xEF\xBF\xBD\xEF\xBF\xBD" "AAAA" },                                   // overlong zero
    { "Slash\xE0\x80\xAF" "x", "Slash\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" "x" },                       // overlong '/'
    { "Four\xF0\x80\x80\x80" "y", "Four\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" "y" },         // overlong, 4 bytes
    { "Big\xF4\x90\x80\x80", "Big\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" },                  // past U+10FFFF
    { "Lone\x80\xBF" "z", "Lone\xEF\xBF\xBD\xEF\xBF\xBD" "z" },                                         // stray continuations
    { "Lead\xFF\xFE\xF8", "Lead\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" },                                 // bytes that never start one
    { "Cut\xE2\x82", "Cut\xEF\xBF\xBD" },                                                               // cut at the end
    { "Cut4\xF0\x9F\x98", "Cut4\xEF\xBF\xBD" },
    { "Gap\xE2\x82" "A\xC3", "Gap\xEF\xBF\xBD" "A\xEF\xBF\xBD" },                                       // cut by the next character
    { "Good \xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E", "Good \xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E" },       // well-formed stays
};

bool isWellFormed (const juce::String& text)
{
    const auto* utf8 = text.toRawUTF8();
    return juce::CharPointer_UTF8::isValidString (utf8, (int) std::strlen (utf8));
}

std::string pathOf (const juce::File& folder, const char* rawName)
{
    return folder.getFullPathName().toStdString() + "/" + rawName;
}

void makeRawFolder (const juce::File& parent, const char* rawName)
{
    ASSERT_EQ (::mkdir (pathOf (parent, rawName).c_str(), 0755), 0) << rawName;
}

void makeRawFile (const juce::File& parent, const char* rawName, const std::string& content)
{
    const auto fd = ::open (pathOf (parent, rawName).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE (fd, 0) << rawName;
    ASSERT_EQ (::write (fd, content.data(), content.size()), (ssize_t) content.size());
    ::close (fd);
}

juce::var report (const juce::String& pluginName)
{
    juce::var document (new juce::DynamicObject());
    lab::setJsonProperty (document, "plugin_name", pluginName);
    lab::setJsonProperty (document, "mode", "offline");
    return document;
}

// A folder beside the malformed ones that every listing must still show.
juce::File makeGoodRun (const juce::File& parent, const juce::String& name)
{
    auto folder = parent.getChildFile (name);
    folder.createDirectory();
    lab::writeJsonFileAtomically (folder.getChildFile (lab::runFiles::mobileReport), report ("Gain"));
    return folder;
}

// A folder of the malformed name holding a readable report, so only its name keeps it out.
void makeMalformedRun (const juce::File& parent, const char* rawName)
{
    makeRawFolder (parent, rawName);
    makeRawFile (parent, (std::string (rawName) + "/mobile-report.json").c_str(), "{\"plugin_name\":\"Odd\",\"mode\":\"offline\"}");
}

} // namespace

TEST (MalformedNames, everyConversionToTextGivesReplacementCharacters)
{
    for (const auto& name : malformedNames)
    {
        SCOPED_TRACE (name.text);
        const auto expected = juce::String (juce::CharPointer_UTF8 (name.text));
        const auto byteCount = (int) std::strlen (name.bytes);

        juce::String appended ("x");
        appended += name.bytes;
        const juce::String conversions[] = {
            juce::String (juce::CharPointer_UTF8 (name.bytes)),
            juce::String::fromUTF8 (name.bytes, byteCount),
            juce::String::fromUTF8 (name.bytes),
            juce::String (std::string (name.bytes)),
            juce::String (juce::CharPointer_UTF8 (name.bytes), juce::CharPointer_UTF8 (name.bytes + byteCount)),
            juce::String (juce::CharPointer_UTF8 (name.bytes), (size_t) 1000),
            appended.substring (1),
        };
        for (const auto& text : conversions)
        {
            EXPECT_TRUE (isWellFormed (text));
            EXPECT_EQ (text, expected);
            EXPECT_EQ (text.getNumBytesAsUTF8(), std::strlen (name.text));
        }
    }

    // A character limit counts a replacement as one character.
    EXPECT_EQ (juce::String (juce::CharPointer_UTF8 ("Take\xC0\x80" "AAAA"), (size_t) 5),
               juce::String (juce::CharPointer_UTF8 ("Take\xEF\xBF\xBD")));
}

TEST (MalformedNames, listsOfSavedTestsRecycleBinAndEvidenceShowTheRest)
{
    const auto root = lab::test::makeTempFolder ("root");
    const auto runs = root.getChildFile ("runs");
    const auto bin = root.getChildFile ("recycled");
    runs.createDirectory();
    bin.createDirectory();

    const auto older = makeGoodRun (runs, "20260101-000001-Gain-aaaa0001");
    const auto newer = makeGoodRun (runs, "20260101-000002-Gain-aaaa0002");
    const auto recycled = makeGoodRun (bin, "20260101-000003-Gain-aaaa0003");
    for (const auto& name : malformedNames)
    {
        if (std::strcmp (name.bytes, name.text) == 0)
            continue;
        makeMalformedRun (runs, name.bytes);
        makeMalformedRun (bin, name.bytes);
        makeRawFile (bin, (std::string (name.bytes) + ".recycle.json").c_str(), "{}");
        makeRawFile (newer, name.bytes, "evidence");
    }
    newer.getChildFile (lab::runFiles::analysisSvg).replaceWithText ("<svg/>");

    const auto listing = lab::listSavedTests (runs, newer, {}, {});
    EXPECT_EQ (lab::test::fileNamesOf (listing.savedTestFolders), (juce::StringArray { newer.getFileName(), older.getFileName() }));
    for (const auto& label : listing.savedTestLabels)
        EXPECT_TRUE (isWellFormed (label)) << label;
    EXPECT_EQ (listing.savedTestSelectedId, 1);

    const auto binListing = lab::listRecycleBin (bin);
    EXPECT_EQ (lab::test::fileNamesOf (binListing.folders), (juce::StringArray { recycled.getFileName() }));

    // Evidence: the files that can be opened by the names the listing gives.
    EXPECT_EQ (lab::test::fileNamesOf (lab::evidenceFiles (newer)), (juce::StringArray { "analysis.svg", "mobile-report.json" }));

    // Emptying the bin removes what it can name and no file of the good folders.
    lab::emptyRecycleBin (root);
    EXPECT_FALSE (recycled.exists());
    EXPECT_TRUE (older.getChildFile (lab::runFiles::mobileReport).existsAsFile());
}

TEST (MalformedNames, importOfSuchAFileFailsWithItsMessage)
{
    const auto root = lab::test::makeTempFolder ("root");
    const auto chosenFolder = lab::test::makeTempFolder ("chosen");
    makeRawFile (chosenFolder, "Take\xC0\x80" "AAAA.wav", "RIFF");
    chosenFolder.getChildFile ("plain.mid").replaceWithText ("MThd");

    // The file as a chooser lists it.
    const auto listed = chosenFolder.findChildFiles (juce::File::findFiles, false, "*.wav");
    ASSERT_EQ (listed.size(), 1);
    EXPECT_EQ (listed[0].getFileName(), juce::String (juce::CharPointer_UTF8 ("Take\xEF\xBF\xBD\xEF\xBF\xBD" "AAAA.wav")));

    const juce::URL chosen (listed[0]);
    EXPECT_EQ (lab::chosenDocumentName (chosen), listed[0].getFileName());
    EXPECT_EQ (lab::test::exceptionMessageOf ([&] { lab::importDocument (chosen, root, lab::maxSourceFileBytes); }),
               "Cannot open the selected document");

    // A file of the same folder with a plain name still imports.
    const auto copy = lab::importDocument (juce::URL (chosenFolder.getChildFile ("plain.mid")), root, lab::maxSourceFileBytes);
    EXPECT_EQ (copy.loadFileAsString(), "MThd");
}

TEST (MalformedNames, fileUrlsWhoseEscapesDecodeToMalformedTextEnd)
{
    const auto folder = lab::test::makeTempFolder ("urls");
    const auto base = juce::URL (folder).toString (false);
    const char* escapes[] = { "Take%C0%80AAAA", "a%C0", "a%E2%82", "a%F0", "a%F0%9F%98/b", "a%80", "a%FF/b",
                              "a%F0/", "a%FF//b", "a%F0//b", "a%E0/../b", "a%C0%AF../b", "%C0%80/%C0%80", "a%ED%A0%80b" };
    for (const auto* escaped : escapes)
    {
        SCOPED_TRACE (escaped);
        const juce::URL url (base + "/" + escaped);
        const auto file = url.getLocalFile();
        EXPECT_TRUE (isWellFormed (file.getFullPathName()));
        EXPECT_TRUE (file.getFullPathName().startsWith (folder.getFullPathName()));
        EXPECT_FALSE (file.exists());
        EXPECT_EQ (lab::test::exceptionMessageOf ([&] { lab::importDocument (url, folder, lab::maxSourceFileBytes); }),
                   "Cannot open the selected document");
    }
}
