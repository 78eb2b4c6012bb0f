#include "core/Comparison.h"

#include "analysis/DisplayBands.h"
#include "analysis/Ebur128Peer.h"
#include "analysis/LoudnessMeter.h"
#include "core/Convolver.h"
#include "dsp/Fft.h"
#include "core/PlaceResponse.h"

#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <limits>
#include <numbers>
#include <random>

namespace
{
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

double centreHz (int band)
{
    return 20.0 * std::pow (1000.0, (band + 0.5) / vandle::displayBands);
}

// A measured summary: one loudness, the same level in every band, a tone curve by band.
Summary measured (double loudness, double bandLevel, const std::function<double (int)>& tone)
{
    auto s = Summary::empty();
    s.loudness = loudness;
    s.truePeak = loudness + 10.0;
    for (auto& b : s.bands)
        b = { bandLevel, 6.0, 20.0 };
    for (int i = 0; i < vandle::displayBands; ++i)
        s.tone[(size_t) i] = tone (i);
    s.hasTone = true;
    return s;
}

double shape (int i)
{
    return 4.0 * std::sin (2.0 * std::numbers::pi * i / 80.0) - 30.0 - 0.05 * i;
}

vandle::Compared referenceOf (const Summary& s)
{
    vandle::Compared c;
    c.valid = true;
    c.summary = s;
    c.loudness = s.loudness;
    return c;
}

void expectUnset (const vandle::Comparison& c)
{
    EXPECT_FALSE (c.valid);
    for (double t : c.tone)
        ASSERT_EQ (t, 0.0);
    for (const auto& b : c.bands)
    {
        EXPECT_EQ (b.level, -inf);
        EXPECT_EQ (b.dynamics, 0.0);
        EXPECT_EQ (b.width, 0.0);
    }
}

// A smooth difference of +-4 dB with a bump to +10 dB around 2.5 kHz, so the correction is
// limited to -6 dB there: the kind of curve the comparison's smoothing produces.
vandle::ToneCurve testCurve()
{
    vandle::ToneCurve c {};
    for (int i = 0; i < vandle::displayBands; ++i)
    {
        const double bump = std::abs (i - 170) < 20 ? 7.0 * (0.5 + 0.5 * std::cos (std::numbers::pi * (i - 170) / 20.0)) : 0.0;
        c[(size_t) i] = 4.0 * std::sin (2.0 * std::numbers::pi * i / 80.0) + bump;
    }
    return c;
}

// |H(f)| in dB of an impulse, by its transform at exactly f.
double responseDb (const std::vector<float>& h, double hz, double rate)
{
    std::complex<double> sum;
    const double w = 2.0 * std::numbers::pi * hz / rate;
    for (size_t n = 0; n < h.size(); ++n)
        sum += (double) h[n] * std::polar (1.0, -w * (double) n);
    return 20.0 * std::log10 (std::abs (sum));
}

// The loudness change a power gain makes on pink noise from 20 Hz to 20 kHz, K-weighted: pink
// noise has equal power per log-frequency step, so a fine log grid weights it correctly.
double pinkLoudnessChangeDb (const std::function<double (double)>& gain, double rate)
{
    const auto shelf = vandle::kWeightingShelf (rate);
    const auto highPass = vandle::kWeightingHighPass (rate);
    double with = 0.0, without = 0.0;
    const int steps = 20000;
    for (int k = 0; k < steps; ++k)
    {
        const double f = 20.0 * std::pow (1000.0, (k + 0.5) / steps);
        const double w = shelf.magnitudeSquared (f, rate) * highPass.magnitudeSquared (f, rate);
        with += w * gain (f);
        without += w;
    }
    return 10.0 * std::log10 (with / without);
}

using testing_support::pinkNoise;

std::shared_ptr<Reference> referenceNamed (const char* path, const Summary& s)
{
    auto song = std::make_shared<ReferenceSong>();
    song->file = juce::File (path);
    song->audio.setSize (2, 4800);
    song->audio.clear();
    return std::make_shared<Reference> (song, 0, juce::Range<int> (0, 4800), s);
}

ReferenceParts partsWithSections()
{
    ReferenceParts p;
    p.sections = { { "VERSE", 0.0, 0.5, -2.0 }, { "CHORUS", 0.5, 1.0, 1.5 } };
    p.wholeTrim = 0.5;
    return p;
}
} // namespace

