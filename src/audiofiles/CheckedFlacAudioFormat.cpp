#include "audiofiles/CheckedFlacAudioFormat.h"

#include <FLAC/stream_decoder.h>

#include <algorithm>
#include <climits>
#include <memory>

namespace lab
{
namespace
{
FLAC__StreamDecoderReadStatus readStream (const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* data)
{
    auto& stream = *static_cast<juce::InputStream*> (data);
    const auto got = stream.read (buffer, (int) std::min<size_t> (*bytes, INT_MAX));
    *bytes = got > 0 ? (size_t) got : 0;
    return got > 0 ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
}

FLAC__StreamDecoderWriteStatus ignoreSamples (const FLAC__StreamDecoder*, const FLAC__Frame*, const FLAC__int32* const[],
                                              void*)
{
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void ignoreError (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {}

struct DecoderDeleter
{
    void operator() (FLAC__StreamDecoder* decoder) const { FLAC__stream_decoder_delete (decoder); }
};
} // namespace

juce::int64 countFlacStreamFrames (juce::InputStream& stream)
{
    const std::unique_ptr<FLAC__StreamDecoder, DecoderDeleter> decoder (FLAC__stream_decoder_new());
    if (decoder == nullptr
        || FLAC__stream_decoder_init_stream (decoder.get(), readStream, nullptr, nullptr, nullptr, nullptr, ignoreSamples,
                                             nullptr, ignoreError, &stream)
               != FLAC__STREAM_DECODER_INIT_STATUS_OK
        || ! FLAC__stream_decoder_process_until_end_of_metadata (decoder.get()))
        return -1;

    const auto state = FLAC__stream_decoder_get_state (decoder.get());
    if (state != FLAC__STREAM_DECODER_SEARCH_FOR_FRAME_SYNC && state != FLAC__STREAM_DECODER_END_OF_STREAM)
        return -1;

    // A skip that has passed one frame leaves the decoder looking for the next frame's sync; at the
    // end of the stream, or after a failure, it is in another state. A frame whose check fails
    // counts too: the framework's reader delivers it as silence.
    juce::int64 frames = 0;
    while (FLAC__stream_decoder_skip_single_frame (decoder.get())
           && FLAC__stream_decoder_get_state (decoder.get()) == FLAC__STREAM_DECODER_SEARCH_FOR_FRAME_SYNC)
        frames += FLAC__stream_decoder_get_blocksize (decoder.get());
    return frames;
}

juce::AudioFormatReader* CheckedFlacAudioFormat::createReaderFor (juce::InputStream* sourceStream,
                                                                  bool deleteStreamIfOpeningFails)
{
    const auto start = sourceStream != nullptr ? sourceStream->getPosition() : 0;
    std::unique_ptr<juce::AudioFormatReader> reader (
        juce::FlacAudioFormat::createReaderFor (sourceStream, deleteStreamIfOpeningFails));
    if (reader == nullptr)
        return nullptr;

    // The frames are counted over the reader's own stream, which is then put back where the
    // reader's decoder left it.
    const auto resume = sourceStream->getPosition();
    const auto frames = sourceStream->setPosition (start) ? countFlacStreamFrames (*sourceStream) : -1;
    if (frames < 0 || ! sourceStream->setPosition (resume))
    {
        if (! deleteStreamIfOpeningFails)
            reader->input = nullptr; // the caller keeps its stream
        return nullptr;
    }
    reader->lengthInSamples = std::clamp (reader->lengthInSamples, (juce::int64) 0, frames);
    return reader.release();
}
} // namespace lab
