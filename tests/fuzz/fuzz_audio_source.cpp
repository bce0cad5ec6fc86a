// Any bytes as the audio-file source of a pass, in the format their first bytes announce (WAV,
// AIFF, FLAC, Ogg Vorbis, else MP3), loaded by the engine's configure.
#include "FuzzSupport.h"

#include "engine/Engine.h"
#include "model/Json.h"
#include "model/RunConfiguration.h"

#include <cstring>

namespace
{
const char* extensionFor (const uint8_t* data, size_t size)
{
    const auto startsWith = [&] (const char* magic) { return size >= 4 && std::memcmp (data, magic, 4) == 0; };
    if (startsWith ("RIFF") || startsWith ("RF64"))
        return ".wav";
    if (startsWith ("FORM"))
        return ".aiff";
    if (startsWith ("fLaC"))
        return ".flac";
    if (startsWith ("OggS"))
        return ".ogg";
    return ".mp3";
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    lab::fuzz::initialiseMessageThread();
    const auto file = lab::fuzz::writeInput (juce::String ("source") + extensionFor (data, size), data, size);

    lab::RunConfigurationFields fields;
    fields.target = "builtin:gain";
    fields.telemetryEnabled = false;
    fields.duration = 0.05;
    fields.tail = 0.0;
    fields.sampleRate = 8000;
    fields.source = lab::makeFileSource ("audio_file", file.getFullPathName());
    try
    {
        lab::Engine engine (lab::makeRunConfiguration (fields), lab::fuzz::scratchFolder(), nullptr);
        engine.checkConfiguration();
        engine.configure (8000.0, 256, {}, false, false);
        engine.process (nullptr, 0, nullptr, 0, 256);
    }
    catch (const std::exception&)
    {
    }
    file.deleteFile();
    return 0;
}
