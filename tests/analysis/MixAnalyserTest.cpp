/*
 * Drives the analyser as an audio thread would: a test writes blocks of frames into its ring, and
 * a background thread shared by the instances takes them out piece by piece. A hook run before a
 * piece lets a test delay, stall or break that thread, so a full ring can be produced at will.
 * What is checked is mostly the accounting: frames offered, lost or still pending, and the losses
 * a reading reports as missed tenths. Tests that need finished results drain the ring before they
 * read counters.
 */
#include "analysis/MixAnalyser.h"
#include "core/PluginProcessor.h"
#include "SongPlayer.h"
#include "support/Signals.h"
#include "support/Drain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace
{
using namespace std::chrono_literals;

void waitUntilDrained (const MixAnalyser& a)
{
    // A fatal assertion leaves only this helper, so after a failed drain the calling test still
    // runs on with its own checks.
    ASSERT_TRUE (testing_support::drainAnalysis (a));
}

// The same noise serves as the mix and as what is heard. With offline set, a full ring makes the
// write wait for room; otherwise the frames that do not fit are dropped at once.
void offer (MixAnalyser& a, int frames, MixAnalyser::Place place, bool offline = false)
{
    const auto audio = testing_support::noise (frames);
    const float* mix[2] = { audio.getReadPointer (0), audio.getReadPointer (1) };
    a.write (mix, mix, frames, place, offline);
}

// A song made on the fly, so a ten-minute bounce needs no file.
class SineReader : public juce::AudioFormatReader
{
public:
    SineReader (double rate, juce::int64 frames) : juce::AudioFormatReader (nullptr, "sine")
    {
        sampleRate = rate;
        lengthInSamples = frames;
        numChannels = 2;
        bitsPerSample = 32;
        usesFloatingPointData = true;
    }

    // The phase comes from the absolute song frame, so consecutive reads join without a jump
    // whatever their sizes. The int buffers receive the bit patterns of floats, as
    // usesFloatingPointData announces, hence the memcpy instead of a conversion.
    bool readSamples (int* const* dest, int numDest, int startOffset, juce::int64 startSample, int numSamples) override
    {
        for (int c = 0; c < numDest; ++c)
            if (dest[c] != nullptr)
                for (int i = 0; i < numSamples; ++i)
                {
                    const auto v = (float) (0.25 * std::sin (0.05 * (double) (startSample + i)));
                    std::memcpy (dest[c] + startOffset + i, &v, sizeof (float));
                }
        return true;
    }
};
} // namespace

TEST (MixAnalyser, BeforePreparationFramesAreDiscardedAndTheReadingIsEmpty)
{
    MixAnalyser a;
    offer (a, 100, {});
    EXPECT_EQ (a.samplesLost.load(), 100) << "a ring of one frame holds nothing";

    // An empty reading has to be told from a measured one: levels are minus infinity, side, time
    // and width are -1, and the worst correlations start at 1, the top of their range, so a
    // measured value can only lower them.
    const auto r = a.read();
    EXPECT_TRUE (std::isinf (r.song.loudness) && r.song.loudness < 0);
    EXPECT_TRUE (std::isinf (r.momentary) && r.momentary < 0);
    EXPECT_TRUE (std::isinf (r.peakMax[1]) && r.peakMax[1] < 0);
    EXPECT_FALSE (r.heard);
    EXPECT_EQ (r.worstCorrelation, 1.0);
    EXPECT_EQ (r.worstBandCorrelation[3], 1.0);
    EXPECT_EQ (r.truePeakSide, -1);
    EXPECT_EQ (r.truePeakAt, -1.0);
    EXPECT_TRUE (r.moments.empty() && r.points.empty());
    EXPECT_EQ (r.missed, 0);
    EXPECT_EQ (r.song.width, -1.0);
    EXPECT_FALSE (r.bounce.valid);
}

TEST (MixAnalyser, MissedCountsWholeTenthsLostWhilePlaying)
{
    MixAnalyser a;
    a.prepare (44100.0);
    waitUntilDrained (a);
    // At 44100 Hz a tenth is 4410 frames, and a tenth begun counts whole: 4410 lost frames give 1,
    // one more gives 2.
    for (auto [lost, tenths] : { std::pair { 4410, 1 }, std::pair { 4411, 2 }, std::pair { 0, 0 } })
    {
        a.samplesLostPlaying = a.lostAtRestart.load() + lost;
        EXPECT_EQ (a.read().missed, tenths) << lost;
    }
    // A restart (here a new rate) starts counting afresh.
    a.samplesLostPlaying = a.lostAtRestart.load() + 10000;
    a.prepare (48000.0);
    waitUntilDrained (a);
    EXPECT_EQ (a.read().missed, 0);
}

TEST (MixAnalyser, RingFollowsTheRateAndKeepsItsContentsOtherwise)
{
    MixAnalyser a;
    a.prepare (48000.0);
    EXPECT_EQ (a.capacity(), 384001);
    a.beforePiece = [] { std::this_thread::sleep_for (50ms); }; // hold the frames in the ring
    offer (a, 4800, {});
    offer (a, 4800, {});
    std::this_thread::sleep_for (10ms);
    // Taken before the rate changes. The thread may still consume frames after this, so the count
    // is only an upper limit for the loss checked below.
    const int waiting = a.pending();
    ASSERT_GT (waiting, 0);

    a.prepare (48000.0); // same rate: nothing is lost
    EXPECT_EQ (a.samplesLost.load(), 0);
    EXPECT_EQ (a.capacity(), 384001);

    a.prepare (96000.0);
    EXPECT_EQ (a.capacity(), 768001);
    // The slice in progress finishes its piece; what still waited is counted as lost.
    EXPECT_GT (a.samplesLost.load(), 0);
    EXPECT_LE (a.samplesLost.load(), waiting);
    EXPECT_EQ (a.pending(), 0);
    a.beforePiece = nullptr;
}

