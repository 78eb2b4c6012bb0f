/*
 * Synthesises short stereo signals, plays each through a real MixAnalyser as one continuous
 * offline pass, and asks findProblems what it sees in the song seconds copied out afterwards. A
 * case pairs a per-frame generator with a length, one kind and whether that kind should turn up.
 * bounce takes the signal all the way: prepare, write block by block, drain, copy, scan. The drain
 * has to come before the copy, as the analysis runs behind the writes. Only the kind under test is
 * asserted, so a signal may show other kinds too.
 */
#include "analysis/MixAnalyser.h"
#include "support/Drain.h"
#include "editor/ProblemScan.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <random>
#include <thread>

// Rendered signals through the analyser as an offline bounce, then the scan: each kind is found
// in a signal made to have it, and not in one close to it.

namespace
{
using namespace std::chrono_literals;
using K = vandle::ProblemKind;

constexpr double rate = 48000.0;
constexpr double twoPi = 6.283185307179586;

using Signal = std::function<void (int64_t frame, float& left, float& right)>;

// The scan's copy of the analyser's song records, as the editor's tick takes it.
vandle::ScannedSong scannedSong (MixAnalyser& a)
{
    vandle::ScannedSong song;
    // Both records are reachable only as references inside the callback, so the copy is made
    // there.
    a.readSong ([&song] (const vandle::SongMap& map, const vandle::SongLoudness& loudness)
                { vandle::copySong (song, map, loudness); });
    return song;
}

// Frames count from 0, so frame f of the signal lies at f / 48000 seconds in the song the scan
// sees.
std::vector<vandle::Problem> bounce (const Signal& signal, int seconds)
{
    MixAnalyser a;
    a.prepare (rate);
    // A tenth of a second at 48 kHz: ten blocks fill a second, so a whole number of seconds ends
    // exactly on a block edge.
    constexpr int block = 4800;
    std::vector<float> left (block), right (block);
    MixAnalyser::Place place;
    place.position = 0;
    place.offline = true;
    for (int64_t start = 0; start < (int64_t) seconds * (int64_t) rate; start += block)
    {
        for (int i = 0; i < block; ++i)
            signal (start + i, left[(size_t) i], right[(size_t) i]);
        const float* mix[2] = { left.data(), right.data() };
        a.write (mix, mix, block, place, true);
        // Keeps the song place in step with the frames written; without it each block would claim
        // to start at frame 0.
        place.position += block;
    }
    // Without this wait the last seconds could be missing from the copy. No lost samples means
    // that a kind not found is the scan's answer, not a hole in the audio.
    EXPECT_TRUE (testing_support::drainAnalysis (a));
    EXPECT_EQ (a.samplesLost.load(), 0);
    auto song = scannedSong (a);
    return vandle::findProblems (song.seconds);
}

// The phase comes from the absolute frame number in double, so blocks join without a step that
// could itself raise the peak.
float sineAt (double hz, int64_t frame) { return (float) std::sin (twoPi * hz * (double) frame / rate); }

// Noise from a fixed seed per frame, so left and right can share or not share it.
float noiseAt (int64_t frame, unsigned salt)
{
    // Seeding from frame and salt makes a frame's value independent of the order of calls. The
    // same salt on both sides gives identical noise; salts 1 and 2 give unrelated noise.
    std::minstd_rand random ((unsigned) (frame * 2654435761u) ^ salt);
    random.discard (2);
    return (float) (std::uniform_real_distribution<double> (-1.0, 1.0) (random));
}
} // namespace

