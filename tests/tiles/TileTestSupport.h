#pragma once

#include "analysis/RecordingDecode.h"
#include "audiofiles/AudioFormats.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <functional>

namespace lab::test::tiles
{
// Writes a WAV file with JUCE's own writer (32-bit float unless bits says otherwise).
inline void writeWav (const juce::File& file, const juce::AudioBuffer<float>& samples, double rate, int bits = 32)
{
    file.deleteFile();
    auto stream = file.createOutputStream();
    ASSERT_NE (stream, nullptr);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), rate, (unsigned int) samples.getNumChannels(), bits, {}, 0));
    ASSERT_NE (writer, nullptr);
    stream.release();
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples()));
}

// A buffer filled by f (channel, frame).
inline juce::AudioBuffer<float> makeSignal (int channels, int frames, const std::function<float (int, int)>& f)
{
    juce::AudioBuffer<float> b (channels, frames);
    for (int c = 0; c < channels; ++c)
    {
        auto* x = b.getWritePointer (c);
        for (int i = 0; i < frames; ++i)
            x[i] = f (c, i);
    }
    return b;
}

inline float sine (double frequency, double rate, int frame, double amplitude = 1.0)
{
    return (float) (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * frequency * frame / rate));
}

struct Formats
{
    Formats() { lab::registerAudioFormats (manager); }
    juce::AudioFormatManager manager;
};

// A token that answers true from its (n + 1)-th question on; counts the questions.
struct CancelAfter
{
    explicit CancelAfter (int answersBeforeCancel) : remaining (std::make_shared<std::atomic<int>> (answersBeforeCancel)) {}
    bool operator()() const { return remaining->fetch_sub (1) <= 0; }
    std::shared_ptr<std::atomic<int>> remaining;
};

// Writes the signal into the test's folder and decodes it.
struct Recording
{
    juce::File wav;
    lab::evidence::RecordingSummary summary;
};

inline Recording makeRecording (const juce::String& name, const juce::AudioBuffer<float>& samples, double rate,
                                Formats& formats)
{
    Recording r;
    r.wav = lab::test::testStorageFolder().getChildFile (name);
    writeWav (r.wav, samples, rate);
    r.summary = lab::evidence::decodeRecording (formats.manager, r.wav, {}, {});
    return r;
}

// The same summary without its decoded samples, so computations read the file.
inline lab::evidence::RecordingSummary withoutDecoded (lab::evidence::RecordingSummary summary)
{
    summary.decoded.reset();
    return summary;
}
} // namespace lab::test::tiles
