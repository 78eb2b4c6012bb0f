/*
 * Checks the spectral analysers against closed-form levels, plain reference computations and each
 * other. Samples pass through a Hann-windowed transform whose bin powers an OctaveMap weighs into
 * display bands; ToneAnalyser sums those powers over time, while LiveSpectrum blends a long and a
 * short transform and holds decaying peaks. Many tests feed one stream in two ways, in blocks or
 * frame by frame, alone or with a twin, on two or four vector lanes, and expect equal results. An
 * allocation counter around the processing calls checks that they allocate nothing once the
 * objects exist.
 */
#include "analysis/ToneAnalyser.h"

#include "analysis/DisplayBands.h"
#include "analysis/LiveSpectrum.h"
#include "analysis/Measurement.h"
#include "analysis/StereoSignals.h"
#include "dsp/VectorLanes.h"
#include "support/AllocationCounter.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <complex>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>
#include <memory>

using namespace stereo_signals;

namespace
{
// The sums grow with every transform, so the band power is divided by the number of transforms to
// give a mean. The floor of 1 avoids dividing by zero before the first transform.
double bandDb (const vandle::ToneAnalyser& t, int band)
{
    const auto& s = t.sums();
    const double p = t.octaveMap().bandPower (band, s.data(), s.size()) / (double) std::max<int64_t> (1, t.frames());
    return 10.0 * std::log10 (p);
}
} // namespace

TEST (ToneAnalyser, SizesAndHopsFollowTheRate)
{
    EXPECT_EQ (vandle::ToneAnalyser (48000.0).size(), 8192u);
    EXPECT_EQ (vandle::ToneAnalyser (44100.0).size(), 8192u);
    EXPECT_EQ (vandle::ToneAnalyser (96000.0).size(), 16384u);
    EXPECT_EQ (vandle::ToneAnalyser (8000.0).size(), 2048u);

    const vandle::LiveSpectrum live (48000.0);
    EXPECT_EQ (live.longTransform().size(), 8192u);
    EXPECT_EQ (live.shortTransform().size(), 2048u);
    // Each live hop is a quarter of its transform, and the long hop is four short ones, so every
    // long update falls on a short one too.
    EXPECT_EQ (live.longTransform().hop(), 2048u);
    EXPECT_EQ (live.shortTransform().hop(), 512u);

    // One transform per 4096 frames once the first 8192 are in.
    vandle::ToneAnalyser t (48000.0);
    // One frame short of the third transform: they complete at 8192, 12288 and 16384 frames, and
    // this block holds 16383. The single push below supplies the missing frame.
    std::vector<float> x (8192 + 4096 * 2 - 1, 0.1f);
    t.process (x.data(), x.data(), (int) x.size());
    EXPECT_EQ (t.frames(), 2);
    t.push (0.1f, 0.1f);
    EXPECT_EQ (t.frames(), 3);
}

TEST (ToneAnalyser, SineAtABandCentreReadsItsPower)
{
    // Amplitude 1 in both channels: the two channels' powers of 0.5 add to 0 dB. The lowest
    // bands are narrower than one bin at these sizes; the narrow-band correction keeps them right.
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (int band : { 0, 10, 40, 120, 200, 230 })
        {
            SCOPED_TRACE (rate);
            SCOPED_TRACE (band);
            vandle::ToneAnalyser t (rate);
            Stereo s;
            addSine (s, rate, 1.0, vandle::OctaveMap::centreHz (band), 0.0);
            t.process (s.left.data(), s.right.data(), (int) s.frames());
            EXPECT_NEAR (bandDb (t, band), 0.0, 0.5);
            // Thirty bands away is a factor of about 2.4 in frequency, so little of the sine may
            // leak there. From band 200 up the check looks downwards, because 230 + 30 = 260 would
            // pass the last band, 239.
            EXPECT_LT (bandDb (t, band < 200 ? band + 30 : band - 30), -15.0);
        }
}

