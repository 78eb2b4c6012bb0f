/*
 * Checks that encoded songs decode to the promised number of frames or to an empty result, for
 * Opus, AAC and Vorbis alike. Each test encodes a plain sine, then damages the song's fields,
 * cancels the work through a polled callback, or converts the result back to a host rate. Audio is
 * interleaved stereo throughout, so a buffer holds two floats per frame and frame i starts at
 * index 2 * i.
 */
#include "analysis/EncodedSong.h"

#include "analysis/SongEncoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace
{
using vandle::EncodedSong;

// Both channels carry the same 500 Hz tone at amplitude 0.5.
std::vector<float> sine (int rateHz, int frames)
{
    std::vector<float> out (2 * (size_t) frames);
    for (int i = 0; i < frames; ++i)
        out[2 * (size_t) i] = out[2 * (size_t) i + 1] = (float) (0.5 * std::sin (2 * std::numbers::pi * 500 * i / rateHz));
    return out;
}

// A failed encode is recorded as a test failure and yields a default song, so the caller carries
// on without dereferencing an empty optional.
EncodedSong encoded (int codec, int frames)
{
    auto song = vandle::encodeSong (codec, sine (vandle::codecRateHz (codec), frames), nullptr);
    EXPECT_TRUE (song.has_value());
    return song.value_or (EncodedSong {});
}
} // namespace

TEST (EncodedSong, DamagedSongsDecodeToNothing)
{
    const auto opus = encoded (EncodedSong::opus, 20000);
    const auto aac = encoded (EncodedSong::aac, 20000);
    const auto vorbis = encoded (EncodedSong::vorbis, 20000);

    struct Case { const char* name; EncodedSong song; };
    std::vector<Case> cases;
    // The song arrives by value, so each change damages its own copy and the three encoded
    // originals serve many cases.
    auto add = [&cases] (const char* name, EncodedSong song, auto change)
    {
        change (song);
        cases.push_back ({ name, std::move (song) });
    };
    add ("unknown codec", opus, [] (EncodedSong& s) { s.codec = 7; });
    add ("no frames", vorbis, [] (EncodedSong& s) { s.frames = 0; });
    add ("negative frames", aac, [] (EncodedSong& s) { s.frames = -5; });
    add ("Opus packet past the end of the bytes", opus, [] (EncodedSong& s) { s.packets.back().bytes += 1; });
    add ("Opus packet at a negative offset", opus, [] (EncodedSong& s) { s.packets[3].offset = -1; });
    add ("Opus packet that is not Opus", opus, [] (EncodedSong& s)
         {
             // A code-3 packet that claims zero frames is invalid by the Opus packet rules.
             s.bytes[(size_t) s.packets[2].offset] = 0xfb;
             // The low six bits of this byte are the frame count, here zero. The low two bits of
             // 0xfb are both set, which selects code 3.
             s.bytes[(size_t) s.packets[2].offset + 1] = 0x00;
         });
    add ("Opus lookahead longer than the decode", opus, [] (EncodedSong& s) { s.priming = 1 << 30; });
    add ("Opus negative lookahead", opus, [] (EncodedSong& s) { s.priming = -1; });
    add ("Opus song longer than its packets", opus, [] (EncodedSong& s) { s.frames += 960; });
    add ("AAC packet past the end of the bytes", aac, [] (EncodedSong& s) { s.packets.back().bytes += 1; });
    add ("AAC song longer than its packets", aac, [] (EncodedSong& s) { s.frames += 1024; });
    add ("AAC without packets", aac, [] (EncodedSong& s) { s.packets.clear(); });
    add ("Ogg stream that is not Ogg", vorbis, [] (EncodedSong& s) { std::fill (s.bytes.begin(), s.bytes.end(), 0x5a); });
    add ("Ogg stream without bytes", vorbis, [] (EncodedSong& s) { s.bytes.clear(); });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_TRUE (c.song.decode (nullptr).empty());
    }
}

// Unlike Opus and AAC, where a frame count beyond the packets empties the result, a Vorbis song
// that runs short is padded with zeros to its stated length.
TEST (EncodedSong, OggShorterThanItsFramesEndsInSilence)
{
    auto song = encoded (EncodedSong::vorbis, 20000);
    song.frames = 30000;
    const auto decoded = song.decode (nullptr);
    ASSERT_EQ (decoded.size(), 2u * 30000);
    // Two neighbouring frames are summed because a single one could fall on a zero crossing of the
    // sine.
    EXPECT_GT (std::abs (decoded[2 * 19000]) + std::abs (decoded[2 * 19001]), 0.0f);
    for (size_t i = 2 * 20000; i < decoded.size(); ++i)
        ASSERT_EQ (decoded[i], 0.0f) << "value " << i;
}

TEST (EncodedSong, CancelDuringDecodingGivesNothing)
{
    for (const int codec : { EncodedSong::vorbis, EncodedSong::aac, EncodedSong::opus })
    {
        SCOPED_TRACE (codec);
        const auto song = encoded (codec, 48000);
        int polls = 0;
        // Only the second poll asks to stop. A count of exactly 2 proves that decoding polls more
        // than once and doesn't ask again after being told to cancel.
        EXPECT_TRUE (song.decode ([&] { return ++polls == 2; }).empty());
        EXPECT_EQ (polls, 2);
    }
}

TEST (EncodedSong, StreamOfGivesExactlyTheFramesAtTheHostRate)
{
    const int hostFrames = 44100;
    for (const int codec : { EncodedSong::vorbis, EncodedSong::aac, EncodedSong::opus })
    {
        SCOPED_TRACE (codec);
        // The stretch as the encoder saw it: host frames resampled to the codec's rate.
        const auto atCodec = vandle::resample (sine (44100, hostFrames), 44100, vandle::codecRateHz (codec), nullptr);
        const auto song = vandle::encodeSong (codec, atCodec, nullptr);
        ASSERT_TRUE (song.has_value());

        const auto stream = release::streamOf (*song, hostFrames, 44100, nullptr);
        ASSERT_EQ (stream.size(), 2u * hostFrames);
        // Frame 22050 is half a second in, after exactly 250 periods. Another 22 frames is about a
        // quarter of the 88.2-frame period, so this left sample sits near the peak of 0.5, and a
        // wrong level or a large time shift would miss it.
        EXPECT_NEAR (stream[2 * 22050 + 2 * 22], sine (44100, hostFrames)[2 * 22050 + 2 * 22], 0.05);

        // Asking for 10 host frames more than were encoded gives nothing rather than a padded
        // stream, and so does a host rate of zero.
        EXPECT_TRUE (release::streamOf (*song, hostFrames + 10, 44100, nullptr).empty());
        EXPECT_TRUE (release::streamOf (*song, hostFrames, 0, nullptr).empty());
        int polls = 0;
        // The first poll passes and later ones cancel, so the stop comes after work has begun.
        EXPECT_TRUE (release::streamOf (*song, hostFrames, 44100, [&] { return ++polls > 1; }).empty());
    }
}
