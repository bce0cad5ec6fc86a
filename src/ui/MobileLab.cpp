#include "ui/MobileLab.h"

#include <iostream>

MobileLab::MobileLab()
    : PaintedPanel (juce::Colour (0xff23283c), false)
{
    startTimer (10);
    setSize (defaultWidth, defaultHeight);
    displayAttachment = std::make_unique<juce::VBlankAttachment> (this, [this] { displayCallback(); });
}

MobileLab::~MobileLab()
{
    displayAttachment.reset();
    stopTimer();
}

void MobileLab::displayCallback()
{
    lab::telemetry::recordDisplayCallback (trace.get(), isIdle());
}

void MobileLab::resized()
{
    lastLayoutBounds = getLocalBounds();
}

void MobileLab::appMovedToBackground()
{
    appActive = false;
    handleSystemNotification ({ "App moved to the background", false });
}

void MobileLab::appReturnedToForeground()
{
    appActive = true;
    resized();
}

void MobileLab::handleSystemNotification (const lab::mobilePlatform::Event&)
{
}

void MobileLab::runSmokeMode (const juce::String& mode)
{
    std::cerr << "Unknown smoke mode: " << mode << std::endl;
    juce::JUCEApplicationBase::getInstance()->setApplicationReturnValue (1);
    juce::JUCEApplicationBase::quit();
}

void MobileLab::timerCallback()
{
}
