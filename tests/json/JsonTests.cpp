/*
 * Checks how JSON documents are read, changed, parsed and stored. The property tests work on
 * values in memory; the file tests write real documents and read them back, comparing exact error
 * texts, key order and the bytes on disk. Writes go to a temporary file beside the target that is
 * then moved over it, so the tests provoke a failure at each of these two steps and also read
 * while another thread writes. The nesting tests feed text straight to the parser to show that
 * extreme depth and overlong numbers come back as an error. File tests keep their documents in the
 * folder given by testStorageFolder, and steps within a test often build on files left by earlier
 * steps.
 */
#include "model/AtomicFile.h"
#include "model/Json.h"
#include "support/FileSizeLimit.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

using lab::test::exceptionMessageOf;

namespace
{
// Uses JUCE's own parser, so the property tests do not depend on the guarded parser that is tested
// further down.
juce::var parse (const char* text) { return juce::JSON::parse (juce::String (text)); }

// Lists the keys in the order the object stores them, which is what the ordering tests compare. A
// value that is not an object gives an empty list.
juce::StringArray keysOf (const juce::var& object)
{
    juce::StringArray keys;
    if (auto* o = object.getDynamicObject())
        for (const auto& property : o->getProperties())
            keys.add (property.name.toString());
    return keys;
}

// Writes all the opening text first and then all the closing text: nested (3) gives "[[[]]]". With
// an object opening such as {"k": the innermost key is left without a value, so a caller that
// needs valid JSON has to fill it in.
juce::String nested (int depth, const juce::String& open = "[", const juce::String& close = "]")
{
    return juce::String::repeatedString (open, depth) + juce::String::repeatedString (close, depth);
}
} // namespace

// The fallback answers only for an absent key or a value that is not an object. A key that is
// present is converted, even when its value is null or of another type. Each fallback differs from
// the converted value expected, so a reader that wrongly fell back would be noticed.
TEST (JsonProperties, readersConvertPresentValuesAndFallBackOtherwise)
{
    const auto object = parse (R"({"n": 2.5, "yes": true, "text": "12abc", "zero": 0, "list": [1, 2], "nothing": null})");
    const auto array = parse ("[1, 2, 3]");

    EXPECT_EQ (lab::jsonNumber (object, "n", -1.0), 2.5);
    EXPECT_EQ (lab::jsonNumber (object, "missing", -1.0), -1.0);
    EXPECT_EQ (lab::jsonNumber (object, "yes", -1.0), 1.0);        // a boolean converts to 0 or 1
    EXPECT_EQ (lab::jsonNumber (object, "text", -1.0), 12.0);      // a string gives its leading number
    EXPECT_EQ (lab::jsonNumber (object, "nothing", -1.0), 0.0);    // present: converted, not the fallback
    // The key "0" is not taken as an index into the array: without an object there are no
    // properties, so the fallback comes back instead of 1.
    EXPECT_EQ (lab::jsonNumber (array, "0", -1.0), -1.0);
    EXPECT_EQ (lab::jsonNumber (juce::var(), "n", -1.0), -1.0);
    EXPECT_EQ (lab::jsonNumber (juce::var (5), "n", -1.0), -1.0);

    EXPECT_TRUE (lab::jsonBool (object, "yes", false));
    // The fallback is true here so that false can only come from converting the stored 0.
    EXPECT_FALSE (lab::jsonBool (object, "zero", true));
    EXPECT_TRUE (lab::jsonBool (object, "missing", true));
    EXPECT_FALSE (lab::jsonBool (object, "missing", false));

    EXPECT_EQ (lab::jsonString (object, "n", "x"), "2.5");
    EXPECT_EQ (lab::jsonString (object, "text", "x"), "12abc");
    EXPECT_EQ (lab::jsonString (object, "missing", "x"), "x");
    EXPECT_EQ (lab::jsonString (array, "text", "x"), "x");
    EXPECT_EQ (lab::jsonString (object, "", "x"), "x");

    EXPECT_EQ (lab::jsonProperty (object, "list", {}).size(), 2);
    EXPECT_EQ (lab::jsonProperty (object, juce::String ("n"), {}), juce::var (2.5));
    EXPECT_EQ (lab::jsonProperty (array, "n", "fallback"), juce::var ("fallback"));
    // A null name is treated like an absent key, so the fallback 7 is returned. The cast gives the
    // null pointer the type of a C string name.
    EXPECT_EQ (lab::jsonProperty (object, static_cast<const char*> (nullptr), 7), juce::var (7));
    EXPECT_TRUE (lab::jsonProperty (object, "nothing", 7).isVoid());   // present null is not the fallback
}

