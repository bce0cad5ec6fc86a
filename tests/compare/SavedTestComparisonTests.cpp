/*
 * Runs the comparison of two saved tests on real folders and checks the files, the report and the
 * failures it leaves. The helpers write saved tests with small recordings; compareSavedTests then
 * makes a new folder under runsFolder(), puts the copies and results there, and fills the report
 * passed by reference. Tests of refused input list that shared folder before and after, because a
 * failed comparison must leave nothing in it. Smaller tests cover the labels, the compatibility
 * rules and the choice of recording, and the last one runs the comparison on a worker thread that
 * posts its outcome to a screen.
 */
#include "CompareTestSupport.h"

#include "model/RunFolderFiles.h"
#include "runcontrol/CompareWorker.h"
#include "runcontrol/ReportText.h"
#include "runcontrol/SavedTestComparison.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <csignal>
#include <regex>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace lab::test;

namespace
{
// The rate is stored in the report as well as in the WAV header, and savedTestWithRecording passes
// the same value to both, so the two agree.
juce::var testReport (const juce::String& pluginName, const juce::String& mode = "offline", double rate = 48000.0)
{
    return object ({ { "schema_version", 1 },
                     { "mode", mode },
                     { "status", "measured" },
                     { "plugin_name", pluginName },
                     { "result", object ({ { "sample_rate", rate },
                                           { "block_size", 256 },
                                           { "timing", object ({ { "p99_ms", 0.25 }, { "max_ms", 1.5 } }) } }) },
                     { "analysis", object ({ { "duration_seconds", 0.1 }, { "peak_dbfs", array ({ -6.0, -3.5 }) } }) } });
}

// A saved test with an output.wav of the given shape (channels 0: no recording).
juce::File savedTestWithRecording (const juce::String& name, const juce::String& pluginName, int channels,
                                   int frames, double rate)
{
    // The report is written even without a recording, so a folder made with 0 channels is still a
    // saved test that can be compared by name.
    const auto folder = makeSavedTest (name, testReport (pluginName, "offline", rate));
    if (channels > 0)
        writeRecording (folder.getChildFile (lab::runFiles::output), channels, frames, rate);
    return folder;
}

bool hasFile (const juce::File& folder, const char* path)
{
    return folder.getChildFile (path).existsAsFile();
}

// A mono 8-bit PCM WAV whose header declares `frames` frames; the file is sparse.
juce::File sparseWav (const juce::File& file, juce::int64 frames)
{
    juce::MemoryOutputStream header;
    // One channel of one byte per sample makes the byte count equal to the frame count. It has to
    // fit the 32-bit size field of a WAV header.
    const auto dataBytes = (juce::uint32) frames;
    header.write ("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: the 44-byte header counts as 36, plus the
    // data.
    header.writeInt ((int) (36 + dataBytes));
    header.write ("WAVEfmt ", 8);
    header.writeInt (16);
    header.writeShort (1);      // PCM
    header.writeShort (1);      // mono
    header.writeInt (48000);
    header.writeInt (48000);    // bytes per second
    header.writeShort (1);      // block align
    header.writeShort (8);      // bits
    header.write ("data", 4);
    header.writeInt ((int) dataBytes);
    file.getParentDirectory().createDirectory();
    EXPECT_TRUE (file.replaceWithData (header.getData(), header.getDataSize()));
    // Extending the file with truncate sets its length without writing the samples, so a very long
    // recording costs almost no disk space or time. The length must match the header, or the file
    // would be refused as damaged instead of as too long.
    EXPECT_EQ (::truncate (file.getFullPathName().toRawUTF8(), (off_t) (44 + frames)), 0);
    return file;
}

juce::AudioBuffer<float> readWav (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    // An unreadable file gives a buffer with no channels, which the shape checks of the caller
    // then report.
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    return audio;
}
} // namespace

TEST (SavedTestComparison, aTestComparedWithItselfLeavesAZeroResidual)
{
    // The same folder serves as reference and candidate. 4800 frames at 48000 Hz last 0.1 seconds.
    const auto run = savedTestWithRecording ("20260101-120000-Diagnostic-Synth-aaaa0000", "Diagnostic Synth", 2, 4800, 48000.0);
    run.getChildFile (lab::runFiles::midiTimeline).replaceWithText ("{}");

    juce::var report;
    const auto folder = lab::compareSavedTests (run, run, runsFolder(), report);

    EXPECT_EQ (folder.getParentDirectory(), runsFolder());
    // The name is a date, a time, the label and eight hexadecimal digits.
    EXPECT_TRUE (std::regex_match (folder.getFileName().toStdString(),
                                   std::regex (R"(\d{8}-\d{6}-Compare-Diagnostic-Synth-[0-9a-f]{8})")))
        << folder.getFileName();

    // Joining the keys checks their order as well as their presence. The analysis key belongs to a
    // comparison that made a residual; the next test expects it to be absent.
    EXPECT_EQ (keysOf (report).joinIntoString (","),
               "schema_version,platform,created_at,mode,status,plugin_name,test_name,manifest,comparison,"
               "runs_comparison,analysis");
    EXPECT_EQ (report["platform"].toString(), "Linux desktop");
    EXPECT_EQ (report["mode"].toString(), "compare_runs");
    EXPECT_EQ (report["status"].toString(), "measured");
    EXPECT_EQ (report["plugin_name"].toString(), "Diagnostic Synth");
    EXPECT_EQ (report["test_name"].toString(), "Compare: Diagnostic Synth vs Diagnostic Synth");
    // Objects in juce::var are equal only when they are the same object, so the contents are
    // compared as JSON text. Property order counts in that text.
    EXPECT_EQ (juce::JSON::toString (report["manifest"], true),
               juce::JSON::toString (object ({ { "version", 1 },
                                               { "mode", "compare_runs" },
                                               { "target", "Diagnostic Synth" },
                                               { "reference_id", run.getFileName() },
                                               { "candidate_id", run.getFileName() } }),
                                     true));

    const auto comparison = report["comparison"];
    EXPECT_EQ (comparison["status"].toString(), "identical");
    // Silence has no finite dB value: the text says the residual cancelled, not that it is unknown.
    EXPECT_TRUE (lab::reportText (report).contains ("NULL TEST (A - B): IDENTICAL\nResidual peak: -inf / -inf dBFS\n"
                                                    "Different samples: 0\nFirst difference sample: none\n"))
        << lab::reportText (report);
    EXPECT_TRUE ((bool) comparison["exact_match"]);
    EXPECT_EQ ((int) comparison["different_samples"], 0);
    EXPECT_EQ (report["runs_comparison"]["metrics_delta"].size(), 15);
    // Both sides read the same report, so the metric cancels exactly and needs no tolerance.
    EXPECT_EQ ((double) report["runs_comparison"]["metrics_delta"][0]["delta"], 0.0);

    // The names are spelled out here, so a changed runFiles constant fails this check instead of
    // being followed by it.
    for (const auto* path : { "reference/output.wav", "reference/midi-timeline.json", "candidate/output.wav",
                              "candidate/midi-timeline.json", "null.wav", "null-analysis.svg", "analysis.json",
                              "comparison.json", "mobile-report.json" })
        EXPECT_TRUE (hasFile (folder, path)) << path;

    const auto residual = readWav (folder.getChildFile (lab::runFiles::nullResidual));
    EXPECT_EQ (residual.getNumChannels(), 2);
    EXPECT_EQ (residual.getNumSamples(), 4800);
    // Equal samples subtract to exactly zero, so a tolerance would only hide a fault in the
    // subtraction.
    EXPECT_EQ (residual.getMagnitude (0, residual.getNumSamples()), 0.0f);

    // The saved report must say the same as the one handed back to the caller, after a round trip
    // through the JSON parser.
    EXPECT_EQ (juce::JSON::toString (lab::readJsonFile (folder.getChildFile (lab::runFiles::mobileReport)), true),
               juce::JSON::toString (report, true));
}

TEST (SavedTestComparison, whatWasNotComparedIsNotReportedAsMeasured)
{
    // Values that vary against a fixed reference of 480 frames at 48000 Hz. The comparison status
    // and the report status are separate columns because they can differ: captures of 480 and 479
    // frames give an invalid comparison but an inconclusive report.
    struct Case
    {
        const char* name;
        int referenceChannels, candidateChannels;   // 0: no recording
        int candidateFrames;
        double candidateRate;
        const char* comparisonStatus;
        const char* reason;
        const char* reportStatus;
    };
    const Case cases[] {
        { "rates", 2, 2, 480, 44100.0, "incompatible",
          "Sample rates differ (48000 Hz vs 44100 Hz); comparison does not resample evidence", "incompatible" },
        { "channels", 1, 2, 480, 48000.0, "incompatible",
          "Channel counts differ (1 vs 2); comparison does not remix evidence", "incompatible" },
        { "missing", 2, 0, 480, 48000.0, "unavailable",
          "One or both saved tests do not contain a comparable WAV recording", "unavailable" },
        { "lengths", 2, 2, 479, 48000.0, "invalid", "Captures must have the same nonempty channel/frame shape.",
          "inconclusive" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto a = savedTestWithRecording (juce::String ("a-") + c.name, "Diagnostic Synth", c.referenceChannels, 480, 48000.0);
        const auto b = savedTestWithRecording (juce::String ("b-") + c.name, "Diagnostic Gain", c.candidateChannels,
                                               c.candidateFrames, c.candidateRate);
        juce::var report;
        const auto folder = lab::compareSavedTests (a, b, runsFolder(), report);

        EXPECT_EQ (report["comparison"]["status"].toString(), c.comparisonStatus);
        EXPECT_EQ (report["comparison"]["reason"].toString(), c.reason);
        EXPECT_FALSE ((bool) report["comparison"]["exact_match"]);
        EXPECT_EQ (report["status"].toString(), c.reportStatus);
        // The evidence text gives the reason; it shows no levels of a residual that was never made.
        const auto shown = lab::reportText (report);
        // The reason must follow the heading directly and lead straight into the alignment note,
        // which leaves no room for level lines between them.
        EXPECT_TRUE (shown.contains ("NULL TEST (A - B): " + juce::String (c.comparisonStatus).toUpperCase() + "\n"
                                     + c.reason + "\nNo time alignment"))
            << shown;
        EXPECT_FALSE (shown.contains ("Residual peak")) << shown;
        EXPECT_FALSE (report.hasProperty ("analysis"));
        for (const auto* path : { "null.wav", "null-analysis.svg", "analysis.json" })
            EXPECT_FALSE (hasFile (folder, path)) << path;

        // Every reference in the table has a recording, so the candidate alone decides this.
        const bool bothRecorded = c.candidateChannels > 0;
        // comparison.json is written even for incompatible or invalid pairs, as long as there were
        // two recordings to look at.
        EXPECT_EQ (hasFile (folder, lab::runFiles::comparison), bothRecorded);
        EXPECT_TRUE (hasFile (folder, "reference/output.wav"));
        // A candidate without a recording gets no folder at all, while the reference is still
        // copied.
        EXPECT_EQ (folder.getChildFile ("candidate").exists(), bothRecorded);
        EXPECT_TRUE (hasFile (folder, lab::runFiles::mobileReport));
    }
}

TEST (SavedTestComparison, recordingsBeyondTheBoundsOrDamagedFailTheComparison)
{
    const auto good = savedTestWithRecording ("good", "Diagnostic Synth", 2, 480, 48000.0);

    // Five channels against two would also be a channel mismatch, but the limit is checked first:
    // the comparison throws instead of returning an incompatible result.
    const auto manyChannels = savedTestWithRecording ("channels", "Diagnostic Synth", 5, 480, 48000.0);
    const auto long_ = makeSavedTest ("long", testReport ("Diagnostic Synth"));
    // One frame over the limit is the smallest recording that must be refused.
    sparseWav (long_.getChildFile (lab::runFiles::output), lab::maxComparedFrames + 1);

    const auto truncated = savedTestWithRecording ("truncated", "Diagnostic Synth", 2, 4800, 48000.0);
    const auto wav = truncated.getChildFile (lab::runFiles::output);
    // Cutting the file in half leaves the header as it was, so the data chunk still declares the
    // full length.
    ASSERT_EQ (::truncate (wav.getFullPathName().toRawUTF8(), (off_t) (wav.getSize() / 2)), 0);

    const auto garbage = makeSavedTest ("garbage", testReport ("Diagnostic Synth"));
    garbage.getChildFile (lab::runFiles::output).replaceWithText ("not a wav file");

    struct Case
    {
        juce::File reference, candidate;
        const char* message;
    };
    // The damaged and oversized recordings appear on both sides of the table, since reference and
    // candidate each need the check.
    const Case cases[] {
        { good, manyChannels, "Saved audio exceeds bounded comparison limit" },
        { long_, good, "Saved audio exceeds bounded comparison limit" },
        // A WAV whose data chunk runs past its end is refused when it is opened.
        { good, truncated, "Cannot decode saved WAV recordings for comparison" },
        { truncated, good, "Cannot decode saved WAV recordings for comparison" },
        { good, garbage, "Cannot decode saved WAV recordings for comparison" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.reference.getFileName() + " vs " + c.candidate.getFileName());
        // The full listing is kept, not just a count, so a folder that was replaced by another
        // would show up too.
        const auto before = runsFolder().findChildFiles (juce::File::findDirectories, false);
        juce::var report;
        EXPECT_EQ (exceptionMessageOf ([&] { lab::compareSavedTests (c.reference, c.candidate, runsFolder(), report); }), c.message);
        // A failed comparison must leave the caller's report as it was, without a half-filled
        // result.
        EXPECT_TRUE (report.isVoid());

        // The folder made before the failure is removed with the copies.
        EXPECT_EQ (runsFolder().findChildFiles (juce::File::findDirectories, false), before);
    }
}

TEST (SavedTestComparison, aCopyThatFailsFailsTheComparison)
{
    // The candidate's recording (a JUNK chunk makes it 8 MiB) or its timeline is larger than the
    // process may write (RLIMIT_FSIZE, as on a full disk), while everything else of the comparison
    // fits: the copy fails and the comparison must not be written without it.
    constexpr int junkBytes = 8 * 1024 * 1024;
    // Rebuilds the WAV with a JUNK chunk in front of its own chunks. WAV readers skip chunks they
    // do not know, so the file grows but its samples stay the same.
    const auto withJunk = [] (const juce::File& wav)
    {
        juce::MemoryBlock bytes;
        EXPECT_TRUE (wav.loadFileAsData (bytes));
        juce::MemoryOutputStream out;
        out.write ("RIFF", 4);
        // The old RIFF size is the file size less 8. The new chunk adds 8 bytes of header and its
        // contents, hence the - 8 + 8 + junkBytes.
        out.writeInt ((int) bytes.getSize() - 8 + 8 + junkBytes);
        out.write ("WAVE", 4);
        out.write ("JUNK", 4);
        out.writeInt (junkBytes);
        out.writeRepeatedByte (0, junkBytes);
        // The first 12 bytes, RIFF, the size and WAVE, were written anew above, so the copy starts
        // at the first chunk after them.
        out.write (static_cast<const char*> (bytes.getData()) + 12, bytes.getSize() - 12);
        EXPECT_TRUE (wav.replaceWithData (out.getData(), out.getDataSize()));
    };
    const auto good = savedTestWithRecording ("small", "Diagnostic Synth", 2, 480, 48000.0);
    const auto bigRecording = savedTestWithRecording ("big-recording", "Diagnostic Synth", 2, 480, 48000.0);
    withJunk (bigRecording.getChildFile (lab::runFiles::output));
    const auto bigTimeline = savedTestWithRecording ("big-timeline", "Diagnostic Synth", 2, 480, 48000.0);
    // Leading spaces are legal in JSON, so the timeline stays a valid empty object at 8 MiB plus
    // two bytes.
    ASSERT_TRUE (bigTimeline.getChildFile (lab::runFiles::midiTimeline).replaceWithText (juce::String::repeatedString (" ", junkBytes) + "{}"));

    // Both still compare while nothing limits the writes.
    for (const auto& candidate : { bigRecording, bigTimeline })
    {
        juce::var report;
        const auto folder = lab::compareSavedTests (good, candidate, runsFolder(), report);
        // Shows that the padding alone does no harm, so the failures below come from the write
        // limit.
        EXPECT_EQ (report["comparison"]["status"].toString(), "identical");
        folder.deleteRecursively();
    }

    struct Case
    {
        juce::File candidate;
        const char* message;
    };
    for (const auto& c : { Case { bigRecording, "Cannot copy pass audio" }, Case { bigTimeline, "Cannot copy pass MIDI timeline" } })
    {
        SCOPED_TRACE (c.candidate.getFileName());
        const auto before = runsFolder().findChildFiles (juce::File::findDirectories, false);
        rlimit previous {};
        ASSERT_EQ (::getrlimit (RLIMIT_FSIZE, &previous), 0);
        // The default action of SIGXFSZ ends the process. With the signal ignored, a write beyond
        // the limit fails with an error that the copy can report.
        const auto previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        // Starting from the previous values keeps the hard limit. Only the soft limit is lowered,
        // so the process may raise it again afterwards.
        rlimit limited = previous;
        // 6 MiB lies between the 8 MiB files and the small ones, so the padded copy fails while
        // the other files can still be written.
        limited.rlim_cur = 6 * 1024 * 1024;
        ASSERT_EQ (::setrlimit (RLIMIT_FSIZE, &limited), 0);
        juce::var report;
        // The message is kept and checked later, because the limit covers the whole process: it
        // and the signal handler are put back before any expectation runs. Catching the exception
        // here makes sure those lines are reached.
        const auto message = exceptionMessageOf ([&] { lab::compareSavedTests (good, c.candidate, runsFolder(), report); });
        ::setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);

        EXPECT_EQ (message, c.message);
        EXPECT_TRUE (report.isVoid());
        EXPECT_EQ (runsFolder().findChildFiles (juce::File::findDirectories, false), before);
    }
}

TEST (SavedTestComparison, onlyRegularFilesInsideTheStorageRootAreCopiedOrDecoded)
{
    // A run folder copied in from elsewhere links its recording and timeline to files outside the
    // storage root, or holds a named pipe in their place.
    const auto outside = juce::File::createTempFile ("outside");
    ASSERT_TRUE (outside.createDirectory());
    // Valid audio with the same shape as the good recording, so a link that was followed would
    // show up as a compared candidate.
    const auto outsideWav = writeRecording (outside.getChildFile ("secret.wav"), 2, 480, 48000.0);
    ASSERT_TRUE (outside.getChildFile ("secret.json").replaceWithText ("{\"secret\": true}"));

    const auto good = savedTestWithRecording ("good-link", "Diagnostic Synth", 2, 480, 48000.0);
    const auto linked = makeSavedTest ("linked", testReport ("Diagnostic Synth"));
    ASSERT_TRUE (outsideWav.createSymbolicLink (linked.getChildFile (lab::runFiles::output), true));
    const auto linkedTimeline = savedTestWithRecording ("linked-timeline", "Diagnostic Synth", 2, 480, 48000.0);
    ASSERT_TRUE (outside.getChildFile ("secret.json").createSymbolicLink (linkedTimeline.getChildFile (lab::runFiles::midiTimeline), true));
    const auto piped = makeSavedTest ("piped", testReport ("Diagnostic Synth"));
    // Opening a pipe for reading waits until something opens it for writing. Nothing does here, so
    // an attempt to copy or decode it would hang the test.
    ASSERT_EQ (::mkfifo (piped.getChildFile (lab::runFiles::output).getFullPathName().toRawUTF8(), 0600), 0);

    struct Case
    {
        juce::File candidate;
        const char* status;
    };
    // A refused recording leaves nothing to compare, but a refused timeline is just left out: that
    // candidate's own recording still matches the reference.
    const Case cases[] { { linked, "unavailable" }, { piped, "unavailable" }, { linkedTimeline, "identical" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.candidate.getFileName());
        juce::var report;
        const auto folder = lab::compareSavedTests (good, c.candidate, runsFolder(), report);
        EXPECT_EQ (report["comparison"]["status"].toString(), c.status);
        EXPECT_TRUE (hasFile (folder, "reference/output.wav"));
        EXPECT_EQ (hasFile (folder, "candidate/output.wav"), juce::String (c.status) != "unavailable");
        // This matters for linkedTimeline, the one candidate with a timeline entry. The comparison
        // succeeds and still must not bring in the outside file.
        EXPECT_FALSE (folder.getChildFile ("candidate").getChildFile (lab::runFiles::midiTimeline).exists());
    }

    // A report linked to a good one outside reads as missing, and the refused comparison leaves
    // no folder behind.
    const auto outsideReport = outside.getChildFile ("report.json");
    lab::writeJsonFileAtomically (outsideReport, testReport ("Diagnostic Synth"));
    const auto linkedReport = savedTestWithRecording ("linked-report", "Diagnostic Synth", 2, 480, 48000.0);
    const auto reportFile = linkedReport.getChildFile (lab::runFiles::mobileReport);
    // The real report is deleted first and the link then takes its place. The recording stays
    // valid, so the report is the one thing wrong with this test.
    ASSERT_TRUE (reportFile.deleteFile() && outsideReport.createSymbolicLink (reportFile, true));
    const auto folders = runsFolder().findChildFiles (juce::File::findDirectories, false).size();
    juce::var report;
    // The message names the path inside the saved test, not the target of the link.
    EXPECT_EQ (juce::String (exceptionMessageOf ([&] { lab::compareSavedTests (good, linkedReport, runsFolder(), report); })),
               "File not found: " + reportFile.getFullPathName());
    EXPECT_EQ (runsFolder().findChildFiles (juce::File::findDirectories, false).size(), folders);
    outside.deleteRecursively();
}

TEST (SavedTestComparison, labelsNameBothPlugins)
{
    // The display label keeps names whole, while the file label is shortened: the long name is cut
    // to the 22 characters of A-very-long-plug-in-na.
    struct Case
    {
        juce::var reference, candidate;
        const char* display;
        const char* file;
    };
    // Equal names collapse into one label. The second pair keeps its "vs" although both short
    // forms are Diagnostic, so the full names decide. Reports without a plug-in name, even a void
    // one, fall back to Plug-in on both sides and then collapse as well.
    const Case cases[] {
        { testReport ("Diagnostic Synth"), testReport ("Diagnostic Synth"), "Diagnostic Synth", "Diagnostic-Synth" },
        { testReport ("Diagnostic Synth"), testReport ("Diagnostic Gain"), "Diagnostic Synth vs Diagnostic Gain",
          "Diagnostic-vs-Diagnostic" },
        { testReport ("A very long plug-in name indeed"), testReport ("A very long plug-in name indeed"),
          "A very long plug-in name indeed", "A-very-long-plug-in-na" },
        { object ({ { "mode", "offline" } }), juce::var(), "Plug-in", "Plug-in" },
    };
    for (const auto& c : cases)
    {
        const auto names = lab::comparisonNames (c.reference, c.candidate);
        EXPECT_EQ (names.displayLabel, c.display);
        EXPECT_EQ (names.fileLabel, c.file);
    }

    // Zero channels means no recordings: the folder and its labels depend on the reports alone,
    // and with nothing to copy there is no reference folder.
    const auto a = savedTestWithRecording ("a", "Diagnostic Synth", 0, 0, 48000.0);
    const auto b = savedTestWithRecording ("b", "Diagnostic Gain", 0, 0, 48000.0);
    juce::var report;
    const auto folder = lab::compareSavedTests (a, b, runsFolder(), report);
    EXPECT_TRUE (folder.getFileName().contains ("-Compare-Diagnostic-vs-Diagnostic-"));
    EXPECT_EQ (report["plugin_name"].toString(), "Diagnostic Synth vs Diagnostic Gain");
    EXPECT_EQ (report["test_name"].toString(), "Compare: Diagnostic Synth vs Diagnostic Gain");
    EXPECT_FALSE (folder.getChildFile ("reference").exists());
}

TEST (SavedTestComparison, compatibilityOfTwoRecordings)
{
    // The table below refers to these buffers without copying them, so they have to stay alive as
    // long as it does.
    juce::AudioBuffer<float> mono (1, 64), stereo (2, 64);
    mono.clear();
    stereo.clear();
    struct Case
    {
        const juce::AudioBuffer<float>& reference;
        double referenceRate;
        const juce::AudioBuffer<float>& candidate;
        double candidateRate;
        const char* status;
        const char* reason;
    };
    // Rates are compared to the nearest whole hertz: 48000.4 counts as 48000 and passes, while
    // 48000.5 is shown as 48001 and is refused. A rate of zero or NaN is unavailable. The mono and
    // stereo pair with a zero rate reports the rate, so rates are checked before channels.
    const Case cases[] {
        { stereo, 48000.0, stereo, 48000.4, "identical", "" },
        { stereo, 48000.0, stereo, 48000.5, "incompatible",
          "Sample rates differ (48000 Hz vs 48001 Hz); comparison does not resample evidence" },
        { mono, 0.0, stereo, 48000.0, "incompatible", "Sample rates are unavailable; comparison does not resample evidence" },
        { stereo, 48000.0, stereo, std::nan (""), "incompatible",
          "Sample rates are unavailable; comparison does not resample evidence" },
        { mono, 44100.0, stereo, 44100.0, "incompatible", "Channel counts differ (1 vs 2); comparison does not remix evidence" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.reason);
        // Starts with a shape that no case expects, so a residual left untouched is noticed. It
        // must become 64 frames long after a comparison and empty after a refusal.
        juce::AudioBuffer<float> residual (3, 3);
        const auto comparison = lab::compareRecordings (c.reference, c.referenceRate, c.candidate, c.candidateRate, residual);
        EXPECT_EQ (comparison["status"].toString(), c.status);
        // An identical result may have no reason at all; the default turns that into the empty
        // text of the table.
        EXPECT_EQ (comparison.getProperty ("reason", "").toString(), c.reason);
        const bool compared = juce::String (c.status) != "incompatible";
        EXPECT_EQ (residual.getNumSamples(), compared ? 64 : 0);
        if (! compared)
        {
            // The exact list shows that a refused pair carries no measured values, such as a count
            // of different samples.
            EXPECT_EQ (keysOf (comparison).joinIntoString (","), "status,exact_match,alignment,gain_matching,reason");
        }
    }
}

TEST (SavedTestComparison, mainRecordingOfASavedTest)
{
    const auto run = lab::test::makeTempFolder ("run");
    const auto compare = object ({ { "mode", "compare" } });
    const auto offline = object ({ { "mode", "offline" } });
    // A default File is the answer when there is no recording to offer, whatever the mode.
    EXPECT_EQ (lab::savedTestRecording (run, compare), juce::File());
    EXPECT_EQ (lab::savedTestRecording (run, offline), juce::File());

    writeRecording (run.getChildFile (lab::runFiles::output), 1, 8, 48000.0);
    writeRecording (run.getChildFile ("online").getChildFile (lab::runFiles::output), 1, 8, 48000.0);
    // The output.wav in the run folder itself is present by now, but a compare test takes its
    // recording from a pass folder.
    EXPECT_EQ (lab::savedTestRecording (run, compare), run.getChildFile ("online").getChildFile (lab::runFiles::output));
    writeRecording (run.getChildFile ("offline").getChildFile (lab::runFiles::output), 1, 8, 48000.0);
    // With both passes recorded, the offline one is preferred to the online one.
    EXPECT_EQ (lab::savedTestRecording (run, compare), run.getChildFile ("offline").getChildFile (lab::runFiles::output));
    EXPECT_EQ (lab::savedTestRecording (run, offline), run.getChildFile (lab::runFiles::output));
    // A void report has no mode and is handled like a single-pass test.
    EXPECT_EQ (lab::savedTestRecording (run, juce::var()), run.getChildFile (lab::runFiles::output));
}

namespace
{
// The smallest component that compareWorker can report to: the template needs a compareFinished
// method, and the outcomes are kept in order of arrival.
struct ComparisonScreen : juce::Component
{
    void compareFinished (const lab::ComparisonOutcome& outcome) { outcomes.push_back (outcome); }
    std::vector<lab::ComparisonOutcome> outcomes;
};

// Runs one comparison to its end before returning. The outcome is still a pending message at that
// point, so the caller has to pump messages to see it. The thread holds a SafePointer, which turns
// null when the screen is destroyed.
void runWorker (ComparisonScreen* screen, juce::int64 generation, const juce::File& a, const juce::File& b)
{
    std::thread worker (lab::compareWorker<ComparisonScreen>, juce::Component::SafePointer<ComparisonScreen> (screen),
                        generation, a, b, runsFolder());
    worker.join();
}
} // namespace

TEST (CompareWorker, postsTheOutcomeToTheScreenThatStillExists)
{
    const auto a = savedTestWithRecording ("a", "Diagnostic Synth", 1, 480, 48000.0);
    // This folder is not created, so reading its report fails and the worker has an error to post.
    const auto missing = runsFolder().getChildFile ("missing");

    ComparisonScreen screen;
    runWorker (&screen, 7, a, a);
    // The first worker has been joined by now, so its message is queued first and the outcomes
    // arrive as 7, then 8.
    runWorker (&screen, 8, a, missing);
    // An ASSERT, because the lines below index both entries.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return screen.outcomes.size() == 2; }, 10000));

    const auto& done = screen.outcomes[0];
    // The number comes back unchanged, which lets a screen tell which request an outcome belongs
    // to.
    EXPECT_EQ (done.generation, 7);
    EXPECT_TRUE (done.folder.getChildFile (lab::runFiles::mobileReport).existsAsFile());
    EXPECT_TRUE (done.error.isEmpty());
    EXPECT_EQ (lab::comparisonStatusText (done), "Compared / Diagnostic Synth");

    const auto& failed = screen.outcomes[1];
    EXPECT_EQ (failed.generation, 8);
    // On failure the folder and the report stay empty, and the error text alone describes the
    // outcome.
    EXPECT_EQ (failed.folder, juce::File());
    EXPECT_TRUE (failed.report.isVoid());
    EXPECT_EQ (lab::comparisonStatusText (failed),
               "Compare failed: File not found: " + missing.getChildFile (lab::runFiles::mobileReport).getFullPathName());

    // A screen destroyed before the outcome arrives gets nothing, and nothing breaks.
    auto gone = std::make_unique<ComparisonScreen>();
    runWorker (gone.get(), 9, a, a);
    // The worker has finished but no messages have been pumped since, so the screen goes away
    // while its outcome is still waiting.
    gone.reset();
    // Gives the waiting message time to be delivered, which is when a dangling screen pointer
    // would be used.
    pumpMessages (50);
}