TEST (ToneAnalyser, NoiseReadsInProportionToBandWidth)
{
    // White noise of power P per channel spreads 2P evenly over rate/2: a band of width
    // 0.2316 x centre collects 2P x 0.2316 x centre / (rate / 2).
    const double rate = 48000.0;
    vandle::ToneAnalyser t (rate);
    Stereo s;
    std::mt19937 random (3);
    std::normal_distribution<double> normal (0.0, 0.1);
    // Ten seconds give 116 transforms, enough averaging for random noise to settle within the half
    // decibel allowed below.
    for (int i = 0; i < (int) rate * 10; ++i)
    {
        s.left.push_back ((float) normal (random));
        s.right.push_back ((float) normal (random));
    }
    t.process (s.left.data(), s.right.data(), (int) s.frames());
    for (int band : { 80, 160, 220 })
    {
        // The deviation of 0.1 makes P = 0.01. Band 160 is centred near 2029 Hz, so it expects
        // 0.02 x 0.2316 x 2029 / 24000, about 3.9e-4 or -34.1 dB.
        const double expected = 2.0 * 0.01 * 0.23156333016903374 * vandle::OctaveMap::centreHz (band) / (rate / 2.0);
        EXPECT_NEAR (bandDb (t, band), 10.0 * std::log10 (expected), 0.5) << band;
    }
}

TEST (ToneAnalyser, TakeLeavesZerosOfTheSameSize)
{
    vandle::ToneAnalyser t (48000.0);
    std::vector<float> x (20000, 0.25f);
    t.process (x.data(), x.data(), (int) x.size());
    const auto taken = t.take();
    // The transforms end at frames 8192, 12288 and 16384; a fourth would need 20480 frames and
    // there are 20000.
    EXPECT_EQ (taken.frames, 3);
    // A transform of 8192 real samples has 8192 / 2 + 1 = 4097 distinct bins.
    EXPECT_EQ (taken.sums.size(), 4097u);
    // The input is constant, so its power sits around bin 0.
    EXPECT_GT (taken.sums[0], 0.0);
    EXPECT_EQ (t.frames(), 0);
    ASSERT_EQ (t.sums().size(), 4097u);
    EXPECT_EQ (t.sums()[0], 0.0);
}

TEST (ToneAnalyser, CopyFiniteKeepsSignalAndZeroesFaultValues)
{
    // The analysers' one guard: what it lets through reaches every meter and the recording.
    const float inf = std::numeric_limits<float>::infinity();
    // The limit is inclusive at a magnitude of 1e6. The literal 1.0000001e6f becomes 1000000.125
    // as a float, just above the limit, and must already give zero.
    const struct { float in, out; } cases[] = {
        { 0.5f, 0.5f }, { -1.0f, -1.0f }, { -0.0f, -0.0f }, { 1.0e-42f, 1.0e-42f }, // a denormal is signal
        { 1.0e6f, 1.0e6f }, { -1.0e6f, -1.0e6f }, // the loudest signal value
        { 1.0000001e6f, 0.0f }, { 1.0e30f, 0.0f }, { -1.0e20f, 0.0f }, { std::numeric_limits<float>::max(), 0.0f },
        { inf, 0.0f }, { -inf, 0.0f }, { std::numeric_limits<float>::quiet_NaN(), 0.0f },
    };
    // Each value at every place of the eight-sample steps and of the tail, copied and in place.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.in);
        for (size_t at = 0; at < 19; ++at)
        {
            // Nineteen samples make two steps of eight and a tail of three, so the moving index
            // visits every lane and the tail.
            std::vector<float> x (19, 0.25f), y (19);
            x[at] = c.in;
            vandle::copyFinite (x.data(), y.data(), x.size());
            // The in-place call has to come second, since it overwrites the input that the first
            // call copies from.
            vandle::copyFinite (x.data(), x.data(), x.size());
            for (size_t i = 0; i < x.size(); ++i)
            {
                const float want = i == at ? c.out : 0.25f;
                // Comparing bits catches a lost sign on -0.0 and a denormal flushed to zero; a
                // float comparison would miss the first.
                ASSERT_EQ (std::bit_cast<uint32_t> (y[i]), std::bit_cast<uint32_t> (want)) << at;
                ASSERT_EQ (std::bit_cast<uint32_t> (x[i]), std::bit_cast<uint32_t> (want)) << at;
            }
        }
    }
}

