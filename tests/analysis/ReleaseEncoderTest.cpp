#include "analysis/ReleaseEncoder.h"

#include "analysis/SongEncoder.h"
#include "analysis/TruePeakMeter.h"
#include "core/LoudnessTarget.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>

namespace
{
using release::Encoded;
using release::Encoder;
using release::Hear;
using release::Hearing;

constexpr int hostRate = 48000;
constexpr double minusInfinity = -std::numeric_limits<double>::infinity();

using Signal = std::function<float (std::int64_t frame, int channel)>;

// A remembered mix at the host rate holding the frames of each span (song frames, from..to),
// filled by a signal of the song frame; everything else is not recorded.
std::shared_ptr<EarlierMix> mixOf (std::vector<Stretch> spans, const Signal& signal, std::uint64_t generation = 7)
{
    auto mix = std::make_shared<EarlierMix>();
    mix->samplesPerSecond = hostRate;
    mix->generation = generation;
    mix->first = spans.empty() ? 0 : spans.front().from;
    std::vector<float> second (2 * hostRate);
    for (const auto& span : spans)
    {
        for (std::int64_t s = span.from / hostRate; s * hostRate < span.to; ++s)
        {
            const std::int64_t start = s * hostRate;
            const auto first = (int) std::max<std::int64_t> (0, span.from - start);
            const auto end = (int) std::min<std::int64_t> (hostRate, span.to - start);
            for (int i = first; i < end; ++i)
                for (int ch = 0; ch < 2; ++ch)
                    second[2 * (size_t) i + (size_t) ch] = signal (start + i, ch);
            if ((std::int64_t) mix->seconds.size() <= s)
                mix->seconds.resize ((size_t) s + 1);
            mix->seconds[(size_t) s] = MixSecond::of (second.data(), hostRate, first, end);
            mix->held += end - first;
        }
        mix->end = span.to;
    }
    return mix;
}

Signal sine (double amplitude, double frequencyHz = 997.0)
{
    return [=] (std::int64_t frame, int) { return (float) (amplitude * std::sin (2 * std::numbers::pi * frequencyHz * (double) frame / hostRate)); };
}

// Something like a master, cheap to make for minutes of audio: two tones and white noise.
Signal mixLike()
{
    return [] (std::int64_t frame, int channel)
    {
        std::uint32_t x = (std::uint32_t) (frame * 2 + channel) * 2654435761u;
        x ^= x >> 15;
        const double t = (double) frame / hostRate;
        return (float) (0.3 * std::sin (2 * std::numbers::pi * 110 * t) + 0.2 * std::sin (2 * std::numbers::pi * 1234.5 * t)
                        + 0.15 * ((double) (x & 0xffff) / 32768.0 - 1.0));
    };
}

// Encodes on the calling thread, as the release thread would after a hand-over.
void encodeNow (Encoder& encoder, std::shared_ptr<EarlierMix const> mix, int rateHz = hostRate)
{
    {
        const juce::ScopedLock sl (encoder.lock);
        encoder.pendingGeneration = mix->generation;
    }
    encoder.encode (std::move (mix), rateHz);
}

Hearing hearNow (Encoder& encoder, Encoder::Wish wish)
{
    const juce::ScopedLock sl (encoder.lock);
    return encoder.makeHearing (wish, encoder.encodedMix, encoder.pieces[std::min<size_t> (wish.platform, 3)], hostRate);
}

double powerOf (const EarlierMix& mix, Stretch span)
{
    double sum = 0;
    for (auto f = span.from; f < span.to; ++f)
    {
        float l = 0, r = 0;
        mix.frameAt (f, l, r);
        sum += (double) l * l + (double) r * r;
    }
    return sum;
}

template <typename Condition>
bool waitFor (Condition condition, int timeoutMs = 60000)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    while (! condition())
    {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    return true;
}

bool allFinal (const Encoder::Results& r)
{
    for (size_t p = 0; p < 3; ++p)
        if (r.platforms[p].state == Encoded::notYet)
            return false;
    return true;
}
} // namespace

