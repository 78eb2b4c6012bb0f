#include "analysis/SongEncoder.h"

#include "platform/AacEncoder.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <ogg/ogg.h>
#include <opus.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace vandle
{
namespace
{
constexpr int opusFrame = 960; // 20 ms at 48 kHz
constexpr int opusMaxPacketBytes = 3825;
constexpr int aacPacketsPerPull = 64;
constexpr int vorbisBlockFrames = 8192;
// The VBR quality of the "320 kbps" setting of JUCE's Ogg Vorbis format (its option 9).
constexpr float vorbisQuality = 0.9f;

bool isCancelled (const CancelTest& cancelled) { return cancelled && cancelled(); }

// One Ogg Vorbis stream being written into memory, laid out as JUCE's Ogg reader expects:
// the three header packets on pages of their own, then the audio packets. Every libvorbis and
// libogg state is cleared on every path.
struct VorbisStream
{
    vorbis_info info;
    vorbis_comment comment;
    vorbis_dsp_state dsp;
    vorbis_block block;
    ogg_stream_state ogg;
    bool dspReady = false, blockReady = false, oggReady = false;
    std::vector<std::uint8_t> bytes;

    VorbisStream()
    {
        vorbis_info_init (&info);
        vorbis_comment_init (&comment);
    }

    ~VorbisStream()
    {
        if (oggReady)
            ogg_stream_clear (&ogg);
        if (blockReady)
            vorbis_block_clear (&block);
        if (dspReady)
            vorbis_dsp_clear (&dsp);
        vorbis_comment_clear (&comment);
        vorbis_info_clear (&info);
    }

    void append (const ogg_page& page)
    {
        bytes.insert (bytes.end(), page.header, page.header + page.header_len);
        bytes.insert (bytes.end(), page.body, page.body + page.body_len);
    }

    bool start()
    {
        if (vorbis_encode_init_vbr (&info, 2, 44100, vorbisQuality) != 0)
            return false;
        dspReady = vorbis_analysis_init (&dsp, &info) == 0;
        if (! dspReady)
            return false;
        blockReady = vorbis_block_init (&dsp, &block) == 0;
        // A fixed serial number keeps the same stretch encoding to the same bytes.
        oggReady = blockReady && ogg_stream_init (&ogg, 1) == 0;
        if (! oggReady)
            return false;

        ogg_packet identification, comments, codebooks;
        if (vorbis_analysis_headerout (&dsp, &comment, &identification, &comments, &codebooks) != 0)
            return false;
        ogg_stream_packetin (&ogg, &identification);
        ogg_stream_packetin (&ogg, &comments);
        ogg_stream_packetin (&ogg, &codebooks);
        ogg_page page;
        while (ogg_stream_flush (&ogg, &page) != 0)
            append (page);
        return true;
    }

    // Hands `count` frames already placed in the analysis buffer to the encoder (0 ends the
    // stream) and collects every page that is complete.
    bool wrote (int count)
    {
        if (vorbis_analysis_wrote (&dsp, count) != 0)
            return false;
        ogg_packet packet;
        ogg_page page;
        while (vorbis_analysis_blockout (&dsp, &block) == 1)
        {
            if (vorbis_analysis (&block, nullptr) != 0 || vorbis_bitrate_addblock (&block) != 0)
                return false;
            while (vorbis_bitrate_flushpacket (&dsp, &packet) == 1)
            {
                if (ogg_stream_packetin (&ogg, &packet) != 0)
                    return false;
                while (ogg_stream_pageout (&ogg, &page) != 0)
                    append (page);
            }
        }
        if (count == 0)
            while (ogg_stream_flush (&ogg, &page) != 0)
                append (page);
        return true;
    }
};
} // namespace

std::optional<EncodedSong> encodeOpus (const std::vector<float>& pcm, const CancelTest& cancelled)
{
    const auto frames = (std::int64_t) (pcm.size() / 2);
    if (frames == 0)
        return std::nullopt;

    const int stateBytes = opus_encoder_get_size (2);
    if (stateBytes <= 0)
        return std::nullopt;
    // The encoder state lives in memory of our own; max_align_t keeps it aligned for libopus.
    std::vector<std::max_align_t> state (((size_t) stateBytes + sizeof (std::max_align_t) - 1) / sizeof (std::max_align_t));
    auto* encoder = reinterpret_cast<OpusEncoder*> (state.data());

    opus_int32 lookahead = 0;
    if (opus_encoder_init (encoder, 48000, 2, OPUS_APPLICATION_AUDIO) != OPUS_OK
        || opus_encoder_ctl (encoder, OPUS_SET_BITRATE (160000)) != OPUS_OK
        || opus_encoder_ctl (encoder, OPUS_SET_VBR (1)) != OPUS_OK
        || opus_encoder_ctl (encoder, OPUS_SET_COMPLEXITY (10)) != OPUS_OK
        || opus_encoder_ctl (encoder, OPUS_GET_LOOKAHEAD (&lookahead)) != OPUS_OK
        || lookahead < 0)
        return std::nullopt;

    // Enough zero frames after the end that the decoder's output, once the lookahead is cut
    // from its start, still covers every input frame.
    const std::int64_t packetCount = (frames + lookahead) / opusFrame + 1;

    EncodedSong song;
    song.codec = EncodedSong::opus;
    song.frames = frames;
    song.priming = lookahead;
    song.packets.reserve ((size_t) packetCount);

    std::vector<float> frame (2 * opusFrame);
    unsigned char packet[opusMaxPacketBytes];
    for (std::int64_t f = 0; f < packetCount; ++f)
    {
        if (isCancelled (cancelled))
            return std::nullopt;

        const std::int64_t start = f * opusFrame;
        const auto available = (size_t) std::clamp<std::int64_t> (frames - start, 0, opusFrame);
        // Whole frames are read where they lie; only the last ones are padded with silence.
        const float* input = pcm.data() + 2 * start;
        if (available < (size_t) opusFrame)
        {
            std::fill (frame.begin(), frame.end(), 0.0f);
            if (available > 0)
                std::copy_n (pcm.data() + 2 * start, 2 * available, frame.begin());
            input = frame.data();
        }

        const int length = opus_encode_float (encoder, input, opusFrame, packet, opusMaxPacketBytes);
        if (length < 0)
            return std::nullopt;
        song.packets.push_back ({ (std::int64_t) song.bytes.size(), (std::uint32_t) length, (std::uint32_t) opusFrame });
        song.bytes.insert (song.bytes.end(), packet, packet + length);
    }
    return song;
}

std::optional<EncodedSong> encodeAac (const std::vector<float>& pcm, const CancelTest& cancelled)
{
    const auto frames = (std::int64_t) (pcm.size() / 2);
    if (frames == 0)
        return std::nullopt;

    // This AAC encoder distorts as the input nears and passes full scale, which would change
    // the very overs being measured: a loud stretch is encoded scaled down to a -6 dBFS peak and
    // its level restored after decoding.
    constexpr float ceiling = 0.5f;
    float peak = 0.0f;
    for (float x : pcm)
        if (std::isfinite (x))
            peak = std::max (peak, std::abs (x));
    // The encoder scales each frame as it takes it in, so the stretch is never copied.
    const float gain = peak > ceiling ? ceiling / peak : 1.0f;
    platform::AacEncoder encoder (pcm.data(), frames, 44100, 256000, gain);
    if (! encoder.isReady())
        return std::nullopt;

    EncodedSong song;
    song.codec = EncodedSong::aac;
    song.level = peak > ceiling ? peak / ceiling : 1.0f;
    song.frames = frames;
    std::vector<platform::AacPacket> packets;
    for (;;)
    {
        if (isCancelled (cancelled))
            return std::nullopt;
        const int made = encoder.fill (aacPacketsPerPull, song.bytes, packets);
        if (made < 0)
            return std::nullopt;
        if (made == 0)
            break;
    }

    song.packets.reserve (packets.size());
    for (const auto& p : packets)
        song.packets.push_back ({ p.offset, p.bytes, p.frames });
    song.cookie = encoder.magicCookie();
    song.priming = (std::int64_t) encoder.primeInfo();
    return song;
}

std::optional<EncodedSong> encodeVorbis (const std::vector<float>& pcm, const CancelTest& cancelled)
{
    const auto frames = (std::int64_t) (pcm.size() / 2);
    if (frames == 0)
        return std::nullopt;

    // libvorbisenc directly, not JUCE's Ogg writer: that writer goes through 32-bit integers and
    // clips every sample to full scale first, so a mix above 0 dBFS would lose its overs before
    // the encoder saw them and its true peak after encoding would read too low.
    VorbisStream vorbis;
    if (! vorbis.start())
        return std::nullopt;

    for (std::int64_t position = 0; position < frames; position += vorbisBlockFrames)
    {
        if (isCancelled (cancelled))
            return std::nullopt;

        const auto count = (int) std::min<std::int64_t> (vorbisBlockFrames, frames - position);
        float** buffer = vorbis_analysis_buffer (&vorbis.dsp, count);
        if (buffer == nullptr)
            return std::nullopt;
        const float* in = pcm.data() + 2 * position;
        for (int i = 0; i < count; ++i)
        {
            buffer[0][i] = in[2 * i];
            buffer[1][i] = in[2 * i + 1];
        }
        if (! vorbis.wrote (count))
            return std::nullopt;
    }
    if (! vorbis.wrote (0)) // marks the end of the stream
        return std::nullopt;

    EncodedSong song;
    song.codec = EncodedSong::vorbis;
    song.frames = frames;
    song.bytes = std::move (vorbis.bytes);
    return song;
}

std::optional<EncodedSong> encodeSong (int codec, const std::vector<float>& pcm, const CancelTest& cancelled)
{
    switch (codec)
    {
        case EncodedSong::vorbis: return encodeVorbis (pcm, cancelled);
        case EncodedSong::aac: return encodeAac (pcm, cancelled);
        case EncodedSong::opus: return encodeOpus (pcm, cancelled);
        default: return std::nullopt;
    }
}

float edgeFade (std::int64_t frame, std::int64_t frames, int rateHz) noexcept
{
    const auto fadeFrames = (std::int64_t) (0.01 * rateHz);
    const std::int64_t b = std::max<std::int64_t> (1, std::min (frames / 2, fadeFrames));
    const std::int64_t m = std::min (frame, frames - 1 - frame);
    if (m >= b)
        return 1.0f;
    return 0.5f - 0.5f * std::cos (juce::MathConstants<float>::pi * (float) m / (float) b);
}
} // namespace vandle
