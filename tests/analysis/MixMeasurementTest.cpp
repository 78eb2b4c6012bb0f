// The analyser's published figures for whole signals, against libebur128 measuring the same
// audio, through both roads: with song positions (the song records) and without (the meter's
// own gating since the restart).
#include "analysis/Ebur128Peer.h"
#include "support/Drain.h"
#include "analysis/MixAnalyser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <thread>

namespace
{
using namespace stereo_signals;

// Feeds a signal to a fresh analyser in host-sized parts, as the audio path would, and waits
// until every frame has been measured. What is heard is the mix itself unless given.
Reading analyse (MixAnalyser& a, const Stereo& s, double rate, bool withPositions, int block = 512, bool playing = true,
                 const Stereo* heard = nullptr)
{
    a.prepare (rate);
    EXPECT_TRUE (testing_support::waitForRestart (a));
    for (size_t at = 0; at < s.frames(); at += (size_t) block)
    {
        const int n = (int) std::min<size_t> ((size_t) block, s.frames() - at);
        const float* mix[2] = { s.left.data() + at, s.right.data() + at };
        const float* other[2] = { heard != nullptr ? heard->left.data() + at : mix[0], heard != nullptr ? heard->right.data() + at : mix[1] };
        MixAnalyser::Place place;
        place.position = withPositions && playing ? (int64_t) at : -1;
        place.playing = playing;
        a.write (mix, other, n, place, true);
    }
    EXPECT_TRUE (testing_support::drainAnalysis (a));
    return a.read();
}
} // namespace

TEST (MixMeasurement, AgreesWithThePeerOnBothRoads)
{
    struct Case { const char* name; double rate; std::function<void (Stereo&, double)> make; double rangeTolerance; };
    const Case cases[] = {
        { "1 kHz sine at -20 dBFS", 48000.0, [] (Stereo& s, double r) { addSine (s, r, 20.0, 1000.0, -20.0); }, 0.5 },
        { "noise stepping down 10 dB", 44100.0, [] (Stereo& s, double r) {
              addNoise (s, r, 12.0, -18.0, 1);
              addNoise (s, r, 12.0, -28.0, 2); }, 0.5 },
        { "quiet intro, loud body", 48000.0, [] (Stereo& s, double r) {
              addNoise (s, r, 6.0, -40.0, 3);
              addNoise (s, r, 20.0, -16.0, 4); },
          // The 10th percentile falls on the 3 s window sliding over the step: sampled every
          // 100 ms here and every second by the peer, the two see different ramps.
          2.0 },
    };
    for (const auto& c : cases)
    {
        Stereo s;
        c.make (s, c.rate);
        const auto peer = measureWithPeer (s, c.rate);
        for (bool withPositions : { true, false })
        {
            SCOPED_TRACE (std::string (c.name) + (withPositions ? ", song positions" : ", no positions"));
            MixAnalyser a;
            const auto r = analyse (a, s, c.rate, withPositions);
            EXPECT_EQ (r.heard, withPositions);
            EXPECT_NEAR (r.song.loudness, peer.integrated, 0.05);
            EXPECT_NEAR (r.song.truePeak, peer.truePeakDb, 0.3);
            ASSERT_TRUE (r.hasRange);
            // libebur128 samples the short-term loudness every second, the meter every 100 ms.
            EXPECT_NEAR (r.range, peer.range, c.rangeTolerance);
            EXPECT_EQ (r.missed, 0);
        }
    }
}

TEST (MixMeasurement, NonFiniteSamplesMeasureAsSilence)
{
    Stereo clean, dirty;
    addSine (clean, 48000.0, 3.0, 440.0, -12.0);
    dirty = clean;
    for (size_t i = 1000; i < 3000; ++i)
    {
        clean.left[i] = clean.right[i] = 0.0f;
        dirty.left[i] = std::numeric_limits<float>::quiet_NaN();
        dirty.right[i] = i % 2 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    }
    MixAnalyser a, b;
    const auto r1 = analyse (a, clean, 48000.0, true), r2 = analyse (b, dirty, 48000.0, true);
    EXPECT_DOUBLE_EQ (r1.song.loudness, r2.song.loudness);
    EXPECT_DOUBLE_EQ (r1.song.truePeak, r2.song.truePeak);
    EXPECT_EQ (r1.peakMax, r2.peakMax);
    EXPECT_TRUE (std::isfinite (r2.correlation) && std::isfinite (r2.rms[0]));
}

TEST (MixMeasurement, StoppedHostMovesLevelsButNotTheSong)
{
    Stereo s;
    addSine (s, 48000.0, 2.0, 1000.0, -6.0);
    MixAnalyser a;
    const auto stopped = analyse (a, s, 48000.0, false, 512, false);
    EXPECT_GT (stopped.rms[0], -10.0);
    EXPECT_GT (stopped.peak[0], -7.0);
    EXPECT_GT (stopped.vu[0], 0.0);
    EXPECT_TRUE (std::isinf (stopped.song.loudness));
    EXPECT_TRUE (std::isinf (stopped.momentary));
    EXPECT_TRUE (stopped.moments.empty());
}

