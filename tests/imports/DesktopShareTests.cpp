// Revealing files in the file manager and opening links through an argument list, the workers'
// lower priority, and the import file dialog.
#include "imports/ImportTestSupport.h"

#include "platform/MobilePlatform.h"
#include "ui/ImportChooser.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace
{
using lab::test::writeTextFile;

// An opener in a folder of its own that records its argument count and arguments, one a line,
// into the record file there.
struct StubOpener
{
    // The member initialisers run in declaration order, so the tools folder exists before record
    // is derived from it. The script itself is written in the body because its text embeds the
    // record's full path.
    explicit StubOpener (const juce::String& folderName)
        : tools (lab::test::makeTempFolder (folderName)), record (tools.getChildFile ("record.txt"))
    {
        // The script writes to record.txt.part and then renames it. A rename shows the finished
        // file in one step, so a test that polls for record.txt cannot read half a record.
        const auto script = writeTextFile (tools.getChildFile ("stub-opener.sh"),
                                           "#!/bin/sh\n"
                                           "{ echo \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > '"
                                               + record.getFullPathName() + ".part'\n"
                                               "mv '" + record.getFullPathName() + ".part' '" + record.getFullPathName() + "'\n");
        // The opener is handed over as a program path, so the script needs the execute bit; its
        // first line names the shell that runs it.
        EXPECT_TRUE (script.setExecutePermission (true));
        opener = script.getFullPathName();
    }

    // The tests unpack this struct by structured binding, which follows declaration order: tools,
    // record, opener. Reordering these members would silently swap the two files there.
    juce::File tools, record;
    juce::String opener;
};

// Waits up to five seconds for the opener's record and gives its lines, the argument count first.
// Joined with "|", one argument /tmp/a reads "1|/tmp/a"; an argument split in two would start with
// "2|".
juce::StringArray recordedArguments (const juce::File& record)
{
    if (! lab::test::pumpMessagesUntil ([&] { return record.existsAsFile(); }, 5000))
        return { "<opener never ran>" };
    juce::StringArray lines;
    lines.addLines (record.loadFileAsString().trimEnd());
    // Deleting the record makes the next call wait for the next opener instead of reading this
    // one's result again. It also lets a test prove later that nothing more was started.
    record.deleteFile();
    return lines;
}

TEST (DesktopShare, revealsTheFolderThroughAnArgumentList)
{
    const StubOpener stub ("tools");
    const auto& [tools, record, opener] = stub;

    // A run folder name from outside: a shell would run what it holds.
    const auto folder = lab::test::makeTempFolder ("run $(touch pwned) `touch pwned2` \"q\" ;x");
    const auto archive = writeTextFile (folder.getChildFile ("evidence.zip"), "zip");

    // The two files lie in different folders, yet one argument is expected: the folder that holds
    // the first file. The record's leading "1" would show a second folder passed along with it.
    ASSERT_TRUE (lab::mobilePlatform::shareFiles ({ juce::URL (archive), juce::URL (tools) }, opener));
    EXPECT_EQ (recordedArguments (record).joinIntoString ("|"), "1|" + folder.getFullPathName());

    // A folder is revealed as itself, not through its parent as a file is.
    ASSERT_TRUE (lab::mobilePlatform::shareFiles ({ juce::URL (folder) }, opener));
    EXPECT_EQ (recordedArguments (record).joinIntoString ("|"), "1|" + folder.getFullPathName());

    // The embedded commands use relative names, so a shell would create the files in its working
    // directory. The likely ones are this process's directory, the revealed folder and its parent.
    for (const auto& base : { juce::File::getCurrentWorkingDirectory(), folder, folder.getParentDirectory() })
    {
        EXPECT_FALSE (base.getChildFile ("pwned").exists());
        EXPECT_FALSE (base.getChildFile ("pwned2").exists());
    }

    // Nothing to reveal: nothing is started.
    EXPECT_FALSE (lab::mobilePlatform::shareFiles ({}, opener));
    // A web address has no local file, and in the next case even the parent folder "gone" does not
    // exist, so there is no folder to fall back on.
    EXPECT_FALSE (lab::mobilePlatform::shareFiles ({ juce::URL ("https://example.invalid/a.zip") }, opener));
    EXPECT_FALSE (lab::mobilePlatform::shareFiles ({ juce::URL (folder.getChildFile ("gone/a.zip")) }, opener));
    // An opener started by mistake needs a moment to write its record. Without this wait the check
    // below could pass before the script had run.
    lab::test::pumpMessages (100);
    EXPECT_FALSE (record.exists());
}

TEST (DesktopShare, opensLinksThroughAnArgumentList)
{
    const StubOpener stub ("link tools");
    const auto& [tools, record, opener] = stub;

    // The first link holds characters a shell acts on: "&", ";", "$(" and backquotes. The link
    // must arrive as one argument, byte for byte, so it is compared with the untouched target.
    for (const juce::String target : { "https://example.invalid/a?b=$(touch pwned)&c=`touch pwned2`;x",
                                       "mailto:someone@example.invalid" })
    {
        ASSERT_TRUE (lab::mobilePlatform::openLink (target, opener));
        EXPECT_EQ (recordedArguments (record).joinIntoString ("|"), "1|" + target);
    }
    for (const auto& base : { juce::File::getCurrentWorkingDirectory(), tools })
    {
        EXPECT_FALSE (base.getChildFile ("pwned").exists());
        EXPECT_FALSE (base.getChildFile ("pwned2").exists());
    }

    EXPECT_FALSE (lab::mobilePlatform::openLink ({}, opener));
    lab::test::pumpMessages (100);
    EXPECT_FALSE (record.exists());
}

// The child processes of this process that have ended and not been reaped.
int defunctChildren()
{
    int count = 0;
    for (const auto& entry : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false))
    {
        // Process folders in /proc are named by their number; the other folders there, such as
        // "sys", are passed over.
        if (! entry.getFileName().containsOnly ("0123456789"))
            continue;
        // "pid (comm) state ppid ...": the name may hold spaces, the fields after its ')' do not.
        const auto stat = entry.getChildFile ("stat").loadFileAsString();
        const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false), " ", {});
        if (fields.size() > 1 && fields[0] == "Z" && fields[1].getIntValue() == (int) getpid())
            ++count;
    }
    return count;
}

