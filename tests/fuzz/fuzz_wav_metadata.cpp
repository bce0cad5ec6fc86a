// Any bytes as the metadata chunks of a WAV file opened straight by the framework's WAV reader
// (none of the program's checks in front): the input is a list of chunks, each a four-character
// id, a little-endian 32-bit size and that many bytes (the last one cut to what is left), laid
// between a format chunk and a data chunk of four frames. Chunk sizes outside are exact, so the
// reader meets the chunks' contents: the XML of iXML and axml, the counts of smpl and cue, the
// lists of LIST. A chunk named "fmt ", "data" or "ds64" goes in as "JUNK": the format path is
// the audio targets' (through the program's checks).
#include "FuzzSupport.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <string>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    juce::MemoryOutputStream chunks;
    for (size_t at = 0; at + 8 <= size;)
    {
        const auto declared = (size_t) juce::ByteOrder::littleEndianInt (data + at + 4);
        const auto length = std::min (declared, size - at - 8);
        const auto id = std::string (reinterpret_cast<const char*> (data + at), 4);
        chunks.write (id == "fmt " || id == "data" || id == "ds64" ? "JUNK" : id.c_str(), 4);
        chunks.writeInt ((int) length);
        chunks.write (data + at + 8, length);
        if ((length & 1) != 0)
            chunks.writeByte (0);
        at += 8 + length;
    }

    juce::MemoryOutputStream wav;
    wav.write ("RIFF", 4);
    wav.writeInt ((int) (4 + 8 + 16 + chunks.getDataSize() + 8 + 8));
    wav.write ("WAVEfmt ", 8);
    wav.writeInt (16);
    wav.writeShort (1);     // PCM
    wav.writeShort (1);     // one channel
    wav.writeInt (8000);
    wav.writeInt (16000);
    wav.writeShort (2);
    wav.writeShort (16);
    wav << chunks.getMemoryBlock();
    wav.write ("data", 4);
    wav.writeInt (8);
    for (int i = 0; i < 4; ++i)
        wav.writeShort ((short) (i * 1000));

    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader (
        format.createReaderFor (new juce::MemoryInputStream (wav.getMemoryBlock(), true), true));
    if (reader == nullptr)
        return 0;
    for (const auto& key : reader->metadataValues.getAllKeys())
        juce::ignoreUnused (reader->metadataValues[key]);
    juce::AudioBuffer<float> samples (1, 4);
    reader->read (&samples, 0, 4, 0, true, true);
    return 0;
}
