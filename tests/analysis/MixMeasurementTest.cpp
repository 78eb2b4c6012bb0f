// The analyser's published figures for whole signals, against libebur128 measuring the same
// audio, through both roads: with song positions (the song records) and without (the meter's
// own gating since the restart).
#include "analysis/Ebur128Peer.h"
#include "analysis/MixAnalyser.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
using namespace stereo_signals;

// Feeds a signal to a fresh analyser in host-sized parts, as the audio path would, and waits
// until every frame has been measured.
Reading analyse (MixAnalyser& a, const Stereo& s, double rate, bool withPositions, int block = 512, bool playing = true)
{
    a.prepare (rate);
    while (a.restartsDone.load() == 0)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    for (size_t at = 0; at < s.frames(); at += (size_t) block)
    {
        const int n = (int) std::min<size_t> ((size_t) block, s.frames() - at);
        const float* mix[2] = { s.left.data() + at, s.right.data() + at };
        MixAnalyser::Place place;
        place.position = withPositions && playing ? (int64_t) at : -1;
        place.playing = playing;
        a.write (mix, mix, n, place, true);
    }
    while (a.pending() > 0)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    std::this_thread::sleep_for (std::chrono::milliseconds (20));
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
    while (a.restartsDone.load() == 0)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    for (size_t at = 0; at < both.frames(); at += 480)
    {
        const float* mix[2] = { both.left.data() + at, both.right.data() + at };
        MixAnalyser::Place place;
        place.position = (int64_t) (at % quiet.frames()); // the second pass replays from 0
        a.write (mix, mix, 480, place, false);
        if (a.pending() > 200000)
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    while (a.pending() > 0)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    std::this_thread::sleep_for (std::chrono::milliseconds (20));
    const auto r = a.read();
    EXPECT_NEAR (r.song.loudness, measureWithPeer (loud, 48000.0).integrated, 0.1);
    EXPECT_NEAR (r.heardTo, 10.0, 1e-9);
}