// The array is returned by value, so adding to the result must leave the document alone. Whatever
// is not an array gives an empty one.
TEST (JsonProperties, jsonArrayCopiesArraysOnly)
{
    const auto object = parse (R"({"list": [1, "two", {"three": 3}]})");
    auto list = lab::jsonArray (lab::jsonProperty (object, "list", {}));
    ASSERT_EQ (list.size(), 3);
    EXPECT_EQ (list[1], juce::var ("two"));

    list.add (4);   // a copy: the document keeps its three elements
    EXPECT_EQ (lab::jsonArray (lab::jsonProperty (object, "list", {})).size(), 3);

    EXPECT_TRUE (lab::jsonArray (object).isEmpty());
    // Text that merely looks like an array is not parsed on the way.
    EXPECT_TRUE (lab::jsonArray (juce::var ("[1, 2]")).isEmpty());
    EXPECT_TRUE (lab::jsonArray (juce::var()).isEmpty());
}

// Key order matters because it becomes the order of the written text. Replacing a value with a
// scalar leaves the key where it is, while replacing it with an object or array takes the key out
// and appends it again: first, second, third becomes second, third, first.
TEST (JsonProperties, setJsonPropertyKeepsScalarPlacesAndMovesObjectsAndArraysToTheEnd)
{
    juce::var document (new juce::DynamicObject());
    lab::setJsonProperty (document, "first", 1);
    lab::setJsonProperty (document, "second", "two");
    lab::setJsonProperty (document, "third", juce::Array<juce::var> { 1, 2 });
    EXPECT_EQ (keysOf (document), juce::StringArray ({ "first", "second", "third" }));

    lab::setJsonProperty (document, "first", 10);   // a scalar keeps its place
    EXPECT_EQ (keysOf (document), juce::StringArray ({ "first", "second", "third" }));
    EXPECT_EQ (lab::jsonNumber (document, "first", 0), 10.0);

    lab::setJsonProperty (document, "first", juce::Array<juce::var> { 3 });   // an array moves to the end
    EXPECT_EQ (keysOf (document), juce::StringArray ({ "second", "third", "first" }));

    lab::setJsonProperty (document, "second", juce::var (new juce::DynamicObject()));   // so does an object
    EXPECT_EQ (keysOf (document), juce::StringArray ({ "third", "first", "second" }));

    lab::setJsonProperty (document, "fourth", false);   // a new key is appended
    EXPECT_EQ (keysOf (document), juce::StringArray ({ "third", "first", "second", "fourth" }));

    // The written text follows the key order.
    const auto file = lab::test::testStorageFolder().getChildFile ("order.json");
    lab::writeJsonFileAtomically (file, document);
    const auto text = file.loadFileAsString();
    EXPECT_LT (text.indexOf ("\"third\""), text.indexOf ("\"first\""));
    EXPECT_LT (text.indexOf ("\"first\""), text.indexOf ("\"second\""));
    EXPECT_LT (text.indexOf ("\"second\""), text.indexOf ("\"fourth\""));
    // Reading the file back must give the same keys in the same order, so neither the writer nor
    // the reader may sort or drop them.
    EXPECT_EQ (keysOf (lab::readJsonFile (file)), keysOf (document));

    // Not an object: nothing happens.
    juce::var array (juce::Array<juce::var> {});
    lab::setJsonProperty (array, "key", 1);
    EXPECT_EQ (array.size(), 0);
    juce::var nothing;
    lab::setJsonProperty (nothing, "key", 1);
    EXPECT_TRUE (nothing.isVoid());
}