TEST (ReleasePlatforms, RowsAndTheirLoudnessTargets)
{
    struct Row { const char* name; const char* label; int codec; bool encoded, lossless; const char* targetKey; };
    const Row rows[] = {
        { "SPOTIFY", "Ogg 320", vandle::EncodedSong::vorbis, true, false, "spotify" },
        { "APPLE MUSIC", "AAC 256", vandle::EncodedSong::aac, true, false, "apple-music" },
        { "YOUTUBE", "Opus", vandle::EncodedSong::opus, true, false, "youtube" },
        { "TIDAL", "Lossless", vandle::EncodedSong::vorbis, false, true, "tidal" },
    };
    for (size_t p = 0; p < release::platformCount; ++p)
    {
        const auto& row = release::platforms[p];
        SCOPED_TRACE (rows[p].name);
        EXPECT_STREQ (row.name, rows[p].name);
        EXPECT_STREQ (row.label, rows[p].label);
        EXPECT_EQ (row.codec, rows[p].codec);
        EXPECT_EQ (row.encoded != 0, rows[p].encoded);
        EXPECT_EQ (row.lossless, rows[p].lossless);
        ASSERT_LT (row.target, target::all.size());
        EXPECT_STREQ (target::all[row.target].key, rows[p].targetKey);
    }
}

TEST (ReleaseEncoder, ReaderScalesFadesAndSilencesWhatIsNotRecorded)
{
    const auto mix = mixOf ({ { 1000, 3000 } }, [] (std::int64_t, int ch) { return ch == 0 ? 0.5f : -0.25f; });
    std::vector<float> out (2 * 3000, 9.0f);

    // A stretch reaching past the recording on both sides: unrecorded frames read 0.
    release::reader (*mix, { 0, 3000 }, hostRate) (0, 3000, out.data());
    EXPECT_EQ (out[2 * 999], 0.0f);
    // 16-bit storage with one scale per second keeps a constant within a part in 30000.
    EXPECT_NEAR (out[2 * 1500], 0.5f, 2e-5f);
    EXPECT_NEAR (out[2 * 1500 + 1], -0.25f, 2e-5f);
    EXPECT_EQ (out[0], 0.0f);

    // The 10 ms fade (480 frames at 48 kHz) at each end of the stretch: frame 240 is halfway.
    release::reader (*mix, { 1000, 3000 }, hostRate) (0, 2000, out.data());
    EXPECT_EQ (out[0], 0.0f);
    EXPECT_NEAR (out[2 * 240], 0.25f, 1e-4f);
    EXPECT_NEAR (out[2 * 1000], 0.5f, 2e-5f);
    EXPECT_NEAR (out[2 * (2000 - 1 - 240) + 1], -0.125f, 1e-4f);

    // Reading from the middle of the stretch, as the resampler does block by block.
    std::vector<float> part (2 * 10);
    release::reader (*mix, { 1000, 3000 }, hostRate) (235, 10, part.data());
    for (int i = 0; i < 10; ++i)
        EXPECT_FLOAT_EQ (part[2 * (size_t) i], out[2 * (size_t) (235 + i)]);

    // A one-frame stretch is weighted 0.
    release::reader (*mix, { 1500, 1501 }, hostRate) (0, 1, out.data());
    EXPECT_EQ (out[0], 0.0f);
}

