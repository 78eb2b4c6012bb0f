#include "analysis/ReferenceBank.h"
#include "analysis/Ebur128Peer.h"
#include "analysis/SongFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

using namespace song_files;

namespace
{
constexpr double minusInfinity = -std::numeric_limits<double>::infinity();

class ReferenceBankTest : public TempFolder
{
protected:
    void SetUp() override
    {
        TempFolder::SetUp();
        bank.rate = 48000.0;
        bank.gainOf = [] (int slot, const Summary&) { return 0.25f * (float) (slot + 1); };
        bank.onChange = [this] { ++changes; };
    }

    // No message loop runs in tests: wait for the pool, then run the update by hand, until no
    // slot has work in flight (an update may queue a measurement of its own).
    void settle()
    {
        // The pool signals each finished job; the limits only keep a broken job from hanging the run.
        for (int round = 0; round < 100; ++round)
        {
            for (int job = 0; job < 1000 && bank.pool.getNumJobs() > 0; ++job)
                if (! bank.pool.waitForJobToFinish (bank.pool.getJob (0), 60000))
                    return;
            bank.handleAsyncUpdate();
            bool idle = true;
            for (int b : bank.busy)
                idle = idle && b == 0;
            if (idle)
                break;
        }
    }

    ReferenceParts sectionParts (std::vector<ReferenceParts::Section> sections, int active, double seconds = 0.0)
    {
        ReferenceParts p;
        p.sections = std::move (sections);
        p.active = active;
        p.seconds = seconds;
        return p;
    }

    // Two seconds of noise then two of a sine: loud and quiet parts that measure differently.
    juce::File twoPartSong (const juce::String& name, double rate = 48000.0)
    {
        const int half = (int) (2 * rate);
        juce::AudioBuffer<float> b (2, 2 * half);
        const auto noise = testing_support::noise (half, 0.5f, 11);
        const auto tone = testing_support::sine (440.0, rate, half, 0.1f);
        for (int c = 0; c < 2; ++c)
        {
            b.copyFrom (c, 0, noise, c, 0, half);
            b.copyFrom (c, half, tone, c, 0, half);
        }
        return wav (name, b, rate);
    }

    ReferenceBank bank;
    int changes = 0;
};
} // namespace

// The whole song is measured as libebur128 measures it, published to the audio thread and
// given the processor's playback gain.
TEST_F (ReferenceBankTest, LoadMeasuresPublishesAndSetsGain)
{
    stereo_signals::Stereo s;
    stereo_signals::addNoise (s, 48000.0, 6.0, -20.0, 5);
    stereo_signals::addSine (s, 48000.0, 4.0, 1000.0, -3.0);
    juce::AudioBuffer<float> b (2, (int) s.frames());
    b.copyFrom (0, 0, s.left.data(), (int) s.frames());
    b.copyFrom (1, 0, s.right.data(), (int) s.frames());

    bank.load (0, wav ("song.wav", b, 48000.0), {});
    EXPECT_EQ (bank.busy[0], 1);
    settle();

    const auto ref = bank.references[0];
    ASSERT_NE (ref, nullptr);
    EXPECT_EQ (bank.busy[0], 0);
    EXPECT_EQ (bank.problems[0], 0);
    EXPECT_EQ (ref->slot, 0);
    EXPECT_EQ (ref->part, juce::Range<int> (0, (int) s.frames()));
    EXPECT_FLOAT_EQ (ref->gain.load(), 0.25f);
    EXPECT_EQ (bank.handoff.published(), ref);
    EXPECT_EQ (bank.handoff.acquire(), ref.get());
    EXPECT_GT (changes, 0);

    const auto peer = stereo_signals::measureWithPeer (s, 48000.0);
    EXPECT_NEAR (ref->summary.loudness, peer.integrated, 0.02); // histogram bins are 0.01 LU
    EXPECT_NEAR (ref->summary.truePeak, peer.truePeakDb, 0.2);  // both oversample four times
    EXPECT_EQ (ref->summary.width, -1.0);
    EXPECT_TRUE (ref->summary.hasTone);
    for (const auto& band : ref->summary.bands)
    {
        EXPECT_TRUE (std::isfinite (band.level));
        EXPECT_GE (band.width, 0.0);
        EXPECT_LE (band.width, 100.0);
    }
    // The 1 kHz sine is identical on both channels, the noise is not: the low-mid band holds
    // the sine's mid energy and some side, so its width sits strictly between 0 and 100.
    EXPECT_GT (ref->summary.bands[2].width, 0.0);
    EXPECT_LT (ref->summary.bands[2].width, 100.0);
}

