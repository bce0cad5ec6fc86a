// The evidence ZIP: its name, its content read back by the framework's reader and by Python's
// zipfile, the refusals of what a ZIP without ZIP64 cannot hold, and no archive after a failure.
#include "imports/ImportTestSupport.h"

#include "model/RunFolderFiles.h"
#include "runcontrol/EvidenceExport.h"
#include "support/FileSizeLimit.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace
{
using lab::test::testStorageFolder;
using lab::test::writeTextFile;

// The name carries the plug-in's name in its file name form, "Diagnostic-Synth", which the naming
// cases below depend on.
constexpr const char* folderName = "20261226-120000-Diagnostic-Synth-1a2b3c4d";

// Gives the message of a failed export, or an empty string on success. An exception of another
// type passes through and fails the test.
juce::String exportError (const juce::File& runFolder, const juce::File& archive)
{
    try
    {
        lab::writeEvidenceZip (runFolder, archive);
    }
    catch (const std::runtime_error& e)
    {
        return e.what();
    }
    return {};
}

// Entry names and contents as the framework's reader sees them.
juce::StringPairArray readWithJuce (const juce::File& archive)
{
    // Keys keep the order in which they were added, so joining them also checks the order of
    // entries in the archive. A repeated name would overwrite its earlier value here; the Python
    // listing would still show it twice.
    juce::StringPairArray entries;
    juce::ZipFile zip (archive);
    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        std::unique_ptr<juce::InputStream> stream (zip.createStreamForEntry (i));
        entries.set (zip.getEntry (i)->filename, stream != nullptr ? stream->readEntireStreamAsString() : "<unreadable>");
    }
    return entries;
}

// Python's zipfile: the sorted entry names after a CRC check of every entry.
juce::String readWithPython (const juce::File& archive)
{
    // With "-c", the first argument after the script is sys.argv[1], the archive. testzip gives
    // the name of the first damaged entry or None, so damage prints a "BAD" line in place of the
    // listing.
    const juce::String script = "import sys, zipfile\n"
                                "z = zipfile.ZipFile(sys.argv[1])\n"
                                "bad = z.testzip()\n"
                                "print('BAD ' + bad if bad else '\\n'.join(sorted(z.namelist())))\n";
    juce::ChildProcess python;
    if (! python.start (juce::StringArray { "/usr/bin/python3", "-c", script, archive.getFullPathName() }))
        return "<python did not start>";
    // Reading to the end comes before asking for the exit code: a child that fills its output pipe
    // would otherwise wait for a reader. On failure the output is kept in the result to explain
    // it.
    const auto output = python.readAllProcessOutput().trim();
    return python.getExitCode() == 0 ? output : "<python failed> " + output;
}

// Lists plain files without descending. Comparing the whole list, not just testing for the
// archive, also catches a temporary file left beside it.
juce::StringArray leftoversIn (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false))
        names.add (file.getFileName());
    return names;
}

