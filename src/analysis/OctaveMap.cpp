#include "analysis/OctaveMap.h"

#include "dsp/DoubleLanes.h"
#include "dsp/SharedWhileHeld.h"
#include "dsp/VectorLanes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>

namespace vandle
{
namespace
{
// Raised cosine over a third of an octave either side of the centre, d in octaves.
double raisedCosine (double d) noexcept
{
    return std::abs (d) < 1.0 / 3.0 ? 0.5 + 0.5 * std::cos (3.0 * std::numbers::pi * d) : 0.0;
}

// Power the Hann window passes to a bin t bins away from a sine, relative to the sine's power.
double hannLeakage (double t) noexcept
{
    const double a = std::abs (t);
    if (a >= 8.0)
        return 0.0;
    double w;
    if (a < 1.0e-9)
        w = 1.0;
    else if (std::abs (a - 1.0) < 1.0e-9)
        w = 0.5;
    else
        w = std::sin (std::numbers::pi * t) / (std::numbers::pi * t) / (1.0 - t * t);
    return w * w / 1.5;
}

using lanes::v2d;
using lanes::load;

// Eight running sums in four vectors: the compiler may not reorder a plain floating-point sum,
// and one accumulator would wait on the previous add every step.
double dot (const double* a, const double* b, size_t count) noexcept
{
    v2d s0 {}, s1 {}, s2 {}, s3 {};
    size_t k = 0;
    for (; k + 8 <= count; k += 8)
    {
        s0 += load (a + k) * load (b + k);
        s1 += load (a + k + 2) * load (b + k + 2);
        s2 += load (a + k + 4) * load (b + k + 4);
        s3 += load (a + k + 6) * load (b + k + 6);
    }
    if (k + 4 <= count)
    {
        s0 += load (a + k) * load (b + k);
        s1 += load (a + k + 2) * load (b + k + 2);
        k += 4;
    }
    const v2d s = (s0 + s1) + (s2 + s3);
    double sum = s[0] + s[1];
    for (; k < count; ++k)
        sum += a[k] * b[k];
    return sum;
}

#if TAVRIN_FOUR_LANES
using lanes::v4d;

// Products k .. k + 7 into the running sums.
[[gnu::always_inline]] inline void addEight (const double* a, const double* b, size_t k, v4d& s01, v4d& s23) noexcept
{
    v4d a0, b0, a1, b1;
    std::memcpy (&a0, a + k, sizeof a0);
    std::memcpy (&b0, b + k, sizeof b0);
    std::memcpy (&a1, a + k + 4, sizeof a1);
    std::memcpy (&b1, b + k + 4, sizeof b1);
    s01 += a0 * b0;
    s23 += a1 * b1;
}

// s0 + s1 + s2 + s3 of dot, from s0 and s1 in one four-lane vector and s2 and s3 in the other,
// added as dot adds them.
[[gnu::always_inline]] inline double sumOfHalves (v4d s01, v4d s23) noexcept
{
    const v2d s0 = __builtin_shufflevector (s01, s01, 0, 1), s1 = __builtin_shufflevector (s01, s01, 2, 3);
    const v2d s2 = __builtin_shufflevector (s23, s23, 0, 1), s3 = __builtin_shufflevector (s23, s23, 2, 3);
    const v2d s = (s0 + s1) + (s2 + s3);
    return s[0] + s[1];
}

// The sums of dot with s0 and s1 in one four-lane vector and s2 and s3 in the other: every lane
// adds the same products in the same order, so the result has the same bits. No FMA here. The
// sums of a band start at k (a multiple of 8) with what was summed before it.
[[gnu::always_inline]] inline double finishOnFourLanes (const double* a, const double* b, size_t count, size_t k, v4d s01,
                                                        v4d s23) noexcept
{
    for (; k + 8 <= count; k += 8)
        addEight (a, b, k, s01, s23);
    if (k + 4 <= count)
    {
        v4d a0, b0;
        std::memcpy (&a0, a + k, sizeof a0);
        std::memcpy (&b0, b + k, sizeof b0);
        s01 += a0 * b0;
        k += 4;
    }
    double sum = sumOfHalves (s01, s23);
    for (; k < count; ++k)
        sum += a[k] * b[k];
    return sum;
}

TAVRIN_FOUR_LANE_KERNEL double dotOnFourLanes (const double* a, const double* b, size_t count) noexcept
{
    return finishOnFourLanes (a, b, count, 0, v4d {}, v4d {});
}

// finishOnFourLanes with the same bits, without its branches on the band's length: a map's bands
// end at every length, and without those branches a whole map takes about a fifth less time.
// The last four products and the last three single ones are always added, masked to +0 where
// the band has none; its running sums start at +0 and so are never -0, and adding +0 leaves them
// as they were. Reads up to 4 weights and bins past the band's end, whatever they hold.
[[gnu::always_inline]] inline double finishMasked (const double* a, const double* b, size_t count, size_t k, v4d s01,
                                                   v4d s23) noexcept
{
    typedef int64_t v4l __attribute__ ((vector_size (32)));
    for (; k + 8 <= count; k += 8)
        addEight (a, b, k, s01, s23);
    const auto products = [&] (size_t at, v4l mask) {
        v4d x, y;
        std::memcpy (&x, a + at, sizeof x);
        std::memcpy (&y, b + at, sizeof y);
        const v4d p = x * y;
        v4l bits;
        std::memcpy (&bits, &p, sizeof bits);
        bits &= mask;
        v4d masked;
        std::memcpy (&masked, &bits, sizeof masked);
        return masked;
    };
    const int64_t left = (int64_t) (count - k); // 0 .. 7
    s01 += products (k, v4l {} - (left >> 2));
    k += (size_t) (left & 4);
    const int64_t single = left & 3;
    const v4d last = products (k, v4l { 0, 1, 2, 3 } < single);
    return ((sumOfHalves (s01, s23) + last[0]) + last[1]) + last[2];
}

// Four bands at once, each summed exactly as dotOnFourLanes sums it: a band's running sums wait
// on their previous add every step, and four bands' eight sums keep both adders busy. Band j
// weighs bins[j] by weights[j] over counts[j] bins. Padded: each band is followed by at least 4
// bins and weights, which the masked finish reads.
template <bool padded>
[[gnu::always_inline]] inline void fourDots (const double* const* weights, const double* const* bins, const size_t* counts,
                                             double* out) noexcept
{
    // The sums in named vectors, not an array: one the compiler keeps on the stack is cleared
    // and reloaded at every call.
    v4d a0 {}, a1 {}, b0 {}, b1 {}, c0 {}, c1 {}, d0 {}, d1 {};
    size_t k = 0;
    for (const size_t all = std::min ({ counts[0], counts[1], counts[2], counts[3] }); k + 8 <= all; k += 8)
    {
        addEight (weights[0], bins[0], k, a0, a1);
        addEight (weights[1], bins[1], k, b0, b1);
        addEight (weights[2], bins[2], k, c0, c1);
        addEight (weights[3], bins[3], k, d0, d1);
    }
    const auto finish = [&] (size_t j, v4d s01, v4d s23) __attribute__ ((always_inline)) {
        if constexpr (padded)
            return finishMasked (weights[j], bins[j], counts[j], k, s01, s23);
        else
            return finishOnFourLanes (weights[j], bins[j], counts[j], k, s01, s23);
    };
    out[0] = finish (0, a0, a1);
    out[1] = finish (1, b0, b1);
    out[2] = finish (2, c0, c1);
    out[3] = finish (3, d0, d1);
}

TAVRIN_FOUR_LANE_KERNEL void fourDotsOnFourLanes (const double* const* weights, const double* const* bins,
                                                  const size_t* counts, bool padded, double* out) noexcept
{
    if (padded)
        fourDots<true> (weights, bins, counts, out);
    else
        fourDots<false> (weights, bins, counts, out);
}
#endif
} // namespace

double OctaveMap::centreHz (int band) noexcept
{
    return 20.0 * std::pow (1000.0, ((double) band + 0.5) / (double) numBands);
}

OctaveMap::OctaveMap (double fs, size_t n)
{
    // Each map weighs about sixteen weights per bin through a logarithm and a cosine; the
    // analysis makes three at every restart and the same ones again at the next.
    static SharedWhileHeld<std::pair<double, size_t>, Table> made;
    table = made.get ({ fs, n }, [&] { return std::make_shared<const Table> (fs, n); });
}

OctaveMap::Table::Table (double fs, size_t n)
{
    const double x = fs / (double) n; // bin width, Hz
    const size_t last = n / 2;
    const double third = std::pow (2.0, 1.0 / 3.0);

    std::vector<double> weights;
    for (int i = 0; i < numBands; ++i)
    {
        auto& band = bands[(size_t) i];
        band.offset = allWeights.size();
        const double c = centreHz (i);
        const double lowest = std::floor (c / third / x);
        band.first = (size_t) std::max (1.0, lowest);
        if (band.first > last)
            continue;

        weights.clear();
        const double end = c * third / x + 1.0;
        double s = 0.0;
        for (size_t e = band.first; (double) e < end && e <= last; ++e)
        {
            double raw = 0.0;
            for (double offset : { -0.375, -0.125, 0.125, 0.375 })
                raw += raisedCosine (std::log2 (((double) e + offset) * x / c));
            weights.push_back (raw);
            s += raw;
        }

        const double scale = s > 0.0 ? (c * 0.23156333016903374 / x) / s : 0.0;
        double total = 0.0;
        for (size_t k = 0; k < weights.size(); ++k)
        {
            weights[k] *= scale;
            total += weights[k] * hannLeakage ((double) (band.first + k) - c / x);
        }
        // Bands narrower than the window's main lobe would read a sine at their centre low.
        if (total > 0.0 && total < 1.0)
            for (auto& w : weights)
                w /= total;

        allWeights.insert (allWeights.end(), weights.begin(), weights.end());
        band.count = weights.size();
    }
    // The four-lane sums read up to 4 weights past a band's end.
    allWeights.resize (allWeights.size() + 4, 0.0);
}

double OctaveMap::bandPower (int band, const double* bins, size_t numBins) const noexcept
{
    const auto& b = table->bands[(size_t) band];
    if (b.first >= numBins)
        return 0.0;
    const double* w = table->allWeights.data() + b.offset;
    const size_t count = std::min (b.count, numBins - b.first);
#if TAVRIN_FOUR_LANES
    if (vectorLanes() == VectorLanes::four)
        return dotOnFourLanes (w, bins + b.first, count);
#endif
    return dot (w, bins + b.first, count);
}

void OctaveMap::bandPowers (const double* bins, size_t numBins, double* out, int first, int end) const noexcept
{
    int i = std::max (first, 0);
    end = std::min (end, numBands);
#if TAVRIN_FOUR_LANES
    if (vectorLanes() == VectorLanes::four)
        for (; i + 3 < end; i += 4)
        {
            if (table->bands[(size_t) i + 3].first >= numBins) // bands start in order: none above reads anything
                break;
            const double* weights[4];
            const double* from[4];
            size_t counts[4];
            bool padded = true;
            for (size_t j = 0; j < 4; ++j)
            {
                const auto& b = table->bands[(size_t) i + j];
                weights[j] = table->allWeights.data() + b.offset;
                from[j] = bins + b.first;
                counts[j] = std::min (b.count, numBins - b.first);
                padded = padded && b.first + counts[j] + 4 <= numBins;
            }
            fourDotsOnFourLanes (weights, from, counts, padded, out + i);
        }
#endif
    for (; i < end; ++i)
        out[i] = bandPower (i, bins, numBins);
}
} // namespace vandle
