#include "core/ListeningState.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using vandle::ListeningState;
using Play = ListeningState::Play;
using Word = ListeningState::Word;

constexpr double rate = 48000.0;
constexpr int part = 512;

vandle::TransportState stopped() { return { true, false, false, -1, 0.0 }; }
vandle::TransportState playingAt (int64_t position, double gapSeconds = 0.0) { return { true, true, false, position, gapSeconds }; }
vandle::TransportState offlineAt (int64_t position) { return { true, true, true, position, 0.0 }; }
vandle::TransportState noTransport() { return {}; }

// The listening state and an engine that is prepared but never renders: these tests follow the
// decisions only, part by part, with no audio and no analysis.
class ListeningStateTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        engine.prepare (rate);
        state.prepare();
    }

    Play run (const vandle::TransportState& t, const vandle::ComparisonOffer& offer = {},
              const vandle::CursorRequest* cursor = nullptr)
    {
        state.begin (engine);
        const auto play = state.step (engine, t, part, offer, cursor);
        state.publish (engine, t, offer, -1.0f);
        return play;
    }

    // A reference song of a second in slot 0, optionally with an active section.
    vandle::ComparisonOffer reference (uint64_t serial = 1, int64_t from = 0, int64_t to = 0) const
    {
        vandle::ComparisonOffer offer;
        offer.object = &songs[serial % 2];
        offer.available = (int64_t) rate;
        offer.from = from;
        offer.to = to;
        offer.serial = serial;
        offer.slot = 0;
        return offer;
    }

    // A place rendered for the part.
    vandle::ComparisonOffer place() const
    {
        vandle::ComparisonOffer offer;
        offer.object = &placeObject;
        offer.rendered = true;
        offer.available = part;
        return offer;
    }

    vandle::ListenEngine engine;
    ListeningState state;
    int songs[2] {};
    int placeObject = 0;
};
} // namespace

// Every change of transport (start, stop, going offline or back, a long pause in the callbacks
// while the song position stood still) moves the generation on; a jump back in the song does
// not. Plain listening without transport leaves the filters alone, with it keeps them warm.
TEST_F (ListeningStateTest, TransportChangesMoveTheGenerationOn)
{
    struct Step
    {
        const char* name;
        vandle::TransportState transport;
        int generation;
        Play play;
        bool live, playing;
    };
    const Step steps[] = {
        { "no transport", noTransport(), 0, Play::quiet, false, false },
        { "live and stopped", stopped(), 1, Play::idle, true, false },
        { "starts", playingAt (0), 2, Play::idle, true, true },
        { "plays on", playingAt (part), 2, Play::idle, true, true },
        { "jumps back", playingAt (0), 2, Play::idle, true, true },
        { "plays on after the jump", playingAt (part), 2, Play::idle, true, true },
        { "a second's pause while the song moved one part", playingAt (2 * part, 1.0), 3, Play::idle, true, true },
        { "a second's gap over which the song moved a second", playingAt (2 * part + (int64_t) rate, 1.0), 3, Play::idle, true, true },
        { "goes offline", offlineAt (0), 4, Play::quiet, true, true },
        { "stays offline", offlineAt (part), 4, Play::quiet, true, true },
        { "back in real time", playingAt (2 * part), 5, Play::idle, true, true },
        { "stops", stopped(), 6, Play::idle, true, false },
        { "transport lost", noTransport(), 7, Play::quiet, false, false },
    };
    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.name);
        EXPECT_EQ (run (s.transport), s.play);
        EXPECT_EQ (state.generation(), s.generation);
        EXPECT_EQ (state.live(), s.live);
        EXPECT_EQ (state.playing(), s.playing);
    }

    // A reset from the host counts as a change at the next part.
    state.askReset();
    run (noTransport());
    EXPECT_EQ (state.generation(), 8);
}