TEST_F (ReferenceBankTest, EmptyPartMeasuresNothing)
{
    ReferenceSong song;
    song.audio = testing_support::noise (48000);
    const auto s = ReferenceBank::measure (song, { 1000, 1000 }, 48000.0);
    EXPECT_EQ (s.loudness, minusInfinity);
    EXPECT_EQ (s.truePeak, minusInfinity);
    for (const auto& band : s.bands)
    {
        EXPECT_EQ (band.level, minusInfinity);
        EXPECT_EQ (band.dynamics, 0.0);
        EXPECT_EQ (band.width, 0.0);
    }
    EXPECT_FALSE (s.hasTone);
    EXPECT_EQ (s.width, -1.0);
}

// A song with NaN samples measures exactly as the same song with silence there.
TEST_F (ReferenceBankTest, NanSamplesMeasureAsSilence)
{
    auto clean = testing_support::noise (48000 * 3, 0.5f, 2);
    for (int i = 30000; i < 40000; ++i)
        clean.setSample (0, i, 0.0f);
    auto dirty = clean;
    for (int i = 30000; i < 40000; ++i)
        dirty.setSample (0, i, std::numeric_limits<float>::quiet_NaN());

    bank.load (0, wav ("clean.wav", clean, 48000.0), {});
    bank.load (1, wav ("dirty.wav", dirty, 48000.0), {});
    settle();
    ASSERT_NE (bank.references[0], nullptr);
    ASSERT_NE (bank.references[1], nullptr);
    const auto& a = bank.references[0]->summary;
    const auto& b = bank.references[1]->summary;
    EXPECT_EQ (a.loudness, b.loudness);
    EXPECT_EQ (a.truePeak, b.truePeak);
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ (a.bands[i].level, b.bands[i].level);
        EXPECT_EQ (a.bands[i].dynamics, b.bands[i].dynamics);
    }
    EXPECT_EQ (a.tone, b.tone);
}

// A saved slot whose file was deleted, and a text file given a .wav name.
TEST_F (ReferenceBankTest, FailedReadsKeepTheWantedRowAndTellWhy)
{
    auto text = folder.getChildFile ("notes.wav");
    ASSERT_TRUE (text.replaceWithText ("not audio"));
    const auto parts = sectionParts ({ { "CHORUS", 0.5, 0.75, -1.0 } }, 0, 200.0);

    bank.load (0, folder.getChildFile ("deleted.wav"), parts);
    bank.load (1, text, {});
    settle();

    EXPECT_EQ (bank.problems[0], ReferenceBank::missing);
    EXPECT_EQ (bank.problems[1], ReferenceBank::unreadable);
    for (int s : { 0, 1 })
    {
        EXPECT_EQ (bank.references[(size_t) s], nullptr);
        EXPECT_TRUE (bank.wanted[(size_t) s].has_value());
        EXPECT_EQ (bank.busy[(size_t) s], 0);
    }
    EXPECT_EQ (bank.wanted[0]->parts.sections.size(), 1u);
    EXPECT_EQ (bank.wanted[0]->parts.seconds, 200.0);
    EXPECT_EQ (bank.handoff.published(), nullptr);

    // Loading again clears the problem.
    bank.load (1, twoPartSong ("good.wav"), {});
    EXPECT_EQ (bank.problems[1], ReferenceBank::none);
    settle();
    EXPECT_NE (bank.references[1], nullptr);
}