TEST (DesktopShare, everyOpenerIsReapedWhenItEnds)
{
    const StubOpener stub ("reaped tools");
    const auto& [tools, record, opener] = stub;
    const auto folder = lab::test::makeTempFolder ("reaped run");
    ASSERT_EQ (defunctChildren(), 0);

    // The last opener of a session too: nothing started after it would reap it.
    ASSERT_TRUE (lab::mobilePlatform::shareFiles ({ juce::URL (folder) }, opener));
    EXPECT_EQ (recordedArguments (record).joinIntoString ("|"), "1|" + folder.getFullPathName());
    ASSERT_TRUE (lab::mobilePlatform::openLink ("https://example.invalid/", opener));
    EXPECT_EQ (recordedArguments (record).joinIntoString ("|"), "1|https://example.invalid/");
    EXPECT_TRUE (lab::test::pumpMessagesUntil ([] { return defunctChildren() == 0; }, 5000)) << defunctChildren();

    // An opener that cannot be run is not reported as started and leaves nothing behind.
    EXPECT_FALSE (lab::mobilePlatform::openLink ("https://example.invalid/", tools.getChildFile ("missing-opener").getFullPathName()));
    // This file exists but has no execute permission, which is a different failure from the
    // missing path above; both must come back as false.
    EXPECT_FALSE (lab::mobilePlatform::shareFiles ({ juce::URL (folder) }, writeTextFile (tools.getChildFile ("plain.txt"), "not a program").getFullPathName()));
    EXPECT_TRUE (lab::test::pumpMessagesUntil ([] { return defunctChildren() == 0; }, 5000)) << defunctChildren();
}

