// The main screen's self-checks that need no test run: the oscillogram viewer, the saved tests and
// the rendered alignment of the analysis report. Message thread only.
#include "ui/MobileLab.h"

#include "smoke/OscillogramSelfCheck.h"
#include "smoke/RenderedAlignmentCheck.h"
#include "smoke/SavedSmokeRunner.h"
#include "smoke/SmokeReporting.h"

#include <stdexcept>

namespace
{
// A check folder under the storage root, or the check's own failure text.
juce::File checkFolderOr (const juce::String& name, const juce::String& failure)
{
    try
    {
        return lab::smoke::checkFolder (name);
    }
    catch (const std::exception&)
    {
        throw std::runtime_error (failure.toStdString());
    }
}
} // namespace

void MobileLab::smokeOscillogram()
{
    try
    {
        const auto folder = checkFolderOr ("oscillogram-checks", "Cannot create oscillogram checks");
        lab::smoke::writePhaseStepFixtures (folder);
        lab::smoke::checkOscillogramWindows (folder);
        lab::smoke::writeOnsetFixtures (folder);
        lab::smoke::startOscillogramPreviews (*this, folder);
    }
    catch (const std::exception& error)
    {
        lab::smoke::reportFailure (error.what());
    }
}

void MobileLab::smokeSaved()
{
    savedSmokeRunner.reset();
    savedSmokeRunner = std::make_shared<SavedSmokeRunner> (*this);
    savedSmokeRunner->runStep();
}

void MobileLab::smokeAnalysisAlignment()
{
    lab::smoke::checkRenderedAlignment (
        checkFolderOr ("analysis-alignment-checks", "Cannot create rendered alignment previews"));
}
