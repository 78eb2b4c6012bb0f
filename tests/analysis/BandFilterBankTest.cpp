#include "analysis/BandFilterBank.h"

#include "analysis/StereoSignals.h"
#include "dsp/VectorLanes.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

using namespace stereo_signals;

namespace
{
// The plain computation: each band's designed sections one sample at a time, no state checks.
std::vector<double> referenceBand (const std::vector<float>& x, const vandle::BandFilter& design)
{
    std::vector<double> out (x.size(), 0.0);
    if (design.empty)
        return out;
    std::vector<vandle::BiquadCoefficients> sections;
    for (int twice = 0; twice < 2; ++twice)
        if (design.hasHighPass)
            sections.push_back (design.highPassCoefficients());
    for (int twice = 0; twice < 2; ++twice)
        if (design.hasLowPass)
            sections.push_back (design.lowPassCoefficients());
    std::vector<double> s1 (sections.size(), 0.0), s2 (sections.size(), 0.0);
    for (size_t i = 0; i < x.size(); ++i)
    {
        double v = std::isfinite (x[i]) ? (double) x[i] : 0.0;
        for (size_t k = 0; k < sections.size(); ++k)
            v = sections[k].run (v, s1[k], s2[k]);
        out[i] = v;
    }
    return out;
}

// Runs the bank over the whole signal in blocks; out[band][channel][frame].
std::vector<std::vector<std::vector<double>>> runBank (vandle::BandFilterBank& bank, const Stereo& s, int blockSize)
{
    std::vector<std::vector<std::vector<double>>> out (4, std::vector<std::vector<double>> (2, std::vector<double> (s.frames())));
    auto chunk = std::make_unique<vandle::BandFilterBank::Chunk>();
    size_t at = 0;
    for (size_t block = 0; block < s.frames(); block += (size_t) blockSize)
    {
        const int n = (int) std::min ((size_t) blockSize, s.frames() - block);
        bank.process (s.left.data() + block, s.right.data() + block, n, *chunk, [&] (const vandle::BandFilterBank::Chunk& c, int frames) {
            for (size_t b = 0; b < 4; ++b)
                for (size_t i = 0; i < (size_t) frames; ++i)
                {
                    out[b][0][at + i] = c.bands[b][i][0];
                    out[b][1][at + i] = c.bands[b][i][1];
                }
            at += (size_t) frames;
        });
    }
    EXPECT_EQ (at, s.frames());
    return out;
}
} // namespace

TEST (BandFilterBank, MatchesThePlainCascadeForAnyBlockSize)
{
    // 48 kHz takes the interleaved pass of all four bands, 8 kHz the one without "TOP", and
    // 1 kHz (two bands empty) the band-by-band fallback. Any block size gives the plain result:
    // the arithmetic per sample is the same, and the state checks only clear values below
    // 1e-30, far below the tolerance.
    for (double rate : { 48000.0, 8000.0, 1000.0 })
    {
        Stereo s;
        addNoise (s, rate, 0.3, -10.0, 5);
        addSine (s, rate, 0.05, 0.3 * rate, 0.0);
        s.left.resize (s.frames() + (size_t) (0.2 * rate), 0.0f); // the states decay below 1e-30
        s.right.resize (s.left.size(), 0.0f);
        addNoise (s, rate, 0.05, 0.0, 6);
        s.left[s.frames() / 3] = std::numeric_limits<float>::quiet_NaN();
        s.right[s.frames() / 2] = -std::numeric_limits<float>::infinity();
        for (auto& x : s.right)
            x *= -0.5f; // the channels must not mix

        for (int blockSize : { 1, 7, 480, 4096 })
        {
            SCOPED_TRACE (rate);
            SCOPED_TRACE (blockSize);
            vandle::BandFilterBank bank (rate);
            const auto got = runBank (bank, s, blockSize);
            for (int b = 0; b < 4; ++b)
            {
                const std::vector<float>* channels[2] = { &s.left, &s.right };
                for (size_t c = 0; c < 2; ++c)
                {
                    const auto want = referenceBand (*channels[c], bank.filter (b));
                    double worst = 0.0;
                    for (size_t i = 0; i < want.size(); ++i)
                        worst = std::max (worst, std::abs (got[(size_t) b][c][i] - want[i]));
                    EXPECT_LE (worst, 1e-12) << "band " << b << " channel " << c;
                }
            }
        }
    }
}

TEST (BandFilterBank, SilenceAfterSoundSettlesToExactZeroAndResetForgets)
{
    // The state checks clear what the decay leaves behind, so a silent stretch costs no
    // denormal arithmetic and reads as true silence.
    const double rate = 48000.0;
    Stereo s;
    addNoise (s, rate, 0.1, 0.0, 2);
    const size_t sound = s.frames();
    s.left.resize (sound + (size_t) rate, 0.0f);
    s.right.resize (sound + (size_t) rate, 0.0f);

    vandle::BandFilterBank bank (rate);
    const auto out = runBank (bank, s, 512);
    for (size_t b = 0; b < 4; ++b)
        for (size_t c = 0; c < 2; ++c)
        {
            EXPECT_NE (out[b][c][sound - 1], 0.0);
            EXPECT_EQ (out[b][c].back(), 0.0) << b;
        }

    // Cut differently, the stream gives the very same outputs; after a reset the bank gives
    // what a new one gives.
    vandle::BandFilterBank fresh (rate);
    EXPECT_EQ (runBank (fresh, s, 333), out);
    Stereo start;
    start.left.assign (s.left.begin(), s.left.begin() + 1000);
    start.right.assign (s.right.begin(), s.right.begin() + 1000);
    runBank (bank, start, 1000);
    bank.reset();
    EXPECT_EQ (runBank (bank, s, 4096), out);
}

TEST (BandFilterBank, FourLanesGiveTheBitsOfTwo)
{
    // At 48 kHz two bands share each four-lane vector; every output and every state check must
    // come out as on two lanes, whatever the values (only a NaN's sign may differ).
    if (vandle::widestVectorLanes() != vandle::VectorLanes::four)
        GTEST_SKIP() << "this CPU runs two lanes only";
    std::mt19937 random (31);
    for (const auto& signal : testing_support::hardSignals (random, 100))
    {
        SCOPED_TRACE (signal.name);
        const Stereo s = framesOf (signal.next, 3000);
        for (int blockSize : { 1, 7, 128, 129, 1000 })
        {
            SCOPED_TRACE (blockSize);
            std::vector<std::vector<std::vector<double>>> got[2];
            for (auto lanes : { vandle::VectorLanes::two, vandle::VectorLanes::four })
            {
                vandle::useVectorLanes (lanes);
                vandle::BandFilterBank bank (48000.0);
                got[lanes == vandle::VectorLanes::four] = runBank (bank, s, blockSize);
            }
            vandle::useVectorLanes (vandle::VectorLanes::four);
            for (size_t b = 0; b < 4; ++b)
                for (size_t c = 0; c < 2; ++c)
                    for (size_t i = 0; i < s.frames(); ++i)
                    {
                        const double x = got[0][b][c][i], y = got[1][b][c][i];
                        ASSERT_TRUE (testing_support::sameBits (x, y))
                            << "band " << b << ", channel " << c << ", frame " << i << ": " << x << " vs " << y;
                    }
        }
    }
}
