// Placeholder until the control-state rules are built: the screen's operations already call it
// after every change of the state those rules read.
#include "ui/MobileLab.h"

void MobileLab::updateControlStates()
{
}
