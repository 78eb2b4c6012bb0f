#include "analysis/SongEncoder.h"

#include "platform/AacEncoder.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <opus.h>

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
// JUCE 7's Ogg writer takes a quality option index and uses a tenth of it as the VBR quality:
// index 9 ("320 kbps") is quality 0.9.
constexpr int vorbisQualityIndex = 9;

bool isCancelled (const CancelTest& cancelled) { return cancelled && cancelled(); }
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
        std::fill (frame.begin(), frame.end(), 0.0f);
        if (available > 0)
            std::copy_n (pcm.data() + 2 * start, 2 * available, frame.begin());

        const int length = opus_encode_float (encoder, frame.data(), opusFrame, packet, opusMaxPacketBytes);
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

    platform::AacEncoder encoder (pcm.data(), frames, 44100, 256000);
    if (! encoder.isReady())
        return std::nullopt;

    EncodedSong song;
    song.codec = EncodedSong::aac;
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

    juce::OggVorbisAudioFormat format;
    juce::MemoryBlock block;
    auto stream = std::make_unique<juce::MemoryOutputStream> (block, false);
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (stream.get(), 44100.0, 2, 16, {}, vorbisQualityIndex));
    if (writer == nullptr)
        return std::nullopt;
    stream.release(); // the writer owns the stream now

    juce::AudioBuffer<float> buffer (2, vorbisBlockFrames);
    for (std::int64_t position = 0; position < frames; position += vorbisBlockFrames)
    {
        if (isCancelled (cancelled))
            return std::nullopt;

        const auto count = (int) std::min<std::int64_t> (vorbisBlockFrames, frames - position);
        const float* in = pcm.data() + 2 * position;
        float* left = buffer.getWritePointer (0);
        float* right = buffer.getWritePointer (1);
        for (int i = 0; i < count; ++i)
        {
            left[i] = in[2 * i];
            right[i] = in[2 * i + 1];
        }
        if (! writer->writeFromAudioSampleBuffer (buffer, 0, count))
            return std::nullopt;
    }
    writer.reset(); // finishes the Ogg stream

    EncodedSong song;
    song.codec = EncodedSong::vorbis;
    song.frames = frames;
    const auto* data = static_cast<const std::uint8_t*> (block.getData());
    song.bytes.assign (data, data + block.getSize());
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