TEST (Comparison, AgainstPicksTheEarlierMixElseTheSelectedReference)
{
    Reading reading;
    reading.sideEarlier = measured (-16.0, -20.0, shape);
    EarlierMix earlier;
    earlier.loudness = -12.5;
    earlier.truePeak = -0.8;
    const auto summary = measured (-9.0, -12.0, shape);
    const auto reference = referenceNamed ("/songs/Night Drive.final.wav", summary);
    auto parts = partsWithSections();

    const auto none = vandle::comparedWith (reading, false, nullptr, nullptr, nullptr);
    EXPECT_FALSE (none.valid);
    EXPECT_TRUE (none.name.isEmpty() && none.part.isEmpty());
    EXPECT_EQ (none.loudness, -inf);
    EXPECT_EQ (none.truePeak, -inf);
    EXPECT_FALSE (none.summary.hasTone);

    // The earlier mix wins over a loaded reference, with the loudness remembered with it.
    const auto e = vandle::comparedWith (reading, true, &earlier, reference.get(), &parts);
    EXPECT_TRUE (e.valid && e.earlier);
    EXPECT_EQ (e.name, "your earlier mix");
    EXPECT_TRUE (e.part.isEmpty());
    EXPECT_EQ (e.summary.loudness, -16.0);
    EXPECT_EQ (e.loudness, -12.5);
    EXPECT_EQ (e.truePeak, -0.8);

    const struct
    {
        const char* name;
        int active;
        bool wanted;
        const char* part;
    } cases[] = {
        { "whole song", -1, true, "WHOLE SONG" },
        { "second section", 1, true, "CHORUS" },
        { "index naming no section", 5, true, "WHOLE SONG" },
        { "slot not wanted", 0, false, "WHOLE SONG" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        parts.active = c.active;
        const auto r = vandle::comparedWith (reading, false, &earlier, reference.get(), c.wanted ? &parts : nullptr);
        EXPECT_TRUE (r.valid);
        EXPECT_FALSE (r.earlier);
        EXPECT_EQ (r.name, "Night Drive.final");
        EXPECT_EQ (r.part, c.part);
        EXPECT_EQ (r.loudness, -9.0);
        EXPECT_EQ (r.truePeak, 1.0);
        EXPECT_EQ (r.summary.tone, summary.tone);
    }
}

TEST (Comparison, RemovesTheLoudnessDifference)
{
    // A mix against itself, and against a copy 3 dB quieter in every band and tone band,
    // differs nowhere: only balance counts, not level.
    for (const double quieter : { 0.0, 3.0, 40.0 })
    {
        SCOPED_TRACE (quieter);
        Reading reading;
        reading.recent = measured (-14.0, -18.0, shape);
        const auto ref = measured (-14.0 - quieter, -18.0 - quieter, [quieter] (int i) { return shape (i) - quieter; });
        const auto c = vandle::compare (referenceOf (ref), reading);
        ASSERT_TRUE (c.valid);
        for (double t : c.tone)
            ASSERT_NEAR (t, 0.0, 1e-12);
        for (const auto& b : c.bands)
        {
            EXPECT_NEAR (b.level, 0.0, 1e-12);
            EXPECT_EQ (b.dynamics, 0.0);
            EXPECT_EQ (b.width, 0.0);
        }
    }
}

TEST (Comparison, ToneIsSmoothedByARaisedCosineCutAtTheEnds)
{
    // One band 6 dB up, everything else equal. The window's weights over -15..15 sum to 16
    // (1 at the centre, 7.5 each side), 8.5 when cut off at an end.
    const struct
    {
        int band;
        double expected;
    } cases[] = { { 120, 6.0 / 16.0 }, { 0, 6.0 / 8.5 }, { 239, 6.0 / 8.5 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.band);
        Reading reading;
        reading.recent = measured (-14.0, -18.0, [&] (int i) { return i == c.band ? -24.0 : -30.0; });
        const auto cmp = vandle::compare (referenceOf (measured (-14.0, -18.0, [] (int) { return -30.0; })), reading);
        ASSERT_TRUE (cmp.valid);
        EXPECT_NEAR (cmp.tone[(size_t) c.band], c.expected, 1e-12);
        for (int i = 0; i < vandle::displayBands; ++i)
        {
            if (std::abs (i - c.band) >= 16)
            {
                ASSERT_EQ (cmp.tone[(size_t) i], 0.0) << i;
            }
        }
        if (c.band == 120)
        {
            EXPECT_DOUBLE_EQ (cmp.tone[110], cmp.tone[130]);
            EXPECT_NEAR (cmp.tone[128], 6.0 * (0.5 + 0.5 * std::cos (std::numbers::pi * 8.0 / 16.0)) / 16.0, 1e-12);
        }
    }
}

TEST (Comparison, MissingOrNonFiniteSummariesGiveNoComparison)
{
    const auto good = measured (-14.0, -18.0, shape);
    auto noTone = good;
    noTone.hasTone = false;
    const auto withLoudness = [&] (double l)
    {
        auto s = good;
        s.loudness = l;
        return s;
    };
    const struct
    {
        const char* name;
        bool valid;
        Summary mix, ref;
    } cases[] = {
        { "nothing to compare with", false, good, good },
        { "reference not yet measured", true, good, Summary::empty() },
        { "reference without tone", true, good, noTone },
        { "recent mix too short", true, noTone, good },
        { "silent mix", true, withLoudness (-inf), good },
        { "reference loudness NaN", true, good, withLoudness (notANumber) },
        { "reference loudness +inf", true, good, withLoudness (inf) },
        { "both minus infinity", true, withLoudness (-inf), withLoudness (-inf) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Reading reading;
        reading.recent = c.mix;
        auto compared = referenceOf (c.ref);
        compared.valid = c.valid;
        expectUnset (vandle::compare (compared, reading));
    }
}

TEST (Comparison, NonFiniteValuesInsideAValidComparisonNeverGiveNaN)
{
    Reading reading;
    reading.recent = measured (-14.0, -18.0, shape);
    auto ref = measured (-14.0, -18.0, shape);
    ref.tone[100] = notANumber;
    ref.tone[101] = -inf;
    reading.recent.tone[102] = inf;
    // An empty band on both sides has no level difference to show.
    reading.recent.bands[3].level = -inf;
    ref.bands[3].level = -inf;
    const auto c = vandle::compare (referenceOf (ref), reading);
    ASSERT_TRUE (c.valid);
    for (double t : c.tone)
        ASSERT_EQ (t, 0.0); // unknown bands count as no difference
    EXPECT_EQ (c.bands[3].level, -inf);
    EXPECT_EQ (c.bands[0].level, 0.0);
}

TEST (Comparison, EarlierMixIsComparedOverTheSamePositions)
{
    // The earlier mix is measured side by side with the mix: sideMix, not the recent mix.
    Reading reading;
    reading.recent = measured (-30.0, -40.0, [] (int) { return -60.0; });
    reading.sideMix = measured (-14.0, -17.0, [] (int i) { return shape (i) + 2.0; });
    reading.sideEarlier = measured (-15.0, -18.0, shape);
    const auto c = vandle::compare (vandle::comparedWith (reading, true, nullptr, nullptr, nullptr), reading);
    ASSERT_TRUE (c.valid);
    for (double t : c.tone)
        ASSERT_NEAR (t, 1.0, 1e-12);
    for (const auto& b : c.bands)
        EXPECT_NEAR (b.level, 0.0, 1e-12);
}

TEST (Comparison, CurveIsReadAtBandPositionsAndHeldBeyond25HzAnd18kHz)
{
    vandle::ToneCurve curve {};
    for (int i = 0; i < vandle::displayBands; ++i)
        curve[(size_t) i] = i;
    const struct
    {
        double hz, expected;
    } cases[] = {
        { centreHz (100), 100.0 },
        { std::sqrt (centreHz (100) * centreHz (101)), 100.5 }, // halfway in log frequency
        { 25.0, 7.252801040644513 },
        { 10.0, 7.252801040644513 },
        { 0.0, 7.252801040644513 },
        { notANumber, 7.252801040644513 },
        { 18000.0, vandle::displayBands * std::log (900.0) / std::log (1000.0) - 0.5 },
        { 40000.0, vandle::displayBands * std::log (900.0) / std::log (1000.0) - 0.5 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.hz);
        EXPECT_NEAR (vandle::curveAt (curve, c.hz), c.expected, 1e-9);
    }
    curve.fill (8.0);
    EXPECT_NEAR (vandle::toneMatchPowerGain (curve, 1000.0), 0.251188643150958, 1e-15); // limited to -6 dB
    curve.fill (-2.0);
    EXPECT_NEAR (vandle::toneMatchPowerGain (curve, 1000.0), std::pow (10.0, 0.2), 1e-15);
}

TEST (ToneMatch, FlatCurveAtZeroLevelIsAUnitPulse)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        const auto n = vandle::deviceImpulseLength (rate);
        const auto h = vandle::ToneMatch::design (vandle::ToneCurve {}, 0.0, rate, n);
        ASSERT_EQ (h.size(), n);
        EXPECT_NEAR (h[0], 1.0f, 1e-6f);
        for (size_t i = 1; i < n; ++i)
            ASSERT_NEAR (h[i], 0.0f, 1e-6f) << i;
    }
}

