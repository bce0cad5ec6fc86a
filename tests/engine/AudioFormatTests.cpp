// The program's audio formats: the RIFF chunk check in front of the framework's WAV reader, MP3
// through libmpg123, and the engine and the recording decoder on the inputs that broke them.
#include "EngineTestSupport.h"

#include "analysis/RecordingDecode.h"
#include "audiofiles/AudioFormats.h"
#include "audiofiles/CheckedFlacAudioFormat.h"
#include "audiofiles/WavChunkCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{
juce::File regressionInput (const char* name)
{
    return lab::test::sourceFolder().getChildFile ("tests/fuzz/regressions/audio_source").getChildFile (name);
}

juce::File corpusInput (const char* name)
{
    return lab::test::sourceFolder().getChildFile ("tests/fuzz/corpus/audio_source").getChildFile (name);
}

std::string bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    EXPECT_TRUE (file.loadFileAsData (block)) << file.getFullPathName();
    return std::string (static_cast<const char*> (block.getData()), block.getSize());
}

void put32 (std::string& s, juce::uint32 v)
{
    for (int i = 0; i < 4; ++i)
        s += (char) ((v >> (8 * i)) & 0xff);
}

std::string chunk (const char* id, const std::string& body)
{
    std::string s (id, 4);
    put32 (s, (juce::uint32) body.size());
    s += body;
    if (body.size() % 2 != 0)
        s += '\0';
    return s;
}

// A 16-bit mono 8 kHz WAV of the chunks (a "fmt " chunk first unless the chunks bring one).
std::string wavOf (const std::string& chunks, bool withFormat = true)
{
    std::string format;
    if (withFormat)
    {
        std::string f;
        f += std::string ("\x01\x00\x01\x00", 4);
        put32 (f, 8000);
        put32 (f, 16000);
        f += std::string ("\x02\x00\x10\x00", 4);
        format = chunk ("fmt ", f);
    }
    std::string s ("RIFF");
    put32 (s, (juce::uint32) (4 + format.size() + chunks.size()));
    return s + "WAVE" + format + chunks;
}

bool isSound (const std::string& bytes)
{
    juce::MemoryInputStream stream (bytes.data(), bytes.size(), false);
    return lab::wavChunksAreSound (stream);
}
} // namespace