TEST (OctaveMap, BandsAboveNyquistHaveNoBins)
{
    // At 8 kHz nothing lies above 4 kHz. Band 239 is far beyond that, while band 150 is centred
    // near 1.5 kHz and keeps its bins.
    const vandle::OctaveMap map (8000.0, 2048);
    EXPECT_TRUE (map.weights (239).empty()); // 19.7 kHz
    EXPECT_FALSE (map.weights (150).empty());
    for (int i = 0; i < vandle::OctaveMap::numBands; ++i)
        for (double w : map.weights (i))
            EXPECT_TRUE (std::isfinite (w) && w >= 0.0);
    // Centres sit half a step into each band on a logarithmic scale from 20 Hz to 20 kHz, so band
    // 0 is centred at about 20.3 Hz and not at 20.
    EXPECT_NEAR (vandle::OctaveMap::centreHz (0), 20.0 * std::pow (1000.0, 0.5 / vandle::displayBands), 1e-12);
}

TEST (LiveSpectrum, HoldsPeaksAndDecaysThem)
{
    const double rate = 48000.0;
    vandle::LiveSpectrum live (rate);
    Stereo s;
    // Band 180 is centred near 3.6 kHz, where only the short transform contributes, so the long
    // window's slower emptying cannot disturb the decay measured below.
    addSine (s, rate, 0.5, vandle::OctaveMap::centreHz (180), 0.0);
    int frames = 0;
    for (size_t i = 0; i < s.frames(); ++i)
        frames += live.push (s.left[i], s.right[i]) ? 1 : 0;
    // An update comes every 512 frames: 24000 / 512 gives 46 and leaves 448 frames waiting.
    EXPECT_EQ (frames, (int) s.frames() / 512);
    EXPECT_NEAR (10.0 * std::log10 (live.held()[180]), 0.0, 0.5);

    // Once the sine has left the short transform's window the level falls at the decay rate
    // (100 ms time constant).
    testing_support::AllocationCounter counter;
    // Counts updates and not frames, because the sine's end left a hop partly filled.
    const auto pushSilence = [&] (int updates) {
        while (updates > 0)
            updates -= live.push (0.0f, 0.0f) ? 1 : 0;
    };
    // The last update with the sine still sounding was at frame 23552, and four more reach 25600.
    // The next short window starts at 24064, past the sine's 24000 frames, so every update after
    // this one sees pure silence.
    pushSilence (4);
    const double before = live.held()[180];
    EXPECT_GT (before, 0.1);
    pushSilence (20);
    EXPECT_EQ (counter.count(), 0u);
    // With nothing new to raise it, the level is multiplied by the decay once per update. Twenty
    // updates leave exp (-20 x 512 / 4800), about 12 percent of it.
    EXPECT_NEAR (live.held()[180], before * std::pow (live.decayPerFrame(), 20), before * 1e-9);
    // A hop of 512 frames lasts 10.7 ms at 48 kHz; against 100 ms that is 512 / 4800, a factor of
    // about 0.9 per update.
    EXPECT_NEAR (live.decayPerFrame(), std::exp (-512.0 / 4800.0), 1e-15);
}