TEST (ToneMatch, MagnitudeFollowsTheLimitedInverseAtTheDisplayBands)
{
    const auto curve = testCurve();
    const double level = 1.5;
    for (const double rate : { 44100.0, 48000.0 })
    {
        SCOPED_TRACE (rate);
        const auto h = vandle::ToneMatch::design (curve, level, rate, vandle::deviceImpulseLength (rate));
        for (int i = 0; i < vandle::displayBands; ++i)
        {
            const double f = centreHz (i);
            // At a band centre the curve is read at exactly that band; beyond 25 Hz .. 18 kHz
            // it is held at the edge, which the flat-hold test above covers.
            if (f < 25.0 || f > 18000.0)
                continue;
            const double target = level - std::clamp (curve[(size_t) i], -6.0, 6.0);
            // The 85 ms impulse resolves about 12 Hz: the corner where the curve is held at
            // 25 Hz ripples by up to 0.13 dB below 60 Hz; above it the error is under 0.01 dB.
            const double tolerance = f < 60.0 ? 0.15 : 0.02;
            ASSERT_NEAR (responseDb (h, f, rate), target, tolerance) << i << ", " << f << " Hz";
        }
        // Beyond the ends the response holds the edge values.
        EXPECT_NEAR (responseDb (h, 15.0, rate), level - vandle::curveAt (curve, 25.0), 0.1);
        EXPECT_NEAR (responseDb (h, 19500.0, rate), level - vandle::curveAt (curve, 18000.0), 0.1);
    }
}

