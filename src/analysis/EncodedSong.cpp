#include "analysis/EncodedSong.h"

#include <cmath>

#include "platform/AacDecoder.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <opus.h>

#include <algorithm>
#include <cstddef>

namespace vandle
{
namespace
{
constexpr int opusFrame = 960;
constexpr int aacPullFrames = 4096;
constexpr int vorbisBlockFrames = 8192;

bool isCancelled (const CancelTest& cancelled) { return cancelled && cancelled(); }

// Packets are only ever read inside `bytes`, whatever a damaged song claims.
bool packetsInside (const EncodedSong& song)
{
    return std::all_of (song.packets.begin(), song.packets.end(), [&song] (const EncodedSong::Packet& p)
                        { return p.offset >= 0 && (std::uint64_t) p.offset + p.bytes <= song.bytes.size(); });
}

std::vector<float> decodeOpus (const EncodedSong& song, const CancelTest& cancelled)
{
    if (! packetsInside (song) || song.priming < 0)
        return {};

    const int stateBytes = opus_decoder_get_size (2);
    if (stateBytes <= 0)
        return {};
    std::vector<std::max_align_t> state (((size_t) stateBytes + sizeof (std::max_align_t) - 1) / sizeof (std::max_align_t));
    auto* decoder = reinterpret_cast<OpusDecoder*> (state.data());
    if (opus_decoder_init (decoder, 48000, 2) != OPUS_OK)
        return {};

    // Decoded straight into the result: the first `priming` frames are the encoder's lookahead,
    // not the song, and frames past the song's end are only the encoder's flush. A packet gives
    // at most opusFrame frames, so a song claiming more than its packets hold fails before
    // anything is allocated for it.
    const auto most = (std::int64_t) song.packets.size() * opusFrame;
    if (song.priming > most || song.frames > most - song.priming)
        return {};
    std::vector<float> result ((size_t) song.frames * 2);
    std::int64_t decoded = 0; // frames out of the decoder so far, priming included
    float frame[2 * opusFrame];
    for (const auto& p : song.packets)
    {
        if (isCancelled (cancelled))
            return {};
        const int made = opus_decode_float (decoder, song.bytes.data() + p.offset, (opus_int32) p.bytes, frame, opusFrame, 0);
        if (made < 0)
            return {};
        const std::int64_t from = std::max (decoded, song.priming);
        const std::int64_t to = std::min (decoded + made, song.priming + song.frames);
        if (to > from)
            std::copy (frame + 2 * (from - decoded), frame + 2 * (to - decoded), result.data() + 2 * (from - song.priming));
        decoded += made;
    }

    if (decoded - song.priming < song.frames)
        return {};
    return result;
}

std::vector<float> decodeAac (const EncodedSong& song, const CancelTest& cancelled)
{
    std::vector<platform::AacPacket> packets;
    packets.reserve (song.packets.size());
    for (const auto& p : song.packets)
        packets.push_back ({ p.offset, p.bytes, p.frames });

    platform::AacDecoder decoder (song.cookie, (std::uint64_t) song.priming, 44100, song.bytes.data(),
                                  song.bytes.size(), std::move (packets));
    if (! decoder.isReady())
        return {};

    // Decoded straight into the result; what comes after the song's frames is the encoder's
    // padding, still drained so that a damaged stream fails as a whole.
    std::vector<float> result ((size_t) song.frames * 2);
    std::vector<float> rest;
    std::int64_t done = 0;
    for (;;)
    {
        if (isCancelled (cancelled))
            return {};
        float* into = nullptr;
        int room = aacPullFrames;
        if (done < song.frames)
        {
            into = result.data() + 2 * done;
            room = (int) std::min<std::int64_t> (aacPullFrames, song.frames - done);
        }
        else
        {
            rest.resize (2 * aacPullFrames);
            into = rest.data();
        }
        const int made = decoder.fill (into, room);
        if (made < 0)
            return {};
        if (made == 0)
            break;
        done += made;
    }

    if (done < song.frames)
        return {};
    return result;
}

std::vector<float> decodeVorbis (const EncodedSong& song, const CancelTest& cancelled)
{
    juce::OggVorbisAudioFormat format;
    // With deleteStreamIfOpeningFails the stream is given up on a failed open, and otherwise
    // owned by the reader.
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (
        new juce::MemoryInputStream (song.bytes.data(), song.bytes.size(), false), true));
    if (reader == nullptr || reader->numChannels != 2)
        return {};

    std::vector<float> result ((size_t) song.frames * 2, 0.0f);
    juce::AudioBuffer<float> buffer (2, vorbisBlockFrames);
    for (std::int64_t position = 0; position < song.frames; position += vorbisBlockFrames)
    {
        if (isCancelled (cancelled))
            return {};
        const auto count = (int) std::min<std::int64_t> (vorbisBlockFrames, song.frames - position);
        buffer.clear();
        if (! reader->read (buffer.getArrayOfWritePointers(), 2, position, count))
            return {};
        const float* left = buffer.getReadPointer (0);
        const float* right = buffer.getReadPointer (1);
        float* out = result.data() + 2 * position;
        for (int i = 0; i < count; ++i)
        {
            out[2 * i] = left[i];
            out[2 * i + 1] = right[i];
        }
    }
    return result;
}
} // namespace

std::vector<float> EncodedSong::decode (const CancelTest& cancelled) const
{
    if (frames <= 0 || ! std::isfinite (level) || level <= 0.0f)
        return {};
    std::vector<float> decoded;
    switch (codec)
    {
        case vorbis: decoded = decodeVorbis (*this, cancelled); break;
        case aac: decoded = decodeAac (*this, cancelled); break;
        case opus: decoded = decodeOpus (*this, cancelled); break;
        default: return {};
    }
    if (level != 1.0f)
        for (auto& x : decoded)
            x *= level;
    return decoded;
}

int codecRateHz (int codec) noexcept { return codec == EncodedSong::opus ? 48000 : 44100; }
} // namespace vandle

namespace release
{
std::vector<float> streamOf (const vandle::EncodedSong& song, std::uint64_t frames, int rateHz,
                             const vandle::CancelTest& cancelled)
{
    const auto decoded = song.decode (cancelled);
    if (decoded.empty())
        return {};
    auto stream = vandle::resample (decoded, vandle::codecRateHz (song.codec), rateHz, cancelled);
    if (stream.size() / 2 < frames)
        return {};
    stream.resize ((size_t) frames * 2);
    return stream;
}
} // namespace release
