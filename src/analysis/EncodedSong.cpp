#include "analysis/EncodedSong.h"

#include <cmath>

#include "platform/AacDecoder.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <opus.h>

#include <algorithm>
#include <cstddef>
#include <functional>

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

// Where a decoder hands its frames: interleaved stereo in a block of its own, which the receiver
// may change in place.
using Out = std::function<void (float* frames, int count)>;

// A packet gives at most opusFrame frames, so a song claiming more than its packets hold can
// only fail; it is refused before anything is allocated for it.
bool opusCanHold (const EncodedSong& song)
{
    const auto most = (std::int64_t) song.packets.size() * opusFrame;
    return song.priming >= 0 && song.priming <= most && song.frames <= most - song.priming;
}

bool decodeOpus (const EncodedSong& song, const Out& out, const CancelTest& cancelled)
{
    if (! packetsInside (song) || ! opusCanHold (song))
        return false;

    const int stateBytes = opus_decoder_get_size (2);
    if (stateBytes <= 0)
        return false;
    std::vector<std::max_align_t> state (((size_t) stateBytes + sizeof (std::max_align_t) - 1) / sizeof (std::max_align_t));
    auto* decoder = reinterpret_cast<OpusDecoder*> (state.data());
    if (opus_decoder_init (decoder, 48000, 2) != OPUS_OK)
        return false;

    // The first `priming` frames are the encoder's lookahead, not the song, and frames past the
    // song's end are only the encoder's flush.
    std::int64_t decoded = 0; // frames out of the decoder so far, priming included
    float frame[2 * opusFrame];
    for (const auto& p : song.packets)
    {
        if (isCancelled (cancelled))
            return false;
        const int made = opus_decode_float (decoder, song.bytes.data() + p.offset, (opus_int32) p.bytes, frame, opusFrame, 0);
        if (made < 0)
            return false;
        const std::int64_t from = std::max (decoded, song.priming);
        const std::int64_t to = std::min (decoded + made, song.priming + song.frames);
        if (to > from)
            out (frame + 2 * (from - decoded), (int) (to - from));
        decoded += made;
    }
    return decoded - song.priming >= song.frames;
}

bool decodeAac (const EncodedSong& song, const Out& out, const CancelTest& cancelled)
{
    std::vector<platform::AacPacket> packets;
    packets.reserve (song.packets.size());
    for (const auto& p : song.packets)
        packets.push_back ({ p.offset, p.bytes, p.frames });

    platform::AacDecoder decoder (song.cookie, (std::uint64_t) song.priming, 44100, song.bytes.data(),
                                  song.bytes.size(), std::move (packets));
    if (! decoder.isReady())
        return false;

    // What comes after the song's frames is the encoder's padding, still drained so that a
    // damaged stream fails as a whole.
    std::vector<float> block (2 * aacPullFrames);
    std::int64_t done = 0;
    for (;;)
    {
        if (isCancelled (cancelled))
            return false;
        const int made = decoder.fill (block.data(), aacPullFrames);
        if (made < 0)
            return false;
        if (made == 0)
            break;
        const auto used = (int) std::clamp<std::int64_t> (song.frames - done, 0, made);
        if (used > 0)
            out (block.data(), used);
        done += made;
    }
    return done >= song.frames;
}

bool decodeVorbis (const EncodedSong& song, const Out& out, const CancelTest& cancelled)
{
    juce::OggVorbisAudioFormat format;
    // With deleteStreamIfOpeningFails the stream is given up on a failed open, and otherwise
    // owned by the reader.
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (
        new juce::MemoryInputStream (song.bytes.data(), song.bytes.size(), false), true));
    if (reader == nullptr || reader->numChannels != 2)
        return false;

    juce::AudioBuffer<float> buffer (2, vorbisBlockFrames);
    std::vector<float> block (2 * vorbisBlockFrames);
    for (std::int64_t position = 0; position < song.frames; position += vorbisBlockFrames)
    {
        if (isCancelled (cancelled))
            return false;
        const auto count = (int) std::min<std::int64_t> (vorbisBlockFrames, song.frames - position);
        buffer.clear();
        if (! reader->read (buffer.getArrayOfWritePointers(), 2, position, count))
            return false;
        const float* left = buffer.getReadPointer (0);
        const float* right = buffer.getReadPointer (1);
        for (int i = 0; i < count; ++i)
        {
            block[2 * (size_t) i] = left[i];
            block[2 * (size_t) i + 1] = right[i];
        }
        out (block.data(), count);
    }
    return true;
}
} // namespace

bool EncodedSong::decodeTo (const FrameSink& sink, const CancelTest& cancelled) const
{
    if (frames <= 0 || ! std::isfinite (level) || level <= 0.0f)
        return false;
    const float gain = level;
    const Out out = [&sink, gain] (float* block, int count)
    {
        if (gain != 1.0f)
            for (int i = 0; i < 2 * count; ++i)
                block[i] *= gain;
        sink (block, count);
    };
    switch (codec)
    {
        case vorbis: return decodeVorbis (*this, out, cancelled);
        case aac: return decodeAac (*this, out, cancelled);
        case opus: return decodeOpus (*this, out, cancelled);
        default: return false;
    }
}

std::vector<float> EncodedSong::decode (const CancelTest& cancelled) const
{
    // Refused before the result is allocated when decodeTo would fail at once.
    if (frames <= 0 || ! std::isfinite (level) || level <= 0.0f || codec < vorbis || codec > opus
        || (codec == opus && ! opusCanHold (*this)))
        return {};
    std::vector<float> decoded;
    decoded.reserve ((size_t) frames * 2);
    const bool ok = decodeTo ([&decoded] (const float* block, int count)
                              { decoded.insert (decoded.end(), block, block + 2 * count); },
                              cancelled);
    if (! ok)
        return {};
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