TEST (WavChunkCheck, RefusesChunksThatDoNotFitOrOverloadTheReader)
{
    const std::string data = chunk ("data", std::string (8, '\1'));
    const std::string label ("\1\0\0\0ab", 6); // identifier and text
    std::string truncatedData = chunk ("data", std::string (8, '\1'));
    truncatedData[4] = 9; // one byte more than the file holds

    std::string loops (36, '\0');
    loops[28] = 1; // one loop declared
    const auto oneLoop = loops + std::string (24, '\0');
    std::string cues (4, '\0');
    cues[0] = 1;

    std::string markItem ("INAM");
    put32 (markItem, 3);
    markItem += "\xef\xbb\xbf";

    std::string deepXml;
    for (int i = 0; i < lab::maxWavXmlNesting + 1; ++i)
        deepXml += "<a>";
    std::string shallowXml;
    for (int i = 0; i < lab::maxWavXmlNesting; ++i)
        shallowXml += "<a>";

    std::string hugeBext ("bext");
    put32 (hugeBext, 0xfffffff0u);

    struct Case
    {
        const char* what;
        std::string bytes;
        bool sound;
    };
    const Case cases[] {
        { "plain", wavOf (data), true },
        { "odd last chunk without its pad byte", wavOf (chunk ("data", "\1\2\3").substr (0, 11)), true },
        { "trailing bytes shorter than a chunk header", wavOf (data) + "xyz", true },
        { "riff size shorter than the file", wavOf (data).substr (0, 4) + std::string ("\x04\0\0\0", 4) + wavOf (data).substr (8), true },
        { "data cut short", wavOf (truncatedData), false },
        { "bext declaring 4 GiB", wavOf (hugeBext), false },
        { "metadata chunk above the limit", wavOf (chunk ("iXML", std::string ((size_t) lab::maxWavMetadataChunkBytes + 1, ' '))), false },
        { "unknown chunk above the metadata limit", wavOf (chunk ("JUNK", std::string ((size_t) lab::maxWavMetadataChunkBytes + 2, ' ')) + data), true },
        { "smpl with its loop", wavOf (chunk ("smpl", oneLoop) + data), true },
        { "smpl loops beyond the chunk", wavOf (chunk ("smpl", oneLoop).replace (8 + 28, 1, "\x02") + data), false },
        { "smpl shorter than its fields", wavOf (chunk ("smpl", std::string (20, '\0')) + data), false },
        { "cue points beyond the chunk", wavOf (chunk ("cue ", cues) + data), false },
        { "cue with its point", wavOf (chunk ("cue ", cues + std::string (24, '\0')) + data), true },
        { "LIST adtl sub-chunk past the list", wavOf (chunk ("LIST", "adtl" + chunk ("labl", label).substr (0, 12)) + data), false },
        { "LIST adtl that fits", wavOf (chunk ("LIST", "adtl" + chunk ("labl", label)) + data), true },
        { "LIST adtl label without its identifier", wavOf (chunk ("LIST", "adtl" + chunk ("labl", "ab")) + data), false },
        { "LIST past the end", wavOf (std::string ("LIST\0\1\0\0adtl", 12), true), false },
        { "LIST odd size without its pad byte at the end", wavOf (data + chunk ("LIST", "INFOx").substr (0, 13)), false },
        { "LIST INFO item of only a byte-order mark", wavOf (chunk ("LIST", "INFO" + markItem) + data), false },
        { "LIST INFO item with text after the mark", wavOf (chunk ("LIST", "INFO" + chunk ("INAM", "\xef\xbb\xbfok")) + data), true },
        { "XML nested too deep", wavOf (chunk ("iXML", deepXml) + data), false },
        { "XML at the nesting limit", wavOf (chunk ("iXML", shallowXml) + data), true },
        { "frame larger than the reader's buffer", wavOf (data, false).replace (12, 0, chunk ("fmt ", std::string ("\x01\x00\x41\x0b\x80\xbb\x00\x00\x00\x37\x7c\x10\x82\x16\x10\x00", 16))), false },
        { "format chunk shorter than its fields", wavOf (chunk ("fmt ", std::string (14, '\0')) + data, false), false },
        { "not RIFF", "RIFX" + wavOf (data).substr (4), false },
        { "not WAVE", wavOf (data).replace (8, 4, "AVI "), false },
        { "empty", "", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (isSound (c.bytes), c.sound) << c.what;

    // The inputs that hung the framework's reader, spun its parser or made it allocate.
    for (const auto* name : { "many-channels.wav", "list-past-end.wav", "bext-4gib.wav", "smpl-loops.wav",
                              "truncated-data.wav", "header-only.wav" })
        EXPECT_FALSE (isSound (bytesOf (regressionInput (name)))) << name;
    for (const auto* name : { "mono16.wav", "stereo-float.wav", "metadata.wav", "rf64.wav" })
        EXPECT_TRUE (isSound (bytesOf (corpusInput (name)))) << name;

    // The stream is left where it was.
    const auto bytes = "xx" + wavOf (data);
    juce::MemoryInputStream stream (bytes.data(), bytes.size(), false);
    stream.setPosition (2);
    EXPECT_TRUE (lab::wavChunksAreSound (stream));
    EXPECT_EQ (stream.getPosition(), 2);
}

TEST (WavChunkCheck, Rf64WhoseDataHeaderIsCutIsRefusedWhateverItsDs64Says)
{
    // A 16-bit mono 8 kHz RF64 file: its ds64 chunk with the RIFF and data sizes and the frame count,
    // a format chunk, then the rest.
    const auto rf64Of = [] (juce::uint32 riffBytes, juce::uint32 dataBytes, const std::string& rest)
    {
        std::string ds64;
        for (const auto size : { riffBytes, dataBytes, dataBytes / 2 }) // and the frame count
        {
            put32 (ds64, size);
            put32 (ds64, 0);
        }
        put32 (ds64, 0); // no table
        std::string format ("\x01\x00\x01\x00", 4);
        put32 (format, 8000);
        put32 (format, 16000);
        format += std::string ("\x02\x00\x10\x00", 4);
        return std::string ("RF64\xff\xff\xff\xffWAVE") + chunk ("ds64", ds64) + chunk ("fmt ", format) + rest;
    };
    const std::string cutHeader ("data\xff\xff", 6);
    // The regression input declares 128 data bytes, more than its 78: the ds64 bound alone refuses
    // it. With sizes that fit the file only the cut data header is left to tell.
    ASSERT_EQ (rf64Of (200, 128, cutHeader), bytesOf (regressionInput ("rf64-cut-data-header.wav")));

    juce::AudioFormatManager formats;
    lab::registerAudioFormats (formats);
    const auto folder = lab::test::makeTempFolder ("rf64");
    const auto readerOf = [&] (const std::string& bytes)
    {
        const auto file = folder.getChildFile ("file.wav");
        EXPECT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
        return std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (file));
    };
    struct Case
    {
        const char* what;
        juce::uint32 riffBytes, dataBytes;
    };
    const Case cases[] = { { "sizes past the file", 200, 128 },
                           { "the riff size past the file", 200, 16 },
                           { "sizes inside the file", 70, 16 },
                           { "sizes inside the file, no data size", 70, 0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_FALSE (isSound (rf64Of (c.riffBytes, c.dataBytes, cutHeader)));
        EXPECT_EQ (readerOf (rf64Of (c.riffBytes, c.dataBytes, cutHeader)), nullptr);
    }

    // Whole, the same file reads its 8 frames.
    std::string data (std::string ("data\xff\xff\xff\xff", 8) + std::string (16, '\1'));
    const auto whole = rf64Of (70 + 18, 16, data);
    EXPECT_TRUE (isSound (whole));
    const auto reader = readerOf (whole);
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, 8);
}

TEST (WavChunkCheck, ExtensibleChannelMasksUseOnlyTheDefinedSpeakerPositions)
{
    // A stereo 16-bit WAVE_FORMAT_EXTENSIBLE format with the given mask (PCM sub-format).
    const auto extensible = [] (juce::uint32 mask)
    {
        std::string f ("\xfe\xff\x02\x00", 4);
        put32 (f, 8000);
        put32 (f, 32000);
        f += std::string ("\x04\x00\x10\x00\x16\x00\x10\x00", 8);
        put32 (f, mask);
        f += std::string ("\x01\x00\x00\x00\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71", 16);
        return wavOf (chunk ("fmt ", f) + chunk ("data", std::string (8, '\1')), false);
    };
    const struct
    {
        juce::uint32 mask;
        bool sound;
    } cases[] = {
        { 0x3, true }, { 0x0, true }, { 0x3ffff, true },
        { 0x80000000u, false }, // the reader's layout code negates it as a signed value
        { 0xffffffffu, false }, { 0x40000, false }, { 0x7ffc0003u, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (isSound (extensible (c.mask)), c.sound) << std::hex << c.mask;
    for (const auto* name : { "channel-mask-top-bit.wav", "channel-mask-reserved-bits.wav" })
        EXPECT_FALSE (isSound (bytesOf (regressionInput (name)))) << name;
}

TEST (AudioFormats, TheProgramsFormatsWithMp3ThroughLibmpg123)
{
    juce::AudioFormatManager formats;
    lab::registerAudioFormats (formats);
    juce::StringArray names;
    for (int i = 0; i < formats.getNumKnownFormats(); ++i)
        names.add (formats.getKnownFormat (i)->getFormatName());
    EXPECT_EQ (names, juce::StringArray ({ "WAV file", "AIFF file", "FLAC file", "Ogg-Vorbis file", "MP3 file" }));
    EXPECT_EQ (formats.getDefaultFormat()->getFormatName(), "WAV file");

    // Every seed of the audio sources opens with its length, rate and channels.
    struct Case
    {
        const char* file;
        double rate;
        int channels;
        juce::int64 frames;
    };
    const Case cases[] {
        { "mono16.wav", 8000.0, 1, 64 },
        { "rf64.wav", 8000.0, 1, 64 },
        { "tone.aiff", 8000.0, 1, 80 },
        { "tone.flac", 8000.0, 2, 80 },
        { "tone.ogg", 8000.0, 1, 80 },
        { "silence.mp3", 44100.0, 2, 6 * 1152 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (corpusInput (c.file)));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->sampleRate, c.rate);
        EXPECT_EQ ((int) reader->numChannels, c.channels);
        EXPECT_EQ (reader->lengthInSamples, c.frames);
        juce::AudioBuffer<float> samples (c.channels, (int) c.frames);
        EXPECT_TRUE (reader->read (&samples, 0, (int) c.frames, 0, true, true));
    }

    // MP3 decoded through the reader reads any range, silence here, and nothing past the end.
    std::unique_ptr<juce::AudioFormatReader> mp3 (formats.createReaderFor (corpusInput ("silence.mp3")));
    ASSERT_NE (mp3, nullptr);
    juce::AudioBuffer<float> part (2, 2000);
    part.applyGain (0.0f);
    ASSERT_TRUE (mp3->read (&part, 0, 2000, 6 * 1152 - 1000, true, true));
    EXPECT_EQ (part.getMagnitude (0, 2000), 0.0f);

    // The 14-byte file that JUCE's own decoder read out of bounds, an MP3 whose frames turn from
    // stereo to mono (libmpg123 then reports a new format mid-stream), and the WAV inputs above,
    // give no reader (and return at once).
    for (const auto* name : { "short-frame.mp3", "stereo-to-mono.mp3", "rf64-cut-data-header.wav", "many-channels.wav", "list-past-end.wav", "bext-4gib.wav",
                              "smpl-loops.wav", "truncated-data.wav", "header-only.wav" })
        EXPECT_EQ (std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (regressionInput (name))), nullptr) << name;
}

TEST (AudioFormats, Mp3WithSoundDecodesToItFromItsFirstFrame)
{
    // sweep.mp3: 13230 frames (0.3 s) of a mono 44.1 kHz sweep from 300 to 3000 Hz at half scale,
    // written by the formula below as 16-bit PCM and encoded with `lame -b 64 -m m`. A sweep has
    // one alignment only: a reader that starts a frame late, or anywhere but the first sample,
    // does not match it.
    constexpr int frames = 13230;
    constexpr double rate = 44100.0;
    const auto sweep = [] (int i)
    {
        const double t = i / rate, duration = frames / rate;
        return 0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * (300.0 * t + 2700.0 * t * t / (2.0 * duration)));
    };
    juce::AudioFormatManager formats;
    lab::registerAudioFormats (formats);
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (corpusInput ("sweep.mp3")));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->getFormatName(), "MP3 file");
    EXPECT_EQ (reader->sampleRate, rate);
    EXPECT_EQ (reader->numChannels, 1u);
    EXPECT_EQ (reader->lengthInSamples, frames); // the encoder's delay and padding are not counted

    juce::AudioBuffer<float> decoded (1, frames);
    decoded.clear();
    ASSERT_TRUE (reader->read (&decoded, 0, frames, 0, true, true));

    // Level and likeness to the sweep over a range of frames, with the decoded samples shifted by lag.
    const auto compare = [&] (int start, int count, int lag)
    {
        double sound = 0.0, reference = 0.0, product = 0.0;
        for (int i = start; i < start + count; ++i)
        {
            const double x = i + lag >= 0 && i + lag < frames ? decoded.getSample (0, i + lag) : 0.0;
            const double y = sweep (i);
            sound += x * x;
            reference += y * y;
            product += x * y;
        }
        struct Likeness
        {
            double levelDb, correlation;
        };
        return Likeness { 10.0 * std::log10 ((sound + 1e-30) / reference), product / std::sqrt (sound * reference + 1e-30) };
    };
    const auto whole = compare (0, frames, 0);
    EXPECT_NEAR (whole.levelDb, 0.0, 1.0); // the encoder leaves it some 0.45 dB lower
    EXPECT_GT (whole.correlation, 0.99);

    // The first MP3 frame (1152 samples) already holds the sweep, at its place: no lag nearby fits better.
    const auto first = compare (0, 1152, 0);
    EXPECT_NEAR (first.levelDb, 0.0, 1.0);
    EXPECT_GT (first.correlation, 0.95);
    for (const int lag : { -1152, -576, -64, -1, 1, 64, 576, 1152 })
        EXPECT_LT (compare (0, 1152, lag).correlation, first.correlation) << lag;

    // A range read on its own (the reader seeks) gives the same samples as the whole read.
    juce::AudioBuffer<float> part (1, 3000);
    ASSERT_TRUE (reader->read (&part, 0, 3000, 5000, true, true));
    float largestDifference = 0.0f;
    for (int i = 0; i < 3000; ++i)
        largestDifference = std::max (largestDifference, std::abs (part.getSample (0, i) - decoded.getSample (0, 5000 + i)));
    EXPECT_LT (largestDifference, 1e-4f);
    EXPECT_GT (part.getMagnitude (0, 0, 3000), 0.4f);
}