// A sine's true peak is its amplitude; each codec keeps a clean tone within half a dB, above
// full scale too (a clipping encoder would read near 0 dBTP there).
TEST (ReleaseEncoder, TruePeakAfterEncodingOfSines)
{
    for (const double amplitude : { 0.5, 1.5 })
    {
        SCOPED_TRACE (amplitude);
        Encoder encoder;
        const std::shared_ptr<EarlierMix const> mix = mixOf ({ { 0, 3 * hostRate } }, sine (amplitude));
        encodeNow (encoder, mix);

        const juce::ScopedLock sl (encoder.lock);
        EXPECT_EQ (encoder.results.generation, mix->generation);
        EXPECT_EQ (encoder.encodedMix, mix);
        for (size_t p = 0; p < 3; ++p)
        {
            SCOPED_TRACE (release::platforms[p].name);
            const auto& r = encoder.results.platforms[p];
            EXPECT_EQ (r.state, Encoded::done);
            EXPECT_NEAR (r.truePeak, 20 * std::log10 (amplitude), 0.5);
            EXPECT_GE (r.truePeakAt, 0.0);
            EXPECT_LT (r.truePeakAt, 3.0);
            ASSERT_EQ (encoder.pieces[p].size(), 1u);
            EXPECT_EQ (encoder.pieces[p][0].stretch, (Stretch { 0, 3 * hostRate }));
        }
        const auto& lossless = encoder.results.platforms[3];
        EXPECT_EQ (lossless.state, Encoded::notYet);
        EXPECT_EQ (lossless.truePeak, minusInfinity);
        EXPECT_EQ (lossless.truePeakAt, -1.0);
        EXPECT_TRUE (encoder.pieces[3].empty());
    }
}

// Two stretches with a gap: a piece each, and the peak's time in song seconds of the second
// stretch, given to the 100 ms measuring block that holds it.
TEST (ReleaseEncoder, TwoStretchesAndThePlaceOfThePeak)
{
    const Stretch first { 0, 72000 }, second { 132000, 216000 }; // 0 to 1.5 s, 2.75 to 4.5 s
    const auto quiet = sine (0.25);
    const std::shared_ptr<EarlierMix const> mix = mixOf ({ first, second }, [&] (std::int64_t f, int ch)
    {
        // A 60 ms tone burst of 0.8 centred on 3.5 s, inside the block from 3.45 s.
        const double t = (double) f / hostRate - 3.47;
        const double burst = t > 0 && t < 0.06 ? 0.8 * std::pow (std::sin (std::numbers::pi * t / 0.06), 2) : 0.0;
        return quiet (f, ch) + (float) (burst * std::sin (2 * std::numbers::pi * 2000 * t));
    });
    Encoder encoder;
    encodeNow (encoder, mix);

    const juce::ScopedLock sl (encoder.lock);
    for (size_t p = 0; p < 3; ++p)
    {
        SCOPED_TRACE (release::platforms[p].name);
        ASSERT_EQ (encoder.pieces[p].size(), 2u);
        EXPECT_EQ (encoder.pieces[p][0].stretch, first);
        EXPECT_EQ (encoder.pieces[p][1].stretch, second);
        const auto& r = encoder.results.platforms[p];
        EXPECT_EQ (r.state, Encoded::done);
        EXPECT_NEAR (r.truePeakAt, 3.45, 1e-9);
        EXPECT_NEAR (r.truePeak, 20 * std::log10 (0.8 + 0.25), 1.0); // the burst rides on the sine
    }
}

