#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

namespace lab
{
// The comparison of two saved tests, a reference A and a candidate B: their main recordings are
// decoded, tested for a common sample rate and channel count, subtracted (A - B) without any
// resampling, remixing, alignment or gain matching, and the result is stored as a new saved test
// of mode "compare_runs" in the runs folder. Everything here reads only its arguments and the
// file system, so it is safe on a worker thread; failures are std::runtime_error with the text
// the screen shows after "Compare failed: ".

// Bounds of a decoded recording, checked before anything is allocated: the frames of the longest
// recording and the channels the evidence plots can show.
constexpr juce::int64 maxComparedFrames = 32000000;
constexpr int maxComparedChannels = 4;

// The main recording of a saved test: for a "compare" report the first existing file of
// offline/output.wav, online/output.wav and output.wav; for any other mode output.wav when it
// exists. An empty file reference when there is none.
juce::File savedTestRecording (const juce::File& runFolder, const juce::var& report);

// Copies a recording to <folder>/output.wav, and the midi-timeline.json beside it to
// <folder>/midi-timeline.json. Only a regular file whose real location (links resolved) lies inside
// the storage root is copied, checked before the copy: a recording that is anything else creates
// nothing, and such a timeline is left out. Throws "Cannot create pass audio folder", and "Cannot
// copy pass audio" or "Cannot copy pass MIDI timeline" when a copy fails (a comparison would then
// lack its evidence).
void copyPassAudio (const juce::File& recording, const juce::File& folder, const juce::File& storageRoot);

// Compares two decoded recordings. Rates that are unusable, or 0.5 Hz or more apart, and
// different channel counts give an "incompatible" object with its reason and an empty residual;
// otherwise the null residual of reference minus candidate at the reference rate (which may
// still be "invalid", for example for different lengths).
juce::var compareRecordings (const juce::AudioBuffer<float>& reference, double referenceRate,
                             const juce::AudioBuffer<float>& candidate, double candidateRate,
                             juce::AudioBuffer<float>& residual);

// The plug-in names of the two saved tests (fallback "Plug-in") and the labels made of them: the
// display label is one name when both are equal, else "A vs B"; the file label is the sanitised
// name cut to 22 characters, or both names cut to 10 and joined by "-vs-".
struct ComparisonNames
{
    juce::String reference;
    juce::String candidate;
    juce::String displayLabel;
    juce::String fileLabel;
};

ComparisonNames comparisonNames (const juce::var& referenceReport, const juce::var& candidateReport);

// The comparison object stored when one or both saved tests have no recording.
juce::var unavailableComparison();

// The "status" of a comparison report: "inconclusive" for an invalid residual, the comparison's
// own status when nothing was compared ("unavailable", "incompatible"), else "measured".
juce::String comparisonReportStatus (const juce::var& comparison);

// Builds the comparison folder in the runs folder (created when missing) and returns it with its
// report, also written there as mobile-report.json (last). The runs folder's parent is the storage
// root: a recording (or its timeline) that is not a regular file inside it counts as missing, so it
// is neither decoded nor copied. Throws the readers' and writers' messages, those of
// copyPassAudio and "Cannot create comparison folder", "Cannot decode saved WAV recordings for
// comparison", "Saved audio exceeds bounded comparison limit" (more than maxComparedFrames
// frames or maxComparedChannels channels), "Cannot read reference WAV" and "Cannot read candidate
// WAV" (a failed or short read). A failure removes the comparison folder with what was written
// into it.
juce::File compareSavedTests (const juce::File& referenceFolder, const juce::File& candidateFolder,
                              const juce::File& runsFolder, juce::var& report);
} // namespace lab
