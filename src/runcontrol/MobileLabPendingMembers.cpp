// Stand-ins for screen members whose own subsystems are built elsewhere: the run configuration
// from the controls, the control states and live playing. Each is replaced whole by its owner.
#include "ui/MobileLab.h"

#include "model/RunConfiguration.h"

juce::var MobileLab::buildRunConfiguration()
{
    return lab::makeRunConfiguration ({});
}

void MobileLab::updateControlStates()
{
}

void MobileLab::stopLivePlugin()
{
}