TEST (MixMeasurement, HistoryAndGoniometerStayBounded)
{
    Stereo s;
    addNoise (s, 8000.0, 200.0, -20.0, 9); // 2000 tenths of sound
    MixAnalyser a;
    const auto r = analyse (a, s, 8000.0, true, 5000);
    EXPECT_EQ (r.moments.size(), 1800u);
    EXPECT_NEAR (r.moments.back().time, 199.9, 1e-3) << "the newest is kept";
    EXPECT_EQ (r.points.size(), 2048u);
    EXPECT_NEAR (r.heardTo, 200.0, 1e-9);
}

TEST (MixMeasurement, ASongReplayedLouderCountsTheLastThingHeard)
{
    // Plays 10 s, goes back to 0 and plays the same 10 s 6 dB louder: each place counts once,
    // with what was heard there last.
    Stereo quiet, loud;
    addNoise (quiet, 48000.0, 10.0, -26.0, 5);
    addNoise (loud, 48000.0, 10.0, -20.0, 5);
    Stereo both = quiet;
    both.left.insert (both.left.end(), loud.left.begin(), loud.left.end());
    both.right.insert (both.right.end(), loud.right.begin(), loud.right.end());

    MixAnalyser a;
    a.prepare (48000.0);
    EXPECT_TRUE (testing_support::waitForRestart (a));
    for (size_t at = 0; at < both.frames(); at += 480)
    {
        const float* mix[2] = { both.left.data() + at, both.right.data() + at };
        MixAnalyser::Place place;
        place.position = (int64_t) (at % quiet.frames()); // the second pass replays from 0
        a.write (mix, mix, 480, place, false);
        if (a.pending() > 200000)
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    EXPECT_TRUE (testing_support::drainAnalysis (a));
    const auto r = a.read();
    EXPECT_NEAR (r.song.loudness, measureWithPeer (loud, 48000.0).integrated, 0.1);
    EXPECT_NEAR (r.heardTo, 10.0, 1e-9);
}

TEST (MixMeasurement, CorrelationsOfWhatIsHeardMatchThePlainComputation)
{
    // The plain computation, one frame at a time: each band's filter pair, 300 ms smoothing of
    // the products, and the worst values once a second of sound has passed.
    struct Correlations { std::array<double, 5> now, worst; };
    auto plain = [] (const Stereo& s, double rate) {
        const double a = std::exp (-1.0 / (0.3 * rate)), b = 1.0 - a;
        std::array<vandle::BandFilter, 4> filters;
        for (int band = 0; band < 4; ++band)
            filters[(size_t) band] = vandle::BandFilter (band, rate);
        std::array<double, 5> ll {}, rr {}, lr {};
        auto correlation = [&] (size_t k) {
            const double root = std::sqrt (ll[k] * rr[k]);
            return root > 1e-12 ? std::clamp (lr[k] / root, -1.0, 1.0) : 0.0;
        };
        Correlations c;
        c.worst.fill (1.0);
        auto warmUp = (int64_t) std::nearbyint (rate);
        for (size_t i = 0; i < s.frames(); ++i)
            for (size_t k = 0; k < 5; ++k)
            {
                double l = s.left[i], r = s.right[i];
                if (k > 0)
                {
                    l = filters[k - 1].process (0, l);
                    r = filters[k - 1].process (1, r);
                }
                ll[k] = a * ll[k] + b * l * l;
                rr[k] = a * rr[k] + b * r * r;
                lr[k] = a * lr[k] + b * l * r;
                if (k == 4 && std::sqrt (ll[0] * rr[0]) > 1e-6 && (warmUp == 0 || --warmUp == 0))
                    for (size_t j = 0; j < 5; ++j)
                        c.worst[j] = std::min (c.worst[j], correlation (j));
            }
        for (size_t k = 0; k < 5; ++k)
            c.now[k] = correlation (k);
        return c;
    };

    // Bands that lean apart differently: a shared low tone, opposite mids, independent noise.
    const double rate = 48000.0;
    Stereo mix, other;
    addNoise (mix, rate, 4.0, -20.0, 11);
    addNoise (other, rate, 4.0, -20.0, 12);
    for (size_t i = 0; i < mix.frames(); ++i)
    {
        const auto t = (double) i / rate;
        const auto low = (float) (0.3 * std::sin (2.0 * 3.141592653589793 * 60.0 * t));
        const auto mid = (float) (0.2 * std::sin (2.0 * 3.141592653589793 * 400.0 * t));
        mix.left[i] += low + mid;
        mix.right[i] = 0.5f * mix.right[i] + low - mid;
        other.left[i] = mix.right[i];
        other.right[i] += mix.left[i];
    }
    const size_t zeroAt = mix.frames() / 2 + 333;
    mix.left[0] = mix.left[zeroAt] = 0.0f;

    // The same samples as the mix with one zero's sign bit flipped: from there on what is heard
    // is no longer bit for bit what the band meter measures, so the correlation takes over the
    // filters it had shared until then.
    Stereo flipped = mix;
    flipped.left[zeroAt] = -0.0f;
    Stereo flippedFirst = mix;
    flippedFirst.left[0] = -0.0f;

    struct Road { const char* name; const Stereo* heard; const Stereo& measured; };
    const Road roads[] = { { "heard is the mix", nullptr, mix },
                           { "heard departs from the mix half way", &flipped, mix },
                           { "heard departs from the start", &flippedFirst, mix },
                           { "heard is another signal", &other, other } };
    for (const auto& road : roads)
    {
        SCOPED_TRACE (road.name);
        const auto want = plain (road.measured, rate);
        for (int block : { 512, 7 })
        {
            SCOPED_TRACE (block);
            MixAnalyser a;
            const auto r = analyse (a, mix, rate, false, block, true, road.heard);
            ASSERT_FALSE (r.heard);
            // The same arithmetic: only rounding-free differences (states cleared below 1e-30).
            EXPECT_NEAR (r.correlation, want.now[0], 1e-12);
            EXPECT_NEAR (r.worstCorrelation, want.worst[0], 1e-12);
            for (size_t band = 0; band < 4; ++band)
            {
                EXPECT_NEAR (r.bandCorrelation[band], want.now[band + 1], 1e-12) << band;
                EXPECT_NEAR (r.worstBandCorrelation[band], want.worst[band + 1], 1e-12) << band;
            }
        }
        EXPECT_LT (want.worst[2], -0.5); // the mids do lean apart
    }
}

TEST (MixMeasurement, LoudnessChangeOfAGainCurveOnTheRecentSpectrum)
{
    MixAnalyser a;
    const auto twiceNear1k = [] (double hz) { return hz > 900.0 && hz < 1100.0 ? 2.0 : 1.0; };
    EXPECT_EQ (a.loudnessChangeDb (twiceNear1k), 0.0) << "no song analysis yet";

    // A 1 kHz sine has all its power within a few bins of 1 kHz, whatever the weighting: twice
    // the power there is 3.01 dB, and a gain elsewhere changes nothing.
    for (double rate : { 48000.0, 44100.0 })
    {
        SCOPED_TRACE (rate);
        Stereo s;
        addSine (s, rate, 4.0, 1000.0, -12.0);
        analyse (a, s, rate, true);
        EXPECT_NEAR (a.loudnessChangeDb (twiceNear1k), 10.0 * std::log10 (2.0), 1e-6);
        EXPECT_NEAR (a.loudnessChangeDb ([] (double hz) { return hz > 3000.0 ? 4.0 : 1.0; }), 0.0, 1e-6);
        EXPECT_EQ (a.loudnessChangeDb ([] (double) { return 1.0; }), 0.0);
        EXPECT_NEAR (a.loudnessChangeDb ([] (double) { return 0.5; }), -10.0 * std::log10 (2.0), 1e-12);
    }
}

TEST (MixMeasurement, CopiesOfTheSongRecordsAndTheRememberedMix)
{
    MixAnalyser a;
    EXPECT_TRUE (a.songSeconds().empty()) << "before the first restart";
    EXPECT_TRUE (a.songLoudnessTenths().empty());

    Stereo s;
    addNoise (s, 8000.0, 3.0, -20.0, 5);
    const auto first = analyse (a, s, 8000.0, true);
    const auto seconds = a.songSeconds();
    ASSERT_GE (seconds.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_GT (seconds[(size_t) i].tenths, 0) << "second " << i;
    const auto tenths = a.songLoudnessTenths();
    ASSERT_GE (tenths.size(), 30u);
    EXPECT_GT (tenths[29].pass, 0);
    if (tenths.size() > 30)
    {
        EXPECT_EQ (tenths[30].pass, 0) << "nothing heard after 3 s";
    }

    const auto mix = a.rememberMix (first.song.loudness, first.song.truePeak);
    ASSERT_NE (mix, nullptr);
    EXPECT_EQ (mix->loudness, first.song.loudness);
    EXPECT_EQ (mix->truePeak, first.song.truePeak);

    // Played again over the same positions (without a restart), the live and the remembered
    // mix are the same music: side by side they read the same, up to the recording's storage.
    auto replay = [&] {
        for (size_t at = 0; at < s.frames(); at += 512)
        {
            const int n = (int) std::min<size_t> (512, s.frames() - at);
            const float* ch[2] = { s.left.data() + at, s.right.data() + at };
            MixAnalyser::Place place;
            place.position = (int64_t) at;
            a.write (ch, ch, n, place, true);
        }
        EXPECT_TRUE (testing_support::drainAnalysis (a));
        return a.read();
    };
    const auto beside = replay();
    ASSERT_TRUE (std::isfinite (beside.sideMix.loudness));
    EXPECT_NEAR (beside.sideMix.loudness, beside.sideEarlier.loudness, 0.01);

    a.forgetEarlier();
    const auto alone = replay();
    EXPECT_TRUE (std::isinf (alone.sideMix.loudness)) << "no longer measured side by side";
    EXPECT_TRUE (std::isinf (alone.sideEarlier.loudness));
}
