#pragma once

#include <juce_core/juce_core.h>

class MobileLab;

namespace lab::smoke
{
// The "layout" self-check's success line.
inline constexpr const char* layoutSuccessLine =
    R"({"status":"passed","layouts":9,"chrome":"disabled","scroll":"passed","plugin":"passed","multi_instance":"passed","search":"passed"})";

// What a passed layout check did: the touch drag and text input steps run only while the main
// window has the input focus.
struct LayoutCheckOutcome
{
    bool textInputChecked = false;
};

// The line on standard error when the text input steps were skipped.
inline constexpr const char* textInputSkippedLine =
    "Layout check skipped: touch drags and text input focus: the main window has no input focus";

// Runs the layout check on the main screen (shown in the main window) and on a second screen of
// its own, writing PNG previews into "layout-checks" under the storage root. Throws
// std::runtime_error with the first failed check's message. Message thread; runs to its end in
// one call, without posted messages or nested message loops. Leaves the main window at 440 x 860.
LayoutCheckOutcome runLayoutSelfCheck (MobileLab& mainScreen);
} // namespace lab::smoke
