/*
 * Checks what reaches the RELEASE panel: level lanes built from loudness tenths, whether a report
 * can be saved, when a stop hands the recording to the encoder, and how ReleaseFeed puts it
 * together. The first three tests use hand-made tenths, packed states and tick numbers. The last
 * two play a sine into a real analyser and wait for framesTaken to reach framesPut before they
 * look. A generation number ties the recording, the encoder's results and the encoded stretch
 * together.
 */
#include "editor/ReleaseFeed.h"

#include "analysis/MixAnalyser.h"
#include "analysis/ReleaseEncoder.h"
#include "checkrelease/ReleasePanel.h"
#include "core/PluginProcessor.h"
#include "support/Signals.h"
#include "uikit/UiTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace
{
using Tenth = vandle::SongLoudness::Tenth;

// Marks the tenths from "from" up to but not including "to" as heard; the others keep their
// defaults and count as unheard. The right peak is half the left, so the left is the larger unless
// a test changes it.
std::vector<Tenth> heard (std::size_t count, std::size_t from, std::size_t to, float peak)
{
    std::vector<Tenth> t (count);
    for (auto i = from; i < to; ++i)
    {
        t[i].pass = 1;
        t[i].peak = { peak, peak * 0.5f };
    }
    return t;
}
} // namespace

TEST (ReleaseLanes, HeardStretchColumnsAndScale)
{
    // Reused by all the cases, so each build has to replace what the one before left, also when
    // the new result is shorter or empty.
    vandle::ReleaseLanes lanes;

    // Heard from 12.3 s to the end of 47.9 s, one loud tenth and a gap inside.
    auto t = heard (144000, 123, 480, 0.25f);
    // The loudest tenth of the stretch and, unlike the others, loudest on the right. It sets the
    // scale, so an ordinary tenth becomes 0.25 / 0.5 = 0.5.
    t[300].peak = { 0.1f, 0.5f };
    t[200].pass = 0;
    vandle::buildReleaseLanes (t.data(), t.size(), lanes);
    // 123 and 480 tenths are 12.3 s and 48.0 s, the end being that of the last heard tenth. The
    // stretch has 480 - 123 = 357 tenths and gets a column for each; the other tenths of the four
    // hours take no space.
    EXPECT_DOUBLE_EQ (lanes.from, 12.3);
    EXPECT_DOUBLE_EQ (lanes.to, 48.0);
    ASSERT_EQ (lanes.levels.size(), 357u);
    EXPECT_FLOAT_EQ (*std::max_element (lanes.levels.begin(), lanes.levels.end()), 1.0f);
    EXPECT_FLOAT_EQ (lanes.levels[300 - 123], 1.0f);
    EXPECT_FLOAT_EQ (lanes.levels[0], 0.5f) << "the larger of the two channels, over the loudest";
    EXPECT_EQ (lanes.levels[200 - 123], 0.0f) << "an unheard tenth inside the stretch";

    // 2,048 tenths: 1024 columns of two tenths each.
    t = heard (4000, 1000, 3048, 0.5f);
    // A column keeps the larger of its two tenths: an average would give 0.75 here. This peak also
    // sets the scale, so the rest stay at 0.5.
    t[1001].peak = { 1.0f, 0.0f };
    vandle::buildReleaseLanes (t.data(), t.size(), lanes);
    ASSERT_EQ (lanes.levels.size(), 1024u);
    EXPECT_FLOAT_EQ (lanes.levels[0], 1.0f) << "tenths 1000 and 1001 share the first column";
    EXPECT_FLOAT_EQ (lanes.levels[1], 0.5f);

    // Nothing heard, and heard but silent.
    t = heard (100, 0, 0, 0.0f);
    vandle::buildReleaseLanes (t.data(), t.size(), lanes);
    EXPECT_EQ (lanes.from, 0.0);
    EXPECT_EQ (lanes.to, 0.0);
    EXPECT_TRUE (lanes.levels.empty());
    // The stretch is kept although its loudest peak is 0. Scaling by that peak would give NaN,
    // which would fail the comparison with plain zeros.
    t = heard (100, 10, 20, 0.0f);
    vandle::buildReleaseLanes (t.data(), t.size(), lanes);
    EXPECT_EQ (lanes.levels, std::vector<float> (10, 0.0f));
}