TEST (AudioFormats, FrameCountsEndWithTheFile)
{
    // A header that declares about 2^31 frames in a file of a few hundred bytes: every scan over
    // the reader's length would run for hours.
    juce::AudioFormatManager formats;
    lab::registerAudioFormats (formats);
    const auto aiff = regressionInput ("aiff-frames-past-end.aiff");
    std::unique_ptr<juce::AudioFormatReader> aiffReader (formats.createReaderFor (aiff));
    ASSERT_NE (aiffReader, nullptr);
    EXPECT_GE (aiffReader->lengthInSamples, 80);
    EXPECT_LE (aiffReader->lengthInSamples, aiff.getSize());
}

TEST (AudioFormats, FlacReadersEndWithTheLastFrameWhateverTheHeaderClaims)
{
    // tone.flac holds 80 frames (one frame of 80 samples, 2 channels) and says so in STREAMINFO.
    // Its total is rewritten (36 bits, from byte 21 of the file), and a PADDING block may follow
    // STREAMINFO to make the file larger than the frames could ever fill.
    const auto tone = bytesOf (corpusInput ("tone.flac"));
    const auto withHeader = [&tone] (juce::uint64 total, size_t paddingBytes)
    {
        auto bytes = tone;
        auto* info = reinterpret_cast<unsigned char*> (bytes.data()) + 8;
        info[13] = (unsigned char) ((info[13] & 0xf0) | ((total >> 32) & 0x0f));
        for (int i = 0; i < 4; ++i)
            info[14 + i] = (unsigned char) ((total >> (24 - 8 * i)) & 0xff);
        if (paddingBytes > 0)
        {
            std::string padding (1, '\x01'); // PADDING, not the last block
            for (int shift = 16; shift >= 0; shift -= 8)
                padding += (char) ((paddingBytes >> shift) & 0xff);
            padding.append (paddingBytes, '\0');
            bytes.insert (8 + 34, padding);
        }
        return bytes;
    };

    juce::AudioFormatManager formats;
    lab::registerAudioFormats (formats);
    const auto folder = lab::test::makeTempFolder ("flac-lengths");
    struct Case
    {
        const char* what;
        juce::uint64 total;
        size_t paddingBytes;
        juce::int64 frames;
    };
    const Case cases[] {
        { "the header's own count", 80, 0, 80 },
        { "no count (the framework scans)", 0, 0, 80 },
        { "fewer frames claimed than held", 40, 0, 40 },
        { "2^36 - 1 frames in 321 bytes", 0xfffffffffull, 0, 80 },
        { "2^32 - 1 frames in 9 MB", 0xffffffffull, 9000000, 80 },
        { "2^36 - 1 frames in 9 MB", 0xfffffffffull, 9000000, 80 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto bytes = withHeader (c.total, c.paddingBytes);
        const auto file = folder.getChildFile ("tone.flac");
        ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->lengthInSamples, c.frames);

        // Every frame reads, the tone's samples included, and so do the last frames read first by
        // a new reader (a seek into the stream).
        juce::AudioBuffer<float> samples (2, (int) c.frames);
        ASSERT_TRUE (reader->read (&samples, 0, (int) c.frames, 0, true, true));
        EXPECT_GT (samples.getMagnitude (0, (int) c.frames), 0.0f);
        std::unique_ptr<juce::AudioFormatReader> again (formats.createReaderFor (file));
        ASSERT_NE (again, nullptr);
        juce::AudioBuffer<float> tail (2, 20);
        ASSERT_TRUE (again->read (&tail, 0, 20, c.frames - 20, true, true));
        for (int i = 0; i < 20; ++i)
            EXPECT_EQ (tail.getSample (0, i), samples.getSample (0, (int) c.frames - 20 + i)) << i;
    }

    // The regression input of the audio sources' fuzz target reads as the tone it holds.
    std::unique_ptr<juce::AudioFormatReader> regression (formats.createReaderFor (regressionInput ("flac-frames-past-end.flac")));
    ASSERT_NE (regression, nullptr);
    EXPECT_EQ (regression->lengthInSamples, 80);
}

