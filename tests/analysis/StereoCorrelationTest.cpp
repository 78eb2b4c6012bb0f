/*
 * Runs the same signals through StereoCorrelation and through a plain frame-by-frame reference,
 * and demands identical bits from both. A BandFilterBank cuts each piece into chunks of the full
 * band and four filtered bands, and its callback hands every chunk to both sides with the same
 * measuring flag. Each side keeps its own products, warm-up count and lowest values, which carry
 * over from one chunk to the next. The lowest values are folded into a running minimum and reset
 * at each tenth of a second, so a difference shows up both per chunk and over the signal.
 */
#include "analysis/StereoCorrelation.h"

#include "analysis/LowestCorrelation.h"
#include "analysis/StereoSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <vector>

using namespace stereo_signals;

namespace
{
constexpr double rate = 48000.0;
constexpr int tenth = 4800;
using Lowest = std::array<double, vandle::StereoCorrelation::numStreams>;

// The plain computation, one frame at a time: every frame that counts works out each stream's
// correlation and keeps the lowest.
struct Reference
{
    // Index 0 is the full band and 1 to 4 are the filter bank's bands, the order in which lowest
    // is filled as well.
    std::array<vandle::StereoCorrelation::Products, 5> products;
    // Per-frame decay of an exponential mean with a 0.3 s time constant: exp (-1 / 14400), about
    // 0.99993 at 48 kHz.
    double a = std::exp (-1.0 / (0.3 * rate));

    // The products are smoothed on every frame, even while not measuring, so that they are up to
    // date when measuring resumes. Only the warm-up and the lowest values wait for a frame that
    // counts. Returns whether at least one frame got as far as the lowest values.
    bool take (const vandle::BandFilterBank::Chunk& filtered, int frames, bool measuring, int64_t& warmUp, Lowest& lowest)
    {
        const double b = 1.0 - a;
        bool counted = false;
        for (size_t i = 0; i < (size_t) frames; ++i)
        {
            for (size_t k = 0; k < 5; ++k)
            {
                const auto x = k == 0 ? filtered.in[i] : filtered.bands[k - 1][i];
                products[k].squares = a * products[k].squares + b * x * x;
                products[k].lr = a * products[k].lr + b * x[0] * x[1];
            }
            // The full band alone decides for all five streams. The root of the product is the
            // geometric mean of the two channels' mean squares, so one silent channel is enough to
            // stop the counting.
            const double q = products[0].squares[0] * products[0].squares[1];
            if (measuring && std::sqrt (q) > 1e-6)
            {
                // Counting down before the test lets the frame that brings the warm-up to 0 count
                // itself: from 3000, the 3000th loud frame is the first to reach lowest. Quiet
                // frames leave the count where it is, and once at 0 it stays there.
                if (warmUp > 0)
                    --warmUp;
                if (warmUp == 0)
                {
                    counted = true;
                    for (size_t k = 0; k < 5; ++k)
                        lowest[k] = std::min (lowest[k], vandle::correlationOf (products[k].squares[0], products[k].squares[1], products[k].lr));
                }
            }
        }
        return counted;
    }
};

// Comparing patterns also lets two identical NaNs match, which == would refuse.
uint64_t bits (double x)
{
    return std::bit_cast<uint64_t> (x); // tells 0 from -0
}

// Two noises mixed by a slowly turning amount: the correlation drifts across its whole range.
Stereo drifting (double seconds, double level, unsigned seed)
{
    Stereo s;
    addNoise (s, rate, seconds, 0.0, seed);
    std::mt19937 random (seed + 1);
    std::normal_distribution<double> normal;
    double lean = 0.0;
    for (size_t i = 0; i < s.frames(); ++i)
    {
        lean = 0.9995 * lean + 0.003 * normal (random);
        // The tanh keeps the mix strictly between -1 and 1 for these small values, so the square
        // root below stays real.
        const double mix = std::tanh (4.0 * lean);
        const double l = s.left[i], r = s.right[i];
        s.left[i] = (float) (level * l);
        // The two weights have squares that add to 1, which keeps the right channel's power steady
        // while the correlation moves. With mix 0.6 the right channel is 0.6 of l plus 0.8 of r,
        // and its correlation with the left is about 0.6.
        s.right[i] = (float) (level * (mix * l + std::sqrt (1.0 - mix * mix) * r));
    }
    return s;
}

void append (Stereo& to, const Stereo& from)
{
    to.left.insert (to.left.end(), from.left.begin(), from.left.end());
    to.right.insert (to.right.end(), from.right.begin(), from.right.end());
}

void addSilence (Stereo& s, double seconds)
{
    s.left.resize (s.frames() + (size_t) (seconds * rate), 0.0f);
    // The left channel has already grown here and frames() reads it, so the right one copies its
    // length instead of adding the duration again.
    s.right.resize (s.left.size(), 0.0f);
}
} // namespace

