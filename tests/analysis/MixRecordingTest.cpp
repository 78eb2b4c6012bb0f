#include "analysis/MixRecording.h"

#include "support/AllocationCounter.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// A small rate keeps ten-minute recordings cheap; the bookkeeping is the same at any rate.
constexpr int rate = 100;

// A song whose every frame has its own value, so any misplaced frame shows.
float songValue (int64_t frame, int channel) { return (channel == 0 ? 1.0f : -0.5f) * (float) ((frame % 97) + 1) / 97.0f; }

// Records song frames from..to, in blocks of blockFrames, with a value function.
template <typename F>
void record (MixRecording& r, int64_t from, int64_t to, int blockFrames, F value)
{
    std::vector<float> left ((size_t) blockFrames), right ((size_t) blockFrames);
    for (int64_t p = from; p < to; p += blockFrames)
    {
        const int n = (int) std::min<int64_t> (blockFrames, to - p);
        for (int k = 0; k < n; ++k)
        {
            left[(size_t) k] = value (p + k, 0);
            right[(size_t) k] = value (p + k, 1);
        }
        r.write (left.data(), right.data(), n, p);
    }
}

void record (MixRecording& r, int64_t from, int64_t to, int blockFrames = 37)
{
    record (r, from, to, blockFrames, songValue);
}

// The recorded value of a song frame, or NaN when it is not recorded.
float stored (const MixRecording& r, int64_t frame, int channel)
{
    const auto& seconds = r.recorded();
    const auto s = (size_t) (frame / r.rate());
    const auto i = frame % r.rate();
    if (s >= seconds.size() || seconds[s] == nullptr || ! seconds[s]->holds (i))
        return std::nanf ("");
    return seconds[s]->sample (i, channel);
}

// Quantisation error of a value in a second whose peak is at most 1.
constexpr float step = 1.0f / 32767.0f;
} // namespace

TEST (MixRecording, RecordsEveryFrameAtItsSongPositionWhateverTheBlockSize)
{
    for (int block : { 1, 7, rate - 1, rate, 3 * rate + 11 })
    {
        SCOPED_TRACE (block);
        MixRecording r;
        r.reset (rate);
        record (r, 250, 1010, block); // starts and ends inside a second
        r.keep();
        EXPECT_EQ (r.heldSeconds(), 9); // seconds 2..10
        for (int64_t f = 240; f < 1020; ++f)
            for (int c = 0; c < 2; ++c)
                if (f < 250 || f >= 1010)
                    ASSERT_TRUE (std::isnan (stored (r, f, c))) << f;
                else
                    ASSERT_NEAR (stored (r, f, c), songValue (f, c), step) << f;
        // A filled second is committed at once; the last partial one waited for keep().
        EXPECT_EQ (r.recorded()[2]->first, 50);
        EXPECT_EQ (r.recorded()[10]->end, 10);
    }
}

