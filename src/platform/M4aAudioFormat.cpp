/*
 * Lets JUCE read AAC and ALAC audio from MP4 and ADTS streams through FFmpeg. createReaderFor()
 * opens a Decoding on the stream, settles the length in frames and passes both to an M4aReader.
 * The reader decodes forwards, drops what lies before the requested start, and begins a new
 * Decoding when asked to go back. FFmpeg reaches the juce::InputStream by raw pointer through
 * readStream() and seekStream(), so the stream must outlive any Decoding that still reads; the
 * reader's base class deletes it only after the reader's own members are gone.
 */
#include "platform/M4aAudioFormat.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
}

namespace platform
{
namespace
{
// A rate outside these bounds makes open() fail, so the time base { 1, rateHz } formed later has a
// usable denominator.
constexpr int minRateHz = 1000, maxRateHz = 384000;
constexpr int ioBufferBytes = 32768;
// A week of audio: a header that claims more is not believed, and the packets are counted.
constexpr double maxSeconds = 7.0 * 24.0 * 3600.0;
// An ending this many frames before the stated length is an encoder's rounding, not damage.
constexpr juce::int64 shortEndFrames = 2048;

// FFmpeg's read callback. It must not return 0 for the end, so nothing read, or a negative result,
// becomes AVERROR_EOF.
int readStream (void* stream, std::uint8_t* into, int bytes)
{
    const int got = static_cast<juce::InputStream*> (stream)->read (into, bytes);
    return got > 0 ? got : AVERROR_EOF;
}

// FFmpeg's seek callback: returns the new position, or a negative error code.
std::int64_t seekStream (void* stream, std::int64_t offset, int whence)
{
    auto* in = static_cast<juce::InputStream*> (stream);
    // AVSEEK_SIZE asks for the length and must not move the stream. JUCE gives a negative length
    // when it is unknown, which is answered as unsupported.
    if ((whence & AVSEEK_SIZE) != 0)
        return in->getTotalLength() >= 0 ? in->getTotalLength() : AVERROR (ENOSYS);
    // AVSEEK_FORCE is an extra bit on top of the origin; left in, it would defeat the comparisons
    // below.
    whence &= ~AVSEEK_FORCE;
    // From here `to` becomes an absolute position: in a stream of 1000 bytes, SEEK_END with offset
    // -100 gives 900.
    std::int64_t to = offset;
    if (whence == SEEK_CUR)
        to += in->getPosition();
    else if (whence == SEEK_END)
        to += in->getTotalLength();
    else if (whence != SEEK_SET)
        return AVERROR (EINVAL);
    return to >= 0 && in->setPosition (to) ? to : AVERROR (EIO);
}

// One pass through the file: the container, the audio stream and its decoder, opened from the
// start of the stream. Rewinding reopens it, which keeps seeking out of the demuxers' corners.
struct Decoding
{
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int streamIndex = -1;
    int rateHz = 0, channels = 0;
    bool ended = false;

    // The container goes before `io`, which it reads through. With custom I/O, closing the format
    // leaves `io` alone, so it is freed here. The buffer is freed through io->buffer because
    // FFmpeg may have replaced the one open() allocated.
    ~Decoding()
    {
        av_frame_free (&frame);
        av_packet_free (&packet);
        avcodec_free_context (&codec);
        avformat_close_input (&format);
        if (io != nullptr)
            av_freep (&io->buffer);
        avio_context_free (&io);
    }

