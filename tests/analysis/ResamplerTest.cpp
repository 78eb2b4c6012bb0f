#include "analysis/Resampler.h"

#include "dsp/VectorLanes.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <numbers>
#include <random>

namespace
{
std::vector<float> stereoSine (double frequencyHz, int rateHz, int frames, double amplitude)
{
    std::vector<float> out (2 * (size_t) frames);
    for (int i = 0; i < frames; ++i)
        out[2 * (size_t) i] = out[2 * (size_t) i + 1]
            = (float) (amplitude * std::sin (2.0 * std::numbers::pi * frequencyHz * i / rateHz));
    return out;
}

struct SineFit
{
    double amplitude = 0, residualDb = 0; // residual power relative to the sine's power
};

// Least-squares fit of a sine of known frequency (with any phase and offset) to the left channel
// of frames from..to; what the fit leaves over is every image, alias and rounding error together.
SineFit fitSine (const std::vector<float>& x, double frequencyHz, int rateHz, size_t from, size_t to)
{
    double ss = 0, sc = 0, cc = 0, s1 = 0, c1 = 0, n = 0, ys = 0, yc = 0, y1 = 0;
    for (size_t i = from; i < to; ++i)
    {
        const double w = 2.0 * std::numbers::pi * frequencyHz * (double) i / rateHz;
        const double s = std::sin (w), c = std::cos (w), y = x[2 * i];
        ss += s * s; sc += s * c; cc += c * c; s1 += s; c1 += c; n += 1;
        ys += y * s; yc += y * c; y1 += y;
    }
    // Solve the 3x3 normal equations by Cramer's rule.
    const double m[3][3] = { { ss, sc, s1 }, { sc, cc, c1 }, { s1, c1, n } };
    const double v[3] = { ys, yc, y1 };
    auto det = [] (const double a[3][3])
    {
        return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0])
             + a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    };
    double coef[3];
    for (int k = 0; k < 3; ++k)
    {
        double a[3][3];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                a[r][c] = c == k ? v[r] : m[r][c];
        coef[k] = det (a) / det (m);
    }
    double residual = 0;
    for (size_t i = from; i < to; ++i)
    {
        const double w = 2.0 * std::numbers::pi * frequencyHz * (double) i / rateHz;
        const double e = x[2 * i] - (coef[0] * std::sin (w) + coef[1] * std::cos (w) + coef[2]);
        residual += e * e;
    }
    SineFit fit;
    fit.amplitude = std::hypot (coef[0], coef[1]);
    fit.residualDb = 10.0 * std::log10 (residual / n / (fit.amplitude * fit.amplitude / 2));
    return fit;
}
} // namespace

TEST (Resampler, RoundTripKeepsASineAndAddsNoImages)
{
    const int frames = 3 * 44100;
    const double amplitude = 0.5;
    const auto input = stereoSine (1000.0, 44100, frames, amplitude);

    bool readOutside = false;
    const auto up = vandle::resample (
        (std::uint64_t) frames,
        [&] (std::uint64_t start, std::uint64_t count, float* out)
        {
            readOutside |= start + count > (std::uint64_t) frames;
            std::copy_n (input.data() + 2 * start, 2 * count, out);
        },
        44100, 48000, nullptr);
    EXPECT_FALSE (readOutside);
    ASSERT_EQ (up.size(), 2u * 48000 * 3);
    const auto down = vandle::resample (up, 48000, 44100, nullptr);
    ASSERT_EQ (down.size(), input.size());

    // Half a second off each end, where the filter runs into the silence around the input.
    const auto atUp = fitSine (up, 1000.0, 48000, 24000, up.size() / 2 - 24000);
    const auto atDown = fitSine (down, 1000.0, 44100, 22050, down.size() / 2 - 22050);
    std::printf ("44.1->48: gain %.5f dB, residual %.1f dB; and back: gain %.5f dB, residual %.1f dB\n",
                 20 * std::log10 (atUp.amplitude / amplitude), atUp.residualDb,
                 20 * std::log10 (atDown.amplitude / amplitude), atDown.residualDb);
    EXPECT_NEAR (20 * std::log10 (atUp.amplitude / amplitude), 0.0, 0.01);
    EXPECT_NEAR (20 * std::log10 (atDown.amplitude / amplitude), 0.0, 0.01);
    EXPECT_LT (atUp.residualDb, -90.0);
    EXPECT_LT (atDown.residualDb, -90.0);
}