TEST (Measurement, FeedsEveryMeterAtEveryRateWithoutAllocating)
{
    for (double rate : { 8000.0, 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        // Built before the counter starts, so only the processing calls have to be free of
        // allocations.
        auto m = std::make_unique<Measurement> (rate);
        Stereo s;
        addSine (s, rate, 1.0, 997.0, -20.0);
        // A single NaN that reached a recursive filter would stay in its state, so the finite
        // readings below also show that it was kept out.
        s.left[10] = std::numeric_limits<float>::quiet_NaN();
        testing_support::AllocationCounter counter;
        m->process (s.left.data(), s.right.data(), (int) s.frames());
        // An empty block is a valid call and must not disturb the readings.
        m->process (s.left.data(), s.right.data(), 0);
        EXPECT_EQ (counter.count(), 0u);
        // Each channel's sine has a mean square 3 dB under its peak, and the two channels add that
        // 3 dB back, so a -20 dB peak reads about -20.
        EXPECT_NEAR (m->loudness.momentary(), rate < 40000.0 ? -20.2 : -20.0, 0.1);
        // The true peak is a linear value: -20 dB is 0.1. Channel 1 is the right one, which had no
        // NaN.
        EXPECT_NEAR (m->truePeak.maximum (1), 0.1, 0.002);
        EXPECT_GT (m->bands.sum().bands[2].count, 0);
        EXPECT_GT (m->tone.frames(), 0);
    }
}

TEST (OctaveMap, BandPowersMatchThePlainWeightedSum)
{
    // numBins cuts bands at awkward places: inside a band, below every band, and not at all.
    std::mt19937 random (7);
    std::uniform_real_distribution<double> u (0.0, 1.0);
    const std::pair<double, size_t> maps[] = { { 48000.0, 2048 }, { 44100.0, 8192 }, { 8000.0, 2048 } };
    for (const auto& [rate, size] : maps)
    {
        const vandle::OctaveMap map (rate, size);
        std::vector<double> bins (size / 2 + 1);
        for (auto& b : bins)
            b = u (random);
        for (size_t numBins : { size / 2 + 1, size / 4 + 3, (size_t) 37, (size_t) 1, (size_t) 0 })
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, " << size << " points, " << numBins << " bins");
            double all[vandle::OctaveMap::numBands];
            map.bandPowers (bins.data(), numBins, all);
            for (int i = 0; i < vandle::OctaveMap::numBands; ++i)
            {
                double expected = 0.0;
                const auto w = map.weights (i);
                // Weights whose bins lie at or past numBins are dropped, so a band can be cut
                // short or vanish. With numBins 0 every band is expected to be 0.
                for (size_t k = 0; k < w.size() && map.firstBin (i) + k < numBins; ++k)
                    expected += w[k] * bins[map.firstBin (i) + k];
                // Only the order of the additions differs.
                ASSERT_NEAR (map.bandPower (i, bins.data(), numBins), expected, 1e-13 * (1.0 + expected)) << i;
                // Exact on purpose: computing all bands at once must give the very value of asking
                // for one band.
                ASSERT_EQ (all[i], map.bandPower (i, bins.data(), numBins)) << i;
            }
        }
    }
}

TEST (OctaveMap, BandPowersHaveTheSameBitsOnEitherVectorWidth)
{
    // Without a four-lane path there is nothing to compare, so the test is skipped instead of
    // passing idly.
    if (vandle::widestVectorLanes() != vandle::VectorLanes::four)
        GTEST_SKIP() << "this processor has only the two-lane path";
    std::mt19937 random (3);
    std::uniform_real_distribution<double> u (0.0, 1.0);
    for (const auto& [rate, size] : { std::pair { 48000.0, (size_t) 2048 }, std::pair { 44100.0, (size_t) 8192 } })
    {
        const vandle::OctaveMap map (rate, size);
        std::vector<double> bins (size / 2 + 1);
        for (auto& b : bins)
        {
            // Five percent each of zeros, subnormals and values up to 1e300, the rest ordinary.
            // Such a spread makes a changed order of additions visible in the last bits.
            const double kind = u (random);
            b = kind < 0.05 ? 0.0 : kind < 0.1 ? 1e-310 * u (random) : kind < 0.15 ? 1e300 * u (random) : u (random);
        }
        // Right past the ends of two bands, which the four-lane sums read and must leave out.
        const auto pastEnd = [&] (int band) { return map.firstBin (band) + map.weights (band).size(); };
        // Neighbouring bands overlap, so some of them really do contain these bins and become NaN
        // or infinite. That is why NaN results are matched separately below, while bands 100 and
        // 150 themselves must stay finite.
        bins[pastEnd (100)] = std::numeric_limits<double>::quiet_NaN();
        bins[pastEnd (150)] = std::numeric_limits<double>::infinity();
        for (size_t numBins : { size / 2 + 1, size / 4 + 3, (size_t) 37 })
            for (const auto& [first, end] : { std::pair { 0, vandle::OctaveMap::numBands }, std::pair { 7, 238 } })
            {
                // Starting from zeros lets the comparison cover all bands even when only 7 to 237
                // are computed; a band written on one width only would differ from the other's
                // zero.
                double two[vandle::OctaveMap::numBands] {}, four[vandle::OctaveMap::numBands] {};
                vandle::useVectorLanes (vandle::VectorLanes::two);
                map.bandPowers (bins.data(), numBins, two, first, end);
                // The choice of width outlasts the call, so each call is preceded by its own
                // setting. Four comes last, which leaves the widest path selected for whatever
                // runs next.
                vandle::useVectorLanes (vandle::VectorLanes::four);
                map.bandPowers (bins.data(), numBins, four, first, end);
                for (int i = 0; i < vandle::OctaveMap::numBands; ++i)
                    if (std::isnan (two[i]))
                        ASSERT_TRUE (std::isnan (four[i])) << rate << " Hz, band " << i;
                    else
                        ASSERT_EQ (std::memcmp (&two[i], &four[i], sizeof (double)), 0) << rate << " Hz, band " << i << ": " << two[i] << " vs " << four[i];
                EXPECT_TRUE (std::isfinite (four[100]) && std::isfinite (four[150]));
            }
    }
}