TEST (AudioFormats, FlacFramesAreCountedAcrossEveryFrameOfTheStream)
{
    // 20000 mono samples, which the framework's writer encodes as several frames (4096 samples at
    // most each): the count is the sum of every frame's block size, not the first or the last.
    constexpr int frames = 20000;
    juce::AudioBuffer<float> ramp (1, frames);
    for (int i = 0; i < frames; ++i)
        ramp.setSample (0, i, (float) (i % 200) / 400.0f);
    juce::MemoryBlock encoded;
    {
        juce::FlacAudioFormat flac;
        // The writer ends the stream (its last, shorter frame) when it is deleted, with its stream.
        std::unique_ptr<juce::AudioFormatWriter> writer (
            flac.createWriterFor (new juce::MemoryOutputStream (encoded, false), 8000.0, 1, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (ramp, 0, frames));
    }
    // No frame count in the header, then a count far past the stream's frames.
    for (const juce::uint64 total : { (juce::uint64) 0, (juce::uint64) 0xfffffffffull })
    {
        SCOPED_TRACE ((juce::int64) total);
        auto bytes = encoded;
        auto* info = static_cast<unsigned char*> (bytes.getData()) + 8;
        info[13] = (unsigned char) ((info[13] & 0xf0) | ((total >> 32) & 0x0f));
        for (int i = 0; i < 4; ++i)
            info[14 + i] = (unsigned char) ((total >> (24 - 8 * i)) & 0xff);
        juce::MemoryInputStream in (bytes, false);
        EXPECT_EQ (lab::countFlacStreamFrames (in), frames);
        lab::CheckedFlacAudioFormat format;
        std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (new juce::MemoryInputStream (bytes, true), true));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->lengthInSamples, frames);
    }
}