TEST (EvidenceZipName, folderNameUnlessThePluginNameAddsSomething)
{
    struct Case
    {
        const char* pluginName;
        const char* folder;
        const char* expected;
    };
    // The plug-in name is compared in its file name form and without regard to case: "DIAGNOSTIC
    // synth" is already in the folder name and adds nothing. "!!!" has no usable characters and
    // counts as empty. "Diagnostic Gain" is not in the folder name, so it goes in front with a
    // hyphen. The long comparison name is cut, here to the 26 characters
    // "Diagnostic-Synth-vs-Diagno".
    const Case cases[] {
        { "Diagnostic Synth", folderName, folderName },
        { "DIAGNOSTIC synth", folderName, folderName },
        { "", folderName, folderName },
        { "!!!", folderName, folderName },
        { "Diagnostic Synth vs Diagnostic Gain", "20261226-120000-Compare-Diagnostic-vs-Diagnostic-0a0b0c0d",
          "Diagnostic-Synth-vs-Diagno-20261226-120000-Compare-Diagnostic-vs-Diagnostic-0a0b0c0d" },
        { "Diagnostic Gain", folderName, "Diagnostic-Gain-20261226-120000-Diagnostic-Synth-1a2b3c4d" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (lab::evidenceZipBaseName (c.pluginName, c.folder), c.expected) << c.pluginName;

    // Archives go to "exports", beside "runs" and not inside the run folder, so an export cannot
    // pick up an earlier archive as evidence.
    const auto root = testStorageFolder();
    EXPECT_EQ (lab::evidenceZipFile (root, "Diagnostic Synth", root.getChildFile ("runs").getChildFile (folderName)),
               root.getChildFile ("exports").getChildFile (juce::String (folderName) + ".zip"));
}

TEST (EvidenceZipName, refusalsAtTheLimitsOfAZipWithoutZip64)
{
    // The cast comes before the shift: a 32-bit 1 cannot be shifted by 32 places. The result is
    // 4294967296.
    const auto gib4 = (juce::int64) 1 << 32;
    // Classic ZIP fields hold 32-bit sizes and a 16-bit entry count. 4294967295 bytes with 65535
    // files is the last accepted pair; one more of either is refused below, each with its own
    // message.
    EXPECT_EQ (lab::evidenceZipRefusal (gib4 - 1, 65535), "");
    EXPECT_EQ (lab::evidenceZipRefusal (0, 0), "");
    EXPECT_EQ (lab::evidenceZipRefusal (gib4, 1), "Evidence ZIP refused: the files sum to 4 GiB or more");
    EXPECT_EQ (lab::evidenceZipRefusal (0, 65536), "Evidence ZIP refused: more than 65,535 files");
}

class EvidenceZip : public testing::Test
{
protected:
    // Only the paths are set here. Each test creates the run folder itself, so it decides what the
    // folder holds.
    void SetUp() override
    {
        run = testStorageFolder().getChildFile ("runs").getChildFile (folderName);
        archive = lab::evidenceZipFile (testStorageFolder(), "Diagnostic Synth", run);
    }

    juce::File run, archive;
};

TEST_F (EvidenceZip, holdsExactlyTheRunFoldersFilesUnderTheirRelativePaths)
{
    // Random bytes hardly compress, so the archive has to carry real bulk, and the fixed seed
    // gives the same bytes on every run.
    juce::MemoryBlock noise (200000);
    juce::Random (7).fillBitsRandomly (noise.getData(), noise.getSize());
    ASSERT_TRUE (run.createDirectory());
    ASSERT_TRUE (run.getChildFile (lab::runFiles::output).replaceWithData (noise.getData(), noise.getSize()));
    writeTextFile (run.getChildFile (lab::runFiles::mobileReport), R"({"status":"measured"})");
    writeTextFile (run.getChildFile ("online").getChildFile (lab::runFiles::result), "{}");
    writeTextFile (run.getChildFile ("inputs/deep/state-0.bin"), "state");
    writeTextFile (run.getChildFile ("empty.txt"), "");
    // An empty folder gets no entry, which is why "no-files" is missing from both expected
    // listings.
    run.getChildFile ("no-files").createDirectory();
    // A link brought in with a copied folder exports nothing of the machine.
    const auto outside = lab::test::folderOutsideStorage ("outside");
    writeTextFile (outside.getChildFile ("secret.txt"), "secret");
    ASSERT_TRUE (outside.getChildFile ("secret.txt").createSymbolicLink (run.getChildFile ("link.txt"), true));
    ASSERT_TRUE (outside.createSymbolicLink (run.getChildFile ("linked-folder"), true));

    ASSERT_EQ (exportError (run, archive), "");

    const auto entries = readWithJuce (archive);
    EXPECT_EQ (entries.getAllKeys().joinIntoString (","),
               "empty.txt,inputs/deep/state-0.bin,mobile-report.json,online/result.json,output.wav");
    EXPECT_EQ (entries["inputs/deep/state-0.bin"], "state");
    EXPECT_EQ (entries["mobile-report.json"], R"({"status":"measured"})");
    // The audio entry is compared as raw bytes, since random data holds zero bytes that would end
    // a string early.
    juce::ZipFile zip (archive);
    std::unique_ptr<juce::InputStream> wav (zip.createStreamForEntry (*zip.getEntry ("output.wav")));
    ASSERT_NE (wav, nullptr);
    juce::MemoryBlock unpacked;
    wav->readIntoMemoryBlock (unpacked);
    EXPECT_EQ (unpacked, noise);

    EXPECT_EQ (readWithPython (archive),
               "empty.txt\ninputs/deep/state-0.bin\nmobile-report.json\nonline/result.json\noutput.wav");
    EXPECT_EQ (leftoversIn (archive.getParentDirectory()), juce::StringArray (archive.getFileName()));
}

TEST_F (EvidenceZip, exportingAgainReplacesTheArchiveAndAnEmptyFolderGivesNoEntries)
{
    run.createDirectory();
    // An empty run folder is no error: the result is a valid archive without entries, which Python
    // opens and lists as nothing.
    ASSERT_EQ (exportError (run, archive), "");
    EXPECT_EQ (juce::ZipFile (archive).getNumEntries(), 0);
    EXPECT_EQ (readWithPython (archive), "");

    writeTextFile (run.getChildFile (lab::runFiles::analysis), "{}");
    ASSERT_EQ (exportError (run, archive), "");
    EXPECT_EQ (readWithJuce (archive).getAllKeys(), juce::StringArray ("analysis.json"));
    EXPECT_EQ (leftoversIn (archive.getParentDirectory()), juce::StringArray (archive.getFileName()));
}

TEST_F (EvidenceZip, evidenceOf4GiBIsRefusedAndLeavesNoArchive)
{
    writeTextFile (run.getChildFile (lab::runFiles::result), "{}");
    // This first export leaves an archive in place, so the empty folder at the end shows that a
    // refused export removes the older archive too.
    ASSERT_EQ (exportError (run, archive), "");

    // The result file holds 2 bytes, so the sum is 2 + 4294967294 = 4294967296, exactly the first
    // refused size. The file is sparse and needs no such disk space.
    lab::test::sparseFile (run.getChildFile (lab::runFiles::output), ((juce::int64) 1 << 32) - 2);
    EXPECT_EQ (exportError (run, archive), "Evidence ZIP refused: the files sum to 4 GiB or more");
    EXPECT_TRUE (leftoversIn (archive.getParentDirectory()).isEmpty());
}

TEST_F (EvidenceZip, aWriteThatFailsHalfwayLeavesNoArchive)
{
    // 300000 random bytes cannot be packed into 65536, so the limit below is bound to be hit
    // during the write.
    juce::MemoryBlock noise (300000);
    juce::Random (3).fillBitsRandomly (noise.getData(), noise.getSize());
    ASSERT_TRUE (run.createDirectory());
    ASSERT_TRUE (run.getChildFile (lab::runFiles::output).replaceWithData (noise.getData(), noise.getSize()));
    // The export folder is made beforehand, so the failure comes from writing the archive and not
    // from creating its folder.
    archive.getParentDirectory().createDirectory();

    // Files of this process may not grow past 64 KiB while the archive is written.
    juce::String error;
    {
        // The inner block ends the limit's lifetime right after the export, before the checks run.
        lab::test::FileSizeLimit limit (65536);
        ASSERT_TRUE (limit.isActive());
        error = exportError (run, archive);
    }

    // Buffered data may fail when it is written or when the archive is completed, so either
    // message is right.
    EXPECT_TRUE (error == "Cannot write evidence ZIP" || error == "Cannot finalise ZIP") << error;
    EXPECT_TRUE (leftoversIn (archive.getParentDirectory()).isEmpty());
}

TEST_F (EvidenceZip, workerPostsItsOutcomeToTheMessageThread)
{
    writeTextFile (run.getChildFile (lab::runFiles::result), "{}");
    struct Outcome
    {
        bool delivered = false, onMessageThread = false;
        juce::File archive;
        juce::String error;
    };
    auto runWorker = [] (const juce::File& folder, const juce::File& target)
    {
        // The callback holds its own share of the outcome, so a delivery after the wait has timed
        // out still writes to living memory.
        auto outcome = std::make_shared<Outcome>();
        std::thread worker (lab::evidenceZipWorker, folder, target,
                            [outcome] (const juce::File& written, const juce::String& error)
                            {
                                outcome->delivered = true;
                                outcome->onMessageThread = juce::MessageManager::existsAndIsCurrentThread();
                                outcome->archive = written;
                                outcome->error = error;
                            });
        // The join ends the worker, not the delivery: the outcome is posted to this thread and
        // arrives only while messages are pumped. A direct call from the worker would leave
        // onMessageThread false.
        worker.join();
        EXPECT_TRUE (lab::test::pumpMessagesUntil ([&] { return outcome->delivered; }, 5000));
        return *outcome;
    };

    const auto done = runWorker (run, archive);
    EXPECT_TRUE (done.onMessageThread);
    EXPECT_EQ (done.archive, archive);
    EXPECT_EQ (done.error, "");
    EXPECT_EQ (readWithJuce (archive).getAllKeys(), juce::StringArray ("result.json"));

    // A plain file stands where the archive's parent folder would be, so that folder cannot be
    // created. The worker must pass the failure on as text, since an exception leaving a thread's
    // function ends the process.
    const auto blocked = writeTextFile (testStorageFolder().getChildFile ("blocked"), "a file");
    const auto failed = runWorker (run, blocked.getChildFile ("x.zip"));
    EXPECT_EQ (failed.error, "Cannot create export folder");
}
} // namespace