// A request takes effect only with the generation current and after a live real-time part;
// it is taken (and the word emptied) either way. Out-of-range values and a device without a
// filter are refused.
TEST_F (ListeningStateTest, RequestsApplyOnlyWhenCurrentAndAfterALiveRealtimePart)
{
    engine.deviceLoaded[vandle::deviceIndex (vandle::Device::phone)] = true;
    struct Case
    {
        const char* name;
        std::function<void (ListeningState&)> ask;
        bool afterLivePart;
        int source, band, field, device;
    };
    const Case cases[] = {
        { "field, current", [] (auto& s) { s.ask (vandle::Field::mono); }, true, 0, 0, 1, 0 },
        { "band, current", [] (auto& s) { s.ask (vandle::Band::top); }, true, 0, 4, 0, 0 },
        { "device with a filter", [] (auto& s) { s.ask (vandle::Device::phone); }, true, 0, 0, 0, 1 },
        { "device without a filter", [] (auto& s) { s.ask (vandle::Device::car); }, true, 0, 0, 0, 0 },
        { "TRY", [] (auto& s) { s.ask (vandle::Source::mixWithTone); }, true, 1, 0, 0, 0 },
        { "comparison with nothing to compare", [] (auto& s) { s.ask (vandle::Source::comparison); }, true, 0, 0, 0, 0 },
        { "stale field", [] (auto& s) { s.ask (vandle::Field::side, s.generation() - 1); }, true, 0, 0, 0, 0 },
        { "field from a later generation", [] (auto& s) { s.ask (vandle::Field::side, s.generation() + 1); }, true, 0, 0, 0, 0 },
        { "band past the last", [] (auto& s) { s.post (Word::band, vandle::requestWord (s.generation(), 5)); }, true, 0, 0, 0, 0 },
        { "field in the first live part", [] (auto& s) { s.ask (vandle::Field::left); }, false, 0, 0, 0, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        run (noTransport());
        run (playingAt (0));
        if (! c.afterLivePart)
            run (noTransport());
        c.ask (state);
        run (playingAt (part));
        EXPECT_EQ (state.heardSource(), c.source);
        EXPECT_EQ (state.heardBand(), c.band);
        EXPECT_EQ (state.heardField(), c.field);
        EXPECT_EQ (state.heardDevice(), c.device);
        for (const auto word : { Word::source, Word::band, Word::field, Word::device })
            EXPECT_EQ (state.word (word), 0u);

        // Stopping returns to the plain mix, even from a choice taken in the part that stops.
        c.ask (state);
        run (stopped());
        run (stopped());
        EXPECT_EQ (state.heardBand() + state.heardField() + state.heardDevice() + state.heardSource(), 0);
    }
}

// Offline, a choice is neither taken nor kept: a bounce always renders the plain mix.
TEST_F (ListeningStateTest, OfflinePartsPlayThePlainMix)
{
    run (playingAt (0));
    state.ask (vandle::Band::lowMid);
    EXPECT_EQ (run (playingAt (part)), Play::full);
    EXPECT_EQ (state.heardBand(), 2);
    EXPECT_EQ (run (offlineAt (2 * part)), Play::quiet);
    EXPECT_EQ (state.heardBand(), 0);
    state.ask (vandle::Band::lowMid);
    run (offlineAt (3 * part));
    EXPECT_EQ (state.heardBand(), 0);
}

// A place plays as the comparison, also while the host is stopped; its word stays set while
// it is heard, a stale one is cleared, and a current one that cannot play yet waits.
TEST_F (ListeningStateTest, PlaceWordsFollowTheirGeneration)
{
    run (stopped());
    run (stopped());
    const int g = state.generation();

    state.askPlace (1, g);
    run (stopped()); // nothing rendered yet: waits
    EXPECT_TRUE (state.placeAsked());
    EXPECT_EQ (state.heardSource(), 0);

    EXPECT_EQ (run (stopped(), place()), Play::full);
    EXPECT_EQ (state.heardSource(), (int) vandle::Source::comparison);
    run (stopped(), place());
    EXPECT_TRUE (state.placeAsked()) << "kept while heard";

    run (playingAt (0), place()); // the transport changes
    EXPECT_EQ (state.heardSource(), 0);
    EXPECT_FALSE (state.placeAsked());

    state.askPlace (2, g); // made before the change
    run (playingAt (part), place());
    EXPECT_FALSE (state.placeAsked());
    EXPECT_EQ (state.heardSource(), 0);
}

// The reference is heard only while the host plays; PLAY while stopped plays it from the
// cursor until the song ends, and its word is then cleared.
TEST_F (ListeningStateTest, ReferencePlaysWithTheHostOrWhileStoppedOnRequest)
{
    const auto song = reference();
    run (stopped(), song);
    run (stopped(), song);
    state.ask (vandle::Source::comparison);
    run (stopped(), song);
    EXPECT_EQ (state.heardSource(), 0) << "the reference needs the host playing";

    state.playReference (true);
    EXPECT_EQ (run (stopped(), song), Play::full);
    EXPECT_TRUE (engine.stoppedPlay);
    EXPECT_TRUE (state.referencePlayAsked()) << "kept while it plays";

    engine.stoppedPlay = false; // as the engine does when the song ends
    state.publish (engine, stopped(), song, -1.0f);
    EXPECT_FALSE (state.referencePlayAsked());

    // A word from an older generation is cleared without playing.
    state.post (Word::refPlay, vandle::requestWord (state.generation() - 1, 1));
    run (stopped(), song);
    EXPECT_FALSE (engine.stoppedPlay);
    EXPECT_FALSE (state.referencePlayAsked());
}

// Cursor requests move the reference cursor only for the song and section they were made for;
// the cursor runs on with the song while the reference is not heard, looping in its section.
TEST_F (ListeningStateTest, CursorFollowsRequestsForItsSongAndSection)
{
    const auto song = reference (1, 1000, 3000);
    run (stopped(), song);
    EXPECT_EQ (engine.cursor, 1000) << "a new song starts at its section";

    struct Case
    {
        const char* name;
        vandle::CursorRequest request;
        int64_t cursor;
    };
    const Case cases[] = {
        { "for this song and section", { 1, 1, 2000, 1000, 3000 }, 2000 },
        { "an older request", { 1, 1, 2500, 1000, 3000 }, 2000 },
        { "for another song", { 2, 7, 2500, 1000, 3000 }, 2000 },
        { "for another section", { 3, 1, 2500, 0, 48000 }, 2000 },
        { "past the song's end", { 4, 1, 99999, 1000, 3000 }, 48000 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        run (stopped(), song, &c.request);
        EXPECT_EQ (engine.cursor, c.cursor);
    }

    // Playing: the cursor starts at the section and loops within it while not heard.
    run (playingAt (0), song);
    EXPECT_EQ (engine.cursor, 1000 + part);
    for (int i = 1; i < 5; ++i)
        run (playingAt (i * part), song);
    EXPECT_EQ (engine.cursor, 1000 + (5 * part) % 2000);
    EXPECT_FLOAT_EQ (state.heardProgress(), (float) engine.cursor / 48000.0f);
}

// In resume mode a slot's song picks up where it stopped when the comparison comes back to it.
TEST_F (ListeningStateTest, ResumeModeReturnsToWhereASlotStopped)
{
    state.setReferenceStart (1);
    const auto song = reference (1);
    run (stopped(), song);
    const vandle::CursorRequest request { 1, 1, 5000, 0, 0 };
    run (stopped(), song, &request);
    ASSERT_EQ (engine.cursor, 5000);
    run (stopped(), place());
    EXPECT_EQ (engine.cursor, 0);
    run (stopped(), song);
    EXPECT_EQ (engine.cursor, 5000);

    state.setReferenceStart (0);
    run (stopped(), place());
    run (stopped(), song);
    EXPECT_EQ (engine.cursor, 0);
}
