#include "analysis/MixSecond.h"

#include "dsp/SampleBound.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace
{
constexpr int rate = 1000; // frames per second: small, the arithmetic does not depend on it

std::vector<float> interleaved (int frames, float (*f) (int frame, int channel))
{
    std::vector<float> v ((size_t) frames * 2);
    for (int k = 0; k < frames; ++k)
        for (int c = 0; c < 2; ++c)
            v[(size_t) (2 * k + c)] = f (k, c);
    return v;
}

void expectEveryValueIn16Bits (const MixSecond& s)
{
    for (auto v : s.samples)
        ASSERT_TRUE (v >= -32767 && v <= 32767);
}
} // namespace

TEST (MixSecond, QuantisesTheRecordedRangeAgainstItsPeak)
{
    const auto frames = interleaved (rate, [] (int k, int c) {
        return (float) ((c == 0 ? 0.8 : -0.3) * std::sin (0.05 * k));
    });
    const auto s = MixSecond::of (frames.data(), rate, 100, 700);

    EXPECT_EQ (s->first, 100);
    EXPECT_EQ (s->end, 700);
    ASSERT_EQ (s->samples.size(), (size_t) rate * 2);
    float peak = 0.0f;
    for (int i = 200; i < 1400; ++i)
        peak = std::max (peak, std::abs (frames[(size_t) i]));
    EXPECT_EQ (s->scale, peak / 32767.0f);

    for (int k = 0; k < rate; ++k)
        for (int c = 0; c < 2; ++c)
        {
            const auto v = frames[(size_t) (2 * k + c)];
            if (s->holds (k))
                // Rounding to nearest leaves at most half a step of error.
                ASSERT_NEAR (s->sample (k, c), v, 0.5f * s->scale + 1.0e-7f) << k; // plus float rounding
            else
                ASSERT_EQ (s->samples[(size_t) (2 * k + c)], 0) << k;
        }
    // The peak itself maps to full 16-bit scale.
    EXPECT_EQ (*std::max_element (s->samples.begin(), s->samples.end()), 32767);
}

TEST (MixSecond, HalvesRoundToEven)
{
    // With a peak of 32767 the scale is exactly 1, so the stored values are the rounded inputs.
    std::vector<float> frames ((size_t) rate * 2, 0.0f);
    const float in[] = { 32767.0f, 0.5f, 1.5f, 2.5f, -0.5f, -1.5f, 3.49f, -2.51f };
    const int16_t out[] = { 32767, 0, 2, 2, 0, -2, 3, -3 };
    std::copy (std::begin (in), std::end (in), frames.begin());
    const auto s = MixSecond::of (frames.data(), rate, 0, 4);
    ASSERT_EQ (s->scale, 1.0f);
    for (size_t i = 0; i < std::size (out); ++i)
        EXPECT_EQ (s->samples[i], out[i]) << in[i];
}

TEST (MixSecond, SilentAndVanishingSecondsAreStoredAsSilence)
{
    // A nearly silent second has a scale below the smallest normal float: flushed to 0 under
    // the analysis thread's flush-to-zero mode, and too coarse to bring the peak back into
    // 16 bits without it. Either way it must come out silent, never as garbage.
    const float tiny = std::numeric_limits<float>::min();
    struct Case { const char* name; float peak; };
    const Case cases[] = {
        { "digital silence", 0.0f },
        { "peak 1e-36", 1.0e-36f },
        { "peak just under 32767 x smallest normal", 32767.0f * tiny * 0.99f },
        { "peak the smallest normal", tiny },
        { "subnormal peak", tiny / 8.0f },
    };
    for (bool flushToZero : { false, true })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            SCOPED_TRACE (flushToZero ? "flush to zero" : "denormals kept");
            std::vector<float> frames ((size_t) rate * 2, 0.0f);
            for (int k = 10; k < 20; ++k)
                frames[(size_t) (2 * k)] = frames[(size_t) (2 * k + 1)] = (k % 2 == 0 ? c.peak : -c.peak * 0.5f);

            std::shared_ptr<const MixSecond> s;
            {
                std::optional<juce::ScopedNoDenormals> mode;
                if (flushToZero)
                    mode.emplace();
                s = MixSecond::of (frames.data(), rate, 5, 40);
            }
            EXPECT_EQ (s->scale, 0.0f);
            EXPECT_TRUE (std::all_of (s->samples.begin(), s->samples.end(), [] (int16_t v) { return v == 0; }));
            // Silence still counts as recorded.
            EXPECT_EQ (s->first, 5);
            EXPECT_EQ (s->end, 40);
            EXPECT_EQ (s->sample (12, 0), 0.0f);
        }

    // The quietest second that still has a normal scale keeps its shape.
    std::vector<float> frames ((size_t) rate * 2, 0.0f);
    frames[0] = 32767.0f * tiny;
    frames[1] = -16383.5f * tiny;
    const auto s = MixSecond::of (frames.data(), rate, 0, 1);
    EXPECT_EQ (s->scale, tiny);
    EXPECT_EQ (s->samples[0], 32767);
    EXPECT_EQ (s->samples[1], -16384);
}

