// The main screen's self-checks that need no test run: the oscillogram viewer, the saved tests and
// the rendered alignment of the analysis report. Message thread only.
#include "ui/MobileLab.h"

#include "smoke/OscillogramSelfCheck.h"
#include "smoke/RenderedAlignmentCheck.h"
#include "smoke/SavedSmokeRunner.h"
#include "smoke/SmokeReporting.h"

#include <stdexcept>

void MobileLab::smokeOscillogram()
{
    try
    {
        const auto folder = lab::smoke::checkFolder ("oscillogram-checks", "Cannot create oscillogram checks");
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
        lab::smoke::checkFolder ("analysis-alignment-checks", "Cannot create rendered alignment previews"));
}
