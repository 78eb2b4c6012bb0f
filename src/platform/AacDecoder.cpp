/*
 * Turns a run of AAC packets lying in memory into interleaved stereo floats through FFmpeg's send
 * and receive calls. fill() pulls: it asks the codec for a frame first, and only when the codec
 * wants input does sendNext() copy in one more packet. take() appends each frame to `decoded`, and
 * fill() hands the floats out from there. A null `state` means that setup failed and `failed` is
 * never cleared, so both make fill() return -1 from then on.
 */
#include "platform/AacDecoder.h"

#include <algorithm>
#include <cstring>

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
}

namespace platform
{
struct AacDecoder::State
{
    // Not owned; the packet offsets count from here, and sendNext() reads through it until the
    // last packet is sent.
    const std::uint8_t* data = nullptr;
    std::vector<AacPacket> packets;
    std::size_t nextPacket = 0;
    std::int64_t framesToDrop = 0;
    AVCodecContext* context = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    std::vector<float> decoded; // interleaved frames decoded but not yet handed out
    std::size_t decodedRead = 0; // in floats
    // Once `draining` is set the codec has been told there is no more input, so a further request
    // for some counts as a failure.
    bool draining = false, finished = false, failed = false;

    // The FFmpeg free functions accept a pointer to null, so this also serves a State whose open()
    // stopped halfway.
    ~State()
    {
        av_packet_free (&packet);
        av_frame_free (&frame);
        avcodec_free_context (&context);
    }

    bool open (const std::vector<std::uint8_t>& cookie, int rateHz)
    {
        const AVCodec* codec = avcodec_find_decoder (AV_CODEC_ID_AAC);
        if (codec == nullptr || rateHz < 1)
            return false;
        context = avcodec_alloc_context3 (codec);
        frame = av_frame_alloc();
        packet = av_packet_alloc();
        if (context == nullptr || frame == nullptr || packet == nullptr)
            return false;

        // The system logs nothing: pushing every message of this context below FFmpeg's
        // quietest level silences it without changing the log level for anyone else in the
        // process. (FFmpeg keeps only the low byte of a level, so the sum must stay below 256.)
        context->log_level_offset = 192;
        context->sample_rate = rateHz;
        av_channel_layout_default (&context->ch_layout, 2);
        if (! cookie.empty())
        {
            // FFmpeg reads extradata in wide loads and wants zeroed padding after it.
            context->extradata = static_cast<std::uint8_t*> (av_mallocz (cookie.size() + AV_INPUT_BUFFER_PADDING_SIZE));
            if (context->extradata == nullptr)
                return false;
            // The context owns extradata and frees it with itself, which is why the cookie is
            // copied into memory from FFmpeg's allocator.
            std::memcpy (context->extradata, cookie.data(), cookie.size());
            context->extradata_size = (int) cookie.size();
        }
        return avcodec_open2 (context, codec, nullptr) >= 0;
    }

    bool sendNext()
    {
        if (nextPacket == packets.size())
        {
            // A null packet marks the end of input: the codec then gives out the frames it still
            // holds and answers AVERROR_EOF after them.
            draining = true;
            return avcodec_send_packet (context, nullptr) >= 0;
        }
        const auto& p = packets[nextPacket++];
        // A packet of its own so that the decoder gets the zeroed padding it reads past the end.
        if (av_new_packet (packet, (int) p.bytes) < 0)
            return false;
        std::memcpy (packet->data, data + p.offset, p.bytes);
        const int sent = avcodec_send_packet (context, packet);
        av_packet_unref (packet);
        return sent >= 0;
    }

    bool take()
    {
        // `decoded` holds two floats per frame, so any other channel count is a failure.
        if (frame->ch_layout.nb_channels != 2)
            return false;
        const int count = frame->nb_samples;
        // The priming can span several frames: with 2112 to drop and frames of 1024, the skips are
        // 1024, 1024 and 64, and the third frame keeps 960.
        const auto skip = (int) std::min<std::int64_t> (framesToDrop, count);
        framesToDrop -= skip;

        const auto oldSize = decoded.size();
        decoded.resize (oldSize + 2 * (std::size_t) (count - skip));
        float* out = decoded.data() + oldSize;
        if (frame->format == AV_SAMPLE_FMT_FLTP)
        {
            const auto* left = reinterpret_cast<const float*> (frame->data[0]);
            const auto* right = reinterpret_cast<const float*> (frame->data[1]);
            for (int i = skip; i < count; ++i, out += 2)
            {
                out[0] = left[i];
                out[1] = right[i];
            }
        }
        else if (frame->format == AV_SAMPLE_FMT_FLT)
        {
            const auto* in = reinterpret_cast<const float*> (frame->data[0]);
            std::copy (in + 2 * skip, in + 2 * count, out);
        }
        else
        {
            // The room resize() just added is never handed out, because fill() marks the decoder
            // failed.
            return false;
        }
        return true;
    }
};

AacDecoder::AacDecoder (const std::vector<std::uint8_t>& magicCookie, std::uint64_t primeInfo, int rateHz,
                        const std::uint8_t* data, std::size_t dataBytes, std::vector<AacPacket> packets)
    : state (std::make_unique<State>())
{
    // This runs before `packets` is moved from. The sign is tested ahead of the cast, since a
    // negative offset would become a huge unsigned number.
    const bool inside = std::all_of (packets.begin(), packets.end(), [dataBytes] (const AacPacket& p)
                                     { return p.offset >= 0 && (std::uint64_t) p.offset + p.bytes <= dataBytes; });
    state->data = data;
    state->packets = std::move (packets);
    // Only the low half counts here: 0x840 there means 2112 frames to drop.
    state->framesToDrop = (std::int64_t) (primeInfo & 0xffffffffu);
    if (! inside || (data == nullptr && dataBytes > 0) || ! state->open (magicCookie, rateHz))
        state.reset();
}

AacDecoder::~AacDecoder() = default;

bool AacDecoder::isReady() const noexcept { return state != nullptr; }

int AacDecoder::fill (float* out, int maxFrames)
{
    if (state == nullptr || state->failed)
        return -1;

    auto& s = *state;
    // Counted in floats, two per frame; a negative maxFrames is taken as 0 and decodes nothing.
    const auto wanted = 2 * (std::size_t) std::max (maxFrames, 0);
    while (s.decoded.size() - s.decodedRead < wanted && ! s.finished)
    {
        // Floats already handed out are removed before more are appended, so the buffer does not
        // grow with the length of the song.
        if (s.decodedRead > 0)
        {
            s.decoded.erase (s.decoded.begin(), s.decoded.begin() + (std::ptrdiff_t) s.decodedRead);
            s.decodedRead = 0;
        }
        const int received = avcodec_receive_frame (s.context, s.frame);
        bool ok = true;
        // Besides a frame or the end, only EAGAIN before draining is acceptable, and it is
        // answered with the next packet; the loop then asks again.
        if (received == 0)
            ok = s.take();
        else if (received == AVERROR_EOF)
            s.finished = true;
        else
            ok = received == AVERROR (EAGAIN) && ! s.draining && s.sendNext();
        av_frame_unref (s.frame);
        if (! ok)
        {
            s.failed = true;
            return -1;
        }
    }

    // Fewer than wanted are left only once the codec has finished.
    const auto count = std::min (wanted, s.decoded.size() - s.decodedRead);
    std::copy_n (s.decoded.data() + s.decodedRead, count, out);
    s.decodedRead += count;
    return (int) (count / 2);
}
} // namespace platform