// A true condition passes silently; a false one throws, and the message arrives unchanged, with no
// prefix or location added.
TEST (JsonProperties, requireThrowsTheMessage)
{
    EXPECT_NO_THROW (lab::require (true, "never"));
    EXPECT_EQ (exceptionMessageOf ([] { lab::require (false, "Block size must be 16-8192"); }), "Block size must be 16-8192");
}

// Two kinds of failure share the prefix "Invalid JSON: ". Text the parser rejects has the parser's
// message after it, while text that parses to something other than an object has nothing after it.
TEST (JsonFiles, readErrorsCarryTheirMessages)
{
    const auto folder = lab::test::testStorageFolder();
    // Returns the file so that a call can sit directly inside readJsonFile. EXPECT is used because
    // gtest's ASSERT macros return without a value, which does not compile in a lambda that
    // returns a file.
    const auto write = [&] (const char* name, const juce::String& text)
    {
        const auto file = folder.getChildFile (name);
        EXPECT_TRUE (file.replaceWithText (text));
        return file;
    };

    const auto missing = folder.getChildFile ("missing.json");
    EXPECT_EQ (exceptionMessageOf ([&] { lab::readJsonFile (missing); }), "File not found: " + missing.getFullPathName().toStdString());
    // A folder exists on disk but is not a file, so it is reported as not found, just like a
    // missing path.
    EXPECT_EQ (exceptionMessageOf ([&] { lab::readJsonFile (folder); }), "File not found: " + folder.getFullPathName().toStdString());

    // Parsed, but not an object: nothing after the colon.
    EXPECT_EQ (exceptionMessageOf ([&] { lab::readJsonFile (write ("array.json", "[1, 2]")); }), "Invalid JSON: ");
    EXPECT_EQ (exceptionMessageOf ([&] { lab::readJsonFile (write ("empty.json", "")); }), "Invalid JSON: ");
    EXPECT_EQ (exceptionMessageOf ([&] { lab::readJsonFile (write ("blank.json", "  \r\n\t ")); }), "Invalid JSON: ");

    // Not parsed: the parser's message follows.
    const auto broken = exceptionMessageOf ([&] { lab::readJsonFile (write ("broken.json", "{\"a\": 1,")); });
    // rfind with position 0 can match only at the very start, so this is a "starts with" check.
    // The parser's own wording is left open; the next check only asks that there is some.
    EXPECT_EQ (broken.rfind ("Invalid JSON: ", 0), 0u) << broken;
    EXPECT_GT (broken.size(), std::string ("Invalid JSON: ").size()) << broken;
    // A bare number is turned down by the parser itself, unlike the array above, so a message
    // follows the colon.
    const auto scalar = exceptionMessageOf ([&] { lab::readJsonFile (write ("scalar.json", "42")); });
    EXPECT_EQ (scalar.rfind ("Invalid JSON: ", 0), 0u) << scalar;
    EXPECT_GT (scalar.size(), std::string ("Invalid JSON: ").size()) << scalar;

    // A document of only a byte-order mark is empty text (nothing read past its three bytes).
    const auto markOnly = folder.getChildFile ("mark-only.json");
    ASSERT_TRUE (markOnly.replaceWithData ("\xef\xbb\xbf", 3));
    EXPECT_EQ (exceptionMessageOf ([&] { lab::readJsonFile (markOnly); }), "Invalid JSON: ");

    // A byte-order mark is skipped.
    const auto good = folder.getChildFile ("good.json");
    // The hex escape ends at the brace because '{' is not a hex digit. The bytes are written raw
    // so that the mark reaches the disk exactly as given.
    const std::string bytes = "\xef\xbb\xbf{\"rate\": 48000.0, \"name\": \"x\"}";
    ASSERT_TRUE (good.replaceWithData (bytes.data(), bytes.size()));
    const auto document = lab::readJsonFile (good);
    EXPECT_EQ (lab::jsonNumber (document, "rate", 0), 48000.0);
    EXPECT_EQ (lab::jsonString (document, "name", ""), "x");
}

