#include "analysis/LoudnessMeter.h"

#include "dsp/VectorLanes.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#if defined(__SSE2__)
    #include <emmintrin.h>
#endif

namespace vandle
{
namespace
{
constexpr double minusInfinity = -std::numeric_limits<double>::infinity();
constexpr double binWidthLu = 0.01;

BiquadCoefficients secondOrder (double b0, double b1, double b2, double a0, double a1, double a2) noexcept
{
    return { b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0 };
}
} // namespace

BiquadCoefficients kWeightingShelf (double fs) noexcept
{
    // Design constants chosen so that 48 kHz reproduces the published coefficients.
    const double q = 0.7071752369554196, vh = 1.5848647011308556, vb = 1.2587209302325617;
    const double k = std::tan (5284.078578647628 / fs); // pi x 1681.974450955533 Hz
    return secondOrder (vh + vb * k / q + k * k, 2.0 * (k * k - vh), vh - vb * k / q + k * k,
                        1.0 + k / q + k * k, 2.0 * (k * k - 1.0), 1.0 - k / q + k * k);
}

BiquadCoefficients kWeightingHighPass (double fs) noexcept
{
    const double q = 0.5003270373238773;
    const double k = std::tan (119.8061151453059 / fs); // pi x 38.13547087602444 Hz
    const double k48 = std::tan (0.002495960732193873);
    const double g = 1.0 + k48 / q + k48 * k48; // numerator (1, -2, 1) exactly at 48 kHz
    return secondOrder (g, -2.0 * g, g, 1.0 + k / q + k * k, 2.0 * (k * k - 1.0), 1.0 - k / q + k * k);
}

double loudnessOfPower (double power) noexcept
{
    if (! (power > 0.0) || ! std::isfinite (power))
        return minusInfinity;
    return 10.0 * std::log10 (power) - 0.691;
}

//==============================================================================
LoudnessHistogram::LoudnessHistogram() : histogram ((size_t) numBins) {}

int LoudnessHistogram::binOf (double loudness) noexcept
{
    const double i = std::trunc ((loudness + 70.0) / binWidthLu);
    return (int) std::clamp (i, 0.0, (double) (numBins - 1));
}

size_t LoudnessHistogram::firstBinAbove (double gate) noexcept
{
    // The last bin also holds every block louder than +10 LUFS, so a gate above its lower edge
    // still lets that bin through: otherwise a programme over +10 LUFS (possible with
    // floating-point audio above full scale) would read as no loudness at all.
    if (std::isnan (gate))
        return 0;
    const double k = std::ceil ((gate + 70.0) / binWidthLu);
    return (size_t) std::clamp (k, 0.0, (double) (numBins - 1));
}

void LoudnessHistogram::add (double power) noexcept
{
    const double l = loudnessOfPower (power);
    if (! (l > -70.0))
        return;
    const auto i = (size_t) binOf (l);
    auto& bin = histogram[i];
    ++bin.count;
    bin.sum += power;
    usedFrom = std::min (usedFrom, i);
    usedTo = std::max (usedTo, i + 1);
    ++totalCount;
    totalPower += power;
}

void LoudnessHistogram::clear() noexcept
{
    if (usedFrom < usedTo)
        std::fill (histogram.begin() + (ptrdiff_t) usedFrom, histogram.begin() + (ptrdiff_t) usedTo, Bin {});
    usedFrom = (size_t) numBins;
    usedTo = 0;
    totalCount = 0;
    totalPower = 0.0;
}

double LoudnessHistogram::integrated() const noexcept
{
    if (totalCount == 0)
        return minusInfinity;
    const double gate = loudnessOfPower (totalPower / (double) totalCount) - 10.0;
    const auto first = firstBinAbove (gate);

    // Empty bins would add nothing (a count of 0, a sum of +0), so the sums keep their bits.
    uint64_t n = 0;
    double p = 0.0;
    for (size_t i = std::max (first, usedFrom); i < usedTo; ++i)
    {
        n += histogram[i].count;
        p += histogram[i].sum;
    }
    return n == 0 ? minusInfinity : loudnessOfPower (p / (double) n);
}

LoudnessHistogram::Range LoudnessHistogram::range() const noexcept
{
    if (totalCount == 0)
        return {};
    const double gate = loudnessOfPower (totalPower / (double) totalCount) - 20.0;
    const auto k = firstBinAbove (gate);
    uint64_t m = 0;
    for (size_t i = std::max (k, usedFrom); i < usedTo; ++i)
        m += histogram[i].count;
    if (m <= 1)
        return {};

    // One upward walk finds both percentiles: the low rank is reached first.
    const auto lowRank = (uint64_t) std::llround (0.1 * (double) (m - 1));
    const auto highRank = (uint64_t) std::llround (0.95 * (double) (m - 1));
    double low = 0.0, high = 0.0;
    bool haveLow = false;
    uint64_t running = 0;
    for (size_t i = std::max (k, usedFrom); i < usedTo; ++i)
    {
        running += histogram[i].count;
        const double centre = ((double) i + 0.5) * binWidthLu - 70.0;
        if (! haveLow && running > lowRank)
        {
            low = centre;
            haveLow = true;
        }
        if (running > highRank)
        {
            high = centre;
            break;
        }
    }
    return { high - low, true };
}

LoudnessHistogram::Range loudnessRangeOfPowers (std::vector<double>& powers) noexcept
{
    constexpr double absoluteGate = 1.1724653045822981e-7; // -70 LUFS
    auto end = std::partition (powers.begin(), powers.end(), [] (double p) { return p > absoluteGate; });
    const auto counted = (size_t) (end - powers.begin());
    if (counted == 0)
        return {};
    double mean = 0.0;
    for (auto it = powers.begin(); it != end; ++it)
        mean += *it;
    mean /= (double) counted;
    end = std::partition (powers.begin(), end, [gate = 0.01 * mean] (double p) { return p > gate; });

    const auto n = (size_t) (end - powers.begin());
    if (n <= 1)
        return {};
    const auto low = powers.begin() + (ptrdiff_t) std::llround (0.1 * (double) (n - 1));
    const auto high = powers.begin() + (ptrdiff_t) std::llround (0.95 * (double) (n - 1));
    std::nth_element (powers.begin(), high, end);
    std::nth_element (powers.begin(), low, high); // everything below `high` is now in front of it
    return { 10.0 * std::log10 (*high / *low), true };
}

//==============================================================================
LoudnessMeter::LoudnessMeter (double sampleRateHz)
{
    prepare (sampleRateHz);
}

void LoudnessMeter::prepare (double fs) noexcept
{
    shelf.c = kWeightingShelf (fs);
    highPass.c = kWeightingHighPass (fs);
    shortLength = std::max (1, (int) std::lround (0.1 * fs));
    blockLength = std::max (1, (int) std::lround (0.01 * fs));
    reset();
}

void LoudnessMeter::reset() noexcept
{
    for (auto* s : { &shelf, &highPass })
        for (int c = 0; c < 2; ++c)
            s->s1[c] = s->s2[c] = 0.0;
    shortBlocks.fill (0.0);
    blocks.fill (0.0);
    shortFill = blockFill = 0;
    shortCount = blockCount = 0;
    shortSum = blockSum = tenthPeak = 0.0;
    momentaryLufs = shortTermLufs = momentaryMaxLufs = shortTermMaxLufs = minusInfinity;
    gating.clear();
    shortTerms.clear();
}

double LoudnessMeter::takeTenthPeak() noexcept
{
    return std::exchange (tenthPeak, 0.0);
}

TAVRIN_AVX_CLONES void LoudnessMeter::process (const float* left, const float* right, int count) noexcept
{
    // Both channels side by side, lane by lane the same arithmetic as one channel at a time;
    // the frames run up to the next block end without bookkeeping between them.
    using Pair = double __attribute__ ((vector_size (16)));
    using Mask = long long __attribute__ ((vector_size (16)));
    const auto splat = [] (double v) { return Pair { v, v }; };
    const auto sc = shelf.c, hc = highPass.c;
    const Pair sb0 = splat (sc.b0), sb1 = splat (sc.b1), sb2 = splat (sc.b2), sa1 = splat (sc.a1), sa2 = splat (sc.a2);
    const Pair hb0 = splat (hc.b0), hb1 = splat (hc.b1), hb2 = splat (hc.b2), ha1 = splat (hc.a1), ha2 = splat (hc.a2);
    const Pair smallest = splat (1.0e-30), infinite = splat (std::numeric_limits<double>::infinity());
    const Mask magnitudeBits = { 0x7fffffffffffffffLL, 0x7fffffffffffffffLL };
    Pair ss1 { shelf.s1[0], shelf.s1[1] }, ss2 { shelf.s2[0], shelf.s2[1] };
    Pair hs1 { highPass.s1[0], highPass.s1[1] }, hs2 { highPass.s2[0], highPass.s2[1] };

    // Filter states that fall into the denormal range or go non-finite are cleared, so a stray
    // value can neither slow the meter down nor stick in it; per sample, so that how the stream
    // is cut into blocks cannot change a result. The test only decides a branch, almost never
    // taken, so the filters' recursion does not wait for it.
    const auto inRange = [&] (Pair s) {
        const Pair a = (Pair) ((Mask) s & magnitudeBits);
        return (Mask) (a >= smallest) & (Mask) (a < infinite);
    };
    // All four at once: the smallest magnitude is not too small, and their sum is finite (a NaN
    // or an infinity makes it neither, and a NaN the smallest may pass over). A sum that merely
    // overflows sends a rare frame to the exact test above.
    const auto smallestOf = [] (Pair a, Pair b) {
#if defined(__SSE2__)
        return (Pair) _mm_min_pd (a, b);
#else
        return (Pair) (((Mask) a & (Mask) (a < b)) | ((Mask) b & ~(Mask) (a < b)));
#endif
    };
    const auto allInRange = [&] (Pair s1, Pair s2, Pair s3, Pair s4) {
        const Pair a1 = (Pair) ((Mask) s1 & magnitudeBits), a2 = (Pair) ((Mask) s2 & magnitudeBits);
        const Pair a3 = (Pair) ((Mask) s3 & magnitudeBits), a4 = (Pair) ((Mask) s4 & magnitudeBits);
        const Mask ok = (Mask) (smallestOf (smallestOf (a1, a2), smallestOf (a3, a4)) >= smallest)
                        & (Mask) ((a1 + a2) + (a3 + a4) < infinite);
#if defined(__SSE2__)
        return _mm_movemask_pd ((__m128d) ok) == 0x3;
#else
        return (ok[0] & ok[1]) != 0;
#endif
    };

    for (int n = 0; n < count;)
    {
        const int run = std::min ({ count - n, blockLength - blockFill, shortLength - shortFill });
        double block = blockSum, shorter = shortSum;
        for (const int end = n + run; n < end; ++n)
        {
            Pair x { (double) left[n], (double) right[n] };
            x = (Pair) ((Mask) x & (Mask) (x - x == 0.0)); // non-finite samples count as 0

            const Pair u = sb0 * x + ss1;
            ss1 = sb1 * x - sa1 * u + ss2;
            ss2 = sb2 * x - sa2 * u;
            const Pair y = hb0 * u + hs1;
            hs1 = hb1 * u - ha1 * y + hs2;
            hs2 = hb2 * u - ha2 * y;
            if (! allInRange (ss1, ss2, hs1, hs2)) [[unlikely]]
            {
                const Mask k1 = inRange (ss1), k2 = inRange (ss2), k3 = inRange (hs1), k4 = inRange (hs2);
                ss1 = (Pair) ((Mask) ss1 & k1);
                ss2 = (Pair) ((Mask) ss2 & k2);
                hs1 = (Pair) ((Mask) hs1 & k3);
                hs2 = (Pair) ((Mask) hs2 & k4);
            }

            const Pair squares = y * y;
            const double z = squares[0] + squares[1];
            block += z;
            shorter += z;
        }
        blockSum = block;
        shortSum = shorter;
        blockFill += run;
        shortFill += run;

        if (blockFill == blockLength)
        {
            blocks[(size_t) (blockCount % 40)] = blockSum / blockLength;
            ++blockCount;
            blockSum = 0.0;
            blockFill = 0;
            if (blockCount >= 40)
            {
                double m = 0.0;
                for (auto b : blocks)
                    m += b;
                m /= 40.0;
                momentaryLufs = loudnessOfPower (m);
                momentaryMaxLufs = std::max (momentaryMaxLufs, momentaryLufs);
                tenthPeak = std::max (tenthPeak, m);
            }
        }

        if (shortFill == shortLength)
        {
            shortBlocks[(size_t) (shortCount % 30)] = shortSum / shortLength;
            ++shortCount;
            shortSum = 0.0;
            shortFill = 0;
            if (shortCount >= 4)
            {
                double g = 0.0;
                for (int64_t i = shortCount - 4; i < shortCount; ++i)
                    g += shortBlocks[(size_t) (i % 30)];
                gating.add (g / 4.0);
            }
            if (shortCount >= 30)
            {
                double s = 0.0;
                for (auto b : shortBlocks)
                    s += b;
                s /= 30.0;
                shortTermLufs = loudnessOfPower (s);
                shortTermMaxLufs = std::max (shortTermMaxLufs, shortTermLufs);
                shortTerms.add (s);
            }
        }
    }

    for (size_t c = 0; c < 2; ++c)
    {
        shelf.s1[c] = ss1[c]; shelf.s2[c] = ss2[c];
        highPass.s1[c] = hs1[c]; highPass.s2[c] = hs2[c];
    }
}
} // namespace vandle