TEST (AudioFormats, AiffWhoseFrameOutgrowsTheReadersBufferGetsNoReader)
{
    // 32 channels of 2000 bits: 8000 bytes a frame, which the framework's AIFF reader would try to
    // convert 5760 bytes at a time, forever.
    const auto aiffOf = [] (int channels, int bits)
    {
        juce::MemoryOutputStream out;
        out.write ("FORM", 4);
        out.writeIntBigEndian (4 + 26 + 8 + 8 + 16);
        out.write ("AIFF", 4);
        out.write ("COMM", 4);
        out.writeIntBigEndian (18);
        out.writeShortBigEndian ((short) channels);
        out.writeIntBigEndian (1);
        out.writeShortBigEndian ((short) bits);
        const unsigned char rate8000[10] = { 0x40, 0x0b, 0xfa, 0, 0, 0, 0, 0, 0, 0 };
        out.write (rate8000, 10);
        out.write ("SSND", 4);
        out.writeIntBigEndian (8 + 16);
        out.writeIntBigEndian (0);
        out.writeIntBigEndian (0);
        for (int i = 0; i < 16; ++i)
            out.writeByte (0);
        return out.getMemoryBlock();
    };
    juce::AudioFormatManager formats;
    lab::registerAudioFormats (formats);
    const auto folder = lab::test::makeTempFolder ("aiff");
    for (const auto& [bits, opens] : { std::pair<int, bool> { 2000, false }, std::pair<int, bool> { 16, true } })
    {
        const auto file = folder.getChildFile ("f" + juce::String (bits) + ".aiff");
        const auto bytes = aiffOf (bits == 16 ? 1 : 32, bits);
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        EXPECT_EQ (reader != nullptr, opens) << bits;
    }
}

