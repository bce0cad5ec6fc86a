// The main screen's self-checks that need no test run: the oscillogram viewer, the saved tests and
// the rendered alignment of the analysis report. Message thread only.
#include "smoke/MobileLabSelfChecks.h"

#include "smoke/OscillogramSelfCheck.h"
#include "smoke/RenderedAlignmentCheck.h"
#include "smoke/SavedSmokeRunner.h"
#include "smoke/SelfCheckSession.h"
#include "smoke/SmokeReporting.h"
#include "ui/MobileLab.h"

#include <stdexcept>

namespace lab::smoke
{
void smokeOscillogram (MobileLab& screen)
{
    try
    {
        const auto folder = checkFolder ("oscillogram-checks", "Cannot create oscillogram checks");
        writePhaseStepFixtures (folder);
        checkOscillogramWindows (folder);
        writeOnsetFixtures (folder);
        startOscillogramPreviews (screen, folder);
    }
    catch (const std::exception& error)
    {
        reportFailure (error.what());
    }
}

void smokeSaved (MobileLab& screen)
{
    auto& session = sessionOf (screen);
    session.savedSmokeRunner.reset();
    session.savedSmokeRunner = std::make_shared<SavedSmokeRunner> (screen);
    session.savedSmokeRunner->runStep();
}

void smokeAnalysisAlignment()
{
    checkRenderedAlignment (checkFolder ("analysis-alignment-checks", "Cannot create rendered alignment previews"));
}
} // namespace lab::smoke
