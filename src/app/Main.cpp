/*
 * Generates the program's entry point, which creates LabApplication and runs JUCE's message loop.
 */
#include "app/LabApplication.h"

START_JUCE_APPLICATION (LabApplication)
