/*
 * Encodes a synthetic stereo sine to AAC in memory and checks that the encoder's packets, cookie
 * and priming word agree with each other. The encoder is drained first, then its cookie, priming,
 * bytes and packet table go to the decoder, which has to return the expected number of frames.
 * Other cases compare two encodings byte for byte and feed both classes input they must refuse.
 */
#include "platform/AacDecoder.h"
#include "platform/AacEncoder.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Interleaved stereo: the sine runs over the sample index, so left and right are neighbouring
// points of one wave and differ slightly.
std::vector<float> ramp (int frames)
{
    std::vector<float> out (2 * (size_t) frames);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = 0.3f * (float) std::sin (0.05 * (double) i);
    return out;
}

// Appends to bytes and packets until fill returns 0. A negative result ends the loop too, so the
// check on made tells a failure from the normal end.
std::vector<platform::AacPacket> encodeAll (platform::AacEncoder& encoder, std::vector<std::uint8_t>& bytes)
{
    std::vector<platform::AacPacket> packets;
    int made = 0;
    while ((made = encoder.fill (64, bytes, packets)) > 0) {}
    EXPECT_EQ (made, 0);
    return packets;
}
} // namespace

TEST (AacEncoder, CookieAndPrimingDescribeTheStream)
{
    const int frames = 10000;
    const auto pcm = ramp (frames);
    platform::AacEncoder encoder (pcm.data(), frames, 44100, 256000);
    ASSERT_TRUE (encoder.isReady());
    std::vector<std::uint8_t> bytes;
    const auto packets = encodeAll (encoder, bytes);

    // An AudioSpecificConfig: object type 2 (AAC LC, 5 bits), frequency index 4 (44100 Hz,
    // 4 bits), channel configuration 2 (4 bits), then the GASpecificConfig's three zero bits.
    const auto cookie = encoder.magicCookie();
    ASSERT_GE (cookie.size(), 2u);
    // The fields 00010 0100 0010 000 pack into 00010010 00010000, which is 0x12 0x10.
    EXPECT_EQ (cookie[0], 0x12);
    EXPECT_EQ (cookie[1], 0x10);

    // Every packet codes 1024 frames: the priming in front and the padding behind add up to them.
    const auto prime = encoder.primeInfo();
    // The low 32 bits hold the priming, the high 32 bits the padding. For 10000 frames, 11 packets
    // leave 11264 - 1024 - 10000 = 240 frames of padding; a twelfth would make it 1264, still
    // under the limit below.
    const auto leading = (std::int64_t) (prime & 0xffffffffu), trailing = (std::int64_t) (prime >> 32);
    EXPECT_EQ (leading, 1024);
    EXPECT_EQ (leading + frames + trailing, (std::int64_t) packets.size() * 1024);
    EXPECT_LT (trailing, 1024 + 1024);
    std::int64_t offset = 0;
    for (const auto& p : packets)
    {
        EXPECT_EQ (p.offset, offset);
        offset += p.bytes;
    }
    EXPECT_EQ (offset, (std::int64_t) bytes.size());

    platform::AacDecoder decoder (cookie, prime, 44100, bytes.data(), bytes.size(), packets);
    ASSERT_TRUE (decoder.isReady());
    std::vector<float> block (2 * 4096);
    std::int64_t decoded = 0;
    int made = 0;
    while ((made = decoder.fill (block.data(), 4096)) > 0)
        decoded += made;
    EXPECT_EQ (made, 0);
    EXPECT_EQ (decoded, frames + trailing); // the priming is dropped, the padding is not
}

// The gain is applied as the frames are taken in: the same bytes as encoding a scaled copy.
TEST (AacEncoder, GainEqualsEncodingAScaledCopy)
{
    const int frames = 5000;
    const auto pcm = ramp (frames);
    const float gain = 0.5f / 0.83f;
    std::vector<float> scaled (pcm.size());
    for (size_t i = 0; i < pcm.size(); ++i)
        scaled[i] = pcm[i] * gain;

    platform::AacEncoder withGain (pcm.data(), frames, 44100, 256000, gain), ofCopy (scaled.data(), frames, 44100, 256000);
    std::vector<std::uint8_t> bytesWithGain, bytesOfCopy;
    const auto packets = encodeAll (withGain, bytesWithGain);
    EXPECT_EQ (packets.size(), encodeAll (ofCopy, bytesOfCopy).size());
    EXPECT_EQ (bytesWithGain, bytesOfCopy);
}

TEST (AacEncoder, RefusedSettingsAndBadPackets)
{
    const auto pcm = ramp (100);
    EXPECT_FALSE (platform::AacEncoder (pcm.data(), 100, 0, 256000).isReady());
    EXPECT_FALSE (platform::AacEncoder (pcm.data(), 100, 44100, 0).isReady());
    EXPECT_FALSE (platform::AacEncoder (pcm.data(), -1, 44100, 256000).isReady());

    std::vector<std::uint8_t> junk (600, 0xa5);
    const std::vector<std::uint8_t> cookie { 0x12, 0x10 };
    // The packet would end at 500 + 200 = 700, beyond the 600 bytes given.
    EXPECT_FALSE (platform::AacDecoder (cookie, 1024, 44100, junk.data(), junk.size(), { { 500, 200, 0 } }).isReady());

    // These packets fill the 600 bytes exactly, so construction succeeds and the junk fails only
    // when decoded.
    platform::AacDecoder decoder (cookie, 1024, 44100, junk.data(), junk.size(), { { 0, 300, 0 }, { 300, 300, 0 } });
    ASSERT_TRUE (decoder.isReady());
    std::vector<float> block (2 * 4096);
    EXPECT_EQ (decoder.fill (block.data(), 4096), -1);
    EXPECT_EQ (decoder.fill (block.data(), 4096), -1); // and stays failed
}
