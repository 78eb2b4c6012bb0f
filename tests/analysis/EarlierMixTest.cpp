/*
 * Tests how a remembered mix is read, described and altered, using a tiny rate of 100 frames per
 * second so that second boundaries and gaps fall on easily checked frames. MixRecording is reset
 * to that rate, written in stretches and then asked to remember, which yields the EarlierMix under
 * test. The songValue formula and the recorded predicate act as the reference: the first says what
 * a held frame must contain, the second which frames are held. Samples are stored quantised, so
 * comparisons with the formula allow a tolerance while comparisons between two reads are exact.
 */
#include "analysis/EarlierMix.h"

#include "analysis/MixRecording.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
constexpr int rate = 100;
constexpr float step = 1.0f / 32767.0f; // quantisation step of a second whose peak is 1

// The ramp runs from 1/89 to 1 times the channel's level, so a recorded frame is never zero and
// can't be mistaken for silence. Its period of 89 doesn't divide 100, so neighbouring seconds
// differ and reading the wrong one shows up. Frame 100 gives 12/89 where frame 0 gives 1/89.
float songValue (int64_t frame, int channel) { return (channel == 0 ? 0.9f : -0.6f) * (float) ((frame % 89) + 1) / 89.0f; }

// Writes the half-open range from..to as one block placed at song frame from, so a range such as
// 20..200 also exercises a write that crosses a second boundary.
void record (MixRecording& r, int64_t from, int64_t to)
{
    std::vector<float> left, right;
    for (int64_t f = from; f < to; ++f)
    {
        left.push_back (songValue (f, 0));
        right.push_back (songValue (f, 1));
    }
    r.write (left.data(), right.data(), (int) left.size(), from);
}

// Seconds 0 (frames 20..99), 1 (all), no second 2, second 3 (frames 300..349).
std::shared_ptr<EarlierMix> gappedMix (MixRecording& r)
{
    r.reset (rate);
    record (r, 20, 200);
    record (r, 300, 350);
    return r.remember();
}

// Must be kept in step with the ranges written by gappedMix.
bool recorded (int64_t f) { return (f >= 20 && f < 200) || (f >= 300 && f < 350); }
} // namespace