// The peak is measured as the decoder hands frames over, in its own block sizes (960, 4096 or
// 8192 frames); it must read exactly what measuring the whole decoded stretch in tenths of a
// second reads, and give the same block. The stretch is loud so that AAC's level restoring is
// part of it, and its length is not a whole number of either kind of block.
TEST (ReleaseEncoder, MeasuringWhileDecodingEqualsMeasuringTheDecodedStretch)
{
    for (int codec : { vandle::EncodedSong::vorbis, vandle::EncodedSong::aac, vandle::EncodedSong::opus })
    {
        SCOPED_TRACE (codec);
        const int rate = vandle::codecRateHz (codec);
        std::vector<float> pcm (2 * (size_t) (rate * 3 + 1234));
        const auto loud = mixLike();
        for (size_t i = 0; i < pcm.size(); ++i)
            pcm[i] = 3.0f * loud ((std::int64_t) i / 2, (int) (i % 2));
        const auto song = vandle::encodeSong (codec, pcm, nullptr);
        ASSERT_TRUE (song.has_value());
        if (codec == vandle::EncodedSong::aac)
        {
            EXPECT_GT (song->level, 1.0f);
        }

        const auto decoded = song->decode (nullptr);
        ASSERT_EQ (decoded.size(), pcm.size());
        vandle::TruePeakMeter meter;
        const int block = rate / 10;
        double best = 0.0;
        std::int64_t bestStart = -1;
        for (std::int64_t start = 0; start < (std::int64_t) decoded.size() / 2; start += block)
        {
            meter.processInterleaved (decoded.data() + 2 * start, (int) std::min<std::int64_t> (block, (std::int64_t) decoded.size() / 2 - start));
            const double peak = std::max (meter.take (0), meter.take (1));
            if (peak > best)
            {
                best = peak;
                bestStart = start;
            }
        }

        const auto measured = release::measureTruePeak (*song, nullptr);
        ASSERT_TRUE (measured.has_value());
        EXPECT_EQ (measured->peak, best);
        EXPECT_EQ (measured->blockStart, bestStart);
        EXPECT_GT (best, 1.0);

        // A song whose decoding comes up short measures nothing (an Ogg stream that ends early
        // reads as silence instead), and cancelling gives nothing.
        auto damaged = *song;
        damaged.frames += 20 * rate;
        if (codec != vandle::EncodedSong::vorbis)
        {
            EXPECT_FALSE (release::measureTruePeak (damaged, nullptr).has_value());
        }
        EXPECT_FALSE (release::measureTruePeak (*song, [] { return true; }).has_value());
    }
}

TEST (ReleaseEncoder, NothingToEncodeGivesEmptyResults)
{
    auto emptySecond = mixOf ({}, sine (0.5));
    std::vector<float> silence (2 * hostRate);
    emptySecond->seconds = { MixSecond::of (silence.data(), hostRate, 100, 100) };

    // A lossy codec may leave a trace of its own in silence, so the one-frame stretch only has
    // to measure as silence, not as nothing at all.
    struct Case { const char* name; std::shared_ptr<EarlierMix const> mix; int rate; int state; bool nothing; };
    const Case cases[] = {
        { "no stretch at all", mixOf ({}, sine (0.5)), hostRate, Encoded::done, true },
        { "a held second with no frames", emptySecond, hostRate, Encoded::done, true },
        { "a one-frame stretch, faded to nothing", mixOf ({ { 5000, 5001 } }, sine (0.5)), hostRate, Encoded::done, false },
        { "a rate of 0 cannot be encoded", mixOf ({ { 0, 4800 } }, sine (0.5)), 0, Encoded::failed, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Encoder encoder;
        encodeNow (encoder, c.mix, c.rate);
        const auto r = encoder.read();
        EXPECT_EQ (r.generation, c.mix->generation);
        for (size_t p = 0; p < 3; ++p)
        {
            EXPECT_EQ (r.platforms[p].state, c.state);
            EXPECT_LT (r.platforms[p].truePeak, -90.0);
            if (c.nothing)
            {
                EXPECT_EQ (r.platforms[p].truePeak, minusInfinity);
                EXPECT_EQ (r.platforms[p].truePeakAt, -1.0);
            }
        }
        EXPECT_EQ (r.platforms[3].state, Encoded::notYet);
    }
}

// A codec that fails in the second stretch fails its platform whole: the first stretch's piece
// is not kept, no peak is reported, and its previews cannot be made; the others are untouched.
TEST (ReleaseEncoder, CodecFailureFailsOnlyItsPlatform)
{
    struct Case { const char* name; size_t platform; std::function<void (std::optional<vandle::EncodedSong>&)> spoil; };
    const Case cases[] = {
        { "AAC encoder fails", 1, [] (auto& song) { song.reset(); } },
        { "Opus decode comes up short", 2, [] (auto& song) { song->frames += 5 * 960; } },
    };
    const std::shared_ptr<EarlierMix const> mix = mixOf ({ { 0, 24000 }, { 96000, 120000 } }, sine (0.5));
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const int codec = release::platforms[c.platform].codec;
        int calls = 0;
        Encoder encoder ([&] (int songCodec, const std::vector<float>& pcm, const vandle::CancelTest& cancel)
                         {
                             auto song = vandle::encodeSong (songCodec, pcm, cancel);
                             if (songCodec == codec && ++calls == 2)
                                 c.spoil (song);
                             return song;
                         });
        encodeNow (encoder, mix);
        const auto r = encoder.read();
        for (size_t p = 0; p < 3; ++p)
        {
            SCOPED_TRACE (release::platforms[p].name);
            const bool failed = p == c.platform;
            EXPECT_EQ (r.platforms[p].state, failed ? Encoded::failed : Encoded::done);
            EXPECT_EQ (r.platforms[p].truePeak == minusInfinity, failed);
            EXPECT_EQ (r.platforms[p].truePeakAt == -1.0, failed);
            const juce::ScopedLock sl (encoder.lock);
            EXPECT_EQ (encoder.pieces[p].size(), failed ? 0u : 2u);
        }
        EXPECT_EQ (hearNow (encoder, { c.platform, Hear::stream }).kind, Hearing::impossible);
        EXPECT_EQ (hearNow (encoder, { c.platform, Hear::loss }).kind, Hearing::impossible);
    }
}