TEST (MixRecording, ARecordedAgainSecondMergesWhenTheRangesMeetAndIsReplacedOtherwise)
{
    const auto louder = [] (int64_t f, int c) { return 2.0f * songValue (f, c); };
    struct Case
    {
        const char* name;
        int64_t secondFrom, secondTo;
        int wantFirst, wantEnd;
        int64_t oldFrom, oldTo; // old frames kept
    };
    // Song second 3 (frames 300..399); first pass 300..350.
    const Case cases[] = {
        { "overlapping jump back", 325, 375, 0, 75, 300, 325 },
        { "touching", 350, 380, 0, 80, 300, 350 },
        { "inside", 310, 320, 0, 50, 300, 350 },
        { "apart", 360, 380, 60, 80, 0, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MixRecording r;
        r.reset (rate);
        record (r, 300, 350);
        r.keep(); // as a jump would
        record (r, c.secondFrom, c.secondTo, 37, louder); // the jump commits the first pass
        r.keep();
        EXPECT_EQ (r.heldSeconds(), 1);
        const auto& s = *r.recorded()[3];
        EXPECT_EQ (s.first, c.wantFirst);
        EXPECT_EQ (s.end, c.wantEnd);
        for (int64_t f = 300; f < 400; ++f)
            for (int ch = 0; ch < 2; ++ch)
            {
                const float got = stored (r, f, ch);
                if (f >= c.secondFrom && f < c.secondTo)
                    ASSERT_NEAR (got, louder (f, ch), 2.0f * step) << f;
                else if (f >= c.oldFrom && f < c.oldTo)
                    ASSERT_NEAR (got, songValue (f, ch), 3.0f * step) << f; // quantised twice
                else
                    ASSERT_TRUE (std::isnan (got)) << f;
            }
    }
}

TEST (MixRecording, HoldsAtMostSixHundredSecondsDroppingTheOneCommittedLongestAgo)
{
    MixRecording r;
    r.reset (rate);
    record (r, 5 * rate, 6 * rate);      // second 5 first
    record (r, 6 * rate, 605 * rate);    // seconds 6..604: 600 held
    EXPECT_EQ (r.heldSeconds(), 600);

    // Recording a held second again drops nothing and makes it the newest.
    record (r, 5 * rate + 10, 5 * rate + 20);
    r.keep();
    EXPECT_EQ (r.heldSeconds(), 600);
    EXPECT_EQ (r.commitStamps()[5], r.writeCount());

    // A new second now drops second 6, the oldest committed, not 5, the lowest in the song.
    record (r, 700 * rate, 701 * rate);
    EXPECT_EQ (r.heldSeconds(), 600);
    EXPECT_EQ (r.recorded()[6], nullptr);
    EXPECT_NE (r.recorded()[5], nullptr);
    EXPECT_NE (r.recorded()[700], nullptr);

    // Ten more minutes never hold more than 600 seconds.
    record (r, 1000 * rate, 1700 * rate, 1000);
    const auto held = std::count_if (r.recorded().begin(), r.recorded().end(), [] (const auto& s) { return s != nullptr; });
    EXPECT_EQ (held, 600);
    EXPECT_EQ (r.heldSeconds(), 600);
    EXPECT_NE (r.recorded()[1100], nullptr); // the newest 600
    EXPECT_EQ (r.recorded()[1099], nullptr);
    EXPECT_EQ (r.recorded()[5], nullptr);
}

TEST (MixRecording, FramesOutsideTheSongAreNotRecorded)
{
    MixRecording r;
    r.reset (rate);
    record (r, -150, 20); // before the song start
    r.keep();
    EXPECT_EQ (r.heldSeconds(), 1);
    EXPECT_EQ (r.recorded()[0]->first, 0);
    EXPECT_EQ (r.recorded()[0]->end, 20);

    record (r, MixRecording::lastSecond * rate + 90, (MixRecording::lastSecond + 2) * rate);
    r.keep();
    EXPECT_EQ (r.recorded().size(), (size_t) MixRecording::lastSecond + 1);
    EXPECT_EQ (r.recorded().back()->first, 90);
    EXPECT_EQ (r.recorded().back()->end, rate);

    // Without a rate nothing is recorded (and nothing is written out of bounds).
    MixRecording unprepared;
    record (unprepared, 0, 300);
    EXPECT_FALSE (unprepared.canRemember());
    for (double bad : { 0.0, 0.4, -48000.0, std::nan (""), HUGE_VAL })
    {
        MixRecording r2;
        r2.reset (bad);
        record (r2, 0, 300);
        EXPECT_FALSE (r2.canRemember()) << bad;
    }
}

TEST (MixRecording, ResetForANewRateForgetsTheRecordingButNotWhatWasRemembered)
{
    MixRecording r;
    r.reset (rate);
    record (r, 0, 250);
    const auto mix = r.remember();
    ASSERT_NE (mix, nullptr);
    const auto stampBefore = r.writeCount();

    r.reset (44100.4);
    EXPECT_EQ (r.rate(), 44100);
    EXPECT_EQ (r.heldSeconds(), 0);
    EXPECT_TRUE (r.recorded().empty());
    EXPECT_FALSE (r.canRemember());
    EXPECT_EQ (r.writeCount(), stampBefore + 1);
    EXPECT_EQ (r.remember(), nullptr);

    // The remembered mix shares the seconds, so it still plays them.
    float left = 0, right = 0;
    EXPECT_TRUE (mix->frameAt (120, left, right));
    EXPECT_NEAR (left, songValue (120, 0), step);

    r.reset (88199.5);
    EXPECT_EQ (r.rate(), 88200);
}

TEST (MixRecording, RememberCommitsThePendingSecondAndCarriesTheGenerationAnnounced)
{
    MixRecording r;
    r.reset (rate);
    EXPECT_FALSE (r.canRemember());
    EXPECT_EQ (r.remember(), nullptr); // nothing held, nothing pending

    record (r, 130, 170); // only a pending second
    EXPECT_TRUE (r.canRemember());
    EXPECT_EQ (r.heldSeconds(), 0);
    const auto announced = r.generationNow();
    const auto mix = r.remember();
    ASSERT_NE (mix, nullptr);
    EXPECT_EQ (mix->generation, announced);
    EXPECT_EQ (r.generationNow(), announced); // nothing new since
    EXPECT_EQ (mix->first, 130);
    EXPECT_EQ (mix->end, 170);
    EXPECT_EQ (mix->held, 40);
    EXPECT_EQ (mix->samplesPerSecond, rate);
    EXPECT_TRUE (std::isinf (mix->loudness) && mix->loudness < 0);
    EXPECT_TRUE (std::isinf (mix->truePeak) && mix->truePeak < 0);
    const auto now = juce::Time::currentTimeMillis();
    EXPECT_LE (mix->rememberedAt, now);
    EXPECT_GT (mix->rememberedAt, now - 10000);

    // A later snapshot shares the seconds that did not change.
    record (r, 500, 520);
    const auto later = r.remember();
    EXPECT_GT (later->generation, mix->generation);
    EXPECT_EQ (later->seconds[1], mix->seconds[1]);
}

TEST (MixRecording, OverviewShowsSoundAcrossGapsAndSilence)
{
    MixRecording r;
    r.reset (rate);
    const auto quietThenLoud = [] (int64_t f, int c) {
        if (f < 100)
            return 0.0f;                                      // second 0: recorded silence
        return (c == 0 ? 0.25f : -0.5f) * (f < 300 ? 1.0f : 2.0f); // seconds 1 and 3
    };
    record (r, 0, 200, 37, quietThenLoud);
    record (r, 300, 400, 37, quietThenLoud); // second 2 never recorded
    const auto mix = r.remember();
    ASSERT_NE (mix, nullptr);
    EXPECT_EQ (mix->first, 0);
    EXPECT_EQ (mix->end, 400);
    EXPECT_EQ (mix->held, 300); // silence counts as recorded, the gap does not
    ASSERT_EQ (mix->overview.size(), 2048u);

    // 400 frames over 2048 columns: most columns span no frame at all and stay 0; the others
    // hold their frame's level over the loudest (1.0 in second 3).
    for (int j = 0; j < 2048; ++j)
    {
        const int64_t b = 400 * j / 2048, c = 400 * (j + 1) / 2048;
        float want = 0.0f;
        if (c > b)
            want = b < 100 ? 0.0f : b < 200 ? 0.5f : b < 300 ? 0.0f : 1.0f;
        ASSERT_NEAR (mix->overview[(size_t) j], want, 1.0e-6f) << j; // 16-bit values times a float scale
    }
}

TEST (MixRecording, FeedingInsideASecondAllocatesNothing)
{
    // Allocation happens only when a second is committed: one MixSecond per second.
    MixRecording r;
    r.reset (48000.0);
    std::vector<float> left (480, 0.1f), right (480, -0.1f);
    r.write (left.data(), right.data(), 480, 0); // first commit and growth of the index out of the way
    r.keep();
    {
        testing_support::AllocationCounter counter;
        for (int64_t p = 0; p < 47520; p += 480)
            r.write (left.data(), right.data(), 480, 48000 + p);
        EXPECT_EQ (counter.count(), 0u);
    }
    {
        testing_support::AllocationCounter counter;
        r.write (left.data(), right.data(), 480, 48000 + 47520); // completes second 1
        EXPECT_GT (counter.count(), 0u);
        EXPECT_LE (counter.count(), 4u);
    }
}
