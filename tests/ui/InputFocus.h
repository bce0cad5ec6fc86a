#pragma once

namespace lab::test
{
// Gives a native window the X input focus, as a window manager would on a click (the test
// display has none, so no window is ever focused otherwise). Returns false without a display.
bool giveInputFocus (void* nativeWindow);
} // namespace lab::test
