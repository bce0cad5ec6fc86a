/*
 * Compares the main recordings of two saved tests and saves the outcome as a new test folder of
 * its own. Both reports are read first, then the folder is created, the recordings are copied into
 * it, the pair is decoded and subtracted, and the report is written. A pair that cannot be
 * subtracted still gives a report, with a status and a reason, while a failure to read, decode or
 * write throws and removes the folder. The residual buffer links the steps: its files and its
 * analysis exist only when it holds samples.
 */
#include "runcontrol/SavedTestComparison.h"
#include "audiofiles/AudioFormats.h"

#include "analysis/AnalysisSvg.h"
#include "analysis/CaptureSummary.h"
#include "analysis/FloatWav.h"
#include "analysis/NullResidual.h"
#include "analysis/RecordingDecode.h"
#include "model/Json.h"
#include "model/RunFolderFiles.h"
#include "model/SavedJson.h"
#include "model/MidiTimeline.h"
#include "model/RegularFile.h"
#include "platform/MobilePlatform.h"
#include "runcontrol/DeviceContext.h"
#include "runcontrol/FileNames.h"
#include "runcontrol/SavedRunReaders.h"
#include "runcontrol/SavedTestMetrics.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <stdexcept>

namespace lab
{
namespace
{
juce::var newObject()
{
    return juce::var (new juce::DynamicObject());
}

// The verdict for a pair that was decoded but not subtracted; "none" and false record that no
// alignment or gain change was applied.
juce::var incompatibleComparison (const juce::String& reason)
{
    auto comparison = newObject();
    setJsonProperty (comparison, "status", "incompatible");
    setJsonProperty (comparison, "exact_match", false);
    setJsonProperty (comparison, "alignment", "none");
    setJsonProperty (comparison, "gain_matching", false);
    setJsonProperty (comparison, "reason", reason);
    return comparison;
}

// One saved recording opened for decoding. The stream notes every short read, since the WAV
// reader fills the missing data of a cut-short file with silence and still reports success.
struct OpenRecording
{
    // The reader's stream is given this flag's address. Members are destroyed in reverse order, so
    // declaring the flag first keeps it alive until the reader is gone; the struct must also stay
    // where it is while the reader exists.
    std::atomic<bool> shortRead { false };
    std::unique_ptr<juce::AudioFormatReader> reader;
};

void openRecording (juce::AudioFormatManager& formats, const juce::File& file, OpenRecording& recording)
{
    recording.reader = evidence::detail::openRecordingReader (formats, file, &recording.shortRead);
    if (recording.reader == nullptr)
        throw std::runtime_error ("Cannot decode saved WAV recordings for comparison");
}

bool withinComparisonBounds (const juce::AudioFormatReader& reader)
{
    // Must pass before decodeWhole, which allocates the whole recording at once and narrows its
    // length to int. Sizes equal to the limits are accepted.
    return reader.lengthInSamples <= maxComparedFrames && (int) reader.numChannels <= maxComparedChannels;
}

juce::AudioBuffer<float> decodeWhole (OpenRecording& recording, const char* failureMessage)
{
    auto& reader = *recording.reader;
    // The buffer gets at least one channel and no negative length. A recording of zero frames
    // comes back as an empty buffer without a read.
    const int channels = juce::jmax (1, (int) reader.numChannels);
    const int frames = (int) juce::jmax ((juce::int64) 0, reader.lengthInSamples);
    juce::AudioBuffer<float> buffer (channels, frames);
    if (frames > 0)
    {
        // Clears anything noted while the file was being opened, so the test after the read covers
        // the sample data alone.
        recording.shortRead.store (false);
        if (! reader.read (buffer.getArrayOfWritePointers(), channels, 0, frames) || recording.shortRead.load())
            throw std::runtime_error (failureMessage);
    }
    return buffer;
}

// Decodes both recordings (both are opened and bounded before either is read), compares them
// and writes the residual files into the comparison folder. Returns the comparison object.
juce::var compareRecordingFiles (const juce::File& referenceFile, const juce::File& candidateFile,
                                 const juce::File& folder, juce::var& residualSummary)
{
    juce::AudioFormatManager formats;
    lab::registerAudioFormats (formats);

    OpenRecording reference, candidate;
    openRecording (formats, referenceFile, reference);
    openRecording (formats, candidateFile, candidate);
    if (! withinComparisonBounds (*reference.reader) || ! withinComparisonBounds (*candidate.reader))
        throw std::runtime_error ("Saved audio exceeds bounded comparison limit");

    const double referenceRate = reference.reader->sampleRate;
    const double candidateRate = candidate.reader->sampleRate;
    juce::AudioBuffer<float> residual;
    juce::var comparison;
    {
        // The inner scope frees both decoded recordings before the residual is analysed and
        // written, which lowers the peak memory use.
        const auto referenceAudio = decodeWhole (reference, "Cannot read reference WAV");
        const auto candidateAudio = decodeWhole (candidate, "Cannot read candidate WAV");
        comparison = compareRecordings (referenceAudio, referenceRate, candidateAudio, candidateRate, residual);
    }

    // An incompatible pair leaves the residual empty, so no residual audio, drawing or analysis is
    // written and the summary stays void.
    if (residual.getNumSamples() > 0)
    {
        // One rate serves for the residual because compareRecordings subtracts only when the two
        // rates lie less than 0.5 Hz apart.
        writeFloatWav (folder.getChildFile (runFiles::nullResidual), residual, residual.getNumSamples(), referenceRate);
        residualSummary = mobile_analysis::summarizeCapture (residual, referenceRate);
        // Read from the copy in the new folder, so copyPassAudio must have run for the reference
        // before this point.
        const auto timeline = midi::readTimeline (folder.getChildFile ("reference").getChildFile (runFiles::midiTimeline));
        mobile_analysis::writeAnalysisSvg (folder.getChildFile (runFiles::nullAnalysisSvg), residual, referenceRate, &timeline,
                                           &residualSummary);
        writeJsonFileAtomically (folder.getChildFile (runFiles::analysis), residualSummary);
    }
    // Written whether or not there is a residual, so the verdict and its reason are kept for an
    // incompatible pair too.
    writeJsonFileAtomically (folder.getChildFile (runFiles::comparison), comparison);
    return comparison;
}

juce::var comparisonManifest (const ComparisonNames& names, const juce::File& referenceFolder,
                              const juce::File& candidateFolder)
{
    auto manifest = newObject();
    setJsonProperty (manifest, "version", 1);
    setJsonProperty (manifest, "mode", "compare_runs");
    setJsonProperty (manifest, "target", names.displayLabel);
    // The tests are identified by their folder names, not by full paths.
    setJsonProperty (manifest, "reference_id", referenceFolder.getFileName());
    setJsonProperty (manifest, "candidate_id", candidateFolder.getFileName());
    return manifest;
}

// A recording the comparison may read and copy: the saved test's main recording when it is a
// regular file inside the storage root, else none.
juce::File comparableRecording (const juce::File& runFolder, const juce::var& report, const juce::File& storageRoot)
{
    const auto recording = savedTestRecording (runFolder, report);
    return isRegularFileInside (recording, storageRoot) ? recording : juce::File();
}

// Fills the comparison folder and returns its report (written last).
juce::var buildComparison (const juce::File& referenceFolder, const juce::var& referenceReport,
                           const juce::File& candidateFolder, const juce::var& candidateReport,
                           const ComparisonNames& names, const juce::File& folder, const juce::File& storageRoot)
{
    const auto referenceRecording = comparableRecording (referenceFolder, referenceReport, storageRoot);
    const auto candidateRecording = comparableRecording (candidateFolder, candidateReport, storageRoot);
    // Copied before the comparison, which takes its MIDI timeline from the reference copy. The two
    // sides are handled separately, so one usable recording is still kept when the other is
    // missing.
    copyPassAudio (referenceRecording, folder.getChildFile ("reference"), storageRoot);
    copyPassAudio (candidateRecording, folder.getChildFile ("candidate"), storageRoot);

    juce::var residualSummary;
    const auto comparison = referenceRecording != juce::File() && candidateRecording != juce::File()
                              ? compareRecordingFiles (referenceRecording, candidateRecording, folder, residualSummary)
                              : unavailableComparison();
    // Taken from the two reports rather than the audio, so the document has this part even when
    // the recordings could not be compared.
    const auto runsComparison = metricsDelta (referenceReport, candidateReport);

    auto document = newObject();
    setJsonProperty (document, "schema_version", 1);
    setJsonProperty (document, "platform", mobilePlatform::platformLabel());
    setJsonProperty (document, "created_at", juce::Time::getCurrentTime().toISO8601 (true));
    setJsonProperty (document, "mode", "compare_runs");
    setJsonProperty (document, "status", comparisonReportStatus (comparison));
    setJsonProperty (document, "plugin_name", names.displayLabel);
    setJsonProperty (document, "test_name", "Compare: " + names.reference + " vs " + names.candidate);
    setJsonProperty (document, "manifest", comparisonManifest (names, referenceFolder, candidateFolder));
    setJsonProperty (document, "comparison", comparison);
    setJsonProperty (document, "runs_comparison", runsComparison);
    // The summary is an object only if compareRecordingFiles had a residual to analyse; otherwise
    // the report has no "analysis" key.
    if (isJsonObject (residualSummary))
        setJsonProperty (document, "analysis", residualSummary);

    writeJsonFileAtomically (folder.getChildFile (runFiles::mobileReport), document);
    return document;
}
} // namespace

juce::File savedTestRecording (const juce::File& runFolder, const juce::var& report)
{
    if (jsonString (report, "mode", {}) == "compare")
    {
        // The first existing file wins: the offline pass is preferred to the online one, and the
        // run folder itself comes last. A compare run that stopped after its online pass therefore
        // still offers that recording.
        for (const auto& file : { runFolder.getChildFile ("offline").getChildFile (runFiles::output),
                                  runFolder.getChildFile ("online").getChildFile (runFiles::output),
                                  runFolder.getChildFile (runFiles::output) })
            if (file.existsAsFile())
                return file;
        return {};
    }
    const auto file = runFolder.getChildFile (runFiles::output);
    return file.existsAsFile() ? file : juce::File();
}

void copyPassAudio (const juce::File& recording, const juce::File& folder, const juce::File& storageRoot)
{
    // A recording that is absent or outside the storage root is no error here; buildComparison
    // reports such a pair as unavailable.
    if (! isRegularFileInside (recording, storageRoot))
        return;
    if (! folder.createDirectory().wasOk())
        throw std::runtime_error ("Cannot create pass audio folder");
    // A comparison without the copies would lack its evidence.
    if (! copyRegularFile (recording, folder.getChildFile (runFiles::output)))
        throw std::runtime_error ("Cannot copy pass audio");
    // The timeline is optional, but once present it must be copied. Looking beside the recording
    // takes it from the same pass, for instance from "offline" when that pass supplied the audio.
    if (const auto timeline = recording.getSiblingFile (runFiles::midiTimeline); isRegularFileInside (timeline, storageRoot))
        if (! copyRegularFile (timeline, folder.getChildFile (runFiles::midiTimeline)))
            throw std::runtime_error ("Cannot copy pass MIDI timeline");
}

juce::var compareRecordings (const juce::AudioBuffer<float>& reference, double referenceRate,
                             const juce::AudioBuffer<float>& candidate, double candidateRate,
                             juce::AudioBuffer<float>& residual)
{
    // Finiteness is tested separately because a NaN rate would slip through the difference test
    // below: any comparison with NaN is false, so the rates would count as equal.
    const auto usable = [] (double rate) { return std::isfinite (rate) && rate > 0.0; };
    if (! usable (referenceRate) || ! usable (candidateRate))
    {
        residual.setSize (0, 0);
        return incompatibleComparison ("Sample rates are unavailable; comparison does not resample evidence");
    }
    // Rates of 44100 and 44100.4 differ by 0.4 and are compared; 44100 and 48000 differ by 3900
    // and are refused, as is a difference of exactly 0.5. This test precedes the channel test, so
    // a pair differing in both gets the rate as its reason.
    if (std::abs (referenceRate - candidateRate) >= 0.5)
    {
        residual.setSize (0, 0);
        return incompatibleComparison ("Sample rates differ (" + roundedRate (referenceRate) + " Hz vs "
                                       + roundedRate (candidateRate) + " Hz); comparison does not resample evidence");
    }
    // Different lengths are not refused here; they are passed on to nullResidual. The other exits
    // empty the residual, so samples from an earlier use of the buffer cannot pass for a result.
    if (reference.getNumChannels() == candidate.getNumChannels())
        return nullResidual (reference, candidate, referenceRate, residual);

    residual.setSize (0, 0);
    return incompatibleComparison ("Channel counts differ (" + juce::String (reference.getNumChannels()) + " vs "
                                   + juce::String (candidate.getNumChannels())
                                   + "); comparison does not remix evidence");
}

ComparisonNames comparisonNames (const juce::var& referenceReport, const juce::var& candidateReport)
{
    ComparisonNames names;
    // Both sides have the same fallback, so two tests without a name count as the same plug-in and
    // the label is "Plug-in", not "Plug-in vs Plug-in".
    names.reference = savedTestPluginName (referenceReport, "Plug-in");
    names.candidate = savedTestPluginName (candidateReport, "Plug-in");
    const bool same = names.reference == names.candidate;
    names.displayLabel = same ? names.reference : names.reference + " vs " + names.candidate;
    // Two different names have to share one folder name, so each is passed 10 where a single name
    // is passed 22.
    names.fileLabel = same ? sanitiseFileName (names.reference, 22)
                           : sanitiseFileName (names.reference, 10) + "-vs-" + sanitiseFileName (names.candidate, 10);
    return names;
}

// Used when there is no pair to decode, unlike the incompatible verdict, which follows from
// comparing rates and channel counts.
juce::var unavailableComparison()
{
    auto comparison = newObject();
    setJsonProperty (comparison, "status", "unavailable");
    setJsonProperty (comparison, "exact_match", false);
    setJsonProperty (comparison, "reason", "One or both saved tests do not contain a comparable WAV recording");
    return comparison;
}

juce::String comparisonReportStatus (const juce::var& comparison)
{
    // "measured" says that a comparison took place, not that the recordings match: any other
    // status, or none, ends up there, and the match itself is found in "exact_match".
    const auto status = jsonString (comparison, "status", {});
    if (status == "invalid")
        return "inconclusive";
    if (status == "unavailable" || status == "incompatible")
        return status;
    return "measured";
}

juce::File compareSavedTests (const juce::File& referenceFolder, const juce::File& candidateFolder,
                              const juce::File& runsFolder, juce::var& report)
{
    // The storage root is the folder above the runs folder. Both reports, the recordings and their
    // timelines are checked against it.
    const auto storageRoot = runsFolder.getParentDirectory();
    // Both reports are read before the folder is created, so an unreadable one throws without
    // leaving an empty test behind.
    const auto referenceReport = readSavedJsonFile (referenceFolder.getChildFile (runFiles::mobileReport), storageRoot);
    const auto candidateReport = readSavedJsonFile (candidateFolder.getChildFile (runFiles::mobileReport), storageRoot);
    const auto names = comparisonNames (referenceReport, candidateReport);

    // The time has a resolution of one second; the random digits at the end keep two comparisons
    // of the same pair within one second apart.
    const auto folderName = juce::Time::getCurrentTime().formatted ("%Y%m%d-%H%M%S") + "-Compare-" + names.fileLabel
                          + "-" + juce::Uuid().toString().substring (0, 8);
    const auto folder = runsFolder.getChildFile (folderName);
    if (! folder.createDirectory().wasOk())
        throw std::runtime_error ("Cannot create comparison folder");

    try
    {
        // The caller's report is assigned only when the build returns, so after a failure it still
        // holds its earlier value.
        report = buildComparison (referenceFolder, referenceReport, candidateFolder, candidateReport, names, folder,
                                  storageRoot);
    }
    catch (...)
    {
        // Removes copies and partial results, so an unfinished comparison does not stay among the
        // saved tests; the original exception then goes on to the caller unchanged.
        folder.deleteRecursively();
        throw;
    }
    return folder;
}
} // namespace lab