    // Meant for a new Decoding, once: it fills the members without freeing earlier contents. After
    // a failure the destructor releases whatever was made.
    bool open (juce::InputStream& in)
    {
        // An earlier pass may have left the stream anywhere.
        if (! in.setPosition (0))
            return false;
        auto* buffer = static_cast<std::uint8_t*> (av_malloc (ioBufferBytes));
        if (buffer == nullptr)
            return false;
        io = avio_alloc_context (buffer, ioBufferBytes, 0, &in, readStream, nullptr, seekStream);
        format = avformat_alloc_context();
        packet = av_packet_alloc();
        frame = av_frame_alloc();
        // No context took the buffer over, so the destructor would not find it.
        if (io == nullptr)
            av_free (buffer);
        if (io == nullptr || format == nullptr || packet == nullptr || frame == nullptr)
            return false;
        format->pb = io;
        format->flags |= AVFMT_FLAG_CUSTOM_IO;

        // Only the MP4 family and raw ADTS: anything else is some other format's file with the
        // wrong name, and is left to that format.
        AVDictionary* options = nullptr;
        av_dict_set (&options, "format_whitelist", "mov,aac", 0);
        const int opened = avformat_open_input (&format, nullptr, nullptr, &options);
        av_dict_free (&options);
        if (opened < 0)
            return false; // format was freed by the failed open
        if (avformat_find_stream_info (format, nullptr) < 0)
            return false;

        const AVCodec* decoder = nullptr;
        streamIndex = av_find_best_stream (format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
        if (streamIndex < 0 || decoder == nullptr)
            return false;
        const auto* par = format->streams[streamIndex]->codecpar;
        if (par->codec_id != AV_CODEC_ID_AAC && par->codec_id != AV_CODEC_ID_ALAC)
            return false;
        if (par->sample_rate < minRateHz || par->sample_rate > maxRateHz || par->ch_layout.nb_channels < 1)
            return false;

        codec = avcodec_alloc_context3 (decoder);
        if (codec == nullptr || avcodec_parameters_to_context (codec, par) < 0)
            return false;
        codec->log_level_offset = 192; // silent, as the AAC decoder of the release previews
        if (avcodec_open2 (codec, decoder, nullptr) < 0)
            return false;
        rateHz = par->sample_rate;
        // More than two channels are cut to the first two; next() still accepts frames that carry
        // more.
        channels = std::min (2, par->ch_layout.nb_channels);
        return true;
    }

    /** The next decoded frame in `frame`: 1, 0 at the end, -1 on damage. */
    int next()
    {
        for (;;)
        {
            const int received = avcodec_receive_frame (codec, frame);
            // A frame at another rate would put positions out of step, and one with fewer channels
            // would lack data that sampleOf() is asked for.
            if (received >= 0)
                return frame->sample_rate == rateHz && frame->ch_layout.nb_channels >= channels ? 1 : -1;
            if (received == AVERROR_EOF)
                return 0;
            if (received != AVERROR (EAGAIN))
                return -1;
            // The end was already signalled, so a request for more input is taken as the end.
            if (ended)
                return 0;

            const int read = av_read_frame (format, packet);
            if (read == AVERROR_EOF)
            {
                // The null packet below makes the codec give out the frames it still holds.
                ended = true;
                if (avcodec_send_packet (codec, nullptr) < 0)
                    return 0;
                continue;
            }
            if (read < 0)
                return -1;
            int sent = 0;
            if (packet->stream_index == streamIndex)
                sent = avcodec_send_packet (codec, packet);
            // Releases the packet on the failing path as well as the good one.
            av_packet_unref (packet);
            if (sent < 0)
                return -1;
        }
    }

    /** Frames the demuxer's packets add up to, in the stream's own time base; -1 on damage. */
    std::int64_t countPackets()
    {
        // Adds up durations without decoding. It runs the demuxer to its end, so this Decoding
        // cannot decode the audio afterwards.
        std::int64_t total = 0;
        for (;;)
        {
            const int read = av_read_frame (format, packet);
            if (read == AVERROR_EOF)
                return total;
            if (read < 0)
                return -1;
            // The room left is compared before adding, so the sum cannot overflow. The -1 is
            // returned only after the packet is released; packets without a duration add nothing.
            if (packet->stream_index == streamIndex && packet->duration > 0)
                total = packet->duration > std::numeric_limits<std::int64_t>::max() - total ? -1 : total + packet->duration;
            av_packet_unref (packet);
            if (total < 0)
                return -1;
        }
    }
};

// `channels` is the frame's own count, as it is the stride of packed data: with six channels,
// sample 10 of channel 1 is at 10 * 6 + 1 = 61.
float sampleOf (const AVFrame& f, int channel, int i, int channels)
{
    switch (f.format)
    {
        case AV_SAMPLE_FMT_FLTP: return reinterpret_cast<const float*> (f.extended_data[channel])[i];
        case AV_SAMPLE_FMT_FLT:  return reinterpret_cast<const float*> (f.extended_data[0])[i * channels + channel];
        case AV_SAMPLE_FMT_S16P: return reinterpret_cast<const std::int16_t*> (f.extended_data[channel])[i] / 32768.0f;
        case AV_SAMPLE_FMT_S16:  return reinterpret_cast<const std::int16_t*> (f.extended_data[0])[i * channels + channel] / 32768.0f;
        case AV_SAMPLE_FMT_S32P: return (float) (reinterpret_cast<const std::int32_t*> (f.extended_data[channel])[i] / 2147483648.0);
        case AV_SAMPLE_FMT_S32:  return (float) (reinterpret_cast<const std::int32_t*> (f.extended_data[0])[i * channels + channel] / 2147483648.0);
        default: return 0.0f;
    }
}

// Has to list the same formats as sampleOf(): one accepted here but absent there would come out as
// silence.
bool knownSampleFormat (int format)
{
    return format == AV_SAMPLE_FMT_FLTP || format == AV_SAMPLE_FMT_FLT || format == AV_SAMPLE_FMT_S16P
        || format == AV_SAMPLE_FMT_S16 || format == AV_SAMPLE_FMT_S32P || format == AV_SAMPLE_FMT_S32;
}

// Reads forwards only. `position` is the song frame of the first held sample, and readSamples()
// brings it up to `start` before copying.
class M4aReader final : public juce::AudioFormatReader
{
public:
    M4aReader (juce::InputStream* in, std::unique_ptr<Decoding> d, juce::int64 frames)
        : juce::AudioFormatReader (in, "m4a file"), decoding (std::move (d))
    {
        sampleRate = decoding->rateHz;
        // With the floating-point flag set, JUCE takes the int buffers given to readSamples() as
        // holding 32-bit floats, which is why they are reinterpreted there.
        bitsPerSample = 32;
        usesFloatingPointData = true;
        numChannels = (unsigned int) decoding->channels;
        lengthInSamples = frames;
    }