TEST (Resampler, LengthsAndRefusals)
{
    const std::vector<float> one { 0.25f, -0.25f };
    const std::vector<float> thousand (2000, 0.1f);
    struct Case { const char* name; const std::vector<float>* input; int from, to; size_t expectedFrames; };
    const Case cases[] = {
        { "one frame up gives ceil(160 / 147) frames", &one, 44100, 48000, 2 },
        { "one frame down gives one", &one, 48000, 44100, 1 },
        { "a thousand frames down", &thousand, 48000, 44100, 919 }, // ceil(1000 * 147 / 160)
        { "no target rate", &thousand, 48000, 0, 0 },
        { "negative target rate", &thousand, 48000, -44100, 0 },
        { "no source rate", &thousand, 0, 48000, 0 },
        { "no source rate, no target rate", &thousand, 0, 0, 0 },
        { "nothing to resample", nullptr, 44100, 48000, 0 },
    };
    const std::vector<float> nothing;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (vandle::resample (c.input ? *c.input : nothing, c.from, c.to, nullptr).size(), 2 * c.expectedFrames);
    }
}

TEST (Resampler, EqualRatesCopyInOneReadWithoutCancelTest)
{
    std::vector<float> input (2 * 20000);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = (float) std::sin (0.37 * (double) i);

    int reads = 0, polls = 0;
    const auto out = vandle::resample (
        20000,
        [&] (std::uint64_t start, std::uint64_t count, float* dest)
        {
            ++reads;
            std::copy_n (input.data() + 2 * start, 2 * count, dest);
        },
        48000, 48000,
        [&]
        {
            ++polls;
            return true;
        });
    EXPECT_EQ (out, input);
    EXPECT_EQ (reads, 1);
    EXPECT_EQ (polls, 0);
}

TEST (Resampler, ConstantStaysConstant)
{
    for (const auto& [from, to] : { std::pair { 44100, 48000 }, std::pair { 48000, 44100 }, std::pair { 44100, 96000 } })
    {
        SCOPED_TRACE (std::to_string (from) + " -> " + std::to_string (to));
        const std::vector<float> dc (2 * 30000, 0.5f);
        const auto out = vandle::resample (dc, from, to, nullptr);
        // Every phase is normalised to unity at DC; only the float rounding of the taps remains.
        for (size_t j = 200; j < out.size() / 2 - 200; ++j)
            ASSERT_NEAR (out[2 * j], 0.5f, 2e-6f) << "frame " << j;
    }
}

// Frames outside the input count as silence: padding the input with silence, by a whole number
// of the ratio's periods so that the phases line up, only shifts the output. The shift also moves
// every block boundary, so this checks that blocks join seamlessly.
TEST (Resampler, InputEdgesActAsSilence)
{
    struct Case { int from, to, period, periodOut; };
    for (const auto& c : { Case { 44100, 48000, 147, 160 }, Case { 48000, 44100, 160, 147 } })
    {
        SCOPED_TRACE (std::to_string (c.from) + " -> " + std::to_string (c.to));
        std::vector<float> input (2 * 20000);
        for (size_t i = 0; i < input.size(); ++i)
            input[i] = (float) std::sin (0.01 * (double) i) * (i % 2 == 0 ? 0.7f : -0.4f);
        const int padPeriods = 37;
        std::vector<float> padded (2 * (size_t) (padPeriods * c.period), 0.0f);
        padded.insert (padded.end(), input.begin(), input.end());
        padded.resize (padded.size() + 2 * (size_t) (padPeriods * c.period), 0.0f);

        const auto out = vandle::resample (input, c.from, c.to, nullptr);
        const auto outPadded = vandle::resample (padded, c.from, c.to, nullptr);
        const size_t shift = 2 * (size_t) (padPeriods * c.periodOut);
        ASSERT_GE (outPadded.size(), out.size() + shift);
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_EQ (out[i], outPadded[i + shift]) << "value " << i;
    }
}

