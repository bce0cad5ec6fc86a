/*
 * Checks which recordings of a run are offered for listening and which entry stays chosen when
 * that list changes. The listing tests fill temporary run folders with stub files, turn a small
 * JSON report into signals, filter these by folder and compare the outcome as rows of label and
 * path, so order counts as much as content. Files pile up while a test runs, so later expectations
 * rest on files made earlier. The selection rule and the lookup of a text editor's viewport are
 * checked without files.
 */
#include "runcontrol/AuditionSignals.h"

#include "model/RunFolderFiles.h"
#include "report/ReportTestSupport.h"
#include "widgets/TextEditorViewport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using lab::test::parsedJson;

// A failed ASSERT_TRUE leaves only this helper, not the test that called it, which then goes on
// with the file missing.
void touch (const juce::File& folder, const char* relativePath)
{
    const auto file = folder.getChildFile (relativePath);
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    // Four bytes are enough, because listing needs the file to be there and not to hold valid
    // audio.
    ASSERT_TRUE (file.replaceWithText ("RIFF"));
}

// "label = path inside the folder" for each listed signal, in order.
std::vector<std::string> listed (const juce::var& report, const juce::File& folder)
{
    std::vector<std::string> rows;
    // The report alone decides the candidates and their order; the folder then only removes those
    // without a recording.
    for (const auto& signal : lab::listedAuditionSignals (lab::auditionSignals (report), folder))
        rows.push_back ((signal.label + " = " + signal.file.getRelativePathFrom (folder)).toStdString());
    return rows;
}

using Rows = std::vector<std::string>;

TEST (AuditionSignals, listsTheRecordingsThatExist)
{
    const auto folder = lab::test::makeTempFolder ("run");

    const auto testRun = parsedJson (R"({"mode": "live"})");
    EXPECT_EQ (listed (testRun, folder), Rows {});
    touch (folder, lab::runFiles::dry);
    touch (folder, lab::runFiles::output);
    // The dry input was created first but comes second, so the order is not that of creation.
    EXPECT_EQ (listed (testRun, folder), (Rows { "Recorded output = output.wav", "Dry input = dry.wav" }));
    EXPECT_EQ (lab::listedAuditionSignals (lab::auditionSignals (testRun), folder)[0].file, folder.getChildFile (lab::runFiles::output));
    // A default juce::File names no folder, and the list must then be empty.
    EXPECT_EQ (listed (testRun, juce::File()), Rows {});

    // A compare run stopped in its online pass: no offline render and no residual.
    const auto compare = parsedJson (R"({"mode": "compare"})");
    // The output.wav and dry.wav made above still lie in the folder root. Compare mode must pass
    // over them and take its files from the subfolders.
    touch (folder, "online/output.wav");
    touch (folder, "online/dry.wav");
    ASSERT_TRUE (folder.getChildFile (lab::runFiles::nullResidual).createDirectory());   // a folder is no recording
    EXPECT_EQ (listed (compare, folder), (Rows { "Online recording = online/output.wav", "Dry input = online/dry.wav" }));
    touch (folder, "offline/output.wav");
    // The offline render was created last but goes between the online recording and the dry input.
    EXPECT_EQ (listed (compare, folder), (Rows { "Online recording = online/output.wav", "Offline render = offline/output.wav",
                                                 "Dry input = online/dry.wav" }));

    const auto comparison = parsedJson (R"({"mode": "compare_runs", "runs_comparison": {
        "reference": {"plugin_name": "Diagnostic Synth"}, "candidate": {"plugin_name": "ZOLV Test Gain"}}})");
    const auto other = lab::test::makeTempFolder ("comparison");
    touch (other, "reference/output.wav");
    touch (other, "candidate/output.wav");
    EXPECT_EQ (listed (comparison, other), (Rows { "Reference (A) / Diagnostic Synth = reference/output.wav",
                                                   "Candidate (B) / ZOLV Test Gain = candidate/output.wav" }));
    touch (other, lab::runFiles::nullResidual);
    EXPECT_EQ (listed (comparison, other).front(), "Null residual / A - B = null.wav");

    // Without the folder filter every candidate appears, and "Plug-in" fills in for the names this
    // report lacks.
    std::vector<std::string> labels;
    for (const auto& signal : lab::auditionSignals (parsedJson (R"({"mode": "compare_runs"})")))
        labels.push_back ((signal.label + " = " + signal.relativePath).toStdString());
    EXPECT_EQ (labels, (Rows { "Null residual / A - B = null.wav", "Reference (A) / Plug-in = reference/output.wav",
                               "Candidate (B) / Plug-in = candidate/output.wav" }));
}

TEST (AuditionSignals, recordingsLinkedOutOfTheRunFolderAreNotListed)
{
    const auto folder = lab::test::makeTempFolder ("run");
    const auto outside = lab::test::makeTempFolder ("outside");
    touch (outside, lab::runFiles::output);
    touch (folder, "online/output.wav");
    // createSymbolicLink is called on the target and takes the path of the new link, so the run
    // folder's output.wav points outside while its dry.wav points to online/output.wav.
    ASSERT_TRUE (outside.getChildFile (lab::runFiles::output).createSymbolicLink (folder.getChildFile (lab::runFiles::output), true));
    ASSERT_TRUE (folder.getChildFile ("online").getChildFile (lab::runFiles::output).createSymbolicLink (folder.getChildFile (lab::runFiles::dry), true));

    // The link out of the folder is left out; a link that stays inside it is listed.
    EXPECT_EQ (listed (parsedJson (R"({"mode": "live"})"), folder), Rows { "Dry input = dry.wav" });
}

TEST (AuditionSignals, keepsTheChosenSignalByLabelOrRole)
{
    const juce::StringArray comparison { "Null residual / A - B", "Reference (A) / New Synth", "Candidate (B) / New Gain" };
    const juce::StringArray testRun { "Recorded output", "Dry input" };
    struct Case
    {
        // A reference is enough even for the temporary StringArray in the last row: brace
        // initialisation of the aggregate extends its life to that of the table.
        const juce::StringArray& labels;
        const char* remembered;
        // Counts from 1, and 0 means no selection.
        int expected;
    };
    const Case cases[] {
        { comparison, "", 1 },                                // not kept: the first signal
        { comparison, "Candidate (B) / New Gain", 3 },        // the same label
        { comparison, "Reference (A) / Old Synth", 2 },       // the same role for another plug-in
        { comparison, "Candidate (B) / ", 3 },
        { comparison, "Dry input", 1 },                       // gone, and no role to keep
        { testRun, "Dry input", 2 },
        { testRun, "Reference (A) / Old Synth", 1 },
        { juce::StringArray(), "Dry input", 0 },              // nothing listed: nothing to select
    };
    for (const auto& c : cases)
        EXPECT_EQ (lab::auditionItemToSelect (c.labels, c.remembered), c.expected) << c.remembered;
}

TEST (AuditionSignals, textEditorViewport)
{
    juce::TextEditor editor;
    editor.setMultiLine (true);
    auto* viewport = lab::ui::textEditorViewport (editor);
    // Stops the test here on null, since the next line dereferences the pointer.
    ASSERT_NE (viewport, nullptr);
    EXPECT_EQ (viewport->getParentComponent(), &editor);
}
} // namespace