// The limit is inclusive: a document of exactly 8388608 bytes is read and one byte more is refused
// with its own message, not as invalid JSON.
TEST (JsonFiles, eightMebibytesIsTheLargestDocumentRead)
{
    constexpr size_t limit = 8 * 1024 * 1024;
    const auto folder = lab::test::testStorageFolder();
    const auto documentOfSize = [&] (const char* name, size_t bytes)
    {
        // {"pad": "xxx...x"} of exactly the given size.
        std::string text = "{\"pad\": \"";
        // The opening is 9 characters and the closing 2, so the padding is the size less 11:
        // 8388608 gives 8388597. The size must be at least 11, or the unsigned subtraction wraps
        // round.
        text.append (bytes - text.size() - 2, 'x');
        text += "\"}";
        const auto file = folder.getChildFile (name);
        EXPECT_TRUE (file.replaceWithData (text.data(), text.size()));
        EXPECT_EQ ((size_t) file.getSize(), bytes);
        return file;
    };

    const auto atLimit = lab::readJsonFile (documentOfSize ("limit.json", limit));
    EXPECT_EQ (lab::jsonString (atLimit, "pad", "").length(), (int) limit - 11);

    EXPECT_EQ (exceptionMessageOf ([&] { lab::readJsonFile (documentOfSize ("over.json", limit + 1)); }), "Manifest exceeds 8 MiB limit");
}

TEST (JsonFiles, writeIsOneLineBesideTheTargetAndRoundTrips)
{
    const auto folder = lab::test::testStorageFolder();
    const auto target = folder.getChildFile ("manifest.json");
    // The old document holds a key that the new one lacks, so the last check on it can tell a
    // replacement from a merge.
    ASSERT_TRUE (target.replaceWithText ("{\"old\": true}"));

    juce::var document (new juce::DynamicObject());
    lab::setJsonProperty (document, "schema_version", 1);
    lab::setJsonProperty (document, "sample_rate", 48000.0);
    lab::setJsonProperty (document, "gain", 0.1);
    lab::setJsonProperty (document, "third", 1.0 / 3.0);
    lab::setJsonProperty (document, "huge", 1.0e300);   // written in a form the reader takes back
    // The line break inside the value has to be written as an escape, or the one-line check below
    // would fail.
    lab::setJsonProperty (document, "label", juce::String (juce::CharPointer_UTF8 ("line\nbreak \xc3\x9c \"quoted\"")));
    lab::setJsonProperty (document, "list", juce::Array<juce::var> { 1, "two", juce::var() });

    lab::writeJsonFileAtomically (target, document);

    EXPECT_TRUE (lab::test::temporaryFilesIn (folder).isEmpty());
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);

    // Loaded as bytes because loadFileAsString drops a byte-order mark, which the check on the
    // first character has to be able to see.
    juce::MemoryBlock bytes;
    ASSERT_TRUE (target.loadFileAsData (bytes));
    const auto text = bytes.toString();
    EXPECT_FALSE (text.containsChar ('\n'));
    EXPECT_FALSE (text.containsChar ('\r'));
    EXPECT_TRUE (text.startsWithChar ('{'));   // no byte-order mark

    // Compare parsed values: the writer's number format is the framework's.
    const auto back = lab::readJsonFile (target);
    EXPECT_EQ (keysOf (back), keysOf (document));
    EXPECT_EQ (lab::jsonNumber (back, "schema_version", 0), 1.0);
    EXPECT_EQ (lab::jsonNumber (back, "sample_rate", 0), 48000.0);
    // Neither 0.1 nor a third has an exact binary form, so a tiny difference from the trip through
    // decimal text is allowed.
    EXPECT_NEAR (lab::jsonNumber (back, "gain", 0), 0.1, 1e-15);
    EXPECT_NEAR (lab::jsonNumber (back, "third", 0), 1.0 / 3.0, 1e-15);
    EXPECT_EQ (lab::jsonNumber (back, "huge", 0), 1.0e300);
    // The two fallbacks differ on purpose: if the label were lost on both sides, "" and "-" would
    // still not compare equal.
    EXPECT_EQ (lab::jsonString (back, "label", ""), lab::jsonString (document, "label", "-"));
    EXPECT_EQ (lab::jsonArray (lab::jsonProperty (back, "list", {})).size(), 3);
    EXPECT_FALSE (back.hasProperty ("old"));

    // Arrays are written too (timing and event documents).
    const auto events = folder.getChildFile ("events.json");
    lab::writeJsonFileAtomically (events, juce::Array<juce::var> { 1, 2, 3 });
    EXPECT_EQ (juce::JSON::parse (events.loadFileAsString()).size(), 3);
}

