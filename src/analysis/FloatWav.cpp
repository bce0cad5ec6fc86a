#include "analysis/FloatWav.h"

#include "model/AtomicFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

namespace lab
{
namespace
{
constexpr const char* writeFailedText = "WAV write failed";
constexpr int streamBufferBytes = 32768;
constexpr int framesPerWrite = 16384;

// Forwards to a file stream that the caller keeps and remembers whether any write or seek failed
// and how far the data reaches: the WAV writer ignores the results of its header writes, and the
// file stream drops the result of the buffer flush it makes when seeking, so a short write there
// would otherwise go unnoticed.
class CheckedStream final : public juce::OutputStream
{
public:
    CheckedStream (juce::FileOutputStream& target, bool& failedFlag, juce::int64& furthestByte)
        : file (target), failed (failedFlag), furthest (furthestByte)
    {
    }

    void flush() override { file.flush(); }

    bool setPosition (juce::int64 position) override { return note (file.setPosition (position)); }
    juce::int64 getPosition() override { return file.getPosition(); }
    bool write (const void* data, size_t bytes) override { return note (file.write (data, bytes)); }
    bool writeRepeatedByte (juce::uint8 byte, size_t count) override { return note (file.writeRepeatedByte (byte, count)); }

private:
    bool note (bool ok)
    {
        if (! ok)
            failed = true;
        furthest = std::max (furthest, file.getPosition());
        return ok;
    }

    juce::FileOutputStream& file;
    bool& failed;
    juce::int64& furthest;
};

[[noreturn]] void fail (const juce::File& temporary, const char* message)
{
    temporary.deleteFile();
    throw std::runtime_error (message);
}
} // namespace

void writeFloatWav (const juce::File& file, const juce::AudioBuffer<float>& buffer, int numFrames, double sampleRate)
{
    // A count beyond the buffer would read past its end: refuse it before touching the disk.
    if (numFrames < 0 || numFrames > buffer.getNumSamples())
        throw std::runtime_error (writeFailedText);

    // Written beside the target and renamed over it, so the target is either the old file or the
    // complete new one. The temporary is created fresh under a name of its own.
    const auto temporary = createTemporarySibling (file);
    if (temporary == juce::File())
        throw std::runtime_error ("Cannot create WAV");

    auto stream = temporary.createOutputStream (streamBufferBytes);
    if (stream == nullptr || ! stream->openedOk())
    {
        stream.reset();
        fail (temporary, "Cannot create WAV");
    }
    if (stream->getPosition() != 0 && (! stream->setPosition (0) || stream->truncate().failed()))
    {
        stream.reset();
        fail (temporary, "Cannot create WAV");
    }

    const int sourceChannels = buffer.getNumChannels();
    const int channels = std::max (1, sourceChannels);
    bool streamFailed = false;
    juce::int64 furthestByte = 0;
    auto checked = std::make_unique<CheckedStream> (*stream, streamFailed, furthestByte);

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (checked.get(), sampleRate, (unsigned int) channels, 32, {}, 0));
    if (writer != nullptr)
        checked.release(); // the writer owns it now
    if (writer == nullptr || ! writer->isFloatingPoint())
    {
        writer.reset();
        checked.reset();
        stream.reset();
        fail (temporary, "Cannot create float WAV writer");
    }

    bool ok = true;
    {
        // A buffer without channels is written as one silent channel.
        std::vector<float> silence (sourceChannels == 0 ? (size_t) std::min (numFrames, framesPerWrite) : 0, 0.0f);
        std::vector<const float*> pointers ((size_t) channels + 1, nullptr);
        for (int start = 0; ok && start < numFrames; start += framesPerWrite)
        {
            const int count = std::min (framesPerWrite, numFrames - start);
            for (int c = 0; c < channels; ++c)
                pointers[(size_t) c] = sourceChannels == 0 ? silence.data() : buffer.getReadPointer (c, start);
            ok = writer->writeFromFloatArrays (pointers.data(), channels, count);
        }
    }

    // Destroying the writer completes the header; then the data must reach the disk whole.
    writer.reset();
    stream->flush();
    ok = ok && ! streamFailed && stream->getStatus().wasOk();
    stream.reset();
    ok = ok && temporary.getSize() == furthestByte;

    if (! ok)
        fail (temporary, writeFailedText);
    if (! replaceFileAtomically (temporary, file))
        fail (temporary, writeFailedText);
}
} // namespace lab