TEST (ToneAnalyser, FramePowersMatchTheDirectTransform)
{
    std::mt19937 random (9);
    std::uniform_real_distribution<double> u (-1.0, 1.0);
    for (size_t n : { 1u, 2u, 16u, 2048u })
    {
        SCOPED_TRACE (n);
        std::vector<std::complex<double>> z (n);
        for (auto& v : z)
            v = { u (random), u (random) };
        std::vector<std::complex<double>> spectrum (n);
        for (size_t k = 0; k < n; ++k)
            for (size_t t = 0; t < n; ++t)
                spectrum[k] += z[t] * std::polar (1.0, -2.0 * std::numbers::pi * (double) ((k * t) % n) / (double) n);

        // All bins, and only the first few, which must leave the rest of the output alone.
        for (size_t numBins : { n / 2 + 1, std::min<size_t> (n / 2 + 1, 5) })
        {
            // The transform takes a mutable pointer, so each round works on a copy and the
            // original input stays as it was.
            auto zCopy = z;
            // No power is negative, so -1 marks the entries that were never written.
            std::vector<double> out (n / 2 + 1, -1.0);
            vandle::framePowers (vandle::Fft (n), zCopy.data(), out.data(), numBins);
            for (size_t k = 0; k <= n / 2; ++k)
            {
                // One complex transform carries the left channel as the real part and the right as
                // the imaginary part. Adding the powers of bins k and n - k cancels the cross
                // terms and leaves twice the sum of both channels' powers, the one-sided total.
                // The divisor removes the length and the Hann window's mean square of 0.375. The
                // modulo pairs bin 0 with itself.
                const double expected = (std::norm (spectrum[k]) + std::norm (spectrum[(n - k) % n])) / (0.375 * (double) n * (double) n);
                if (k < numBins)
                    EXPECT_NEAR (out[k], expected, 1e-12 * expected + 1e-15) << k;
                else
                    EXPECT_EQ (out[k], -1.0) << k;
            }
        }
    }
}

namespace
{
// Blocks of every awkward kind: single frames, odd runs, exactly a hop, longer than a transform.
constexpr int blockSizes[] = { 1, 7, 512, 2048, 3001, 64, 1, 9000, 511, 513 };

// Noise with a NaN on the left every 7919 frames and an infinity on the right three frames later,
// so the two channels fail at different places. The index i + 3 has to stay inside the signal; for
// the lengths used here the last i is 40595 of 48000 and 64352 of 72000.
Stereo noiseWithNonFinite (double seconds)
{
    Stereo s;
    addNoise (s, 48000.0, seconds, -20.0, 4);
    for (size_t i = 1000; i < s.frames(); i += 7919)
    {
        s.left[i] = std::numeric_limits<float>::quiet_NaN();
        s.right[i + 3] = -std::numeric_limits<float>::infinity();
    }
    return s;
}
} // namespace

