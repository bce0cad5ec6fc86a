#include "ui/MobileLab.h"

#include "smoke/LayoutSelfCheck.h"

#include <iostream>

void MobileLab::smokeLayout()
{
    int returnValue = 0;
    try
    {
        const auto outcome = lab::smoke::runLayoutSelfCheck (*this);
        for (const auto& skipped : outcome.skipped)
            std::cerr << "Layout check skipped: " << skipped << std::endl;
        std::cout << lab::smoke::layoutSuccessLine << std::endl;
    }
    catch (const std::exception& failure)
    {
        std::cerr << failure.what() << std::endl;
        returnValue = 1;
    }

    if (auto* application = juce::JUCEApplicationBase::getInstance())
    {
        application->setApplicationReturnValue (returnValue);
        juce::JUCEApplicationBase::quit();
    }
}