TEST (ReleaseFeed, SaveReportFollowsTheReleaseState)
{
    const struct
    {
        std::uint32_t state;
        bool enabled;
    } cases[] = { { ReleasePanel::ready, true },        { ReleasePanel::notMeasured, false },
                  { ReleasePanel::hostPlaying, false }, { ReleasePanel::encoding, false },
                  { ReleasePanel::noBounce, true } };
    for (const auto& c : cases)
    {
        // The state sits in the upper 32 bits and the check bits in the lower. It is widened
        // before the shift, as shifting a 32-bit value by 32 is undefined.
        SCOPED_TRACE (c.state);
        // Failing export checks in the low half never disable it.
        EXPECT_EQ (vandle::canSaveReport (((std::uint64_t) c.state << 32) | 0x5u), c.enabled);
    }
}

TEST (ReleaseHandOff, AStopHandsOverOnceTheAnalysisHasTakenThePlayedFrames)
{
    // The arguments are whether the host plays, the tick number, the frames written and the frames
    // taken. The object remembers earlier ticks, so the calls form one timeline and cannot be
    // reordered.
    vandle::ReleaseHandOff h;
    EXPECT_FALSE (h.due (false, 1, 0, 0)) << "stopped from the start: only the 30-tick check";
    EXPECT_TRUE (h.due (false, 30, 0, 0));

    for (int n = 31; n < 40; ++n)
        EXPECT_FALSE (h.due (true, n, n * 100, 0)) << "never while the host plays";

    // The first tick after the stop: 4000 frames are written, the analysis has taken 3000.
    EXPECT_FALSE (h.due (false, 40, 4000, 3000));
    // The goal stays at the 4000 frames written when the stop was first seen. If it moved to 4100
    // with the later writes, a host that keeps sending audio while stopped could hold the
    // hand-over off for good.
    EXPECT_FALSE (h.due (false, 41, 4100, 3900)) << "waits for what was written when the stop was seen";
    EXPECT_TRUE (h.due (false, 42, 4200, 4000));
    EXPECT_FALSE (h.due (false, 43, 4300, 4300)) << "the stop hands over once";
    EXPECT_FALSE (h.due (false, 59, 5000, 5000));
    EXPECT_TRUE (h.due (false, 60, 5000, 5000)) << "then every 30th tick while stopped";

    // A 30th tick that falls inside the wait does not hand over early.
    EXPECT_FALSE (h.due (true, 61, 6000, 5000));
    // Tick 90 is a multiple of 30 but also the first one after the stop, with 5500 of 6000 frames
    // taken. The wait comes first, and tick 91 hands over as soon as the 6000 are in.
    EXPECT_FALSE (h.due (false, 90, 6000, 5500));
    EXPECT_TRUE (h.due (false, 91, 6100, 6000));
}

