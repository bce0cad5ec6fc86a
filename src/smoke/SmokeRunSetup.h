#pragma once

#include "smoke/SmokeModes.h"

class MobileLab;

namespace lab::smoke
{
// How the dispatcher sets the main screen up before a self-check's test run. Message thread.

// ZOLV_SMOKE_TARGET, trimmed: when not empty the target box shows it (no selection when it is not
// listed) and the active slot hosts it, without change notifications. Unset or blank: nothing.
void applyTargetOverride (MobileLab& screen);

// The self-check state and the controls for the one run of a mode: the flags of its sequence or
// notification, the controls instance of "restart" (first parameter 0.37), the source, tempo
// and execution choices and the 1 s + 0.5 s take. Throws std::runtime_error when a controls
// instance cannot be created or has no parameter.
void prepareModeRun (MobileLab& screen, Mode mode);

// The controls of one run of the "lifecycle" sequence (0-9) and the change made just before it,
// all without change notifications. Throws std::runtime_error when a controls instance cannot be
// created or, before run 7, there is no retained instance with a parameter.
void prepareLifecycleRun (MobileLab& screen, int run);
} // namespace lab::smoke