    bool readSamples (int* const* dest, int numDest, int destOffset, juce::int64 start, int numSamples) override
    {
        // Zeroes what lies past the end and shortens numSamples by reference: with a length of
        // 1000, 256 frames from 900 become 100, and the other 156 are cleared.
        clearSamplesBeyondAvailableLength (dest, numDest, destOffset, start, numSamples, lengthInSamples);
        if (failed)
            return false;
        // Songs are read from the start to the end; reading backwards starts the decoding over.
        if (start < position)
        {
            // Decoding restarts at frame 0, so both counters go back to 0; the skipping below then
            // discards everything up to `start`.
            decoding = std::make_unique<Decoding>();
            held = 0;
            position = 0;
            if (! decoding->open (*input))
                return fail();
        }
        while (numSamples > 0)
        {
            if (held == 0 && ! decodeNext())
                break;
            // Drops frames ahead of `start`. With position 0, start 2500 and frames of 1024, it
            // skips 1024, 1024 and 452, leaving 572 held.
            const juce::int64 skip = std::min<juce::int64> (start - position, held);
            if (skip > 0)
            {
                consume ((int) skip);
                continue;
            }
            const int n = std::min (numSamples, held);
            // Destination channels beyond the file's repeat its last one, so mono reaches both
            // sides; null destinations are passed over.
            for (int c = 0; c < numDest; ++c)
                if (dest[c] != nullptr)
                    std::memcpy (reinterpret_cast<float*> (dest[c]) + destOffset,
                                 decoded[(size_t) std::min (c, (int) numChannels - 1)].data() + heldFrom,
                                 sizeof (float) * (size_t) n);
            // Moves `position` by the same n as `start`, so the two stay equal and the next round
            // skips nothing.
            consume (n);
            destOffset += n;
            numSamples -= n;
            start += n;
        }
        if (numSamples == 0)
            return true;
        // Silence replaces what the decoder did not deliver. `start` is now the first missing
        // frame: a stated 5000 frames ending at 4000 miss 1000, which still passes, while 3000
        // missing do not.
        for (int c = 0; c < numDest; ++c)
            if (dest[c] != nullptr)
                std::memset (dest[c] + destOffset, 0, sizeof (float) * (size_t) numSamples);
        // Ending a little early is the encoder's rounding of the length; more is a cut file.
        return ! failed && lengthInSamples - start <= shortEndFrames;
    }

private:
    bool fail()
    {
        failed = true;
        return false;
    }