TEST (ToneAnalyser, BlocksGiveTheSameSumsAsFrameByFrame)
{
    const auto s = noiseWithNonFinite (1.5);
    vandle::ToneAnalyser blocks (48000.0), frames (48000.0);
    for (size_t at = 0, b = 0; at < s.frames(); ++b)
    {
        const int count = (int) std::min<size_t> ((size_t) blockSizes[b % std::size (blockSizes)], s.frames() - at);
        testing_support::AllocationCounter counter;
        blocks.process (s.left.data() + at, s.right.data() + at, count);
        EXPECT_EQ (counter.count(), 0u);
        for (int i = 0; i < count; ++i)
            frames.push (s.left[at + (size_t) i], s.right[at + (size_t) i]);
        at += (size_t) count;
        // Checked after every block, so a transform made too early or too late is caught at the
        // block where it happens.
        ASSERT_EQ (blocks.frames(), frames.frames());
    }
    // The 72000 frames should give 16 transforms; the check makes sure that the comparison below
    // has real sums to work on.
    ASSERT_GT (blocks.frames(), 10);
    for (size_t k = 0; k < blocks.sums().size(); ++k)
    {
        ASSERT_TRUE (std::isfinite (blocks.sums()[k]));
        // Equality is exact, because how the stream is cut may change when the work is done but
        // not the arithmetic.
        ASSERT_EQ (blocks.sums()[k], frames.sums()[k]) << k;
    }
}

