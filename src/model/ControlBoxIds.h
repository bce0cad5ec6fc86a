#pragma once

namespace lab
{
// The item ids of the main screen's combo boxes that more than the box itself reads or sets: the
// screen, a saved setup prepared for editing and the self-checks all take them from here.

// The source box: entry i of the factory MIDI catalogue is item i + 1, then these.
namespace sourceChoice
{
inline constexpr int none = 100001;
inline constexpr int importedAudio = 100002;
inline constexpr int importedMidi = 100003;
inline constexpr int liveInput = 100004;
inline constexpr int savedNotes = 100005;
} // namespace sourceChoice

// The execution box.
namespace modeChoice
{
inline constexpr int offline = 1;   // "Offline render"
inline constexpr int live = 2;      // "Live device recording"
inline constexpr int compare = 3;   // "Online vs offline null test"
} // namespace modeChoice

// The lifecycle box.
namespace startModeChoice
{
inline constexpr int cold = 1;
inline constexpr int warm = 2;
} // namespace startModeChoice

// The routing box.
namespace topologyChoice
{
inline constexpr int parallel = 1;
inline constexpr int serial = 2;
} // namespace topologyChoice

// The tempo mode box, and the tempo preset box's first row ("Presets...", no preset).
namespace tempoModeChoice
{
inline constexpr int steady = 1;
inline constexpr int variable = 2;
} // namespace tempoModeChoice

inline constexpr int noTempoPresetChoice = 1;
} // namespace lab