TEST (Resampler, CancelPolledOncePerBlockGivesNothing)
{
    const std::vector<float> input (2 * 44100, 0.1f); // 48000 output frames: six blocks of 8192
    struct Case { const char* name; int cancelAtPoll; size_t expectedSize; int expectedPolls; };
    const Case cases[] = {
        { "never cancelled", 0, 2 * 48000, 6 },
        { "cancelled before the first block", 1, 0, 1 },
        { "cancelled before the second block", 2, 0, 2 },
        { "cancelled before the last block", 6, 0, 6 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        int polls = 0;
        const auto out = vandle::resample (input, 44100, 48000, [&] { return ++polls == c.cancelAtPoll; });
        EXPECT_EQ (out.size(), c.expectedSize);
        EXPECT_EQ (polls, c.expectedPolls);
    }
}

// The filter runs two output frames side by side and a lone one at the end of an odd count. The
// input ending early must read exactly like the same input followed by silence, whichever way the
// frames fall, and the channels must stay apart.
TEST (Resampler, OddAndEvenLengthsAndTheChannelsAgreeWithSilencePadding)
{
    std::vector<float> input (2 * 3000);
    for (size_t i = 0; i < input.size() / 2; ++i)
    {
        input[2 * i] = (float) std::sin (0.05 * (double) i);
        input[2 * i + 1] = (float) std::cos (0.31 * (double) i) * 0.5f;
    }
    for (const auto& [from, to] : { std::pair { 48000, 44100 }, std::pair { 44100, 48000 } })
        for (size_t frames : { 1u, 2u, 3u, 161u, 1000u, 1001u, 2999u })
        {
            SCOPED_TRACE (std::to_string (from) + " -> " + std::to_string (to) + ", frames " + std::to_string (frames));
            const std::vector<float> part (input.begin(), input.begin() + 2 * (std::ptrdiff_t) frames);
            std::vector<float> padded = part;
            padded.resize (padded.size() + 2 * 501, 0.0f);
            std::vector<float> leftOnly = part;
            for (size_t i = 1; i < leftOnly.size(); i += 2)
                leftOnly[i] = 0.0f;

            const auto out = vandle::resample (part, from, to, nullptr);
            const auto outPadded = vandle::resample (padded, from, to, nullptr);
            const auto outLeft = vandle::resample (leftOnly, from, to, nullptr);
            ASSERT_LE (out.size(), outPadded.size());
            for (size_t i = 0; i < out.size(); ++i)
                ASSERT_EQ (out[i], outPadded[i]) << "value " << i;
            for (size_t i = 0; i < out.size(); i += 2)
            {
                ASSERT_EQ (out[i], outLeft[i]) << "frame " << i / 2;
                ASSERT_EQ (outLeft[i + 1], 0.0f) << "frame " << i / 2;
            }
        }
}

// Four lanes take four output frames at a time from a differently laid out window, so odd counts
// leave frames to the two-lane code and a block of output can end in either. Every sum must keep
// its bits; only the sign of a NaN may differ, as the compiler may swap the operands of a product
// and the CPU passes on the first operand's NaN.
TEST (Resampler, FourLanesGiveTheBitsOfTwo)
{
    if (vandle::widestVectorLanes() != vandle::VectorLanes::four)
        GTEST_SKIP() << "this CPU runs two lanes only";

    std::mt19937 random (29);
    const auto signals = testing_support::hardSignals (random, 1000);
    // Lengths around one and two blocks of 8192 output frames at 48 kHz and odd ones; ratios that
    // shrink and grow, a small odd one and one whose filter is wider.
    const std::pair<int, int> rates[] = { { 48000, 44100 }, { 44100, 48000 }, { 3, 7 }, { 48000, 16000 } };
    for (const auto& signal : signals)
        for (const auto& [from, to] : rates)
            for (size_t frames : { 1u, 2u, 3u, 5u, 999u, 8191u, 8193u, 16387u })
            {
                SCOPED_TRACE (std::string (signal.name) + ", " + std::to_string (from) + " -> " + std::to_string (to)
                              + ", frames " + std::to_string (frames));
                std::vector<float> input (2 * frames);
                for (auto& v : input)
                    v = signal.next();
                vandle::useVectorLanes (vandle::VectorLanes::two);
                const auto two = vandle::resample (input, from, to, nullptr);
                vandle::useVectorLanes (vandle::VectorLanes::four);
                const auto four = vandle::resample (input, from, to, nullptr);
                ASSERT_EQ (two.size(), four.size());
                for (size_t i = 0; i < two.size(); ++i)
                    ASSERT_TRUE (testing_support::sameBits (two[i], four[i])) << i << ": " << two[i] << " on two lanes, " << four[i] << " on four";
            }
}
