#include "platform/AacEncoder.h"

#include <algorithm>

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
}

namespace platform
{
struct AacEncoder::State
{
    const float* input = nullptr;
    float gain = 1.0f;
    std::int64_t frames = 0, nextFrame = 0;
    AVCodecContext* context = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    bool flushing = false, finished = false, failed = false;
    std::int64_t packetsOut = 0;

    ~State()
    {
        av_packet_free (&packet);
        av_frame_free (&frame);
        avcodec_free_context (&context);
    }

    bool open (int rateHz, int bitRate)
    {
        // FFmpeg's own AAC encoder, not a wrapper of another library, so it is always there.
        const AVCodec* codec = avcodec_find_encoder_by_name ("aac");
        if (codec == nullptr || rateHz < 1 || bitRate < 1 || frames < 0)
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
        context->sample_fmt = AV_SAMPLE_FMT_FLTP;
        av_channel_layout_default (&context->ch_layout, 2);
        context->bit_rate = bitRate;
        context->profile = FF_PROFILE_AAC_LOW;
        context->time_base = { 1, rateHz };
        // The decoder configuration goes out of band, as the magic cookie, not into each packet.
        context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

        // The two-loop search is the encoder's most careful (and slowest) bit allocation.
        AVDictionary* options = nullptr;
        av_dict_set (&options, "aac_coder", "twoloop", 0);
        const int opened = avcodec_open2 (context, codec, &options);
        av_dict_free (&options);
        if (opened < 0 || context->frame_size < 1)
            return false;

        frame->format = AV_SAMPLE_FMT_FLTP;
        frame->sample_rate = rateHz;
        frame->nb_samples = context->frame_size;
        if (av_channel_layout_copy (&frame->ch_layout, &context->ch_layout) < 0)
            return false;
        return av_frame_get_buffer (frame, 0) >= 0;
    }

    // Hands the encoder its next frame of input, or the end of input once it is used up.
    bool feed()
    {
        if (nextFrame >= frames)
        {
            flushing = true;
            return avcodec_send_frame (context, nullptr) >= 0;
        }
        if (av_frame_make_writable (frame) < 0)
            return false;

        // The encoder takes a short last frame, so the input needs no padding.
        const auto count = (int) std::min<std::int64_t> (context->frame_size, frames - nextFrame);
        frame->nb_samples = count;
        frame->pts = nextFrame;
        auto* left = reinterpret_cast<float*> (frame->data[0]);
        auto* right = reinterpret_cast<float*> (frame->data[1]);
        const float* in = input + 2 * nextFrame;
        if (gain == 1.0f)
            for (int i = 0; i < count; ++i)
            {
                left[i] = in[2 * i];
                right[i] = in[2 * i + 1];
            }
        else
            for (int i = 0; i < count; ++i)
            {
                left[i] = in[2 * i] * gain;
                right[i] = in[2 * i + 1] * gain;
            }
        nextFrame += count;
        return avcodec_send_frame (context, frame) >= 0;
    }
};

AacEncoder::AacEncoder (const float* interleaved, std::int64_t frames, int rateHz, int bitRate, float gain)
    : state (std::make_unique<State>())
{
    state->input = interleaved;
    state->gain = gain;
    state->frames = frames;
    if (! state->open (rateHz, bitRate))
        state.reset();
}

AacEncoder::~AacEncoder() = default;

bool AacEncoder::isReady() const noexcept { return state != nullptr; }

int AacEncoder::fill (int maxPackets, std::vector<std::uint8_t>& bytes, std::vector<AacPacket>& packets)
{
    if (state == nullptr || state->failed)
        return -1;

    int made = 0;
    while (made < maxPackets && ! state->finished)
    {
        const int received = avcodec_receive_packet (state->context, state->packet);
        if (received == 0)
        {
            const auto size = (std::uint32_t) state->packet->size;
            packets.push_back ({ (std::int64_t) bytes.size(), size, 0 });
            bytes.insert (bytes.end(), state->packet->data, state->packet->data + size);
            av_packet_unref (state->packet);
            ++state->packetsOut;
            ++made;
        }
        else if (received == AVERROR_EOF)
        {
            state->finished = true;
        }
        else if (received != AVERROR (EAGAIN) || state->flushing || ! state->feed())
        {
            state->failed = true;
            return -1;
        }
    }
    return made;
}

std::vector<std::uint8_t> AacEncoder::magicCookie() const
{
    if (state == nullptr || state->context->extradata == nullptr)
        return {};
    const auto* config = state->context->extradata;
    return { config, config + state->context->extradata_size };
}

std::uint64_t AacEncoder::primeInfo() const noexcept
{
    if (state == nullptr)
        return 0;
    const auto leading = (std::uint64_t) std::max (state->context->initial_padding, 0);
    std::uint64_t trailing = 0;
    if (state->finished)
    {
        const auto coded = (std::int64_t) state->packetsOut * state->context->frame_size;
        trailing = (std::uint64_t) std::max<std::int64_t> (0, coded - (std::int64_t) leading - state->frames);
    }
    return leading | (trailing << 32);
}
} // namespace platform