// Goes through the ways a write can fail and checks what is left each time. "Cannot write" means
// the temporary file was not completed, and the target is untouched. "Cannot finalize" means it
// was completed but could not be moved into place. Both messages name the target, not the
// temporary file.
TEST (JsonFiles, aFailedWriteLeavesThePreviousDocument)
{
    const auto folder = lab::test::testStorageFolder();
    const auto target = folder.getChildFile ("result.json");
    const juce::String previous = "{\"previous\": 1}";
    ASSERT_TRUE (target.replaceWithText (previous));

    juce::var document (new juce::DynamicObject());
    // 200000 characters, far more than the 4096 bytes allowed below, so the limited write is sure
    // to stop part-way.
    lab::setJsonProperty (document, "payload", juce::String::repeatedString ("0123456789", 20000));

    // The folder does not exist: nothing to write into.
    const auto nowhere = folder.getChildFile ("absent").getChildFile ("result.json");
    // The writer does not create missing parent folders.
    EXPECT_EQ (exceptionMessageOf ([&] { lab::writeJsonFileAtomically (nowhere, document); }),
               "Cannot write " + nowhere.getFullPathName().toStdString());

    // The disk fills up part-way through the temporary file (simulated with a file-size limit):
    // the truncated text must never reach the target.
    {
        std::string message;
        {
            // The inner block holds only the one write, so the limit object is gone before the
            // checks and the later full-size writes. The message is declared outside to outlive
            // it.
            lab::test::FileSizeLimit limit (4096);
            // Without a working limit the write would succeed and the step would prove nothing, so
            // the test stops here.
            ASSERT_TRUE (limit.isActive());
            message = exceptionMessageOf ([&] { lab::writeJsonFileAtomically (target, document); });
        }
        EXPECT_EQ (message, "Cannot write " + target.getFullPathName().toStdString());
    }
    EXPECT_EQ (target.loadFileAsString(), previous);
    EXPECT_TRUE (lab::test::temporaryFilesIn (folder).isEmpty());   // the partial text is removed

    // Links and files planted at temporary names beside the target (a recycled test's folder can
    // hold anything) are never written through: the outside file keeps its bytes.
    const auto outside = lab::test::makeTempFolder ("json-outside").getChildFile ("victim.txt");
    ASSERT_TRUE (outside.replaceWithText ("victim"));
    const auto planted = folder.getChildFile ("result.json.tmp");
    // The link sits at the planted name and points to the outside file, so opening that name for
    // writing would overwrite the outside file.
    ASSERT_TRUE (outside.createSymbolicLink (planted, true));
    lab::writeJsonFileAtomically (target, document);
    EXPECT_EQ (outside.loadFileAsString(), "victim");
    // The link must still be there as well: the writer neither follows it nor clears it away, but
    // uses another name.
    EXPECT_TRUE (planted.isSymbolicLink());
    EXPECT_EQ (lab::jsonString (lab::readJsonFile (target), "payload", "").length(), 200000);
    ASSERT_TRUE (planted.deleteFile());
    ASSERT_TRUE (target.replaceWithText (previous));

    // The move fails (the target is a folder with content): the temporary file stays.
    const auto folderTarget = folder.getChildFile ("taken.json");
    // Creating the inner file also creates the folder "taken.json" around it. A folder with
    // content cannot be replaced by moving a file onto it, which makes just the last step fail.
    ASSERT_TRUE (folderTarget.getChildFile ("inside").create());
    EXPECT_EQ (exceptionMessageOf ([&] { lab::writeJsonFileAtomically (folderTarget, document); }),
               "Cannot finalize " + folderTarget.getFullPathName().toStdString());
    EXPECT_TRUE (folderTarget.getChildFile ("inside").existsAsFile());
    const auto leftOver = lab::test::temporaryFilesIn (folder);
    ASSERT_EQ (leftOver.size(), 1);
    EXPECT_TRUE (leftOver[0].getFileName().startsWith ("taken.json."));
    // The file left behind is the complete document, so the data can still be recovered from it
    // after the failed move.
    EXPECT_EQ (lab::jsonString (lab::readJsonFile (leftOver[0]), "payload", "").length(), 200000);

    // And the next write succeeds as usual.
    lab::writeJsonFileAtomically (target, document);
    EXPECT_EQ (lab::jsonString (lab::readJsonFile (target), "payload", "").length(), 200000);
}