TEST (ReleaseHandOff, TheSameRecordingIsNeverHandedTwice)
{
    constexpr double rate = 48000.0;
    MixAnalyser analyser;
    analyser.prepare (rate);
    int encodings = 0;
    // The encode step returns no song, so no real encoding is needed. The encoder is declared
    // after the counter its callback writes to, so it is destroyed first.
    release::Encoder encoder ([&] (int, const std::vector<float>&, const vandle::CancelTest&) {
        ++encodings;
        return std::optional<vandle::EncodedSong> {};
    });

    // Holds the generation last handed over. handOffRecording compares with it and updates it, so
    // the caller has to pass the same variable each time.
    std::uint64_t handed = 0;
    EXPECT_FALSE (vandle::handOffRecording (analyser, encoder, handed)) << "nothing recorded";

    // Lengths must be multiples of the 480-frame block. The wait gives up after 5000 sleeps
    // without failing, so the caller checks the frame counts itself.
    const auto play = [&] (int64_t from, int frames) {
        const auto audio = testing_support::sine (440.0, rate, frames, 0.25f);
        const float* mix[2] = { audio.getReadPointer (0), audio.getReadPointer (1) };
        for (int done = 0; done < frames; done += 480)
            analyser.write (mix, mix, 480, { from + done, true, true, false }, false);
        for (int i = 0; i < 5000 && analyser.framesTaken.load() < analyser.framesPut.load(); ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    };
    play (0, (int) rate * 2 + 4800);
    ASSERT_EQ (analyser.framesTaken.load(), analyser.framesPut.load());
    ASSERT_TRUE (analyser.canRemember());

    EXPECT_TRUE (vandle::handOffRecording (analyser, encoder, handed));
    EXPECT_EQ (handed, analyser.recordingGeneration());
    EXPECT_TRUE (encoder.isRunning()) << "the first hand-off starts the encoder's thread";
    {
        // The encoder's thread is running by now, so its results are read under its lock.
        const juce::ScopedLock sl (encoder.lock);
        EXPECT_EQ (encoder.results.generation, handed);
    }
    EXPECT_FALSE (vandle::handOffRecording (analyser, encoder, handed)) << "same recording";

    // Starts at 5 s, leaving a hole after the first 2.1 s, and runs to 6 s, which is why the
    // stretch handed over has to reach at least 6.0.
    play ((int64_t) rate * 5, (int) rate);
    const auto before = handed;
    vandle::EncodedStretch stretch;
    EXPECT_TRUE (vandle::handOffRecording (analyser, encoder, handed, &stretch)) << "the recording changed";
    EXPECT_GT (handed, before);
    // The seconds of the mix that went over, named by the generation the results will carry.
    const auto mix = analyser.snapshot();
    ASSERT_NE (mix, nullptr);
    EXPECT_EQ (stretch.generation, mix->generation);
    EXPECT_DOUBLE_EQ (stretch.from, (double) mix->first / rate);
    EXPECT_DOUBLE_EQ (stretch.to, (double) mix->end / rate);
    EXPECT_GE (stretch.to, 6.0);
}

// The feed copies the song's figures and the encoder's results; the lanes follow the song
// records while RELEASE is shown and are not rebuilt while the records stay as they are.
TEST (ReleaseFeed, LanesFollowTheSongRecordsOnlyWhileShown)
{
    uitest::needGui();
    constexpr double rate = 48000.0;
    VandleProcessor processor;
    processor.analyser.prepare (rate);
    ReleasePanel panel (processor);
    vandle::ReleaseFeed feed;

    const auto play = [&] (int64_t from, int frames) {
        const auto audio = testing_support::sine (440.0, rate, frames, 0.25f);
        const float* mix[2] = { audio.getReadPointer (0), audio.getReadPointer (1) };
        for (int done = 0; done < frames; done += 480)
            processor.analyser.write (mix, mix, 480, { from + done, true, true, false }, false);
        for (int i = 0; i < 5000 && processor.analyser.framesTaken.load() < processor.analyser.framesPut.load(); ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    };
    play (0, (int) rate);

    // One second played gives ten tenths and ten columns. The sine is steady, so a middle column
    // is as loud as the loudest and reads 1.0.
    feed.feed (panel, processor, processor.analyser.read(), true);
    EXPECT_DOUBLE_EQ (panel.from, 0.0);
    EXPECT_DOUBLE_EQ (panel.to, 1.0);
    ASSERT_EQ (panel.levels.size(), 10u);
    EXPECT_FLOAT_EQ (panel.levels[5], 1.0f);

    // Same records: the lanes are left as they are (a marker survives).
    panel.levels[5] = 0.5f;
    feed.feed (panel, processor, processor.analyser.read(), true);
    EXPECT_FLOAT_EQ (panel.levels[5], 0.5f);

    // Hidden: not built, even though the records grew; shown again: built at once.
    play ((int64_t) rate, (int) rate);
    // The columns still cover one second although the records now hold two. The feed has to notice
    // the growth when next shown, even though it was already fed these records while hidden.
    feed.feed (panel, processor, processor.analyser.read(), false);
    EXPECT_EQ (panel.levels.size(), 10u);
    feed.feed (panel, processor, processor.analyser.read(), true);
    EXPECT_EQ (panel.levels.size(), 20u);
    EXPECT_DOUBLE_EQ (panel.to, 2.0);

    // The encoded stretch reaches the panel only with the results of the mix it belongs to.
    std::uint64_t handed = 0;
    vandle::EncodedStretch stretch;
    ASSERT_TRUE (vandle::handOffRecording (processor.analyser, processor.encoder, handed, &stretch));
    // Fed as hidden, yet the results and the encoded stretch still arrive: being shown matters
    // only for the lanes.
    feed.feed (panel, processor, processor.analyser.read(), false, stretch);
    EXPECT_EQ (panel.results.generation, stretch.generation);
    EXPECT_DOUBLE_EQ (panel.encodedFrom, stretch.from);
    EXPECT_DOUBLE_EQ (panel.encodedTo, stretch.to);
    // A stretch one generation behind the results belongs to another mix. The panel's figures go
    // back to 0 instead of keeping those of the feed before.
    auto older = stretch;
    older.generation -= 1;
    feed.feed (panel, processor, processor.analyser.read(), false, older);
    EXPECT_DOUBLE_EQ (panel.encodedFrom, 0.0);
    EXPECT_DOUBLE_EQ (panel.encodedTo, 0.0);
}