TEST (ToneMatch, IsMinimumPhase)
{
    // Of all filters with one magnitude response the minimum-phase one has the most energy in
    // every leading stretch (Robinson's energy-delay property). Compare it with the linear-phase
    // filter of the same magnitude.
    const double rate = 48000.0;
    const auto h = vandle::ToneMatch::design (testCurve(), 0.0, rate, 4096);
    const size_t size = 4 * h.size();
    std::vector<std::complex<double>> x (size);
    std::copy (h.begin(), h.end(), x.begin());
    vandle::Fft fft (size);
    fft.transform (x.data());
    for (size_t k = 0; k < size; ++k)
        x[k] = std::abs (x[k]) * std::polar (1.0, -std::numbers::pi * (double) k); // delay by size / 2
    for (auto& v : x)
        v = std::conj (v);
    fft.transform (x.data());
    std::vector<double> linear (size);
    for (size_t i = 0; i < size; ++i)
        linear[i] = x[i].real() / (double) size;

    double totalMin = 0.0, totalLinear = 0.0;
    for (float v : h)
        totalMin += (double) v * v;
    for (double v : linear)
        totalLinear += v * v;
    double sumMin = 0.0, sumLinear = 0.0;
    for (size_t i = 0; i < size; ++i)
    {
        sumMin += i < h.size() ? (double) h[i] * h[i] : 0.0;
        sumLinear += linear[i] * linear[i];
        ASSERT_GE (sumMin / totalMin, sumLinear / totalLinear - 1e-9) << i;
    }
    // And in plain terms: nearly all of it arrives in the first two milliseconds.
    double early = 0.0;
    for (size_t i = 0; i < 96; ++i)
        early += (double) h[i] * h[i];
    EXPECT_GT (early / totalMin, 0.95);
}