TEST (MixSecond, NonFiniteSamplesAreStoredAsZeroAndDoNotSetTheScale)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    std::vector<float> frames ((size_t) rate * 2, 0.0f);
    const float in[] = { 0.5f, nan, inf, -inf, -0.25f, 0.125f };
    std::copy (std::begin (in), std::end (in), frames.begin());
    const auto s = MixSecond::of (frames.data(), rate, 0, 3);

    EXPECT_EQ (s->scale, 0.5f / 32767.0f);
    const int16_t out[] = { 32767, 0, 0, 0, -16384, 8192 };
    for (size_t i = 0; i < std::size (out); ++i)
        EXPECT_NEAR (s->samples[i], out[i], 1) << i;
    expectEveryValueIn16Bits (*s);

    // Nothing finite at all: a silent second.
    std::fill (frames.begin(), frames.begin() + 6, nan);
    EXPECT_EQ (MixSecond::of (frames.data(), rate, 0, 3)->scale, 0.0f);
}

TEST (MixSecond, RangeOutsideTheSecondIsCutToIt)
{
    std::vector<float> frames ((size_t) rate * 2, 0.25f);
    struct Case { int first, end, wantFirst, wantEnd; };
    const Case cases[] = { { -5, 10, 0, 10 }, { 990, 2000, 990, 1000 }, { 50, 20, 20, 20 } };
    for (const auto& c : cases)
    {
        const auto s = MixSecond::of (frames.data(), rate, c.first, c.end);
        EXPECT_EQ (s->first, c.wantFirst);
        EXPECT_EQ (s->end, c.wantEnd);
    }
}

TEST (MixSecond, MatchesThePlainComputationOverAwkwardRanges)
{
    // The plain computation: the peak of the signal values (finite, up to the loudest sample),
    // then each of them divided by the scale and rounded to nearest, ties to even. Ranges start
    // and end off the four-sample steps, and halves (0.5 steps after scaling), non-finite and
    // huge samples are sprinkled in.
    std::vector<float> frames ((size_t) rate * 2);
    uint32_t seed = 12345;
    for (auto& x : frames)
    {
        seed = seed * 1664525u + 1013904223u;
        x = (float) ((double) (seed >> 8) / 16777216.0 - 0.5);
    }
    frames[5] = 0.25f;
    frames[9] = std::numeric_limits<float>::quiet_NaN();
    frames[14] = -std::numeric_limits<float>::infinity();
    frames[15] = std::numeric_limits<float>::infinity();
    frames[16] = 1.0e30f; // finite, but no signal: it would quantise the rest to silence
    frames[19] = -2.0e6f;
    frames[300] = -0.0f;
    frames[301] = 0.5f; // the peak: the scale is 0.5 / 32767, so 2.5 and -3.5 steps are ties
    frames[302] = (float) (2.5 * 0.5 / 32767.0);
    frames[303] = (float) (-3.5 * 0.5 / 32767.0);

    struct Range { int first, end; };
    for (const auto r : { Range { 0, rate }, Range { 1, 152 }, Range { 3, 4 }, Range { 7, 9 }, Range { 150, 151 } })
    {
        SCOPED_TRACE (r.first);
        SCOPED_TRACE (r.end);
        const auto from = (size_t) r.first * 2, to = (size_t) r.end * 2;
        float peak = 0.0f;
        for (size_t i = from; i < to; ++i)
            if (std::abs (frames[i]) <= vandle::loudestSample)
                peak = std::max (peak, std::abs (frames[i]));
        const float scale = peak / 32767.0f;
        std::vector<int16_t> want (frames.size(), 0);
        for (size_t i = from; i < to; ++i)
            if (std::abs (frames[i]) <= vandle::loudestSample)
                want[i] = (int16_t) std::nearbyint ((double) (frames[i] / scale));

        const auto s = MixSecond::of (frames.data(), rate, r.first, r.end);
        EXPECT_EQ (s->scale, scale);
        EXPECT_EQ (s->samples, want);
    }
}
