// Imports of chosen documents into the storage root, and the retained inputs of saved tests looked
// up, confined to the storage root and copied back.
#include "imports/ImportTestSupport.h"

#include "model/Json.h"
#include "runcontrol/SavedInputs.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace
{
using lab::test::sparseFile;
using lab::test::testStorageFolder;
using lab::test::writeTextFile;

// Runs the action and gives the message of a std::runtime_error, or an empty string if it
// finished. Exceptions of other types pass through and fail the test, so an expected message also
// fixes the type.
juce::String errorOf (const std::function<void()>& action)
{
    try
    {
        action();
    }
    catch (const std::runtime_error& e)
    {
        return e.what();
    }
    return {};
}

// Lists the files directly in the imports folder. Before the first import that folder need not
// exist, and the list is then empty.
juce::Array<juce::File> importedFiles()
{
    return testStorageFolder().getChildFile ("imports").findChildFiles (juce::File::findFiles, false);
}

TEST (Imports, sizeLimitsOnBothSidesAndEmptyDocuments)
{
    const auto picked = lab::test::makeTempFolder ("picked");
    struct Case
    {
        bool rawState;
        juce::int64 size;
        bool accepted;
    };
    // Each kind is tried at its limit, one byte above it and at zero. The limit itself is allowed;
    // an empty document is refused with the same message as one too large.
    const Case cases[] {
        { true, lab::maxRawStateBytes, true },
        { true, lab::maxRawStateBytes + 1, false },
        { false, lab::maxSourceFileBytes, true },
        { false, lab::maxSourceFileBytes + 1, false },
        { true, 0, false },
        { false, 0, false },
    };
    int copies = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rawState ? "raw state " : "source ") + juce::String (c.size));
        // Sparse documents reach the limits without filling the disk. The size in the name keeps
        // documents of different sizes apart.
        const auto document = sparseFile (picked.getChildFile ("doc-" + juce::String (c.size) + ".bin"), c.size);
        const auto limit = lab::importSizeLimit (c.rawState);
        if (c.accepted)
        {
            const auto copy = lab::importDocument (juce::URL (document), testStorageFolder(), limit);
            EXPECT_EQ (copy.getParentDirectory(), testStorageFolder().getChildFile ("imports"));
            EXPECT_EQ (copy.getSize(), c.size);
            // A copy is named with eight hexadecimal digits, a hyphen and the document's name,
            // such as "0a1b2c3d-doc-5.bin". Position 8 is therefore the hyphen, and the next check
            // covers the digits before it.
            EXPECT_EQ (copy.getFileName().substring (8), "-" + document.getFileName());
            EXPECT_TRUE (copy.getFileName().substring (0, 8).containsOnly ("0123456789abcdef"));
            // The count rises only for accepted documents and is compared after every case, so a
            // refused one must leave the folder as it was.
            ++copies;
        }
        else
        {
            EXPECT_EQ (errorOf ([&] { lab::importDocument (juce::URL (document), testStorageFolder(), limit); }),
                       "File is empty or exceeds the import size limit");
        }
        // A refused document leaves no partial copy behind.
        EXPECT_EQ (importedFiles().size(), copies);
    }
}

TEST (Imports, everyImportIsANewCopyUnderTheLocalFileName)
{
    // The local file's own name, not the URL's percent-escaped text; made legal for a file name.
    const auto document = writeTextFile (lab::test::makeTempFolder ("picked").getChildFile ("my state #1.bin"), "abc");
    // The same document is imported twice on purpose: the differing prefix has to keep the second
    // copy from replacing the first.
    const auto first = lab::importDocument (juce::URL (document), testStorageFolder(), lab::maxRawStateBytes);
    const auto second = lab::importDocument (juce::URL (document), testStorageFolder(), lab::maxRawStateBytes);

    EXPECT_NE (first, second);
    // Position 9 skips the eight digits and the hyphen. The "#" is not allowed in a legal file
    // name and is dropped, giving "my state 1.bin"; the URL's own text would have held "%20" and
    // "%23".
    EXPECT_EQ (first.getFileName().substring (9), juce::File::createLegalFileName ("my state #1.bin"));
    EXPECT_EQ (second.loadFileAsString(), "abc");
    EXPECT_EQ (importedFiles().size(), 2);
}