// One thread reads without pause while the main thread replaces the document 300 times. Any
// missing file, parse error or mixture of two versions counts as a problem.
TEST (JsonFiles, aReaderNeverSeesAMissingOrPartialDocumentWhileItIsReplaced)
{
    const auto target = lab::test::testStorageFolder().getChildFile ("live.json");

    // Documents of very different sizes, each carrying its own check: "count" equals the length
    // of "items", and every item equals "sequence".
    const auto documentFor = [] (int sequence)
    {
        juce::var document (new juce::DynamicObject());
        // Even sequences have 3 items and odd ones 20000, so each write changes the size greatly.
        // A file overwritten in place would then show up as cut short or with old text at its end.
        const int count = (sequence % 2 == 0) ? 3 : 20000;
        juce::Array<juce::var> items;
        for (int i = 0; i < count; ++i)
            items.add (sequence);
        lab::setJsonProperty (document, "sequence", sequence);
        lab::setJsonProperty (document, "count", count);
        lab::setJsonProperty (document, "items", items);
        return document;
    };
    // The first document must exist before the reader starts, or its first read could fail for a
    // missing file.
    lab::writeJsonFileAtomically (target, documentFor (0));

    std::atomic<bool> writing { true };
    std::atomic<int> reads { 0 };
    // A plain string is enough: only the reader thread writes it, and the main thread looks at it
    // after the join.
    std::string firstProblem;
    std::atomic<int> problems { 0 };

    std::thread reader ([&]
    {
        // Goes on after the writer has finished until 20 reads are done, so a slow start of this
        // thread cannot leave the test without any reads.
        while (writing.load() || reads.load() < 20)
        {
            try
            {
                const auto document = lab::readJsonFile (target);
                const auto sequence = (int) lab::jsonNumber (document, "sequence", -1);
                const auto items = lab::jsonArray (lab::jsonProperty (document, "items", {}));
                // The fallback -1 can equal no array size, so a document without its count is
                // taken as incomplete.
                bool whole = items.size() == (int) lab::jsonNumber (document, "count", -1);
                for (const auto& item : items)
                    whole = whole && (int) item == sequence;
                if (! whole && problems++ == 0)
                    firstProblem = "incomplete document " + std::to_string (sequence);
            }
            catch (const std::exception& e)
            {
                // The exception is caught here because one leaving a thread's function would end
                // the whole program. The counter's old value is 0 only once, so the first message
                // is kept.
                if (problems++ == 0)
                    firstProblem = e.what();
            }
            ++reads;
        }
    });

    for (int sequence = 1; sequence <= 300; ++sequence)
        lab::writeJsonFileAtomically (target, documentFor (sequence));
    // The flag must be cleared before the join, since the reader loops for as long as it is set.
    writing = false;
    reader.join();

    EXPECT_EQ (problems.load(), 0) << firstProblem;
    EXPECT_GE (reads.load(), 20);
    EXPECT_EQ (lab::jsonNumber (lab::readJsonFile (target), "sequence", -1), 300.0);
    EXPECT_FALSE (target.getSiblingFile ("live.json.tmp").exists());
}