TEST (LiveSpectrum, BlocksFollowThePlainComputation)
{
    // The plain computation keeps the whole stream and, every short hop, windows the newest
    // samples of each length afresh (zeros before the start), with no ring to unwrap.
    const double rate = 48000.0;
    const auto s = noiseWithNonFinite (1.0);
    vandle::LiveSpectrum live (rate), frameByFrame (rate);
    const size_t longSize = live.longTransform().size(), shortSize = live.shortTransform().size();
    const vandle::Fft longFft (longSize), shortFft (shortSize);
    const vandle::OctaveMap longMap (rate, longSize), shortMap (rate, shortSize);
    // Computes the band powers of the n samples that end just before index end, straight from the
    // signal. It depends on nothing kept between calls, so it can be asked for any end.
    const auto bandsEndingAt = [&] (size_t end, const vandle::Fft& fft, const vandle::OctaveMap& map) {
        const size_t n = fft.getSize();
        std::vector<std::complex<double>> z (n);
        for (size_t k = 0; k < n; ++k)
        {
            const double w = 0.5 - 0.5 * std::cos (2.0 * std::numbers::pi * (double) k / (double) n);
            // Positions before the start of the stream stay zero. For n = 8192 and end = 2048, the
            // first sample lands at k = 6144.
            if (end + k >= n)
            {
                const size_t i = end + k - n;
                const float l = s.left[i], r = s.right[i];
                // Non-finite samples count as zero here, the rule the analysers are expected to
                // apply to their input.
                z[k] = { w * (std::isfinite (l) ? l : 0.0f), w * (std::isfinite (r) ? r : 0.0f) };
            }
        }
        std::vector<double> powers (n / 2 + 1);
        vandle::framePowers (fft, z.data(), powers.data());
        std::array<double, vandle::OctaveMap::numBands> bands;
        map.bandPowers (powers.data(), powers.size(), bands.data());
        return bands;
    };

    // These live outside the block loop because peaks and the latest long transform carry over
    // from one block to the next.
    std::array<double, vandle::OctaveMap::numBands> held {}, lo {};
    size_t pushed = 0;
    for (size_t b = 0; pushed < s.frames(); ++b)
    {
        const size_t count = std::min<size_t> ((size_t) blockSizes[b % std::size (blockSizes)], s.frames() - pushed);
        testing_support::AllocationCounter counter;
        const bool updated = live.process (s.left.data() + pushed, s.right.data() + pushed, (int) count);
        bool updatedFrameByFrame = false;
        for (size_t i = pushed; i < pushed + count; ++i)
            updatedFrameByFrame |= frameByFrame.push (s.left[i], s.right[i]);
        EXPECT_EQ (counter.count(), 0u);

        bool expectUpdate = false;
        for (size_t end = pushed + 1; end <= pushed + count; ++end)
        {
            // The long bands are renewed before the short hop is handled, since a frame such as
            // 2048 ends both and the blend must use the newest long result. Between long hops lo
            // keeps its last value.
            if (end % live.longTransform().hop() == 0)
                lo = bandsEndingAt (end, longFft, longMap);
            if (end % live.shortTransform().hop() != 0)
                continue;
            const auto hi = bandsEndingAt (end, shortFft, shortMap);
            for (int i = 0; i < vandle::OctaveMap::numBands; ++i)
            {
                // The weight of the short transform rises from 0 at 250 Hz to 1 at 500 Hz,
                // linearly in octaves: at about 354 Hz both count half. Low bands thus use the
                // long transform's finer resolution, high ones the short transform's quicker
                // response.
                const double w = std::clamp (std::log2 (vandle::OctaveMap::centreHz (i) / 250.0), 0.0, 1.0);
                // The old peak decays first and is then compared, so a new level wins as soon as
                // it exceeds the faded one.
                held[(size_t) i] = std::max (held[(size_t) i] * live.decayPerFrame(), lo[(size_t) i] * (1.0 - w) + hi[(size_t) i] * w);
            }
            expectUpdate = true;
        }
        pushed += count;
        SCOPED_TRACE (pushed);
        // One long block can span several hops and a short one none; the return value only tells
        // whether there was at least one update.
        ASSERT_EQ (updated, expectUpdate);
        ASSERT_EQ (updatedFrameByFrame, expectUpdate);
        for (size_t i = 0; i < held.size(); ++i)
        {
            // The tolerance scales with the value, so a band that should still be zero must be
            // exactly zero.
            ASSERT_NEAR (live.held()[i], held[i], 1e-12 * held[i]) << i;
            ASSERT_NEAR (frameByFrame.held()[i], held[i], 1e-12 * held[i]) << i;
        }
    }
}

