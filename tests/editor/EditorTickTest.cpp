#include "editor/VandleEditor.h"

#include "support/Drain.h"
#include "support/LiveProcessor.h"
#include "support/Signals.h"
#include "uikit/UiTest.h"

#include <gtest/gtest.h>

namespace
{
using testing_support::LiveProcessor;

// Plays `seconds` of a quiet sine.
void play (LiveProcessor& live, double seconds)
{
    live.play (testing_support::sine (440.0, LiveProcessor::rate, (int) (seconds * LiveProcessor::rate), 0.25f));
}

// Runs the editor's timer `count` times, as the message loop would.
void tick (VandleEditor& editor, int count)
{
    for (int i = 0; i < count; ++i)
        editor.timerCallback();
}
} // namespace

// 120 ticks (two seconds) of a stopped host, counted step by step: the opening tick and 119
// more, so the tick numbers run 1 to 120. The scan runs at the first tick and then every 60th,
// every 15th while CHECK shows in the full window; the small window only scans and repaints.
TEST (EditorTick, CadencesOverTwoSecondsInEachWindowAndTab)
{
    uitest::needGui();
    struct Case
    {
        const char* name;
        bool mini;
        int room;
        vandle::TickCounts expected;
    };
    // Common to every full window: results, feed and hidden upkeep at 10 and 4 Hz, the hand-off
    // at each 30th tick, the pill laid out once (its idle text never changes here) and the three
    // hidden tabs' backgrounds pre-drawn once each.
    const Case cases[] = {
        { "METERS", false, 0,
          { .ticks = 120, .scans = 3, .tabResults = 20, .instrumentUpdates = 120, .referenceUpkeeps = 8,
            .handOffsDue = 4, .releaseFeeds = 20, .pillLayouts = 1, .layerPreDraws = 3 } },
        { "CHECK", false, 1,
          { .ticks = 120, .scans = 9, .tabResults = 20, .checkLive = 120, .referenceUpkeeps = 8,
            .handOffsDue = 4, .releaseFeeds = 20, .pillLayouts = 1, .layerPreDraws = 3 } },
        { "REFERENCE", false, 2,
          { .ticks = 120, .scans = 3, .tabResults = 20, .referenceUpkeeps = 120, .handOffsDue = 4,
            .releaseFeeds = 20, .pillLayouts = 1, .layerPreDraws = 3 } },
        { "RELEASE", false, 3,
          { .ticks = 120, .scans = 3, .tabResults = 20, .referenceUpkeeps = 8, .handOffsDue = 4,
            .releaseFeeds = 120, .pillLayouts = 1, .layerPreDraws = 3 } },
        { "small, METERS kept", true, 0, { .ticks = 120, .scans = 3, .miniRepaints = 20 } },
        { "small, CHECK kept", true, 1, { .ticks = 120, .scans = 3, .miniRepaints = 20 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        VandleProcessor p;
        p.view.room = c.room;
        p.view.mini = c.mini;
        VandleEditor editor (p); // its opening tick is the first
        editor.canvasScale = 1.0f; // as after a first paint, so the layers can be pre-drawn
        tick (editor, 119);
        const auto& got = editor.counts;
        EXPECT_EQ (got, c.expected) << "ticks " << got.ticks << ", scans " << got.scans << ", small repaints "
                                    << got.miniRepaints << ", results " << got.tabResults << ", check "
                                    << got.checkLive << ", instruments " << got.instrumentUpdates << ", reference "
                                    << got.referenceUpkeeps << ", hand-offs " << got.handOffsDue << "/"
                                    << got.handOvers << ", release " << got.releaseFeeds << ", pill "
                                    << got.pillLayouts << ", layers " << got.layerPreDraws;
    }
}

// A tab click fills the new tab at once; the small window stops the full window's work and
// going back resumes it at the next tick.
TEST (EditorTick, ATabClickTicksAtOnceAndTheFullWindowResumes)
{
    uitest::needGui();
    VandleProcessor p;
    VandleEditor editor (p);
    ASSERT_EQ (p.view.room, 0);

    editor.tabs.onChange (1);
    EXPECT_EQ (editor.counts.ticks, 2);
    EXPECT_EQ (editor.counts.checkLive, 1) << "CHECK is filled by the click's own tick";

    editor.setMini (true);
    const auto before = editor.counts;
    tick (editor, 12);
    EXPECT_EQ (editor.counts.checkLive, before.checkLive);
    EXPECT_EQ (editor.counts.tabResults, before.tabResults);
    EXPECT_EQ (editor.counts.releaseFeeds, before.releaseFeeds);
    EXPECT_EQ (editor.counts.miniRepaints, before.miniRepaints + 2);

    editor.setMini (false);
    tick (editor, 1);
    EXPECT_EQ (editor.counts.checkLive, before.checkLive + 1);
}

// While CHECK shows, the tick lights the problems the song is in, moves the play line and
// keeps HEAR IT in step; with the host stopped nothing is lit and there is no line.
TEST (EditorTick, CheckTabLiveStateFollowsTheSongTime)
{
    uitest::needGui();
    LiveProcessor live;
    live.p.view.room = 1;
    VandleEditor editor (live.p);
    editor.setSize (1080, 790);
    play (live, 0.1);
    ASSERT_TRUE (testing_support::drainAnalysis (live.p.analyser));

    auto& c = editor.checkPanel;
    ASSERT_EQ (c.getWidth(), 1048);
    vandle::Problem drop;
    drop.kind = vandle::ProblemKind::mixDropsInMono;
    drop.value = -6.0;
    drop.at = 10.0;
    drop.regions = { { 10.0, 20.0 } };
    c.problems = { drop };
    c.firstSecond = 0;
    c.endSecond = 60;
    c.selected = 0;
    c.hearing = true; // a hearing the panel started, whose place has since ended
    c.hearingKind = (int) drop.kind;

    // The screen is 1046 - 176 = 870 units wide for 60 seconds.
    const struct
    {
        double songTime;
        bool lit;
        float playX;
    } times[] = { { 15.0, true, 161.0f + 870.0f * 15.0f / 60.0f }, { 20.0, false, 161.0f + 870.0f * 20.0f / 60.0f },
                  { 60.0, false, 161.0f + 870.0f }, { 60.5, false, -1.0f } };
    for (const auto& t : times)
    {
        SCOPED_TRACE (t.songTime);
        live.p.analyser.songTime.store (t.songTime);
        tick (editor, 1);
        EXPECT_EQ (c.lit, std::vector<bool> { t.lit });
        EXPECT_FLOAT_EQ (c.playX, t.playX);
        EXPECT_TRUE (c.hearIt.isVisible());
        EXPECT_TRUE (c.hearIt.isEnabled()) << "the host plays live";
        EXPECT_FALSE (c.hearIt.getToggleState());
        EXPECT_FALSE (c.hearing) << "no place is asked for any more";
    }

    live.stop();
    ASSERT_TRUE (testing_support::drainAnalysis (live.p.analyser));
    live.p.analyser.songTime.store (15.0);
    tick (editor, 1);
    EXPECT_EQ (c.lit, std::vector<bool> { false });
    EXPECT_EQ (c.playX, -1.0f);

    c.problems.clear();
    tick (editor, 1);
    EXPECT_TRUE (c.lit.empty());
    EXPECT_FALSE (c.hearIt.isVisible()) << "no problems, no HEAR IT";
}

// The host plays, then stops: the stop hands the recording to the encoder once, at the first
// tick that finds the analysis caught up, and the later 30-tick checks find nothing new.
TEST (EditorTick, AStopHandsTheRecordingOverOnce)
{
    uitest::needGui();
    LiveProcessor live;
    VandleEditor editor (live.p);

    play (live, 3.0);
    tick (editor, 40);
    EXPECT_EQ (editor.counts.handOffsDue, 0) << "never while the host plays";

    live.stop();
    ASSERT_TRUE (testing_support::drainAnalysis (live.p.analyser));
    tick (editor, 1);
    EXPECT_EQ (editor.counts.handOffsDue, 1) << "the first tick after the stop";
    ASSERT_EQ (editor.counts.handOvers, 1);
    const auto generation = live.p.analyser.recordingGeneration();
    EXPECT_EQ (editor.releaseHandOff.handedGeneration, generation);
    {
        const juce::ScopedLock sl (live.p.encoder.lock);
        EXPECT_EQ (live.p.encoder.results.generation, generation);
    }

    tick (editor, 120);
    EXPECT_EQ (editor.counts.handOffsDue, 5) << "every 30th tick while stopped";
    EXPECT_EQ (editor.counts.handOvers, 1) << "the same recording is never handed twice";
}
