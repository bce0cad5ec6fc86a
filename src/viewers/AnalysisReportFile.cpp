#include "viewers/AnalysisReportFile.h"

#include "analysis/AnalysisSvg.h"
#include "model/AtomicFile.h"
#include "model/Json.h"

#include <algorithm>
#include <cstring>

namespace lab::plots
{
namespace
{
constexpr juce::int64 maxReportBytes = 8 * 1024 * 1024;
constexpr juce::int64 maxRegeneratedFrames = 32000000;

// PNG data whose header declares a size within the bound.
bool isBoundedPng (const juce::String& link)
{
    static const juce::String prefix ("data:image/png;base64,");
    if (! link.startsWithIgnoreCase (prefix))
        return false;
    // The signature and the header chunk are the first 24 bytes: 32 base64 characters.
    const auto head = link.substring (prefix.length()).removeCharacters ("\t\n\r ").substring (0, 32);
    juce::MemoryOutputStream bytes;
    if (head.length() < 32 || ! juce::Base64::convertFromBase64 (bytes, head) || bytes.getDataSize() < 24)
        return false;
    const auto* b = static_cast<const juce::uint8*> (bytes.getData());
    static const juce::uint8 signature[] = { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, 'I', 'H', 'D', 'R' };
    if (std::memcmp (b, signature, sizeof (signature)) != 0)
        return false;
    const auto width = juce::ByteOrder::bigEndianInt (b + 16);
    const auto height = juce::ByteOrder::bigEndianInt (b + 20);
    return width >= 1 && height >= 1 && width <= (juce::uint32) maxReportImageSide && height <= (juce::uint32) maxReportImageSide;
}

bool isBoundedSide (const juce::XmlElement& image, const char* name)
{
    if (! image.hasAttribute (name))
        return true;
    const auto side = image.getStringAttribute (name).getDoubleValue();
    return side > 0.0 && side <= maxReportImageSide;
}

void removeUnsafeImages (juce::XmlElement& element)
{
    for (auto* child = element.getFirstChildElement(); child != nullptr;)
    {
        auto* next = child->getNextElement();
        if (child->hasTagNameIgnoringNamespace ("image")
            && ! (isBoundedPng (child->getStringAttribute ("xlink:href")) && isBoundedSide (*child, "width")
                  && isBoundedSide (*child, "height")))
            element.removeChildElement (child, true);
        else
            removeUnsafeImages (*child);
        child = next;
    }
}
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

std::unique_ptr<juce::XmlElement> parseReportText (const juce::String& text)
{
    auto document = juce::parseXML (lab::wellFormedText (text));
    if (document != nullptr)
        removeUnsafeImages (*document);
    return document;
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
