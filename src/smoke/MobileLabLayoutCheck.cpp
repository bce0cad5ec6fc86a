/*
 * Runs the layout check on the given screen and turns its outcome, or the first exception it
 * throws, into the self-check's report.
 */
#include "smoke/MobileLabSelfChecks.h"

#include "smoke/LayoutSelfCheck.h"
#include "smoke/SmokeReporting.h"
#include "ui/MobileLab.h"

#include <iostream>

namespace lab::smoke
{
void smokeLayout (MobileLab& screen)
{
    try
    {
        const auto outcome = runLayoutSelfCheck (screen);
        // Skipped input steps still count as a pass; the note goes to standard error, apart from
        // the success line.
        if (! outcome.textInputChecked)
            std::cerr << textInputSkippedLine << std::endl;
        reportSuccess (layoutSuccessLine);
    }
    catch (const std::exception& failure)
    {
        reportFailure (failure.what());
    }
}
} // namespace lab::smoke