TEST (JsonNesting, deepDocumentsAreRefusedInsteadOfOverflowingTheStack)
{
    // Taken from the parser's own constant, so the cases at the limit and just past it follow when
    // it changes.
    const auto depth = lab::maxJsonNestingDepth;
    struct Case
    {
        const char* what;
        juce::String text;
        bool accepted;
    };
    // The outer object counts as a level, so it takes depth - 1 arrays inside it to reach the
    // limit exactly, and depth arrays go one too far. For numbers, digits are counted rather than
    // values compared: 7777777777777777777 would fit a signed 64-bit integer but has 19 digits and
    // is refused. Exponents stop at 9 digits, which fit a 32-bit integer, while 3000000000 does
    // not. Fraction digits are not limited.
    const std::vector<Case> cases {
        { "arrays at the limit", "{\"a\": " + nested (depth - 1) + "}", true },
        { "objects at the limit", nested (depth, "{\"k\": ", "}").replace (": }", ": 1}"), true },
        { "one level too deep", "{\"a\": " + nested (depth) + "}", false },
        { "a hundred thousand levels", "{\"a\": " + nested (100000) + "}", false },
        { "deep objects", nested (100000, "{\"k\": ", "}"), false },
        { "deep and never closed", "[" + juce::String::repeatedString ("[", 100000), false },
        // A double quote inside a single-quoted string does not start a string for the parser.
        { "after a single-quoted string", "['\"', " + nested (100000) + "]", false },
        { "after an escaped quote", "[\"\\\"\", " + nested (100000) + "]", false },
        // Brackets inside strings, or after the document's end, are not nesting.
        { "brackets inside a string", "{\"a\": \"" + juce::String::repeatedString ("[{", 100000) + "\"}", true },
        { "brackets inside a single-quoted string", "{\"a\": '" + juce::String::repeatedString ("[", 100000) + "'}", true },
        { "brackets after the document", "{\"a\": 1} " + juce::String::repeatedString ("[", 100000), true },
        // The parser adds up the digits before a decimal point in a 64-bit integer.
        { "18-digit integer", "{\"a\": 999999999999999999}", true },
        { "19-digit integer", "{\"a\": 7777777777777777777}", false },
        { "negative 20-digit integer", "{\"a\": -77777777777777777777}", false },
        { "20 digits before a decimal point", "[1, 12345678901234567890.5]", false },
        { "long fraction, exponents of up to 9 digits", "[0.12345678901234567890123, 1.5e-300000000, 2E+308, 3e5]", true },
        { "minus, a point and 19 digits", "{\"a\": -.7777777777777777777}", false },
        { "minus, a blank and 19 digits", "[- 7777777777777777777]", false },
        { "negative fraction", "[-0.7777777777777777777777, -1e-5]", true },
        { "exponent of 10 digits", "{\"a\": 0E5055055555}", false },
        { "signed exponent of 10 digits", "[1.5e-3000000000]", false },
        { "long digit runs inside strings", "{\"a\": \"123456789012345678901234567890\"}", true },
    };

    for (const auto& c : cases)
    {
        // Names the case in a failure report; the text itself can run to hundreds of thousands of
        // characters.
        SCOPED_TRACE (c.what);
        juce::String error;
        const auto result = lab::parseJsonText (c.text, error);
        EXPECT_EQ (error.isEmpty(), c.accepted) << error;
        // Error and result must agree: a refused text gives neither an object nor an array, so no
        // half-built value gets out.
        EXPECT_EQ (result.isObject() || result.isArray(), c.accepted);
    }

    // Malformed UTF-8 (a lead byte without its continuation before a quote) must not hide the
    // depth from the guard.
    {
        // 0xc9 announces a two-byte character. A decoder that takes the next byte along with it
        // swallows the quote and meets 100001 open brackets; one that sees the quote takes the
        // brackets for string content. The guard must not count by the second reading while the
        // parser recurses by the first.
        const std::string raw = "[\xc9\"" + std::string (100000, '[');
        juce::String error;
        lab::parseJsonText (juce::String (juce::CharPointer_UTF8 (raw.c_str())), error);
        EXPECT_TRUE (error.isNotEmpty());
    }

    // Through the file reader: the usual message.
    const auto file = lab::test::testStorageFolder().getChildFile ("deep.json");
    // About 400000 bytes, well below the 8 MiB limit, so it is the depth and not the size that
    // gets the file refused.
    ASSERT_TRUE (file.replaceWithText ("{\"a\": " + nested (200000) + "}"));
    const auto message = exceptionMessageOf ([&] { lab::readJsonFile (file); });
    EXPECT_EQ (message.rfind ("Invalid JSON: ", 0), 0u) << message;
    EXPECT_GT (message.size(), std::string ("Invalid JSON: ").size());
}