TEST (AudioFormats, CutSixteenBitAiffReportsOnlyTheFramesItsBytesHold)
{
    // A 16-bit AIFF at 8 kHz whose header declares `declared` frames (in its COMM and SSND chunks),
    // with `dataBytes` bytes of sound after its 54-byte header (ramps, so that every frame differs).
    const auto aiffOf = [] (int channels, int declared, int dataBytes, int ssndOffset = 0)
    {
        juce::MemoryOutputStream out;
        out.write ("FORM", 4);
        out.writeIntBigEndian (4 + 26 + 16 + ssndOffset + declared * channels * 2);
        out.write ("AIFF", 4);
        out.write ("COMM", 4);
        out.writeIntBigEndian (18);
        out.writeShortBigEndian ((short) channels);
        out.writeIntBigEndian (declared);
        out.writeShortBigEndian (16);
        const unsigned char rate8000[10] = { 0x40, 0x0b, 0xfa, 0, 0, 0, 0, 0, 0, 0 };
        out.write (rate8000, 10);
        out.write ("SSND", 4);
        out.writeIntBigEndian (8 + ssndOffset + declared * channels * 2);
        out.writeIntBigEndian (ssndOffset);
        out.writeIntBigEndian (0);
        for (int i = 0; i < ssndOffset; ++i)
            out.writeByte (0);
        for (int i = 0; i < dataBytes / 2; ++i)
            out.writeShortBigEndian ((short) (100 * (i + 1)));
        if (dataBytes % 2 != 0)
            out.writeByte (1);
        return out.getMemoryBlock();
    };
    juce::AudioFormatManager formats;
    lab::registerAudioFormats (formats);
    const auto folder = lab::test::makeTempFolder ("cut-aiff");
    struct Case
    {
        const char* what;
        int channels, declared, dataBytes, ssndOffset;
        juce::int64 frames;
    };
    const Case cases[] = {
        { "mono, cut after 100 of 1000 frames", 1, 1000, 200, 0, 100 },
        { "stereo, cut inside frame 61", 2, 1000, 61 * 4 + 3, 0, 61 },
        { "mono, cut before its first frame", 1, 1000, 1, 0, 0 },
        { "mono, whole", 1, 300, 600, 0, 300 },
        { "mono with a block offset, cut after 40 frames", 1, 1000, 80, 32, 40 },
        { "stereo, more bytes than declared", 2, 50, 400, 0, 50 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto file = folder.getChildFile ("cut.aiff");
        const auto bytes = aiffOf (c.channels, c.declared, c.dataBytes, c.ssndOffset);
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->lengthInSamples, c.frames);
        if (c.frames == 0)
            continue;
        // The last frame reported is the last one the file holds.
        juce::AudioBuffer<float> last (c.channels, 1);
        ASSERT_TRUE (reader->read (&last, 0, 1, c.frames - 1, true, true));
        const auto lastSample = (int) (c.frames * c.channels);
        EXPECT_NEAR (last.getSample (c.channels - 1, 0), 100.0f * lastSample / 32768.0f, 1e-6f);
    }
}