TEST (ToneMatch, KeepsTheLoudnessOfPinkNoise)
{
    // The level comes from the loudness change of the correction on the mix's own spectrum;
    // here the mix is pink noise, and libebur128 measures it before and after the filter.
    vandle::ToneCurve tilt {};
    for (int i = 0; i < vandle::displayBands; ++i)
        tilt[(size_t) i] = -5.0 + 10.0 * i / (vandle::displayBands - 1); // too dark at the bottom, too bright at the top
    for (const double rate : { 44100.0, 48000.0 })
    {
        const size_t frames = 1u << 19;
        stereo_signals::Stereo pink { pinkNoise (frames, rate, 1), pinkNoise (frames, rate, 2) };
        const double before = stereo_signals::measureWithPeer (pink, rate).integrated;
        for (const auto& curve : { testCurve(), tilt })
        {
            SCOPED_TRACE (rate);
            const double level = vandle::toneMatchLevel (curve, [rate] (const std::function<double (double)>& g) { return pinkLoudnessChangeDb (g, rate); });
            EXPECT_GT (std::abs (level), 0.5); // the correction alone would change the loudness
            const auto h = vandle::ToneMatch::design (curve, level, rate, vandle::deviceImpulseLength (rate));
            vandle::Convolver conv (rate);
            ASSERT_TRUE (conv.load (h.data(), h.size()));
            stereo_signals::Stereo out { std::vector<float> (frames), std::vector<float> (frames) };
            for (int pass = 0; pass < 2; ++pass)
                for (size_t i = 0; i < frames; ++i)
                    std::tie (out.left[i], out.right[i]) = conv.process (pink.left[i], pink.right[i]);
            EXPECT_NEAR (stereo_signals::measureWithPeer (out, rate).integrated, before, 0.1);
        }
    }
}

TEST (ToneMatch, OfferHandsTheResponseOverOnlyWhenTheLastWasTaken)
{
    vandle::Comparison c;
    c.valid = true;
    c.tone = testCurve();
    std::vector<double> asked;
    const vandle::LoudnessChange change = [&] (const std::function<double (double)>& g)
    {
        asked = { g (centreHz (170)), g (10.0) };
        return 2.0;
    };
    std::atomic<bool> pending { false };
    vandle::ToneCurve toneMatch {};
    std::vector<float> response;

    vandle::Comparison invalid;
    EXPECT_FALSE (vandle::offerToneMatch (invalid, 48000.0, change, pending, toneMatch, response));
    EXPECT_FALSE (pending.load());
    EXPECT_TRUE (response.empty());

    ASSERT_TRUE (vandle::offerToneMatch (c, 48000.0, change, pending, toneMatch, response));
    EXPECT_TRUE (pending.load());
    EXPECT_EQ (toneMatch, c.tone);
    ASSERT_EQ (response.size(), vandle::Convolver (48000.0).impulseLength());
    ASSERT_EQ (asked.size(), 2u);
    EXPECT_NEAR (asked[0], 0.251188643150958, 1e-12); // +7 dB there: corrected by exactly -6 dB
    EXPECT_NEAR (asked[1], std::pow (10.0, -vandle::curveAt (c.tone, 25.0) / 10.0), 1e-12);
    // Level is minus the change: 2 dB down on top of the correction.
    EXPECT_NEAR (responseDb (response, centreHz (100), 48000.0), -2.0 - c.tone[100], 0.1);

    // While the audio thread has not taken it, a second offer changes nothing.
    const auto first = response;
    auto other = c;
    other.tone.fill (1.0);
    EXPECT_FALSE (vandle::offerToneMatch (other, 48000.0, change, pending, toneMatch, response));
    EXPECT_EQ (toneMatch, c.tone);
    EXPECT_EQ (response, first);

    pending.store (false);
    EXPECT_TRUE (vandle::offerToneMatch (other, 48000.0, change, pending, toneMatch, response));
    EXPECT_EQ (toneMatch, other.tone);

    // A change that cannot be measured leaves the level at 0 dB instead of poisoning the filter.
    pending.store (false);
    other.tone.fill (0.0);
    ASSERT_TRUE (vandle::offerToneMatch (other, 48000.0, [] (const std::function<double (double)>&) { return notANumber; }, pending, toneMatch, response));
    EXPECT_NEAR (response[0], 1.0f, 1e-6f);
}