// Only the latest request's result is taken; every result still lowers the busy count.
TEST_F (ReferenceBankTest, StaleResultsAreDropped)
{
    const auto first = twoPartSong ("first.wav");
    const auto second = twoPartSong ("second.wav", 44100.0);

    bank.load (0, first, {});
    bank.load (0, second, {});
    EXPECT_EQ (bank.busy[0], 2);
    settle();
    ASSERT_NE (bank.references[0], nullptr);
    EXPECT_EQ (bank.references[0]->song->file, second);
    EXPECT_EQ (bank.busy[0], 0);

    // Removed while reading: the slot stays empty when the result arrives.
    bank.load (1, first, {});
    bank.remove (1);
    settle();
    EXPECT_EQ (bank.references[1], nullptr);
    EXPECT_FALSE (bank.wanted[1].has_value());
    EXPECT_EQ (bank.busy[1], 0);
    EXPECT_EQ (bank.problems[1], 0);
}

TEST_F (ReferenceBankTest, NothingIsReadUntilTheRateIsKnown)
{
    bank.rate = 0.0;
    bank.load (2, twoPartSong ("early.wav"), {});
    EXPECT_EQ (bank.busy[2], 0);
    EXPECT_EQ (bank.pool.getNumJobs(), 0);
    settle();
    EXPECT_EQ (bank.references[2], nullptr);

    bank.rate = 44100.0;
    bank.read (2);
    settle();
    ASSERT_NE (bank.references[2], nullptr);
    EXPECT_EQ (bank.references[2]->song->audio.getNumSamples(), (int) std::trunc (4 * 48000 * 44100.0 / 48000.0));
}

// Changing the active section while a read runs: the arriving song is kept and its new part
// measured, to the same figures a direct measurement of that part gives.
TEST_F (ReferenceBankTest, PartsChangedDuringReadAreMeasuredAgain)
{
    bank.load (0, twoPartSong ("song.wav"), {});
    bank.setParts (0, sectionParts ({ { "VERSE", 0.0, 0.5, 0.0 }, { "CHORUS", 0.5, 1.0, 0.0 } }, 1));
    settle();

    const auto ref = bank.references[0];
    ASSERT_NE (ref, nullptr);
    const int n = ref->song->audio.getNumSamples();
    EXPECT_EQ (ref->part, juce::Range<int> (n / 2, n));
    const auto direct = ReferenceBank::measure (*ref->song, { n / 2, n }, 48000.0);
    EXPECT_EQ (ref->summary.loudness, direct.loudness);
    EXPECT_EQ (ref->summary.truePeak, direct.truePeak);
    // The sine at 0.1 peak alone: -20 dBFS peak, far below the noise of the first half.
    EXPECT_NEAR (ref->summary.truePeak, -20.0, 0.1);

    // A trim alone keeps the measurement; a new active part measures again with the same song.
    auto trimmed = bank.wanted[0]->parts;
    trimmed.sections[1].trim = 3.0;
    bank.setParts (0, trimmed);
    EXPECT_EQ (bank.busy[0], 0);
    auto whole = trimmed;
    whole.active = -1;
    bank.setParts (0, whole);
    EXPECT_EQ (bank.busy[0], 1);
    EXPECT_EQ (bank.references[0], ref); // kept until the new result arrives
    settle();
    EXPECT_EQ (bank.references[0]->part, juce::Range<int> (0, n));
    EXPECT_EQ (bank.references[0]->song, ref->song);
}

// A file that became shorter than when its sections were made (20 s saved, 10 s now): the
// fractions double, a section past the end is dropped, an end past the song is cut to 1, and
// an active section that is gone becomes the whole song, which is then measured.
TEST_F (ReferenceBankTest, SectionsFollowAFileThatChangedLength)
{
    const double rate = 8000.0;
    bank.rate = rate;
    const auto file = wav ("short.wav", testing_support::noise ((int) (10 * rate)), rate);
    bank.load (0, file,
               sectionParts ({ { "INTRO", 0.1, 0.3, 0.0 }, { "VERSE", 0.3, 0.6, 1.0 }, { "CHORUS", 0.6, 0.9, 2.0 } }, 2, 20.0));
    settle();

    const auto& parts = bank.wanted[0]->parts;
    EXPECT_EQ (parts.seconds, 10.0);
    ASSERT_EQ (parts.sections.size(), 2u);
    EXPECT_DOUBLE_EQ (parts.sections[0].start, 0.2);
    EXPECT_DOUBLE_EQ (parts.sections[0].end, 0.6);
    EXPECT_DOUBLE_EQ (parts.sections[1].start, 0.6);
    EXPECT_DOUBLE_EQ (parts.sections[1].end, 1.0);
    EXPECT_EQ (parts.sections[1].trim, 1.0);
    EXPECT_EQ (parts.active, -1);
    ASSERT_NE (bank.references[0], nullptr);
    EXPECT_EQ (bank.references[0]->part, juce::Range<int> (0, (int) (10 * rate)));

    // A longer file halves them; the active section survives.
    bank.load (1, file, sectionParts ({ { "DROP", 0.2, 0.8, 0.0 } }, 0, 5.0));
    settle();
    EXPECT_DOUBLE_EQ (bank.wanted[1]->parts.sections[0].start, 0.1);
    EXPECT_DOUBLE_EQ (bank.wanted[1]->parts.sections[0].end, 0.4);
    EXPECT_EQ (bank.wanted[1]->parts.active, 0);
    EXPECT_EQ (bank.references[1]->part, juce::Range<int> (8000, 32000));
}