TEST (AudioFormats, EngineRefusesASourceShorterThanItsHeader)
{
    auto folder = lab::test::makeTempFolder ("cut");
    for (const auto* name : { "truncated-data.wav", "header-only.wav", "short-frame.mp3", "stereo-to-mono.mp3" })
    {
        const auto file = folder.getChildFile (name);
        ASSERT_TRUE (regressionInput (name).copyFileTo (file));
        auto source = lab::test::parseJson (R"({"kind":"audio_file"})");
        lab::setJsonProperty (source, "path", file.getFullPathName());
        auto config = lab::test::passConfiguration (1024, 8000.0);
        lab::setJsonProperty (config, "source", source);
        lab::Engine engine (config, folder, nullptr);
        engine.checkConfiguration();
        std::string message;
        try
        {
            engine.configure (8000.0, 256, lab::test::listOf ({}), false, false);
        }
        catch (const std::exception& e)
        {
            message = e.what();
        }
        EXPECT_EQ (message, "Cannot decode audio file") << name;
        EXPECT_EQ (engine.sourceAudio.getNumSamples(), 0) << name;
    }
}

TEST (AudioFormats, RecordingDecoderRefusesMoreChannelsThanTheEngineWritesBeforeReading)
{
    // Through the framework's own formats (no chunk check in front): the decoder's own limit.
    juce::AudioFormatManager basic;
    basic.registerBasicFormats();
    const auto folder = lab::test::makeTempFolder ("channels");

    const auto hung = folder.getChildFile ("many.wav");
    ASSERT_TRUE (regressionInput ("many-channels.wav").copyFileTo (hung));
    EXPECT_FALSE (lab::evidence::decodeRecording (basic, hung, {}, {}).valid);

    for (const int channels : { 32, 33 })
    {
        const auto wav = lab::test::writeSparseWavFile (folder.getChildFile ("c" + juce::String (channels) + ".wav"),
                                                        channels, 100, 8000);
        EXPECT_EQ (lab::evidence::decodeRecording (basic, wav, {}, {}).valid, channels <= 32) << channels;
        EXPECT_EQ (lab::evidence::detail::openRecordingReader (basic, wav) != nullptr, channels <= 32) << channels;
    }
}