// The smoothed products, the lowest correlations per tenth and since the start, and the
// warm-up, bit for bit as working out every frame gives them, however the stream is cut.
TEST (StereoCorrelation, MatchesEveryFrameWorkedOut)
{
    std::vector<std::pair<const char*, Stereo>> signals;
    signals.emplace_back ("drifting", drifting (1.5, 0.5, 1));

    Stereo bursts;
    addSilence (bursts, 0.05);
    append (bursts, drifting (0.3, 0.5, 2));
    addSilence (bursts, 0.2);
    append (bursts, drifting (0.05, 0.5, 3));
    addSilence (bursts, 0.3);
    append (bursts, drifting (0.5, 0.01, 4));
    signals.emplace_back ("bursts after silence", bursts);

    Stereo mono = drifting (1.0, 0.5, 5);
    mono.right = mono.left;
    signals.emplace_back ("one signal in both channels", mono);

    Stereo inverted = drifting (1.0, 0.5, 6);
    std::transform (inverted.left.begin(), inverted.left.end(), inverted.right.begin(), [] (float x) { return -x; });
    signals.emplace_back ("one channel inverted", inverted);

    Stereo oneSided = drifting (1.0, 0.5, 7);
    std::fill (oneSided.right.begin() + 20000, oneSided.right.end(), 0.0f);
    signals.emplace_back ("one channel falling silent", oneSided);

    // A fade through the near-silence threshold of the full band, where only the root decides.
    Stereo fade = drifting (1.0, 1.0, 8);
    for (size_t i = 0; i < fade.frames(); ++i)
    {
        // The gain falls from 4e-3 to 4e-6, so its square goes from 1.6e-5 to 1.6e-11 and passes
        // the reference's limit of 1e-6 on the way.
        const auto gain = (float) (4e-3 * std::pow (1e-3, (double) i / (double) fade.frames()));
        fade.left[i] *= gain;
        fade.right[i] *= gain;
    }
    signals.emplace_back ("fading through near silence", fade);

    Stereo tiny = drifting (0.5, 1e-39, 9); // subnormal samples
    append (tiny, drifting (0.5, 1e-20, 10));
    signals.emplace_back ("next to nothing", tiny);

    constexpr float most = std::numeric_limits<float>::max();
    Stereo huge = drifting (1.0, 1.0, 11);
    for (size_t i = 0; i < huge.frames(); ++i)
    {
        huge.left[i] = huge.left[i] > 0.0f ? most : -most;
        // One run of 300 frames in three has equal channels at the largest float. In the others
        // the right channel is scaled up, and a product that overflows to infinity is clamped back
        // to a finite value.
        huge.right[i] = (i / 300) % 3 == 0 ? huge.left[i] : std::clamp (huge.right[i] * 1e38f, -most, most);
    }
    huge.left[1000] = std::numeric_limits<float>::infinity();
    huge.right[2000] = std::numeric_limits<float>::quiet_NaN();
    signals.emplace_back ("huge values", huge);

    // Single frames, odd lengths, both sides of 128, and one frame short of a tenth against a
    // whole tenth.
    const int pieceLengths[] = { 1, 2, 3, 5, 7, 64, 127, 128, 129, 333, 1000, tenth - 1, tenth };
    for (const auto& [name, signal] : signals)
        for (int piece : pieceLengths)
            for (bool widest : { false, true })
        {
            SCOPED_TRACE (testing::Message() << name << ", pieces of " << piece << (widest ? ", widest vectors" : ""));
            vandle::BandFilterBank bank (rate);
            auto chunk = std::make_unique<vandle::BandFilterBank::Chunk>();
            auto ours = std::make_unique<vandle::StereoCorrelation> (rate, widest);
            Reference reference;
            // A short warm-up, so that the lowest values count within the signal.
            int64_t warmUp = 3000, referenceWarmUp = 3000;
            // A correlation cannot exceed 1, so 1 is the neutral start for a minimum.
            Lowest lowest, referenceLowest, since, referenceSince;
            lowest.fill (1.0);
            referenceLowest.fill (1.0);
            since.fill (1.0);
            referenceSince.fill (1.0);
            int mismatches = 0;
            for (size_t at = 0; at < signal.frames(); at += (size_t) piece)
            {
                const int count = (int) std::min<size_t> ((size_t) piece, signal.frames() - at);
                // Stopped now and then, as when the host's transport stops.
                const bool measuring = (at / 7000) % 4 != 3;
                bank.process (signal.left.data() + at, signal.right.data() + at, count, *chunk, [&] (const vandle::BandFilterBank::Chunk& filtered, int frames) {
                    const bool counted = ours->take (filtered, frames, measuring, warmUp, lowest);
                    const bool referenceCounted = reference.take (filtered, frames, measuring, referenceWarmUp, referenceLowest);
                    bool same = counted == referenceCounted && warmUp == referenceWarmUp;
                    for (size_t k = 0; k < 5; ++k)
                    {
                        // The lowest values are compared after every chunk, not just at the end,
                        // because a later, lower minimum could hide a passing difference.
                        same = same && bits (lowest[k]) == bits (referenceLowest[k]);
                        for (size_t c = 0; c < 2; ++c)
                            same = same && bits (ours->products[k].squares[c]) == bits (reference.products[k].squares[c]);
                        same = same && bits (ours->products[k].lr) == bits (reference.products[k].lr);
                    }
                    // Counted instead of asserted here, so each combination of signal, piece
                    // length and vector width reports once.
                    mismatches += same ? 0 : 1;
                });
                // A tenth closes where a piece crosses its end: the lowest values start over.
                if ((at + (size_t) count) / tenth != at / tenth)
                {
                    for (size_t k = 0; k < 5; ++k)
                    {
                        since[k] = std::min (since[k], lowest[k]);
                        referenceSince[k] = std::min (referenceSince[k], referenceLowest[k]);
                    }
                    lowest.fill (1.0);
                    referenceLowest.fill (1.0);
                }
            }
            EXPECT_EQ (mismatches, 0);
            for (size_t k = 0; k < 5; ++k)
                EXPECT_EQ (bits (since[k]), bits (referenceSince[k])) << k;
        }
}