TEST (ReleaseEncoder, PreviewsOfACleanSine)
{
    const Stretch span { 12000, 12000 + 2 * hostRate }; // starts mid-second
    const std::shared_ptr<EarlierMix const> mix = mixOf ({ span }, sine (0.5));
    Encoder encoder;
    encodeNow (encoder, mix);
    const double sinePower = powerOf (*mix, span);

    for (size_t p = 0; p < 3; ++p)
    {
        SCOPED_TRACE (release::platforms[p].name);
        const auto stream = hearNow (encoder, { p, Hear::stream });
        ASSERT_EQ (stream.kind, Hearing::ready);
        EXPECT_EQ (stream.mix->first, mix->first);
        EXPECT_EQ (stream.mix->end, mix->end);
        EXPECT_EQ (stream.mix->stretches(), mix->stretches());
        // The stream is the sine again, faded at its ends: within a few percent of its power.
        EXPECT_NEAR (10 * std::log10 (powerOf (*stream.mix, span) / sinePower), 0.0, 0.2);

        const auto loss = hearNow (encoder, { p, Hear::loss });
        ASSERT_EQ (loss.kind, Hearing::ready);
        EXPECT_LT (10 * std::log10 (powerOf (*loss.mix, span) / sinePower), -30.0);
        // The preview has seconds of its own; the remembered mix is shared, never rewritten.
        EXPECT_NE (loss.mix->seconds[1], mix->seconds[1]);
    }

    const auto master = hearNow (encoder, { 3, Hear::stream });
    EXPECT_EQ (master.kind, Hearing::ready);
    EXPECT_EQ (master.mix, mix);
    EXPECT_EQ (hearNow (encoder, { 3, Hear::loss }).kind, Hearing::impossible);
    EXPECT_EQ (hearNow (encoder, { 0, Hear::master }).kind, Hearing::impossible);
    EXPECT_EQ (hearNow (encoder, { 9, Hear::stream }).kind, Hearing::impossible);
}