TEST (EarlierMix, ReadsRecordedFramesAndSilenceEverywhereElse)
{
    MixRecording r;
    const auto mix = gappedMix (r);
    ASSERT_NE (mix, nullptr);

    for (int64_t f = -10; f < 450; ++f)
    {
        // Starting at 1 shows that frameAt overwrites both outputs with zero for an absent frame
        // instead of leaving them alone.
        float left = 1.0f, right = 1.0f;
        const bool present = mix->frameAt (f, left, right);
        ASSERT_EQ (present, recorded (f)) << f;
        ASSERT_NEAR (left, present ? songValue (f, 0) : 0.0f, step) << f;
        ASSERT_NEAR (right, present ? songValue (f, 1) : 0.0f, step) << f;
    }

    struct Case { const char* name; int64_t from; int frames; bool covered; };
    const Case cases[] = {
        { "inside, across a second boundary", 60, 120, true },
        { "into the gap", 150, 100, false },
        { "before the song start", -5, 40, false },
        { "before the second's first frame", 10, 20, false },
        { "past the last second", 340, 200, false },
        { "one frame", 345, 1, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The filler 9 lies outside the signal's range, so a frame that read leaves unwritten
        // fails the comparison below, even in a request that isn't fully covered.
        std::vector<float> left ((size_t) c.frames, 9.0f), right ((size_t) c.frames, 9.0f);
        std::vector<float> both ((size_t) c.frames * 2, 9.0f);
        bool covered = false, coveredInterleaved = false;
        {
            // The audio thread reads the mix this way: no allocation.
            testing_support::AllocationCounter counter;
            covered = mix->read (c.from, c.frames, left.data(), right.data());
            // With a stride of 2 and the right pointer one float further on, the same call fills
            // an interleaved buffer.
            coveredInterleaved = mix->read (c.from, c.frames, both.data(), both.data() + 1, 2);
            EXPECT_EQ (counter.count(), 0u);
        }
        EXPECT_EQ (covered, c.covered);
        EXPECT_EQ (coveredInterleaved, c.covered);
        for (int k = 0; k < c.frames; ++k)
        {
            float l = 0, rr = 0;
            mix->frameAt (c.from + k, l, rr);
            // Exact equality holds because both paths read the same stored sample. The loop at the
            // top has already checked frameAt against the formula.
            ASSERT_EQ (left[(size_t) k], l) << k;
            ASSERT_EQ (right[(size_t) k], rr) << k;
            ASSERT_EQ (both[(size_t) (2 * k)], l) << k;
            ASSERT_EQ (both[(size_t) (2 * k + 1)], rr) << k;
        }
    }
}

TEST (EarlierMix, StretchesAreTheRunsOfContiguousRecordedFrames)
{
    MixRecording r;
    const auto mix = gappedMix (r);
    EXPECT_EQ (mix->stretches(), (std::vector<Stretch> { { 20, 200 }, { 300, 350 } }));

    // A second that ends early breaks the run even when the next second is held.
    record (r, 350, 380);
    // Second 3 now holds 300..380 and lacks its last 20 frames, so the run ends at 380 and a new
    // one starts at 400.
    r.keep();
    record (r, 400, 500);
    EXPECT_EQ (r.remember()->stretches(), (std::vector<Stretch> { { 20, 200 }, { 300, 380 }, { 400, 500 } }));

    EXPECT_TRUE (EarlierMix {}.stretches().empty());
}

TEST (EarlierMix, ReplaceRewritesOnlyTheRecordedFramesOfItsOwnCopy)
{
    MixRecording r;
    const auto original = gappedMix (r);
    // Copying the mix shares its seconds with the original, so replace has to swap in new ones
    // rather than write through the shared objects.
    auto copy = std::make_shared<EarlierMix> (*original);

    // New samples for frames 150..320: the second half of second 1, the unrecorded second 2
    // and the first 20 frames of second 3. Louder than the mix, with one NaN.
    const int64_t from = 150, to = 320;
    std::vector<float> samples ((size_t) (to - from) * 2);
    for (int64_t t = from; t < to; ++t)
    {
        samples[(size_t) (t - from) * 2] = 1.5f * std::sin (0.3f * (float) t);
        samples[(size_t) (t - from) * 2 + 1] = -1.5f * std::cos (0.3f * (float) t);
    }
    samples[(size_t) (160 - from) * 2] = std::numeric_limits<float>::quiet_NaN();
    copy->replace (from, to, samples.data());

    for (int64_t f = 0; f < 400; ++f)
        for (int c = 0; c < 2; ++c)
        {
            float l = 0, rr = 0;
            const bool present = copy->frameAt (f, l, rr);
            ASSERT_EQ (present, recorded (f)) << f; // nothing new becomes recorded
            const float got = c == 0 ? l : rr;
            if (! present)
                continue;
            if (f >= from && f < to)
            {
                const float want = f == 160 && c == 0 ? 0.0f : samples[(size_t) (f - from) * 2 + (size_t) c];
                // The new samples peak near 1.5, which makes a quantisation step of their second
                // up to 1.5 times as large.
                ASSERT_NEAR (got, want, 1.5f * step) << f;
            }
            else if ((f >= 100 && f < 200) || (f >= 300 && f < 350))
                ASSERT_NEAR (got, songValue (f, c), 2.0f * step) << f; // quantised again, louder scale
            else
                ASSERT_NEAR (got, songValue (f, c), step) << f;     // second 0 untouched
        }

    // Second 0 was not touched and is still shared; the others are new objects, so the
    // original mix and the recording still hold the mix as recorded.
    EXPECT_EQ (copy->seconds[0], original->seconds[0]);
    EXPECT_NE (copy->seconds[1], original->seconds[1]);
    EXPECT_NE (copy->seconds[3], original->seconds[3]);
    EXPECT_EQ (original->seconds[1], r.recorded()[1]);
    float l = 0, rr = 0;
    // Frame 170 lies inside the replaced range, so reading the old value here shows that the
    // original kept its samples.
    original->frameAt (170, l, rr);
    EXPECT_NEAR (l, songValue (170, 0), step);

    EXPECT_EQ (copy->first, original->first);
    EXPECT_EQ (copy->end, original->end);
    EXPECT_EQ (copy->held, original->held);
    EXPECT_EQ (copy->overview, original->overview);
    // These bounds count from the start of the second: 0..50 stands for song frames 300..350,
    // unchanged although 300..320 were rewritten.
    EXPECT_EQ (copy->seconds[3]->first, 0);
    EXPECT_EQ (copy->seconds[3]->end, 50);
}
