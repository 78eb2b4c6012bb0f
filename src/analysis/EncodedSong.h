#pragma once

#include "analysis/Resampler.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace vandle
{
/** Receives decoded audio in order: `count` interleaved stereo frames at `frames`. */
using FrameSink = std::function<void (const float* frames, int count)>;

/** One stretch of the mix encoded like a streaming platform, kept so that it can be decoded
    again, both to measure it and to let the user hear it. */
struct EncodedSong
{
    static constexpr int vorbis = 0, aac = 1, opus = 2;

    struct Packet
    {
        std::int64_t offset = 0; // byte offset of the packet in `bytes`
        std::uint32_t bytes = 0;
        std::uint32_t frames = 0; // 960 for Opus; 0 for AAC, whose packets are all the same length
    };

    int codec = vorbis;
    std::int64_t frames = 0; // frames handed to the encoder, at the codec's rate
    std::vector<std::uint8_t> bytes; // the Ogg stream, or the AAC or Opus packets back to back
    std::vector<std::uint8_t> cookie; // AAC: the decoder configuration
    std::vector<Packet> packets; // AAC and Opus, in order
    // Opus: the encoder's lookahead in frames. AAC: leading frames in the low 32 bits, trailing
    // frames in the high 32 bits.
    std::int64_t priming = 0;
    // The gain decoding restores: a stretch louder than full scale is encoded scaled down to it,
    // because the AAC encoder distorts what lies beyond.
    float level = 1.0f;

    /** Decodes the song to interleaved stereo at its codec's rate, exactly `frames` long with the
        encoder's priming removed; empty on failure or when `cancelled` answers true. */
    std::vector<float> decode (const CancelTest& cancelled) const;

    /** Decodes as `decode` does but hands the frames to `sink` a block at a time, so the whole
        stretch need never be held. False on failure or cancellation, and then whatever `sink`
        was given must be ignored. */
    bool decodeTo (const FrameSink& sink, const CancelTest& cancelled) const;
};

/** 48000 Hz for Opus, 44100 Hz for Ogg Vorbis and AAC. */
int codecRateHz (int codec) noexcept;
} // namespace vandle

namespace release
{
/** The song decoded and resampled from its codec's rate to `rateHz`, cut to exactly `frames`
    frames; empty when decoding or resampling fails or is cancelled, or when too few frames result. */
std::vector<float> streamOf (const vandle::EncodedSong& song, std::uint64_t frames, int rateHz,
                             const vandle::CancelTest& cancelled);
} // namespace release
