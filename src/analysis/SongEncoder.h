#pragma once

#include "analysis/EncodedSong.h"

#include <optional>

namespace vandle
{
/** Each takes one stretch as interleaved stereo floats at the codec's rate (codecRateHz) and gives
    it encoded like its platform: Opus at 160 kbit/s VBR, AAC at 256 kbit/s, Ogg Vorbis at quality
    0.9. Nothing on an empty stretch, a codec failure, or when `cancelled` answers true; the
    cancel test is polled before every Opus frame, every 64 AAC packets and every 8192 Ogg frames. */
std::optional<EncodedSong> encodeOpus (const std::vector<float>& pcm, const CancelTest& cancelled);
std::optional<EncodedSong> encodeAac (const std::vector<float>& pcm, const CancelTest& cancelled);
std::optional<EncodedSong> encodeVorbis (const std::vector<float>& pcm, const CancelTest& cancelled);

/** The encoder of codec 0 (Ogg Vorbis), 1 (AAC) or 2 (Opus); nothing for any other codec. */
std::optional<EncodedSong> encodeSong (int codec, const std::vector<float>& pcm, const CancelTest& cancelled);

/** The weight of frame `frame` of a stretch of `frames` frames: a raised-cosine fade in and out
    over 10 ms at rateHz (half the stretch when it is shorter than 20 ms), so that cutting the
    mix into stretches adds no clicks for the encoder to spend bits on. */
float edgeFade (std::int64_t frame, std::int64_t frames, int rateHz) noexcept;
} // namespace vandle
