/*
 * Turns a report into the list of recordings to audition and keeps the listener's choice when that
 * list changes. auditionSignals picks labels and relative paths from the report's mode,
 * listedAuditionSignals drops those without a usable file, and auditionItemToSelect works on the
 * labels that remain. Item ids follow the filtered list, not the full one.
 */
#include "runcontrol/AuditionSignals.h"

#include "model/Json.h"
#include "model/RegularFile.h"
#include "model/RunFolderFiles.h"

namespace lab
{
std::vector<AuditionSignal> auditionSignals (const juce::var& report)
{
    const auto mode = jsonString (report, "mode", {});
    if (mode == "compare_runs")
    {
        const auto runs = jsonProperty (report, "runs_comparison", juce::var());
        const auto referenceName = jsonString (jsonProperty (runs, "reference", juce::var()), "plugin_name", "Plug-in");
        const auto candidateName = jsonString (jsonProperty (runs, "candidate", juce::var()), "plugin_name", "Plug-in");
        // The text before " / " is the role that auditionItemToSelect matches on, so it must stay
        // the same whatever the plug-in is called.
        return { { "Null residual / A - B", runFiles::nullResidual },
                 { "Reference (A) / " + referenceName, juce::String ("reference/") + runFiles::output },
                 { "Candidate (B) / " + candidateName, juce::String ("candidate/") + runFiles::output } };
    }
    if (mode == "compare")
        return { { "Online recording", juce::String ("online/") + runFiles::output },
                 { "Offline render", juce::String ("offline/") + runFiles::output },
                 { "Null residual / online - offline", runFiles::nullResidual },
                 { "Dry input", juce::String ("online/") + runFiles::dry } };
    return { { "Recorded output", runFiles::output }, { "Dry input", runFiles::dry } };
}

std::vector<ListedAuditionSignal> listedAuditionSignals (const std::vector<AuditionSignal>& signals, const juce::File& runFolder)
{
    std::vector<ListedAuditionSignal> listed;
    if (runFolder == juce::File())
        return listed;
    for (const auto& signal : signals)
    {
        // The saved-input rule: a recording linked out of the run folder is not shown or played.
        const auto file = runFolder.getChildFile (signal.relativePath);
        if (isRegularFileInside (file, runFolder))
            listed.push_back ({ signal.label, file });
    }
    return listed;
}

int auditionItemToSelect (const juce::StringArray& labels, const juce::String& rememberedLabel)
{
    if (labels.isEmpty())
        return 0;
    if (rememberedLabel.isNotEmpty())
    {
        if (const auto same = labels.indexOf (rememberedLabel); same >= 0)
            return same + 1;
        if (rememberedLabel.contains (" / "))
        {
            // The separator is kept in the role. With "Reference (A) / X" remembered and
            // "Reference (A) / Y" listed second, the role "Reference (A) / " matches index 1 and
            // gives item 2.
            const auto role = rememberedLabel.upToFirstOccurrenceOf (" / ", true, false);
            for (int i = 0; i < labels.size(); ++i)
                if (labels[i].contains (role))
                    return i + 1;
        }
    }
    return 1;
}
} // namespace lab
