/*
 * Opens a compressed audio file with FFmpeg and hands it out as two float channels. open() finds
 * the audio stream and sets up its codec, decodeNext() feeds packets until one decoded frame is
 * converted into `held`, and read() copies from there. `held` is refilled only when it is used up,
 * so no frame is lost between calls. Damage is remembered in `failed`, but read() still returns
 * the good frames gathered before it and reports -1 on the following call. open() has to succeed
 * before read() is called.
 */
#include "platform/AudioFileDecoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace platform
{
namespace
{
// A decoded sample this far above full scale is not music: a damaged frame decoded as noise.
constexpr float implausibleSample = 64.0f;
} // namespace

struct AudioFileDecoder::State
{
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int streamIndex = -1;
    int rateHz = 0;
    // Frames at rateHz, or -1 for none. open() converts the container's ticks: 10000 ticks of
    // 1/1000 s at 44100 Hz make 441000 frames.
    std::int64_t stated = -1;
    // `ended` says the demuxer has run out and the codec was told so; `failed` stays set until
    // open() makes a new State.
    bool ended = false, failed = false;
    std::vector<float> held[2]; // frames of the last decoded frame not yet handed out
    // Index into both channels of `held`, which take() gives the same length.
    int heldFrom = 0;

    ~State()
    {
        av_frame_free (&frame);
        av_packet_free (&packet);
        avcodec_free_context (&codec);
        avformat_close_input (&format);
    }

    int held0() const noexcept { return (int) held[0].size() - heldFrom; }

    // The next decoded frame into `held`: 1, 0 at the end, -1 on damage.
    int decodeNext()
    {
        // The codec is asked first and gets input only when it answers EAGAIN. One packet need not
        // yield a frame, so this goes round until a frame, the end or an error turns up.
        for (;;)
        {
            const int received = avcodec_receive_frame (codec, frame);
            if (received >= 0)
                return take();
            if (received == AVERROR_EOF)
                return 0;
            if (received != AVERROR (EAGAIN))
                return -1;
            // A codec that still asks for input after the end was signalled has nothing more to
            // give.
            if (ended)
                return 0;
            const int got = av_read_frame (format, packet);
            if (got == AVERROR_EOF)
            {
                ended = true;
                // The null packet starts draining: frames the codec held back come out of the
                // following receive calls.
                avcodec_send_packet (codec, nullptr);
                continue;
            }
            if (got < 0)
                return -1;
            int sent = 0;
            if (packet->stream_index == streamIndex)
                sent = avcodec_send_packet (codec, packet);
            // Released before `sent` is looked at, so the failing path lets go of the packet too.
            av_packet_unref (packet);
            if (sent < 0)
                return -1;
        }
    }

    int take()
    {
        const auto& f = *frame;
        const int all = f.ch_layout.nb_channels;
        // rateHz() gives one rate for the whole file, so a frame at another rate is treated as
        // damage.
        if (f.sample_rate != rateHz || all < 1)
            return -1;
        const int n = f.nb_samples;
        for (int c = 0; c < 2; ++c)
        {
            // A mono frame has all = 1, so both outputs read channel 0. With six channels the
            // outputs are channels 0 and 1, and the others are dropped.
            const int from = std::min (c, all - 1);
            auto& out = held[c];
            out.resize ((size_t) n);
            switch (f.format)
            {
                case AV_SAMPLE_FMT_FLTP:
                    // Planar formats keep one plane per channel, so the channel picks the plane.
                    std::memcpy (out.data(), f.extended_data[from], sizeof (float) * (size_t) n);
                    break;
                case AV_SAMPLE_FMT_FLT:
                    // Packed formats keep all channels in plane 0: with two channels, sample 3 of
                    // channel 1 is at 3 * 2 + 1 = 7.
                    for (int i = 0; i < n; ++i)
                        out[(size_t) i] = reinterpret_cast<const float*> (f.extended_data[0])[i * all + from];
                    break;
                case AV_SAMPLE_FMT_S16P:
                    // Dividing by 32768 maps -32768 to -1.0 and 16384 to 0.5.
                    for (int i = 0; i < n; ++i)
                        out[(size_t) i] = reinterpret_cast<const std::int16_t*> (f.extended_data[from])[i] * (1.0f / 32768.0f);
                    break;
                case AV_SAMPLE_FMT_S16:
                    for (int i = 0; i < n; ++i)
                        out[(size_t) i] = reinterpret_cast<const std::int16_t*> (f.extended_data[0])[i * all + from] * (1.0f / 32768.0f);
                    break;
                case AV_SAMPLE_FMT_S32P:
                    // A double holds each 32-bit integer exactly, so the value is rounded just
                    // once, on the cast to float.
                    for (int i = 0; i < n; ++i)
                        out[(size_t) i] = (float) (reinterpret_cast<const std::int32_t*> (f.extended_data[from])[i] * (1.0 / 2147483648.0));
                    break;
                case AV_SAMPLE_FMT_S32:
                    for (int i = 0; i < n; ++i)
                        out[(size_t) i] = (float) (reinterpret_cast<const std::int32_t*> (f.extended_data[0])[i * all + from] * (1.0 / 2147483648.0));
                    break;
                default:
                    return -1;
            }
            // Written as a negated comparison so that NaN, which compares false with everything,
            // is refused along with values of 64 and more.
            for (float x : out)
                if (! (std::abs (x) < implausibleSample))
                    return -1;
        }
        heldFrom = 0;
        return 1;
    }
};

AudioFileDecoder::AudioFileDecoder() = default;
AudioFileDecoder::~AudioFileDecoder() = default;

bool AudioFileDecoder::open (const std::string& path)
{
    // A new State drops the previous file and its flags, so one decoder can open several files in
    // turn.
    state = std::make_unique<State>();
    auto& s = *state;
    // Only the containers of the formats the system reads: a file of another kind with one of
    // their names is not guessed at.
    AVDictionary* options = nullptr;
    av_dict_set (&options, "format_whitelist", "flac,mp3,ogg,mov,aac", 0);
    // A failed open frees the context and leaves s.format null, which the destructor accepts.
    const int opened = avformat_open_input (&s.format, path.c_str(), nullptr, &options);
    av_dict_free (&options);
    if (opened < 0 || avformat_find_stream_info (s.format, nullptr) < 0)
        return false;

    const AVCodec* decoder = nullptr;
    // Asking for the audio type passes over other streams, such as a cover picture.
    s.streamIndex = av_find_best_stream (s.format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (s.streamIndex < 0 || decoder == nullptr)
        return false;
    const auto* st = s.format->streams[s.streamIndex];
    const auto* par = st->codecpar;
    // Only the codecs of the formats we read: any other stream is not a song of ours.
    constexpr AVCodecID ours[] { AV_CODEC_ID_FLAC, AV_CODEC_ID_MP3, AV_CODEC_ID_MP2, AV_CODEC_ID_VORBIS,
                                 AV_CODEC_ID_OPUS, AV_CODEC_ID_AAC, AV_CODEC_ID_ALAC };
    if (std::find (std::begin (ours), std::end (ours), par->codec_id) == std::end (ours))
        return false;
    if (par->sample_rate < 1 || par->ch_layout.nb_channels < 1)
        return false;

    s.codec = avcodec_alloc_context3 (decoder);
    if (s.codec == nullptr || avcodec_parameters_to_context (s.codec, par) < 0)
        return false;
    // Silences this context alone, as in AacDecoder.
    s.codec->log_level_offset = 192;
    // A damaged frame is an error, not something to conceal with a guess.
    s.codec->err_recognition |= AV_EF_EXPLODE | AV_EF_CRCCHECK;
    if (avcodec_open2 (s.codec, decoder, nullptr) < 0)
        return false;
    s.packet = av_packet_alloc();
    s.frame = av_frame_alloc();
    if (s.packet == nullptr || s.frame == nullptr)
        return false;
    s.rateHz = par->sample_rate;

    // A length estimated from the bit rate and the file's size is not one the file states.
    if (st->duration > 0 && st->duration != AV_NOPTS_VALUE && st->time_base.num > 0 && st->time_base.den > 0
        && s.format->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE)
        s.stated = av_rescale_q (st->duration, st->time_base, AVRational { 1, s.rateHz });
    return true;
}

int AudioFileDecoder::rateHz() const noexcept { return state != nullptr ? state->rateHz : 0; }
std::int64_t AudioFileDecoder::statedFrames() const noexcept { return state != nullptr ? state->stated : -1; }

// A request may span several decoded frames: 2000 frames out of decoded frames of 1152 copy 1152,
// then 848, and leave 304 in `held` for the next call.
int AudioFileDecoder::read (float* left, float* right, int maxFrames)
{
    if (state == nullptr || state->codec == nullptr || state->failed)
        return -1;
    auto& s = *state;
    int done = 0;
    while (done < maxFrames)
    {
        if (s.held0() == 0)
        {
            const int got = s.decodeNext();
            if (got < 0)
                s.failed = true;
            // Breaks instead of returning, so that frames already copied in this call are still
            // counted.
            if (got <= 0)
                break;
            // A decoded frame may hold no samples, so held0() is tested again before copying.
            continue;
        }
        const int n = std::min (maxFrames - done, s.held0());
        std::memcpy (left + done, s.held[0].data() + s.heldFrom, sizeof (float) * (size_t) n);
        std::memcpy (right + done, s.held[1].data() + s.heldFrom, sizeof (float) * (size_t) n);
        s.heldFrom += n;
        done += n;
    }
    return done > 0 ? done : (s.failed ? -1 : 0);
}
} // namespace platform