TEST (ReleaseEncoder, AHugeSampleLeavesTheStreamWhole)
{
    // One absurd finite sample is a fault, as NaN is: it neither sets its second's scale (which
    // would quantise the rest of that second to silence) nor reaches a codec. So the mix holds,
    // and every platform encodes, exactly what it would with 0 in its place.
    const Stretch span { 0, 2 * hostRate };
    const auto tone = sine (0.5);
    const auto withAt = [&] (float a, float b, float c) -> Signal
    {
        return [=] (std::int64_t f, int ch)
        {
            if (f == hostRate / 2)
                return ch == 0 ? a : b;
            return f == hostRate / 2 + 1 ? c : tone (f, ch);
        };
    };
    const std::shared_ptr<EarlierMix const> clean = mixOf ({ span }, withAt (0.0f, 0.0f, 0.0f), 7);
    const std::shared_ptr<EarlierMix const> spiky = mixOf ({ span }, withAt (1.0e30f, -1.0e20f, std::numeric_limits<float>::max()), 8);
    for (size_t s = 0; s < 2; ++s)
    {
        EXPECT_EQ (spiky->seconds[s]->scale, clean->seconds[s]->scale);
        EXPECT_EQ (spiky->seconds[s]->samples, clean->seconds[s]->samples);
    }

    Encoder a, b;
    encodeNow (a, clean);
    encodeNow (b, spiky);
    const double sinePower = powerOf (*clean, { 12000, 72000 });
    for (size_t p = 0; p < 3; ++p)
    {
        SCOPED_TRACE (release::platforms[p].name);
        EXPECT_EQ (b.read().platforms[p].truePeak, a.read().platforms[p].truePeak);
        const auto heard = hearNow (b, { p, Hear::stream });
        ASSERT_EQ (heard.kind, Hearing::ready);
        EXPECT_NEAR (10 * std::log10 (powerOf (*heard.mix, { 12000, 72000 }) / sinePower), 0.0, 0.2);
    }
}

//==============================================================================
TEST (ReleaseEncoderThread, HandOverEncodesAndPublishesEveryPlatformAtOnce)
{
    Encoder encoder;
    EXPECT_FALSE (encoder.isRunning());
    const std::shared_ptr<EarlierMix const> mix = mixOf ({ { 0, 4 * hostRate } }, mixLike(), 11);

    ASSERT_TRUE (encoder.handOver (mix, 48000.0));
    EXPECT_TRUE (encoder.isRunning());
    EXPECT_FALSE (encoder.handOver (mix, 48000.0)); // the same generation again
    EXPECT_FALSE (encoder.handOver (nullptr, 48000.0));
    EXPECT_FALSE (encoder.handOver (mixOf ({}, sine (0.5), 12), 0.0));

    encoder.ask ({ 1, Hear::stream }); // before the encoding is done
    bool partial = false, earlyHearing = false;
    ASSERT_TRUE (waitFor ([&]
    {
        const auto heard = encoder.collect ({ 1, Hear::stream });
        const auto r = encoder.read();
        EXPECT_EQ (r.generation, 11u);
        int states = 0;
        for (size_t p = 0; p < 3; ++p)
            states += r.platforms[p].state == Encoded::notYet ? 0 : 1;
        partial = partial || (states != 0 && states != 3);
        earlyHearing = earlyHearing || (heard.kind != Hearing::notReady && states == 0);
        return heard.kind != Hearing::notReady;
    }));
    EXPECT_FALSE (partial);
    EXPECT_FALSE (earlyHearing);
    EXPECT_EQ (encoder.collect ({ 1, Hear::stream }).kind, Hearing::ready);
    EXPECT_EQ (encoder.collect ({ 1, Hear::loss }).kind, Hearing::notReady);
    const auto r = encoder.read();
    for (size_t p = 0; p < 3; ++p)
        EXPECT_EQ (r.platforms[p].state, Encoded::done);

    // Two wishes in quick succession: only the later one is made.
    encoder.ask ({ 0, Hear::loss });
    encoder.ask ({ 2, Hear::stream });
    ASSERT_TRUE (waitFor ([&] { return encoder.collect ({ 2, Hear::stream }).kind != Hearing::notReady; }));
    EXPECT_EQ (encoder.collect ({ 0, Hear::loss }).kind, Hearing::notReady);
    EXPECT_EQ (encoder.collect ({ 1, Hear::stream }).kind, Hearing::notReady);
}

