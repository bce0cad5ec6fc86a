#include "viewers/AnalysisReportFile.h"

#include "analysis/AnalysisSvg.h"
#include "model/AtomicFile.h"

#include <algorithm>

namespace lab::plots
{
namespace
{
constexpr juce::int64 maxReportBytes = 8 * 1024 * 1024;
constexpr juce::int64 maxRegeneratedFrames = 32000000;
} // namespace

juce::File analysisReportFileFor (const juce::File& wavFile)
{
    if (wavFile.getFileName() == "output.wav")
        return wavFile.getSiblingFile ("analysis.svg");
    return wavFile.getSiblingFile (wavFile.getFileNameWithoutExtension() + "-analysis.svg");
}

juce::String readReportText (const juce::File& reportFile)
{
    juce::MemoryBlock bytes;
    if (! lab::readFileContent (reportFile, maxReportBytes, bytes) || (juce::int64) bytes.getSize() > maxReportBytes)
        return {};
    return juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize());
}

bool isCurrentReportVersion (const juce::String& svgText)
{
    return svgText.contains ("data-zolv-analysis-version=\"" + juce::String (lab::mobile_analysis::analysisSvgVersion)
                             + "\"");
}

bool regenerateAnalysisReport (juce::AudioFormatManager& formats, const juce::File& wavFile, const juce::File& reportFile,
                               const lab::evidence::RecordingSummary& summary,
                               const lab::evidence::CancelToken& cancelled)
{
    std::atomic<bool> shortRead { false };
    auto reader = lab::evidence::detail::openRecordingReader (formats, wavFile, &shortRead);
    if (reader == nullptr || ! (reader->sampleRate > 0.0) || reader->numChannels < 1 || reader->lengthInSamples < 1
        || reader->lengthInSamples > maxRegeneratedFrames)
        return false;

    const int channels = (int) std::min<unsigned int> (reader->numChannels, 4);
    const int frames = (int) reader->lengthInSamples;
    juce::AudioBuffer<float> capture (channels, frames);
    for (int done = 0; done < frames;)
    {
        if (lab::evidence::isCancelled (cancelled))
            return false;
        const int count = std::min (lab::evidence::recordingChunkFrames, frames - done);
        float* destinations[4] = {};
        for (int c = 0; c < channels; ++c)
            destinations[c] = capture.getWritePointer (c, done);
        // A report drawn from samples that could not be read would show silence as evidence.
        if (! reader->read (destinations, channels, done, count) || shortRead.load())
            return false;
        done += count;
    }

    lab::midi::Timeline timeline;
    timeline.sampleRate = summary.midiSampleRate;
    timeline.frames = summary.midiFrames;
    timeline.valid = summary.midiValid;
    timeline.events = summary.midiEvents;
    lab::mobile_analysis::writeAnalysisSvg (reportFile, capture, reader->sampleRate,
                                            timeline.events.empty() ? nullptr : &timeline, nullptr);
    return true;
}
} // namespace lab::plots