TEST (DesktopShare, lowerThreadPriorityLowersOnlyTheCallingThread)
{
    // On Linux the nice value belongs to a thread, and getpriority accepts a thread id here. The
    // lambda asks for the id on each call, so it reports on whichever thread runs it.
    const auto niceOfThisThread = [] { return getpriority (PRIO_PROCESS, (id_t) syscall (SYS_gettid)); };
    const auto mainBefore = niceOfThisThread();
    int before = 0, after = 0;
    std::thread worker ([&]
                        {
                            before = niceOfThisThread();
                            lab::mobilePlatform::lowerThreadPriority();
                            after = niceOfThisThread();
                        });
    // The join also orders the memory accesses: before and after are written by the worker and may
    // be read here without a lock.
    worker.join();
    // Nice values end at 19, so a start at 0 gives 5 and a start at 16 gives 19, not 21.
    EXPECT_EQ (after, juce::jmin (19, before + 5));
    EXPECT_GT (after, before);
    EXPECT_EQ (niceOfThisThread(), mainBefore);
}

TEST (ImportChooser, titlePatternsAndMidiFlag)
{
    using lab::ui::importChooserChoice;
    using Choice = lab::ui::ImportChooserChoice;
    // The slot index counts from zero and the title from one, so index 2 reads "Slot #3". For a
    // raw state the last argument changes nothing, as the next case shows with true.
    EXPECT_EQ (importChooserChoice (true, 2, false), (Choice { "Choose a raw plug-in state for Slot #3", "*.bin;*.state", false }));
    EXPECT_EQ (importChooserChoice (true, 0, true), (Choice { "Choose a raw plug-in state for Slot #1", "*.bin;*.state", false }));
    // Without a raw state the slot index 5 leaves no trace in the title, and the MIDI argument
    // selects both the patterns and the flag in the result.
    EXPECT_EQ (importChooserChoice (false, 5, true), (Choice { "Choose an audio or MIDI file", "*.mid;*.midi", true }));
    EXPECT_EQ (importChooserChoice (false, 5, false),
               (Choice { "Choose an audio or MIDI file", "*.wav;*.aif;*.aiff;*.flac;*.mp3", false }));
}

TEST (ImportChooser, theFrameworksDialogAnswersACancelWithAnEmptyUrl)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "no display (run through scripts/test.sh)";
    // The test finds and dismisses the dialog as a modal component of this process, which a native
    // dialog would not be.
    if (juce::FileChooser::isPlatformDialogAvailable())
        GTEST_SKIP() << "the desktop has a native file dialog";

    int answers = 0;
    // Starting from a non-empty URL means the final isEmpty check can pass only if the callback
    // assigned an empty one.
    juce::URL answer ("https://not-answered.invalid/");
    // The returned chooser is held until the test ends, so it is still alive when the answer
    // arrives through the message loop.
    auto chooser = lab::ui::launchImportChooser (lab::ui::importChooserChoice (true, 0, false),
                                                 [&] (const juce::URL& result)
                                                 {
                                                     ++answers;
                                                     answer = result;
                                                 });
    ASSERT_TRUE (lab::test::pumpMessagesUntil ([] { return juce::Component::getCurrentlyModalComponent() != nullptr; }, 5000));
    auto* dialog = dynamic_cast<juce::FileChooserDialogBox*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "Choose a raw plug-in state for Slot #1");

    // Zero is the modal result for a cancel. The answer follows through the message loop, so
    // messages are pumped before the count is checked.
    dialog->exitModalState (0);
    EXPECT_TRUE (lab::test::pumpMessagesUntil ([&] { return answers > 0; }, 5000));
    EXPECT_EQ (answers, 1);
    EXPECT_TRUE (answer.isEmpty());
}
} // namespace