TEST (ReleaseEncoderThread, NewerMixAbandonsTheRunningEncoding)
{
    // The newer mix is handed over once the older one has reached its first codec.
    juce::WaitableEvent encoding;
    Encoder encoder ([&encoding] (int c, const std::vector<float>& pcm, const vandle::CancelTest& cancelled)
    {
        encoding.signal();
        return vandle::encodeSong (c, pcm, cancelled);
    });
    const std::shared_ptr<EarlierMix const> older = mixOf ({ { 0, 60 * hostRate } }, mixLike(), 21);
    const std::shared_ptr<EarlierMix const> newer = mixOf ({ { 0, hostRate } }, sine (0.5), 22);

    ASSERT_TRUE (encoder.handOver (older, 48000.0));
    // The loss of a lossless platform can never be made: answered at once, while the thread is busy.
    encoder.ask ({ 3, Hear::loss });
    EXPECT_EQ (encoder.collect ({ 3, Hear::loss }).kind, Hearing::impossible);

    ASSERT_TRUE (encoding.wait (60000)); // a failure guard only
    ASSERT_TRUE (encoder.handOver (newer, 48000.0));
    encoder.ask ({ 3, Hear::stream });
    bool olderSeen = false;
    ASSERT_TRUE (waitFor ([&]
    {
        const auto r = encoder.read();
        olderSeen = olderSeen || r.generation == 21;
        return allFinal (r);
    }));
    EXPECT_FALSE (olderSeen);
    EXPECT_EQ (encoder.read().generation, 22u);
    ASSERT_TRUE (waitFor ([&] { return encoder.collect ({ 3, Hear::stream }).kind != Hearing::notReady; }));
    // The lossless stream is the mix itself.
    EXPECT_EQ (encoder.collect ({ 3, Hear::stream }).mix, newer);
    const juce::ScopedLock sl (encoder.lock);
    EXPECT_EQ (encoder.encodedMix, newer);
}

// Deleting the encoder in the middle of a long encoding: the codec sees the exit request at its
// next poll and gives up, and the thread then ends by itself (the framework's stop kills a thread
// only at a time limit, and the encoder sets none). The codec is held at one poll until the
// request is made, so the request always lands inside the encoding.
TEST (ReleaseEncoderThread, DeletingDuringALongEncodeStopsAtTheNextPoll)
{
    const std::shared_ptr<EarlierMix const> mix = mixOf ({ { 0, 120 * hostRate } }, mixLike(), 31);
    for (const int holdAtPoll : { 1, 40 })
    {
        SCOPED_TRACE (holdAtPoll);
        juce::WaitableEvent holding;
        std::atomic<int> polls { 0 }, pollsAfterRequest { 0 }, calls { 0 };
        std::atomic<bool> returned { false }, gaveSong { false };
        auto codec = [&] (int c, const std::vector<float>& pcm, const vandle::CancelTest& cancelled)
        {
            ++calls;
            auto song = vandle::encodeSong (c, pcm, [&]
            {
                if (++polls == holdAtPoll)
                {
                    holding.signal();
                    while (! cancelled()) // released by the destructor's request
                        std::this_thread::yield();
                }
                const bool stop = cancelled();
                pollsAfterRequest += stop ? 1 : 0;
                return stop;
            });
            gaveSong = song.has_value();
            returned = true;
            return song;
        };
        auto encoder = std::make_unique<Encoder> (codec);
        ASSERT_TRUE (encoder->handOver (mix, 48000.0));
        ASSERT_TRUE (holding.wait (60000)); // a failure guard only
        encoder.reset();

        EXPECT_EQ (calls.load(), 1); // no other platform was started after the request
        EXPECT_TRUE (returned.load());
        EXPECT_FALSE (gaveSong.load());
        EXPECT_EQ (pollsAfterRequest.load(), 1);
        EXPECT_EQ (polls.load(), holdAtPoll);
    }
}