TEST (Imports, unusableChoicesAreRefusedWithTheirMessages)
{
    const auto root = testStorageFolder();
    // The file system root and a web address without a path both lack a file name, which is
    // refused before anything is opened.
    EXPECT_EQ (errorOf ([&] { lab::importDocument (juce::URL (juce::File ("/")), root, 10); }), "Choose a named file");
    EXPECT_EQ (errorOf ([&] { lab::importDocument (juce::URL ("https://example.invalid/"), root, 10); }),
               "Choose a named file");
    // This one has a usable name but no file behind it, so it gets past the name check and fails
    // on opening.
    EXPECT_EQ (errorOf ([&] { lab::importDocument (juce::URL (root.getChildFile ("gone.wav")), root, 10); }),
               "Cannot open the selected document");

    // A plain file where the imports folder belongs.
    const auto blocked = lab::test::makeTempFolder ("blocked");
    writeTextFile (blocked.getChildFile ("imports"), "not a folder");
    // The document is one byte long, within the limit of 10, so the blocked folder is the one
    // thing left to fail.
    const auto document = writeTextFile (root.getChildFile ("a.wav"), "x");
    EXPECT_EQ (errorOf ([&] { lab::importDocument (juce::URL (document), blocked, 10); }), "Cannot create import folder");
}

// A saved test's folders: runs/T1 holding inputs/ and the pass states; the setup's stored paths
// point at an older location of the same test.
class SavedInputs : public testing::Test
{
protected:
    // Each file exists in one place only: source.wav in the run folder, moved.wav and kept.bin at
    // older locations under the root, secret.wav outside it. A resolved path therefore shows which
    // rule found the file.
    void SetUp() override
    {
        root = testStorageFolder();
        run = root.getChildFile ("runs/T1");
        writeTextFile (run.getChildFile ("inputs/source.wav"), "current source");
        writeTextFile (run.getChildFile ("initial-state-0.bin"), "current state");
        writeTextFile (root.getChildFile ("old/T1/inputs/moved.wav"), "old source");
        writeTextFile (root.getChildFile ("old/elsewhere/kept.bin"), "old state");
        outside = lab::test::folderOutsideStorage ("outside");
        writeTextFile (outside.getChildFile ("secret.wav"), "not evidence");
    }

    // Resolves {"key": stored} and returns the resolved path relative to the root, or the error.
    juce::String resolve (const juce::String& key, const juce::String& stored, bool fromReplay = false,
                          const juce::File& passFolder = {}) const
    {
        // Parsing "{}" gives a real object that can take properties.
        auto object = juce::JSON::parse ("{}");
        // The placeholders let the case table name folders whose paths are known only at run time.
        lab::setJsonProperty (object, key, stored.replace ("{root}", root.getFullPathName())
                                               .replace ("{outsideName}", outside.getFileName())
                                               .replace ("{outside}", outside.getFullPathName()));
        const auto error = errorOf ([&]
                                    {
                                        // An empty pass folder stands for the run folder itself,
                                        // as in a run with a single pass. A default argument
                                        // cannot refer to a member, so the choice is made here.
                                        lab::resolveSavedInput (object, key, passFolder == juce::File() ? run : passFolder,
                                                                run, fromReplay, root);
                                    });
        if (error.isNotEmpty())
            return "! " + error;
        // The resolver rewrites the property in place, so the result is read back from the object.
        // Paths are given relative to the root, and the "! " in front of an error keeps it from
        // being taken for one.
        return juce::File (lab::jsonString (object, key, {})).getRelativePathFrom (root);
    }

    juce::File root, run, outside;
};