TEST (Comparison, ReferenceGainRule)
{
    const struct
    {
        const char* name;
        double mix, reference, trim;
        float expected;
    } cases[] = {
        { "20 LU louder, trim -12", -14.0, 6.0, -12.0, 0.025118864f },
        { "quieter reference raised", -10.0, -16.0, 0.0, 1.9952623f },
        { "trim only when mix unmeasured", -inf, -16.0, 3.0, 1.4125376f },
        { "no difference, no trim", -inf, -16.0, 0.0, 1.0f },
        { "NaN difference", notANumber, -16.0, 0.0, 1.0f },
        { "reference unmeasured", -14.0, -inf, -6.0, 0.50118723f },
        { "exactly -100 dB", -100.0, 0.0, 0.0, 0.0f },
        { "just above -100 dB", -99.5, 0.0, 0.0, 1.0592537e-5f },
        { "far below", -90.0, 0.0, -12.0, 0.0f },
        { "damaged trim", -14.0, -14.0, inf, 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_FLOAT_EQ (vandle::playbackGain (c.mix, c.reference, c.trim), c.expected);
    }

    auto parts = partsWithSections();
    const struct
    {
        int active;
        double trim;
    } trims[] = { { -1, 0.5 }, { 0, -2.0 }, { 1, 1.5 }, { 2, 0.5 } };
    for (const auto& t : trims)
    {
        SCOPED_TRACE (t.active);
        parts.active = t.active;
        EXPECT_EQ (vandle::activeTrim (parts), t.trim);
    }
}

TEST (Comparison, NudgeMatchStepsAndStopsAt12dB)
{
    double earlierTrim = 0.0;
    ReferenceBank bank;
    for (int i = 0; i < 25; ++i)
        vandle::nudgeMatch (0.5, true, earlierTrim, bank);
    EXPECT_EQ (earlierTrim, 12.0);
    for (int i = 0; i < 50; ++i)
        vandle::nudgeMatch (-0.5, true, earlierTrim, bank);
    EXPECT_EQ (earlierTrim, -12.0);

    // A slot that is not wanted has no trim to move.
    bank.selected = 1;
    vandle::nudgeMatch (0.5, false, earlierTrim, bank);
    EXPECT_FALSE (bank.wanted[1].has_value());
    EXPECT_EQ (earlierTrim, -12.0);

    // The active part's trim moves; the song and its measurement stay.
    const auto reference = referenceNamed ("/songs/a.wav", measured (-9.0, -12.0, shape));
    bank.references[1] = reference;
    bank.wanted[1] = ReferenceBank::Wanted { juce::File ("/songs/a.wav"), partsWithSections() };
    bank.wanted[1]->parts.active = 1;
    for (int i = 0; i < 30; ++i)
        vandle::nudgeMatch (0.5, false, earlierTrim, bank);
    EXPECT_EQ (bank.wanted[1]->parts.sections[1].trim, 12.0);
    EXPECT_EQ (bank.wanted[1]->parts.sections[0].trim, -2.0);
    EXPECT_EQ (bank.wanted[1]->parts.wholeTrim, 0.5);

    bank.wanted[1]->parts.active = -1;
    vandle::nudgeMatch (-0.5, false, earlierTrim, bank);
    EXPECT_EQ (bank.wanted[1]->parts.wholeTrim, 0.0);
    EXPECT_EQ (bank.wanted[1]->parts.sections[1].trim, 12.0);
    EXPECT_EQ (bank.references[1], reference);
    EXPECT_EQ (bank.busy[1], 0);
    EXPECT_EQ (earlierTrim, -12.0);
}
