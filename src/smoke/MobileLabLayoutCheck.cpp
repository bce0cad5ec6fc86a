#include "ui/MobileLab.h"

#include "smoke/LayoutSelfCheck.h"
#include "smoke/SmokeReporting.h"

#include <iostream>

void MobileLab::smokeLayout()
{
    try
    {
        const auto outcome = lab::smoke::runLayoutSelfCheck (*this);
        if (! outcome.textInputChecked)
            std::cerr << lab::smoke::textInputSkippedLine << std::endl;
        lab::smoke::reportSuccess (lab::smoke::layoutSuccessLine);
    }
    catch (const std::exception& failure)
    {
        lab::smoke::reportFailure (failure.what());
    }
}