TEST_F (SavedInputs, storedPathsResolveToTheTestsOwnFoldersFirst)
{
    struct Case
    {
        const char* key;
        const char* stored;
        bool fromReplay;
        const char* expected;
    };
    // Both slashes separate folders, so a stored Windows path works on any system: in
    // "D:\old\runs\T1\inputs\source.wav" the part from "inputs" on is looked up in the run folder,
    // giving runs/T1/inputs/source.wav. A preset file is looked up by its name in the pass folder,
    // but only if its stored folder has the same name, it has no folder, or the setup comes from a
    // replay; "/somewhere/other" therefore succeeds only with the replay flag.
    const Case cases[] {
        // An "inputs" folder anywhere means the current run folder's inputs.
        { "path", "D:\\old\\runs\\T1\\inputs\\source.wav", false, "runs/T1/inputs/source.wav" },
        { "path", "{root}/old/T1/inputs/source.wav", false, "runs/T1/inputs/source.wav" },
        // Not there: the stored absolute path, which lies inside the storage root.
        { "path", "{root}/old/T1/inputs/moved.wav", false, "old/T1/inputs/moved.wav" },
        { "path", "D:\\old\\runs\\T1\\inputs\\moved.wav", false, "! Missing saved input: moved.wav" },
        // A folder named like the pass folder, no folder at all, or a setup from replay.json.
        { "preset_path", "/somewhere/T1/initial-state-0.bin", false, "runs/T1/initial-state-0.bin" },
        { "preset_path", "initial-state-0.bin", false, "runs/T1/initial-state-0.bin" },
        { "preset_path", "/somewhere/other/initial-state-0.bin", false, "! Missing saved input: initial-state-0.bin" },
        { "preset_path", "/somewhere/other/initial-state-0.bin", true, "runs/T1/initial-state-0.bin" },
        { "preset_path", "{root}/old/elsewhere/kept.bin", false, "old/elsewhere/kept.bin" },
        // Absolute paths outside the storage root read as missing.
        { "path", "{outside}/secret.wav", false, "! Missing saved input: secret.wav" },
        { "path", "{root}/../" , false, "! Invalid saved input filename" },
        { "path", "{root}/../{outsideName}/secret.wav", false, "! Missing saved input: secret.wav" },
        // Names that are no file names.
        { "path", "inputs/", false, "! Invalid saved input filename" },
        { "path", "a/..", false, "! Invalid saved input filename" },
        { "path", "a\\.", false, "! Invalid saved input filename" },
        { "path", "/x/a:b.wav", false, "! Invalid saved input filename" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        EXPECT_EQ (resolve (c.key, c.stored, c.fromReplay), c.expected);
    }

    // A compare run's pass folder is its "online" folder.
    writeTextFile (run.getChildFile ("online/initial-state-1.bin"), "online state");
    // The stored parent "online" matches the name of the given pass folder, so the file is taken
    // from there. The run folder's own name, T1, would not have matched.
    EXPECT_EQ (resolve ("preset_path", "/x/online/initial-state-1.bin", false, run.getChildFile ("online")),
               "runs/T1/online/initial-state-1.bin");

    // An empty or missing key leaves the setup as it was.
    auto object = juce::JSON::parse (R"({"path":"","kind":"audio_file"})");
    // The object is compared as text before and after, so an added, removed or changed property
    // would show. Here "path" is empty and "preset_path" is absent; neither is an error.
    const auto before = juce::JSON::toString (object, true);
    lab::resolveSavedInput (object, "path", run, run, true, root);
    lab::resolveSavedInput (object, "preset_path", run, run, true, root);
    EXPECT_EQ (juce::JSON::toString (object, true), before);
}

TEST_F (SavedInputs, linksInsideARunFolderCannotReachOtherFiles)
{
    // Both links sit inside the run folder, so their path text lies within the storage root while
    // their targets do not. A comparison of path text alone would accept them.
    ASSERT_TRUE (outside.getChildFile ("secret.wav").createSymbolicLink (run.getChildFile ("inputs/linked.wav"), true));
    ASSERT_TRUE (outside.createSymbolicLink (run.getChildFile ("inputs/sub"), true));
    EXPECT_EQ (resolve ("path", "/x/inputs/linked.wav"), "! Missing saved input: linked.wav");
    // Here the file is an ordinary one and a folder on the way to it is the link, so looking at
    // the last name alone would not be enough.
    EXPECT_EQ (resolve ("path", "{root}/runs/T1/inputs/sub/secret.wav"), "! Missing saved input: secret.wav");
    // A folder is no input either.
    run.getChildFile ("inputs/folder.wav").createDirectory();
    // The name exists in the inputs folder but belongs to a folder, and it is reported as missing
    // like an absent file.
    EXPECT_EQ (resolve ("path", "/x/inputs/folder.wav"), "! Missing saved input: folder.wav");
}

TEST_F (SavedInputs, aRunFolderCopiedToAnotherRootResolvesItsOwnCopies)
{
    // This root takes the place of the storage root in the calls below. Stored paths still point
    // to the first root, as they do after a run folder is copied elsewhere.
    const auto otherRoot = lab::test::makeTempFolder ("other-root");
    const auto copied = otherRoot.getChildFile ("recycled/T1");
    ASSERT_TRUE (copied.getParentDirectory().createDirectory());
    ASSERT_TRUE (run.copyDirectoryTo (copied));
    // The copy's text is changed so that the content tells it from the original, which still
    // exists under its stored path.
    writeTextFile (copied.getChildFile ("inputs/source.wav"), "copied source");

    auto source = juce::JSON::parse ("{}");
    lab::setJsonProperty (source, "path", run.getChildFile ("inputs/source.wav").getFullPathName());
    auto slot = juce::JSON::parse ("{}");
    lab::setJsonProperty (slot, "preset_path", run.getChildFile ("initial-state-0.bin").getFullPathName());
    // The copied folder serves as both pass folder and run folder, and the other root is the
    // boundary for the result.
    lab::resolveSavedInput (source, "path", copied, copied, true, otherRoot);
    lab::resolveSavedInput (slot, "preset_path", copied, copied, true, otherRoot);
    EXPECT_EQ (juce::File (lab::jsonString (source, "path", {})).loadFileAsString(), "copied source");
    EXPECT_EQ (juce::File (lab::jsonString (slot, "preset_path", {})), copied.getChildFile ("initial-state-0.bin"));

    // Without its own copy the stored path lies outside that root: missing, although it exists.
    copied.getChildFile ("initial-state-0.bin").deleteFile();
    // The earlier call replaced this path with the copy's, so the original path has to be stored
    // again before the second attempt.
    lab::setJsonProperty (slot, "preset_path", run.getChildFile ("initial-state-0.bin").getFullPathName());
    EXPECT_EQ (errorOf ([&] { lab::resolveSavedInput (slot, "preset_path", copied, copied, true, otherRoot); }),
               "Missing saved input: initial-state-0.bin");
}

TEST_F (SavedInputs, copiesAreBoundedByTheirLimit)
{
    const auto destination = root.getChildFile ("prepared");
    // The input is exactly 1000 bytes, so a limit of 1000 accepts it and 999 refuses it.
    const auto input = sparseFile (run.getChildFile ("inputs/big.wav"), 1000);

    // The destination folder has not been created by the test: the copy makes it. The third
    // argument names the new file, independently of the source, as the "state-0.bin" copy shows.
    const auto copy = lab::copySavedInput (destination, input.getFullPathName(), "big.wav", 1000);
    EXPECT_EQ (copy, destination.getChildFile ("big.wav"));
    EXPECT_EQ (copy.getSize(), 1000);
    EXPECT_EQ (lab::copySavedInput (destination, input.getFullPathName(), "state-0.bin", 1000).getSize(), 1000);

    // Errors about the source name the source file, "big.wav", and not the requested target
    // "x.wav". An absent source shares this message with one over the limit.
    EXPECT_EQ (errorOf ([&] { lab::copySavedInput (destination, input.getFullPathName(), "x.wav", 999); }),
               "Missing or oversized saved input: big.wav");
    EXPECT_EQ (errorOf ([&] { lab::copySavedInput (destination, run.getChildFile ("gone.wav").getFullPathName(), "x", 10); }),
               "Missing or oversized saved input: gone.wav");
    // The name would lead out of the destination to escape.wav in the root. This error names the
    // target, since the source itself is fine.
    EXPECT_EQ (errorOf ([&] { lab::copySavedInput (destination, input.getFullPathName(), "../escape.wav", 1000); }),
               "Cannot copy saved input: ../escape.wav");
    // A refused copy must leave nothing behind, neither outside the destination nor under the
    // requested name inside it.
    EXPECT_FALSE (root.getChildFile ("escape.wav").exists());
    EXPECT_FALSE (destination.getChildFile ("x.wav").exists());

    // A destination that cannot be a folder.
    const auto blocked = writeTextFile (root.getChildFile ("blocked"), "file");
    // The source and limit are the ones accepted above, so the plain file in the folder's place is
    // the sole cause of the failure.
    EXPECT_EQ (errorOf ([&] { lab::copySavedInput (blocked, input.getFullPathName(), "big.wav", 1000); }),
               "Cannot copy saved input: big.wav");
}

// Only a zero behind a decimal point is dropped: 120.0 becomes "120" and keeps the zero that
// belongs to the number, while 92.5 and 0.25 stay whole.
TEST (SavedInputNumbers, compactNumberTextDropsATrailingPointZero)
{
    EXPECT_EQ (lab::compactNumberText (120.0), "120");
    EXPECT_EQ (lab::compactNumberText (92.5), "92.5");
    // An integer has no decimal point to remove and passes through as it is.
    EXPECT_EQ (lab::compactNumberText (4), "4");
    // A number read from JSON arrives as a dynamic value holding a double, and its text must match
    // that of a plain 1.
    EXPECT_EQ (lab::compactNumberText (juce::JSON::parse ("[1.0]")[0]), "1");
    EXPECT_EQ (lab::compactNumberText (0.25), "0.25");
}
} // namespace