TEST (MixAnalyser, AFailingPieceIsCountedAndTheThreadGoesOn)
{
    MixAnalyser a;
    a.prepare (48000.0);
    std::atomic<int> calls { 0 };
    // Only the first piece throws. The second offer waits for the first to drain, so it arrives as
    // a separate piece and shows that the thread still works.
    a.beforePiece = [&] {
        if (calls++ == 0)
            throw std::runtime_error ("broken piece");
    };
    offer (a, 4800, {});
    waitUntilDrained (a);
    offer (a, 4800, {});
    waitUntilDrained (a);
    EXPECT_EQ (a.piecesLost.load(), 1);
    EXPECT_EQ (calls.load(), 2) << "the shared thread survived the failure";
    EXPECT_EQ (a.pending(), 0);
}

TEST (MixAnalyser, RealTimeDropsWhatDoesNotFitAndCountsIt)
{
    MixAnalyser a;
    a.prepare (48000.0);
    // Losses are counted from the total noted at the restart. If the thread stalled before that,
    // drops could fall on the wrong side of the mark and missing tenths would go unreported.
    while (a.restartsDone.load() == 0) // the first slice at the rate starts counting
        std::this_thread::sleep_for (1ms);
    std::atomic<bool> stalled { true };
    a.beforePiece = [&] { while (stalled) std::this_thread::sleep_for (1ms); };

    MixAnalyser::Place place;
    place.position = 0;
    for (int i = 0; i < 100; ++i) // ten seconds into an eight-second ring
    {
        offer (a, 4800, place);
        place.position += 4800;
    }
    EXPECT_GT (a.samplesLostPlaying.load(), 0);
    EXPECT_EQ (a.samplesOffered.load(), 480000);
    // The ring has 384001 places, so 80 blocks of 4800 fit and the other 20 are dropped, each
    // exactly one tenth at 48 kHz.
    EXPECT_GE (a.read().missed, 20);
    // The hook spins until this is cleared, so it must come before the drain, which could not
    // finish otherwise.
    stalled = false;
    waitUntilDrained (a);
}

TEST (MixAnalyser, OfflineWaitGivesUpOnAConsumerThatMakesNoProgress)
{
    MixAnalyser a;
    a.prepare (8000.0); // a ring of 64001 frames
    std::atomic<bool> stalled { true };
    a.beforePiece = [&] { while (stalled) std::this_thread::sleep_for (1ms); };

    const auto started = juce::Time::getMillisecondCounterHiRes();
    // Sixteen blocks fill 64000 of the 64001 places. The next one waits, gives up and is lost
    // whole, hence exactly 4000 frames.
    for (int i = 0; i < 17; ++i) // the seventeenth finds no room
        offer (a, 4000, {}, true);
    const auto tookMs = juce::Time::getMillisecondCounterHiRes() - started;
    EXPECT_EQ (a.samplesLost.load(), 4000) << "the render was not held up for ever";
    // Leaves room for a single stall timeout plus scheduling delay, so repeated waiting would fail
    // here.
    EXPECT_LT (tookMs, 2 * MixAnalyser::offlineStallMs);
    stalled = false;
    waitUntilDrained (a);
}

TEST (MixAnalyser, TwoInstancesShareOneThreadThatStopsWithTheLast)
{
    {
        // Held by pointer so that it can be destroyed while the second instance is still alive.
        auto first = std::make_unique<MixAnalyser>();
        MixAnalyser second;
        EXPECT_EQ (first->sharedThread(), second.sharedThread());
        EXPECT_EQ (MixAnalyser::Thread::running.load(), 1);
        first.reset();
        EXPECT_EQ (MixAnalyser::Thread::running.load(), 1) << "the second keeps it";
        EXPECT_TRUE (second.sharedThread()->isThreadRunning());
    }
    EXPECT_EQ (MixAnalyser::Thread::running.load(), 0);
    MixAnalyser again;
    EXPECT_EQ (MixAnalyser::Thread::running.load(), 1);
}

TEST (MixAnalyser, TenMinuteOfflineBounceLosesNothingWithASlowAnalysis)
{
    VandleProcessor processor;
    // Slower than the render, so the audio thread has to wait for room again and again.
    processor.analyser.beforePiece = [] { std::this_thread::sleep_for (std::chrono::microseconds (150)); };
    SineReader song (48000.0, 48000LL * 600);
    host::PlayOptions options;
    // The render runs offline, so a full ring slows it down instead of costing frames; the zero
    // losses below depend on that.
    const auto result = host::play (processor, song, options, {});
    host::drain (processor.analyser);

    EXPECT_EQ (result.frames, 48000LL * 600);
    EXPECT_EQ (processor.analyser.samplesLost.load(), 0);
    EXPECT_EQ (processor.analyser.read().missed, 0);
    EXPECT_EQ (processor.analyser.samplesOffered.load(), 48000LL * 600 + 512) << "the song and the stop block";
}
