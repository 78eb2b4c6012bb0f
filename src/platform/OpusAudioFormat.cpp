#include "platform/OpusAudioFormat.h"

#include <opusfile.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace platform
{
namespace
{
int readStream (void* stream, unsigned char* into, int bytes)
{
    return static_cast<juce::InputStream*> (stream)->read (into, bytes);
}

int seekStream (void* stream, opus_int64 offset, int whence)
{
    auto* in = static_cast<juce::InputStream*> (stream);
    opus_int64 to = offset;
    if (whence == SEEK_CUR)
        to += in->getPosition();
    else if (whence == SEEK_END)
    {
        const auto total = in->getTotalLength();
        if (total < 0)
            return -1;
        to += total;
    }
    return to >= 0 && in->setPosition (to) ? 0 : -1;
}

opus_int64 tellStream (void* stream)
{
    return static_cast<juce::InputStream*> (stream)->getPosition();
}

class OpusReader final : public juce::AudioFormatReader
{
public:
    OpusReader (juce::InputStream* in, OggOpusFile* f, int channels, juce::int64 frames)
        : juce::AudioFormatReader (in, "Opus file"), file (f)
    {
        sampleRate = 48000.0;
        bitsPerSample = 32;
        usesFloatingPointData = true;
        numChannels = (unsigned int) channels;
        lengthInSamples = frames;
    }

    ~OpusReader() override { op_free (file); }

    bool readSamples (int* const* dest, int numDest, int destOffset, juce::int64 start, int numSamples) override
    {
        // Frames past the end read as silence, as the other readers of the framework give them.
        clearSamplesBeyondAvailableLength (dest, numDest, destOffset, start, numSamples, lengthInSamples);
        if (numSamples <= 0)
            return true;
        if (start != position)
        {
            if (op_pcm_seek (file, start) != 0)
                return false;
            position = start;
        }

        int holes = 0;
        while (numSamples > 0)
        {
            // Always asked for stereo: libopusfile then mixes any link of a chained file (which may
            // change its channel count) to two channels, and a mono file gives its signal on both.
            const int want = std::min (numSamples, maxChunk);
            const int got = op_read_float_stereo (file, buffer, 2 * want);
            if (got == OP_HOLE && ++holes < 16)
                continue; // a gap in the page sequence: the decoder resyncs on the next page
            if (got < 0)
                return false;
            if (got == 0)
            {
                // The stream ended early (a truncated file whose length claimed more).
                for (int c = 0; c < numDest; ++c)
                    if (dest[c] != nullptr)
                        std::memset (dest[c] + destOffset, 0, sizeof (float) * (size_t) numSamples);
                return false;
            }
            for (int c = 0; c < numDest; ++c)
                if (dest[c] != nullptr)
                {
                    auto* out = reinterpret_cast<float*> (dest[c]) + destOffset;
                    const int from = std::min (c, 1);
                    for (int i = 0; i < got; ++i)
                        out[i] = buffer[2 * i + from];
                }
            destOffset += got;
            numSamples -= got;
            position += got;
        }
        return true;
    }

private:
    static constexpr int maxChunk = 5760; // 120 ms, the longest Opus packet
    OggOpusFile* file;
    juce::int64 position = 0;
    float buffer[2 * maxChunk];
};
} // namespace

OpusAudioFormat::OpusAudioFormat() : juce::AudioFormat ("Opus file", juce::StringArray (".opus")) {}

juce::AudioFormatReader* OpusAudioFormat::createReaderFor (juce::InputStream* stream, bool deleteStreamIfOpeningFails)
{
    auto giveUp = [&] () -> juce::AudioFormatReader* {
        if (deleteStreamIfOpeningFails)
            delete stream;
        return nullptr;
    };
    if (stream == nullptr)
        return nullptr;

    // No close callback: the stream belongs to the reader, which deletes it after op_free.
    const OpusFileCallbacks callbacks { readStream, seekStream, tellStream, nullptr };
    int error = 0;
    OggOpusFile* file = op_open_callbacks (stream, &callbacks, nullptr, 0, &error);
    if (file == nullptr)
        return giveUp();

    // An unseekable stream has no length, so it cannot be read as a whole song.
    const ogg_int64_t frames = op_pcm_total (file, -1);
    const int channels = op_channel_count (file, -1);
    if (frames <= 0 || channels < 1)
    {
        op_free (file);
        return giveUp();
    }
    return new OpusReader (stream, file, channels == 1 ? 1 : 2, frames);
}
} // namespace platform
