#pragma once

namespace lab::smoke
{
// The self-checks that drive the evidence viewers wait at most this long after each step for the
// viewers' background loads, then fail with viewerTimeoutMessage: a load that never reports
// (a recording that went missing) must not leave the program running for ever.
constexpr double viewerLoadTimeoutMs = 5000.0;
constexpr int viewerPollIntervalMs = 10;
inline const char* const viewerTimeoutMessage = "Timed out waiting for evidence viewers to finish loading";
} // namespace lab::smoke