// The selected slot's reference reaches the audio thread; a replaced one is released only
// once the audio thread has moved on, by the message thread's reclaim.
TEST_F (ReferenceBankTest, HandoffPublishesTheSelectedSlot)
{
    bank.load (0, twoPartSong ("a.wav"), {});
    bank.load (1, twoPartSong ("b.wav"), {});
    settle();
    ASSERT_NE (bank.references[0], nullptr);
    ASSERT_NE (bank.references[1], nullptr);
    EXPECT_EQ (bank.handoff.acquire(), bank.references[0].get());

    bank.select (3); // holds nothing: the audio thread plays no reference
    EXPECT_EQ (bank.handoff.acquire(), nullptr);

    bank.references[1]->gain.store (1.0f);
    bank.select (1);
    EXPECT_EQ (bank.selected, 1);
    EXPECT_FLOAT_EQ (bank.references[1]->gain.load(), 0.5f);
    EXPECT_EQ (bank.handoff.acquire(), bank.references[1].get());

    // Reading slot 1 again replaces its reference; the old one stays alive for the audio thread.
    std::weak_ptr<Reference> old = bank.references[1];
    bank.load (1, twoPartSong ("c.wav"), {});
    settle();
    ASSERT_NE (bank.references[1], old.lock());
    EXPECT_FALSE (old.expired());
    EXPECT_EQ (bank.handoff.acquire(), bank.references[1].get());
    bank.handoff.acquire();
    bank.handoff.reclaim();
    EXPECT_TRUE (old.expired());

    // Removing the selected slot publishes nothing.
    bank.remove (1);
    EXPECT_EQ (bank.handoff.acquire(), nullptr);
}

// A bank's jobs stopped while a long song is being resampled: the job notices the exit request
// within a block and ends without a result, so a wait without a limit (as the bank's destructor
// makes) returns.
TEST_F (ReferenceBankTest, RunningJobsStopWhenAsked)
{
    const double rate = 8000.0;
    const auto file = wav ("long.wav", monoOf (testing_support::noise ((int) (600 * rate))), rate, 16);
    bank.load (0, file, {}); // 600 s to 48 kHz: many seconds of work
    while (bank.pool.getNumJobs() == 0 || ! bank.pool.isJobRunning (bank.pool.getJob (0)))
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    EXPECT_TRUE (bank.pool.removeAllJobs (true, -1));
    bank.handleAsyncUpdate();
    EXPECT_EQ (bank.references[0], nullptr);
}

// The choosers' pattern is built from the one list of song extensions.
TEST (ReferenceBankFiles, WildcardWritesEachExtensionAsStarDotExtension)
{
    EXPECT_EQ (ReferenceBank::extensions(), "wav;aif;aiff;flac;mp3;m4a");
    EXPECT_EQ (ReferenceBank::wildcard(), "*.wav;*.aif;*.aiff;*.flac;*.mp3;*.m4a");
    EXPECT_TRUE (juce::File ("/songs/Mix.WAV").hasFileExtension (ReferenceBank::extensions()));
    EXPECT_FALSE (juce::File ("/songs/mix.ogg").hasFileExtension (ReferenceBank::extensions()));
}