    // The three counters must move together, or `position` would no longer name the frame at
    // heldFrom.
    void consume (int n)
    {
        heldFrom += n;
        held -= n;
        position += n;
    }

    // False means either the end or damage; only damage or an unknown sample format sets `failed`.
    bool decodeNext()
    {
        const int got = decoding->next();
        if (got <= 0 || ! knownSampleFormat (decoding->frame->format))
        {
            if (got != 0)
                failed = true;
            return false;
        }
        const auto& f = *decoding->frame;
        // Can be larger than numChannels, and packed samples need the full count as their stride.
        const int all = f.ch_layout.nb_channels;
        for (int c = 0; c < (int) numChannels; ++c)
        {
            decoded[(size_t) c].resize ((size_t) f.nb_samples);
            for (int i = 0; i < f.nb_samples; ++i)
                decoded[(size_t) c][(size_t) i] = sampleOf (f, c, i, all);
        }
        // For a frame without samples this stays 0, and readSamples() asks for the next one.
        held = f.nb_samples;
        heldFrom = 0;
        return true;
    }

    std::unique_ptr<Decoding> decoding;
    std::vector<float> decoded[2]; // the last decoded frame, per channel
    int held = 0, heldFrom = 0;     // frames of it not yet handed out, and where they start
    juce::int64 position = 0;       // frame of the song at decoded[..][heldFrom]
    bool failed = false;
};
} // namespace

M4aAudioFormat::M4aAudioFormat() : juce::AudioFormat ("m4a file", juce::StringArray (".m4a", ".aac")) {}

juce::Array<int> M4aAudioFormat::getPossibleSampleRates()
{
    // Does not limit reading: open() takes any rate from minRateHz to maxRateHz.
    return { 8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000, 88200, 96000 };
}

juce::AudioFormatReader* M4aAudioFormat::createReaderFor (juce::InputStream* stream, bool deleteStreamIfOpeningFails)
{
    // On failure the stream is deleted only if the caller asked for it; otherwise it remains the
    // caller's.
    auto giveUp = [&] () -> juce::AudioFormatReader* {
        if (deleteStreamIfOpeningFails)
            delete stream;
        return nullptr;
    };
    if (stream == nullptr)
        return nullptr;

    auto decoding = std::make_unique<Decoding>();
    if (! decoding->open (*stream))
        return giveUp();

    // The container's stated length when it has one (the MP4 edit list gives it exactly, without
    // the encoder's priming); else, or when it is out of range, the packets counted.
    const auto* st = decoding->format->streams[decoding->streamIndex];
    const AVRational perFrame { 1, decoding->rateHz };
    // In frames: at 44100 Hz a week is 26671680000. The comparisons use double so that a huge
    // claimed duration cannot overflow before it is refused.
    const double limit = maxSeconds * decoding->rateHz;
    std::int64_t frames = -1;
    if (st->duration > 0 && st->duration != AV_NOPTS_VALUE && st->time_base.num > 0 && st->time_base.den > 0
        && decoding->format->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE
        && (double) st->duration * st->time_base.num / st->time_base.den * decoding->rateHz < limit)
        frames = av_rescale_q (st->duration, st->time_base, perFrame);
    if (frames <= 0)
    {
        const auto counted = decoding->countPackets();
        if (counted <= 0 || st->time_base.num <= 0 || st->time_base.den <= 0
            || (double) counted * st->time_base.num / st->time_base.den * decoding->rateHz >= limit)
            return giveUp();
        // Must come before `decoding` is replaced, because `st` points into the old container.
        frames = av_rescale_q (counted, st->time_base, perFrame);
        // Counting used up the packets, so the reader gets a new pass from the start of the
        // stream.
        decoding = std::make_unique<Decoding>();
        if (! decoding->open (*stream))
            return giveUp();
    }
    // A very short duration can round to 0 frames.
    if (frames <= 0)
        return giveUp();
    // The reader now owns the stream, and the caller owns the reader.
    return new M4aReader (stream, std::move (decoding), frames);
}
} // namespace platform