TEST (JsonNesting, documentTextReadsOnlyItsBytes)
{
    // Blocks of exactly their size on the heap, so a read past the end is caught under ASan.
    const auto textOf = [] (const std::string& bytes)
    {
        // The copy goes into a vector because a std::string keeps a terminating null after its
        // data, which would hide a read one byte too far.
        const std::vector<char> block (bytes.begin(), bytes.end());
        return lab::documentText (block.data(), block.size());
    };
    EXPECT_EQ (textOf ("\xef\xbb\xbf"), juce::String());
    EXPECT_EQ (textOf ("\xef\xbb\xbf{}"), "{}");
    EXPECT_EQ (textOf ("{\"a\": 1}"), "{\"a\": 1}");
    // The length 6 is given because the literal contains null bytes, at the first of which a plain
    // conversion would stop. After the two-byte mark, 7b 00 and 7d 00 are '{' and '}' with the low
    // byte first.
    EXPECT_EQ (textOf (std::string ("\xff\xfe{\0}\0", 6)), "{}");             // UTF-16 with its mark
    // A lone e9 at the end is not valid UTF-8, so the bytes are read as Windows-1252, where it is
    // the same letter that UTF-8 writes as c3 a9.
    EXPECT_EQ (textOf ("caf\xe9"), juce::String (juce::CharPointer_UTF8 ("caf\xc3\xa9"))); // Windows-1252
    EXPECT_EQ (lab::documentText (nullptr, 0), juce::String());

    juce::String error;
    EXPECT_TRUE (lab::parseJsonDocument ("\xef\xbb\xbf", 3, error).isVoid());
    const std::string deep (20000, '[');
    // The depth guard also covers this entry point, which takes raw bytes and their count: 20000
    // open brackets give a void value and an error text.
    EXPECT_TRUE (lab::parseJsonDocument (deep.data(), deep.size(), error).isVoid());
    EXPECT_TRUE (error.isNotEmpty());
}