TEST (ToneAnalyser, FramePowersReadInfinityWhereABinHasAnInfinitePart)
{
    // Sizes 1 and 2 keep the answers obvious: an infinite bin part gives an infinite power even
    // when the other part is NaN; NaN alone stays NaN.
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        const char* name;
        std::vector<std::complex<double>> z;
        std::vector<double> expected; // NaN expects NaN
    };
    // The finite case shows the scale: the two-point transform of 1, 0 is 1 in both bins, and each
    // power is (1 + 1) / (0.375 x 2 x 2) = 2 / 1.5.
    const Case cases[] = {
        { "infinite", { { inf, 0.0 } }, { inf } },
        { "infinite beside NaN", { { inf, nan } }, { inf } },
        { "NaN", { { nan, 0.0 } }, { nan } },
        { "infinite in both bins", { { inf, 0.0 }, { 0.0, 0.0 } }, { inf, inf } },
        { "finite", { { 1.0, 0.0 }, { 0.0, 0.0 } }, { 2.0 / 1.5, 2.0 / 1.5 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto z = c.z;
        std::vector<double> out (z.size() / 2 + 1);
        vandle::framePowers (vandle::Fft (z.size()), z.data(), out.data());
        // NaN equals nothing, itself included, so an expected NaN needs its own test.
        for (size_t k = 0; k < out.size(); ++k)
            if (std::isnan (c.expected[k]))
                EXPECT_TRUE (std::isnan (out[k])) << k;
            else
                EXPECT_EQ (out[k], c.expected[k]) << k;
    }
}

TEST (LiveSpectrum, SharesItsTwinsTransformsWithoutChangingAValue)
{
    // A tone analyser fed the same frames makes every other long transform; the live spectrum
    // takes those and must hold exactly what it holds working alone. At 50 kHz the two sizes
    // differ and nothing is shared.
    for (const double rate : { 48000.0, 50000.0 })
    {
        SCOPED_TRACE (rate);
        const auto s = noiseWithNonFinite (1.5);
        vandle::ToneAnalyser tone (rate);
        vandle::LiveSpectrum alone (rate), twinned (rate);
        size_t shared = 0;
        for (size_t at = 0, b = 0; at < s.frames(); ++b)
        {
            const int count = (int) std::min<size_t> ((size_t) blockSizes[b % std::size (blockSizes)], s.frames() - at);
            // The tone analyser goes first, so that when the live spectrum takes the same block
            // the transforms ending within it are already there to be shared.
            tone.process (s.left.data() + at, s.right.data() + at, count);
            testing_support::AllocationCounter counter;
            const bool updated = twinned.process (s.left.data() + at, s.right.data() + at, count, &tone);
            EXPECT_EQ (counter.count(), 0u);
            ASSERT_EQ (alone.process (s.left.data() + at, s.right.data() + at, count), updated);
            at += (size_t) count;
            // Exact equality, since a shared transform has to stand in for the live spectrum's own
            // without a trace.
            for (size_t i = 0; i < alone.held().size(); ++i)
                ASSERT_EQ (twinned.held()[i], alone.held()[i]) << at << ", band " << i;
            // Counts the blocks that crossed a long hop and for which the tone analyser has powers
            // ending at the latest one. Rounding down finds that hop: at frame 15658 it is 7 x
            // 2048 = 14336. The size test comes first, so at 50 kHz the count stays 0.
            const size_t hop = alone.longTransform().hop();
            shared += tone.size() == alone.longTransform().size() && at / hop != (at - (size_t) count) / hop
                      && tone.powersEndingAt ((int64_t) (at / hop * hop)) != nullptr;
        }
        // Without this the test could pass at 48 kHz even if no transform had ever been available
        // to share.
        EXPECT_EQ (shared > 0, rate == 48000.0);
    }
}

// Four bins at a time give each power the bits of two at a time. Besides noise, a frame so
// loud that some powers overflow to infinity (the check that looks again at such bins); a NaN
// in the frame would spread to every bin and leave nothing to compare.
TEST (ToneAnalyser, FramePowersHaveTheSameBitsOnEitherVectorWidth)
{
    if (vandle::widestVectorLanes() != vandle::VectorLanes::four)
        GTEST_SKIP() << "this processor has only the two-lane path";
    std::mt19937 random (41);
    std::normal_distribution<double> normal;
    for (size_t n : { (size_t) 16, (size_t) 2048, (size_t) 8192 })
        for (size_t numBins : { n / 2 + 1, n / 8 + 3, (size_t) 6 })
            for (double scale : { 1.0, 1e154 })
            {
                SCOPED_TRACE (n);
                SCOPED_TRACE (numBins);
                SCOPED_TRACE (scale);
                std::vector<std::complex<double>> z (n);
                for (auto& v : z)
                    v = { scale * normal (random), scale * normal (random) };
                const vandle::Fft fft (n);
                std::vector<double> two (numBins), four (numBins);
                auto copy = z;
                vandle::useVectorLanes (vandle::VectorLanes::two);
                vandle::framePowers (fft, copy.data(), two.data(), numBins);
                // A fresh copy, so that both widths start from the same input whatever the first
                // call left in its buffer.
                copy = z;
                vandle::useVectorLanes (vandle::VectorLanes::four);
                vandle::framePowers (fft, copy.data(), four.data(), numBins);
                for (size_t k = 0; k < numBins; ++k)
                    ASSERT_TRUE (testing_support::sameBits (two[k], four[k])) << k << ": " << two[k] << " vs " << four[k];
                // Confirms that the loud frame really reaches the overflow path and that the
                // ordinary one does not.
                EXPECT_EQ (std::any_of (four.begin(), four.end(), [] (double p) { return std::isinf (p); }), scale > 1.0);
            }
}
