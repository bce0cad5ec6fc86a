#pragma once

#include <cmath>

namespace lab::smoke::live
{
// The live-playback self-check: the key it plays, the edit it makes on the controls instance's
// first parameter, and the pause between playing the key and the route and background steps.
constexpr int checkNote = 60;
constexpr int checkChannel = 1;
constexpr float checkVelocity = 0.8f;
constexpr float editedValue = 0.37f;
constexpr int routeStepDelayMs = 350;

inline const char* const folderName = "live-playback-checks";
inline const char* const previewName = "editor-keyboard.png";
inline const char* const unchangedRouteMessage = "Smoke check: unchanged live-play route";
inline const char* const backgroundMessage = "App moved to the background";

// The edit survived when the parameter differs from the value it reported right after the edit
// by less than 1e-5. A stepped parameter reports its nearest step, not the edited value.
inline bool editSurvived (float current, float reportedAfterEdit) noexcept
{
    return std::abs (current - reportedAfterEdit) < 1.0e-5f;
}
} // namespace lab::smoke::live