TEST (ProblemScanSignals, EachKindIsFoundInItsSignalAndNotInOneCloseToIt)
{
    // The pairs straddle a limit: 0.90 peaks at -0.92 dB and 0.88 at -1.11 dB; 1.4125375 is a gain
    // of 3 dB and 1.1220185 of 1 dB. With l = m + b and r = m - b the bass cancels in l + r while
    // the 1 kHz tone stays.
    const struct
    {
        const char* name;
        Signal signal;
        int seconds;
        K kind;
        bool found;
    } cases[] = {
        { "sine just over -1 dBTP", [] (int64_t f, float& l, float& r) { l = r = 0.90f * sineAt (997.0, f); }, 6, K::truePeakOver, true },
        { "sine just under -1 dBTP", [] (int64_t f, float& l, float& r) { l = r = 0.88f * sineAt (997.0, f); }, 6, K::truePeakOver, false },
        { "a burst of clipped samples",
          [] (int64_t f, float& l, float& r) { l = r = (f >= 240000 && f < 240100) ? 1.0f : 0.3f * sineAt (440.0, f); }, 8,
          K::clippedSamples, true },
        { "a burst just under full scale",
          [] (int64_t f, float& l, float& r) { l = r = (f >= 240000 && f < 240100) ? 0.99f : 0.3f * sineAt (440.0, f); }, 8,
          K::clippedSamples, false },
        { "anti-phase 55 Hz bass under an in-phase 1 kHz",
          [] (int64_t f, float& l, float& r) { const float b = 0.3f * sineAt (55.0, f), m = 0.3f * sineAt (1000.0, f); l = m + b; r = m - b; },
          8, K::bassDropsInMono, true },
        { "in-phase 55 Hz bass under an in-phase 1 kHz",
          [] (int64_t f, float& l, float& r) { l = r = 0.3f * sineAt (55.0, f) + 0.3f * sineAt (1000.0, f); }, 8,
          K::bassDropsInMono, false },
        { "anti-phase wide noise", [] (int64_t f, float& l, float& r) { l = 0.3f * noiseAt (f, 1); r = -l; }, 8, K::mixDropsInMono, true },
        { "unrelated noise on each side",
          [] (int64_t f, float& l, float& r) { l = 0.3f * noiseAt (f, 1); r = 0.3f * noiseAt (f, 2); }, 8, K::mixDropsInMono, false },
        { "left 3 dB heavier",
          [] (int64_t f, float& l, float& r) { l = 0.2f * 1.4125375f * noiseAt (f, 1); r = 0.2f * noiseAt (f, 2); }, 12, K::sideHeavy, true },
        { "left 1 dB heavier",
          [] (int64_t f, float& l, float& r) { l = 0.2f * 1.1220185f * noiseAt (f, 1); r = 0.2f * noiseAt (f, 2); }, 12, K::sideHeavy, false },
        { "right side silent", [] (int64_t f, float& l, float& r) { l = 0.2f * noiseAt (f, 1); r = 0.0f; }, 12, K::sideHeavy, true },
        { "DC 0.002 on the left",
          [] (int64_t f, float& l, float& r) { r = 0.1f * sineAt (1000.0, f); l = r + 0.002f; }, 12, K::dcOffset, true },
        { "DC 0.0005 on the left",
          [] (int64_t f, float& l, float& r) { r = 0.1f * sineAt (1000.0, f); l = r + 0.0005f; }, 12, K::dcOffset, false },
        { "DC 0.002 over only 9 seconds",
          [] (int64_t f, float& l, float& r) { r = 0.1f * sineAt (1000.0, f); l = r + 0.002f; }, 9, K::dcOffset, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto problems = bounce (c.signal, c.seconds);
        // Points into problems, so it is good only within this pass of the loop.
        const vandle::Problem* p = nullptr;
        juce::String kinds;
        for (const auto& q : problems)
        {
            kinds << (int) q.kind << " ";
            if (q.kind == c.kind)
                p = &q;
        }
        // A mismatch ends the whole test here, so past this line a null p means that the kind was
        // rightly absent.
        ASSERT_EQ (p != nullptr, c.found) << "kinds found: " << kinds;
        if (p == nullptr)
            continue;
        // The burst is 100 frames on two channels from frame 240000, hence 200 clips at 5.0 s.
        // Sides are 0 for left. The noise is random, so 3 dB is only asked to exceed 2.5, which
        // the silent right side passes as well. The kinds left for the last branch are the two
        // mono drops.
        if (c.kind == K::truePeakOver)
            EXPECT_NEAR (p->value, 20.0 * std::log10 (0.9), 0.1);
        else if (c.kind == K::clippedSamples)
            EXPECT_TRUE (p->value == 200.0 && p->at == 5.0) << p->value << " at " << p->at;
        else if (c.kind == K::sideHeavy)
            EXPECT_TRUE (p->side == 0 && p->value > 2.5) << p->value;
        else if (c.kind == K::dcOffset)
            EXPECT_TRUE (std::abs (p->value - 20.0 * std::log10 (0.002)) < 0.3 && p->side == 0) << p->value;
        else
            EXPECT_LT (p->value, -6.0);
    }
}
