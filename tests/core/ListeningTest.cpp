#include "core/PluginProcessor.h"
#include "SongPlayer.h"
#include "support/AllocationCounter.h"
#include "support/ProcessorAccess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <thread>

namespace
{
constexpr double rate = 48000.0;
constexpr int part = 512;
constexpr int fiveMs = 240; // frames at 48 kHz

// A recorded mix of `seconds` whole seconds whose frames carry a slow sine, so any frame can be
// checked against the value it should have.
std::shared_ptr<EarlierMix const> recordedMix (int seconds)
{
    auto mix = std::make_shared<EarlierMix>();
    mix->samplesPerSecond = (int) rate;
    std::vector<float> frames (2 * (size_t) rate);
    for (int s = 0; s < seconds; ++s)
    {
        for (int i = 0; i < (int) rate; ++i)
        {
            const double t = (double) (s * (int) rate + i) / rate;
            frames[2 * (size_t) i] = (float) (0.5 * std::sin (2.0 * M_PI * 3.0 * t));
            frames[2 * (size_t) i + 1] = (float) (0.25 * std::sin (2.0 * M_PI * 3.0 * t));
        }
        mix->seconds.push_back (MixSecond::of (frames.data(), (int) rate, 0, (int) rate));
    }
    mix->end = (int64_t) seconds * (int64_t) rate;
    mix->held = mix->end;
    return mix;
}

float recordedAt (const EarlierMix& mix, int64_t frame, int channel)
{
    float l = 0.0f, r = 0.0f;
    mix.frameAt (frame, l, r);
    return channel == 0 ? l : r;
}

// A reference song whose left channel rises from 0 to 0.5 over the song, so the sample heard
// tells where the cursor stood.
std::shared_ptr<Reference> rampReference (int frames, juce::Range<int> section, uint64_t serial)
{
    auto song = std::make_shared<ReferenceSong>();
    song->audio.setSize (2, frames);
    for (int i = 0; i < frames; ++i)
    {
        song->audio.setSample (0, i, 0.5f * (float) i / (float) frames);
        song->audio.setSample (1, i, 0.25f);
    }
    song->serial = serial;
    song->seconds = frames / rate;
    return std::make_shared<Reference> (song, 0, section, Summary::empty());
}

class Listening : public ::testing::Test
{
public:
    void SetUp() override
    {
        p.setPlayHead (&head);
        head.rate = rate;
        p.prepareToPlay (rate, part);
    }

    // One host block of `frames` frames whose left and right input come from the functions;
    // the output is kept in `out`. The song position advances while the host plays.
    void block (int frames = part)
    {
        out.setSize (2, frames);
        for (int i = 0; i < frames; ++i)
        {
            out.setSample (0, i, inLeft (head.positionSamples + i));
            out.setSample (1, i, inRight (head.positionSamples + i));
        }
        juce::MidiBuffer midi;
        p.processBlock (out, midi);
        if (head.isPlaying)
            head.positionSamples += frames;
    }

    uint64_t word (int value) const { return vandle::requestWord (p.generation(), value); }

    VandleProcessor p;
    host::HostPlayHead head;
    juce::AudioBuffer<float> out;
    std::function<float (int64_t)> inLeft = [] (int64_t) { return 0.0f; };
    std::function<float (int64_t)> inRight = [] (int64_t) { return 0.0f; };
};

float largestStep (const juce::AudioBuffer<float>& b, int channel, float& previous)
{
    float largest = 0.0f;
    for (int i = 0; i < b.getNumSamples(); ++i)
    {
        largest = std::max (largest, std::abs (b.getSample (channel, i) - previous));
        previous = b.getSample (channel, i);
    }
    return largest;
}
} // namespace

// A pure side signal heard in MONO is silence: the request must take effect within 5 ms of the
// part that takes it, glide there without a click, and be ignored when stale or offline.
TEST_F (Listening, FieldRequestSwitchesWithin5msWithoutAClickOnlyWhenCurrentAndRealtime)
{
    inLeft = [] (int64_t f) { return (float) (0.5 * std::sin (2.0 * M_PI * 100.0 * (double) f / rate)); };
    inRight = [this] (int64_t f) { return -inLeft (f); };

    struct Case
    {
        const char* name;
        bool offline;
        bool stale;
        bool switches;
    };
    const Case cases[] = {
        { "current, playing in real time", false, false, true },
        { "stale generation", false, true, false },
        { "offline bounce", true, false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        p.setNonRealtime (c.offline);
        head.isPlaying = true;
        head.positionSamples = 0;
        block();
        block();
        p.listeningState().post (vandle::ListeningState::Word::field, vandle::requestWord (p.generation() - (c.stale ? 1 : 0), (int) vandle::Field::mono));
        float previous = out.getSample (0, part - 1);
        block();
        // A 100 Hz sine of 0.5 moves at most 0.0066 a sample; the 5 ms glide adds 0.5 / 240.
        EXPECT_LT (largestStep (out, 0, previous), 0.012f);
        for (int i = fiveMs; i < part; ++i)
            if (c.switches)
                ASSERT_NEAR (out.getSample (0, i), 0.0f, 1.0e-6f) << i;
            else
                ASSERT_EQ (out.getSample (0, i), inLeft (head.positionSamples - part + i)) << i;
        EXPECT_EQ (p.heardField(), c.switches ? 1 : 0);
        EXPECT_EQ (p.listeningState().word (vandle::ListeningState::Word::field), 0u) << "taken either way";

        // Stopping the host returns to the plain mix; without transport it fades, never jumps.
        head.isPlaying = false;
        block();
        EXPECT_EQ (p.heardField(), 0);
    }
}

// Band and device requests go through the same path; a device that is heard is held below
// -1 dBFS and a device that has no filter is refused.
TEST_F (Listening, BandAndDeviceRequestsTakeEffectAndUnloadedDevicesAreRefused)
{
    inLeft = inRight = [] (int64_t f) { return (float) (0.9 * std::sin (2.0 * M_PI * 2000.0 * (double) f / rate)); };
    head.isPlaying = true;
    block();
    p.listeningState().post (vandle::ListeningState::Word::band, word ((int) vandle::Band::highMid));
    p.listeningState().post (vandle::ListeningState::Word::device, word ((int) vandle::Device::phone));
    for (int i = 0; i < 20; ++i)
        block();
    EXPECT_EQ (p.heardBand(), 3);
    ASSERT_TRUE (ProcessorTestAccess::engine (p).deviceLoaded[0]);
    EXPECT_EQ (p.heardDevice(), 1);
    EXPECT_LE (out.getMagnitude (0, part), 0.8912509f + 1.0e-6f);

    ProcessorTestAccess::engine (p).deviceLoaded[2] = false; // as if the CAR table had not parsed
    p.listeningState().post (vandle::ListeningState::Word::device, word ((int) vandle::Device::car));
    block();
    EXPECT_EQ (p.heardDevice(), 1);
    EXPECT_EQ (p.listeningState().word (vandle::ListeningState::Word::device), 0u);
}

// A device whose response yields no usable filter is never loaded, so asking for it is
// refused and the mix plays on untouched instead of turning to NaN.
TEST_F (Listening, ADeviceWithoutAUsableFilterIsRefused)
{
    p.deviceResponses[0] = vandle::PlaceResponse::parse ("20 -5000\n20000 -5000\n");
    ASSERT_TRUE (p.deviceResponses[0].has_value());
    p.prepareToPlay (rate, part);
    EXPECT_FALSE (p.deviceFilters[0].has_value());
    EXPECT_FALSE (ProcessorTestAccess::engine (p).deviceLoaded[0]);
    EXPECT_TRUE (ProcessorTestAccess::engine (p).deviceLoaded[1]);

    inLeft = inRight = [] (int64_t f) { return (float) (0.5 * std::sin (2.0 * M_PI * 440.0 * (double) f / rate)); };
    head.isPlaying = true;
    block();
    p.listeningState().post (vandle::ListeningState::Word::device, word ((int) vandle::Device::phone));
    for (int i = 0; i < 4; ++i)
    {
        block();
        for (int n = 0; n < part; ++n)
            ASSERT_EQ (out.getSample (0, n), inLeft (head.positionSamples - part + n)) << n;
    }
    EXPECT_EQ (p.heardDevice(), 0);
    EXPECT_EQ (p.listeningState().word (vandle::ListeningState::Word::device), 0u);
}

// The earlier mix is read at the host's song position, including after a jump.
TEST_F (Listening, EarlierMixPlaysInStepWithTheHostPosition)
{
    const auto mix = recordedMix (3);
    p.earlier = mix;
    p.earlierHandoff.publish (mix);
    p.againstEarlier = true;
    head.isPlaying = true;
    block();
    p.listeningState().post (vandle::ListeningState::Word::source, word ((int) vandle::Source::comparison));
    block();
    block();
    ASSERT_EQ (p.heardSource(), 2);

    for (const int64_t jumpTo : { (int64_t) -1, (int64_t) 70000 })
    {
        if (jumpTo >= 0)
        {
            head.positionSamples = jumpTo;
            // The old sound decays with a 5 ms time constant while the new one fades in.
            for (int b = 0; b < 4; ++b)
                block();
        }
        for (int b = 0; b < 4; ++b)
        {
            const int64_t at = head.positionSamples;
            block();
            for (int i = 0; i < part; ++i)
            {
                ASSERT_NEAR (out.getSample (0, i), recordedAt (*mix, at + i, 0), 1.0e-4f) << at + i;
                ASSERT_NEAR (out.getSample (1, i), recordedAt (*mix, at + i, 1), 1.0e-4f) << at + i;
            }
        }
        EXPECT_NEAR (p.heardProgress(), (float) (head.positionSamples - part) / (float) mix->end, 1.0e-6f);
    }
}

// A problem place plays while the host is stopped, loops its stretch, and ends when the mix
// is asked for again.
TEST_F (Listening, PlacePlaysLoopsAndEnds)
{
    const auto mix = recordedMix (2);
    block(); // live and stopped
    ASSERT_TRUE (p.live());
    EXPECT_FALSE (p.hearPlaceIn (mix, rate, 5.0, 6.0, "outside")) << "wholly outside the recording";
    ASSERT_TRUE (p.hearPlaceIn (mix, rate, 1.5, 9.0, "Clipped samples"));
    const auto* place = p.placeHandoff.published().get();
    ASSERT_EQ (place->start, 72000);
    ASSERT_EQ (place->end, 96000) << "cut to the recording";

    std::vector<float> heard;
    for (int b = 0; b < 100; ++b) // a little over two loops of 0.5 s
    {
        block();
        for (int i = 0; i < part; ++i)
            heard.push_back (out.getSample (0, i));
    }
    EXPECT_EQ (p.heardSource(), 2);
    EXPECT_NE (p.listeningState().word (vandle::ListeningState::Word::place), 0u);
    // The first frames of the part that took the request fade in; then the stretch plays as it
    // was recorded, until the loop comes back to its start.
    for (size_t k = fiveMs; k < 24000; ++k)
        ASSERT_NEAR (heard[k], recordedAt (*mix, 72000 + (int64_t) k, 0), 1.0e-6f) << k;
    // The second time round, once the 5 ms wrap has faded, plays the stretch again.
    for (size_t k = 24000 + 10 * fiveMs; k < 48000; ++k)
        ASSERT_NEAR (heard[k], recordedAt (*mix, 72000 + (int64_t) k - 24000, 0), 2.0e-3f) << k;

    p.listenTo (vandle::Source::mix);
    EXPECT_EQ (p.listeningState().word (vandle::ListeningState::Word::place), 0u);
    block();
    block();
    EXPECT_EQ (p.heardSource(), 0);
    for (int i = 0; i < part; ++i)
        ASSERT_EQ (out.getSample (0, i), 0.0f);
}

// The reference plays its section and loops it with a fade at each end, so it never clicks.
TEST_F (Listening, ReferencePlaysAndLoopsItsSection)
{
    const int frames = 48000;
    const juce::Range<int> section (9600, 14400);
    p.bank.handoff.publish (rampReference (frames, section, 7));
    head.isPlaying = true;
    block();
    p.listeningState().post (vandle::ListeningState::Word::source, word ((int) vandle::Source::comparison));
    block();
    float previous = out.getSample (0, part - 1);
    float largest = 0.0f, highest = 0.0f;
    int nearSilence = 0;
    for (int b = 0; b < 40; ++b) // four loops of 0.1 s
    {
        block();
        largest = std::max (largest, largestStep (out, 0, previous));
        ASSERT_GE (ProcessorTestAccess::engine (p).cursor, section.getStart());
        ASSERT_LT (ProcessorTestAccess::engine (p).cursor, section.getEnd());
        for (int i = 0; i < part; ++i)
        {
            const float x = out.getSample (0, i);
            highest = std::max (highest, x);
            nearSilence += x < 0.01f ? 1 : 0;
        }
    }
    const float perFrame = 0.5f / (float) frames;
    EXPECT_LT (highest, perFrame * (float) section.getEnd());
    // The fades ramp from 0 to the section's level over 5 ms: steps of level / 240.
    EXPECT_LT (largest, perFrame * (float) section.getEnd() / (float) fiveMs * 1.5f);
    EXPECT_GT (nearSilence, 0) << "each wrap fades through silence";
    EXPECT_GE (p.heardProgress(), (float) section.getStart() / frames);
    EXPECT_LT (p.heardProgress(), (float) section.getEnd() / frames);

    // A jump back in the host restarts the section.
    ProcessorTestAccess::engine (p).cursor = 13000;
    head.positionSamples = 0;
    block();
    EXPECT_LT (ProcessorTestAccess::engine (p).cursor, section.getStart() + part + 1);
}

// With the host stopped, the play button plays the song: to its end (and then stops) without
// looping, or round its section with looping.
TEST_F (Listening, ReferencePlaysWhileStopped)
{
    const int frames = 4800;
    struct Case
    {
        const char* name;
        bool loop;
        juce::Range<int> section;
        bool stillPlaying;
    };
    const Case cases[] = {
        { "to the end of the song", false, { 0, frames }, false },
        { "round its section", true, { 1200, 2400 }, true },
    };
    uint64_t serial = 10;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        p.listeningState().setReferenceLoop (c.loop);
        p.bank.handoff.publish (rampReference (frames, c.section, ++serial));
        head.isPlaying = false;
        block();
        p.listeningState().post (vandle::ListeningState::Word::refPlay, word (1));
        float energy = 0.0f;
        for (int b = 0; b < 30; ++b)
        {
            block();
            energy += out.getRMSLevel (0, 0, part);
        }
        EXPECT_GT (energy, 0.0f);
        EXPECT_EQ (ProcessorTestAccess::engine (p).stoppedPlay, c.stillPlaying);
        EXPECT_EQ (p.listeningState().word (vandle::ListeningState::Word::refPlay) != 0, c.stillPlaying) << "cleared once the song has ended";
        if (! c.stillPlaying)
        {
            EXPECT_FLOAT_EQ (p.heardProgress(), 1.0f);
            block();
            block();
            EXPECT_EQ (out.getMagnitude (0, part), 0.0f);
        }
        p.listeningState().post (vandle::ListeningState::Word::refPlay, 0);
        block();
        block();
    }
}

// A cursor move applies to the song it was made for, clamped to the song, and is dropped when
// another song plays.
TEST_F (Listening, CursorRequestsMoveTheReferenceWithinTheSong)
{
    const int frames = 48000;
    auto reference = rampReference (frames, { 0, frames }, 3);
    p.bank.references[0] = reference;
    p.bank.wanted[0] = ReferenceBank::Wanted { juce::File ("/songs/ramp.wav"), {} };
    p.bank.handoff.publish (reference);
    head.isPlaying = false;
    block();

    for (const auto& [fraction, expected] : { std::pair { 0.25, 12000 }, std::pair { -3.0, 0 }, std::pair { 7.0, frames } })
    {
        p.moveReferenceCursor (fraction);
        block();
        EXPECT_EQ (ProcessorTestAccess::engine (p).cursor, expected) << fraction;
    }

    p.moveReferenceCursor (0.5);
    p.bank.handoff.publish (rampReference (frames, { 0, frames }, 4));
    block();
    EXPECT_EQ (ProcessorTestAccess::engine (p).cursor, 0) << "made for another song";

    p.againstEarlier = true;
    const auto sequence = p.cursorSerial;
    p.moveReferenceCursor (0.5);
    EXPECT_EQ (p.cursorSerial, sequence) << "no cursor while the earlier mix is compared";
}

// Nothing in the audio path allocates, whatever is heard.
TEST_F (Listening, ProcessingAllocatesNothingInAnyMode)
{
    const auto mix = recordedMix (2);
    p.earlierHandoff.publish (mix);
    p.bank.handoff.publish (rampReference (48000, { 4800, 9600 }, 5));
    inLeft = inRight = [] (int64_t f) { return (float) (0.3 * std::sin ((double) f * 0.05)); };

    struct Mode
    {
        const char* name;
        std::function<void (Listening&)> setUp;
    };
    const Mode modes[] = {
        { "offline pass-through", [] (Listening& t) { t.p.setNonRealtime (true); t.head.isPlaying = true; } },
        { "idle", [] (Listening& t) { t.p.setNonRealtime (false); } },
        { "band, field and device", [] (Listening& t) {
              t.p.listeningState().post (vandle::ListeningState::Word::band, t.word (2)); t.p.listeningState().post (vandle::ListeningState::Word::field, t.word (2)); t.p.listeningState().post (vandle::ListeningState::Word::device, t.word (3)); } },
        { "tone", [] (Listening& t) {
              std::vector<float> pulse (ProcessorTestAccess::engine (t.p).toneConvolver.impulseLength());
              pulse[0] = 0.5f;
              t.p.offerToneResponse (std::move (pulse));
              t.p.listeningState().post (vandle::ListeningState::Word::source, t.word (1)); } },
        { "reference", [] (Listening& t) { t.p.listeningState().post (vandle::ListeningState::Word::source, t.word (2)); } },
        { "earlier mix", [] (Listening& t) { t.p.againstEarlier = true; t.p.listeningState().post (vandle::ListeningState::Word::source, t.word (2)); } },
        { "place while stopped", [] (Listening& t) {
              t.p.againstEarlier = false; t.head.isPlaying = false; t.block();
              t.p.hearPlaceIn (t.p.earlierHandoff.published(), rate, 0.2, 0.4, "place"); } },
        { "reference while stopped", [] (Listening& t) { t.p.listenTo (vandle::Source::mix); t.block(); t.p.listeningState().post (vandle::ListeningState::Word::refPlay, t.word (1)); } },
        { "bypassed, fading out", [] (Listening& t) { t.p.bypass->setValueNotifyingHost (1.0f); } },
    };
    for (const auto& mode : modes)
    {
        SCOPED_TRACE (mode.name);
        mode.setUp (*this);
        for (int frames : { 1, 333, 512, 1500 })
        {
            auto buffer = juce::AudioBuffer<float> (2, frames);
            buffer.clear();
            juce::MidiBuffer midi;
            testing_support::AllocationCounter allocations;
            p.processBlock (buffer, midi);
            EXPECT_EQ (allocations.count(), 0u) << frames;
        }
    }
}

// A platform's preview: asked for while the host plays, collected by the timer once the
// encoder has it, played in place of the mix; MASTER, or a lossless platform's LOSS, stops or
// is refused.
TEST_F (Listening, ReleasePreviewIsCollectedAndPlayed)
{
    head.isPlaying = true;
    block();
    block();
    auto mix = std::const_pointer_cast<EarlierMix> (recordedMix (3));
    mix->generation = 1; // a recording the encoder has not seen
    ASSERT_TRUE (p.encoder.handOver (mix, rate));

    p.hearRelease (3, release::Hear::loss); // TIDAL is lossless: nothing to remove
    EXPECT_FALSE (p.releaseWanted.has_value());

    p.hearRelease (2, release::Hear::stream);
    ASSERT_TRUE (p.releaseWanted.has_value());
    // The host keeps playing while the encoder works: callbacks that stopped for over half a
    // second would read as a pause, which voids every request made before it.
    for (int tick = 0; tick < 600 && p.releaseWanted.has_value(); ++tick)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
        block();
        p.timerCallback();
    }
    ASSERT_TRUE (p.releaseHeard.has_value()) << "the preview was never collected";
    EXPECT_EQ (p.placeName, "YOUTUBE");
    EXPECT_NE (p.listeningState().word (vandle::ListeningState::Word::place), 0u);
    block();
    block();
    EXPECT_EQ (p.heardSource(), (int) vandle::Source::comparison);

    p.hearRelease (0, release::Hear::master);
    EXPECT_EQ (p.listeningState().word (vandle::ListeningState::Word::place), 0u);
    EXPECT_FALSE (p.releaseHeard.has_value());
    block();
    block();
    EXPECT_EQ (p.heardSource(), (int) vandle::Source::mix);
}

TEST (ProcessorText, ClockAndProblemNames)
{
    const std::pair<double, const char*> clocks[] = { { 0.0, "0:00" }, { 0.999, "0:00" }, { 59.9, "0:59" }, { 61.0, "1:01" },
                                                      { 600.0, "10:00" }, { 754.2, "12:34" }, { 3600.0, "60:00" },
                                                      { -5.0, "0:-5" }, { -65.0, "-1:-5" } };
    for (const auto& [seconds, text] : clocks)
        EXPECT_EQ (VandleProcessor::clockOf (seconds), juce::String (text)) << seconds;

    EXPECT_EQ (VandleProcessor::nameOf (0, 0), juce::String::fromUTF8 ("True peak over \xe2\x88\x92" "1 dBTP"));
    EXPECT_EQ (VandleProcessor::nameOf (4, 0), "Left side heavy");
    EXPECT_EQ (VandleProcessor::nameOf (4, 1), "Right side heavy");
    EXPECT_EQ (VandleProcessor::nameOf (5, 0), "DC offset");
    EXPECT_EQ (VandleProcessor::nameOf (9, 0), "");
}

// The name describes what the audio thread says it plays, not what was last asked for.
TEST (ProcessorText, ListeningNameDescribesWhatIsHeard)
{
    auto song = std::make_shared<ReferenceSong>();
    song->file = juce::File ("/songs/my song.wav");
    song->audio.setSize (2, 10);

    struct Case
    {
        const char* name;
        int source, band, field;
        bool earlier, place;
        const char* expected;
    };
    const Case cases[] = {
        { "plain mix, full band, stereo", 0, 0, 0, false, false, "" },
        { "reference soloed and in mono", 2, 2, 1, false, false, "MY SONG, LOW MID, MONO" },
        { "tone of the earlier mix", 1, 0, 0, true, false, "YOUR MIX, TONE OF YOUR EARLIER MIX" },
        { "earlier mix", 2, 0, 0, true, false, "YOUR EARLIER MIX" },
        { "a place keeps its own letters", 2, 4, 4, false, true, "Clipped samples at 1:02, TOP, RIGHT" },
        { "the mix in a band and a field", 0, 1, 2, false, false, "SUB + BASS, SIDE" },
        { "left of the high mids", 0, 3, 3, false, false, "HIGH MID, LEFT" },
        { "a place that ended names the comparison", 2, 0, 0, false, false, "MY SONG" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        VandleProcessor p;
        p.bank.references[0] = std::make_shared<Reference> (song, 0, juce::Range<int> { 0, 10 }, Summary::empty());
        p.againstEarlier = c.earlier;
        p.placeName = "Clipped samples at 1:02";
        p.listeningState().post (vandle::ListeningState::Word::place, c.place ? vandle::requestWord (0, 1) : 0);
        EXPECT_EQ (p.listeningNameOf (c.source, c.band, c.field), juce::String (c.expected));
    }
}

// REMEMBER keeps what was recorded, with the song's loudness, and compares with it; with
// nothing recorded it changes nothing.
TEST_F (Listening, RememberKeepsTheRecordingAsTheEarlierMix)
{
    EXPECT_FALSE (p.rememberMix());
    EXPECT_EQ (p.earlier, nullptr);
    EXPECT_FALSE (p.againstEarlier.load());

    inLeft = inRight = [] (int64_t f) { return (float) (0.3 * std::sin ((double) f * 0.05)); };
    head.isPlaying = true;
    for (int i = 0; i < 2 * (int) rate / part; ++i)
        block();
    host::drain (p.analyser);
    p.listeningState().post (vandle::ListeningState::Word::place, word (1));
    ASSERT_TRUE (p.rememberMix());
    ASSERT_NE (p.earlier, nullptr);
    EXPECT_EQ (p.earlierHandoff.published(), p.earlier);
    EXPECT_TRUE (p.againstEarlier.load());
    EXPECT_EQ (p.listeningState().word (vandle::ListeningState::Word::place), 0u);
    EXPECT_GE (p.earlier->end - p.earlier->first, (int64_t) rate);
    const auto song = p.analyser.read().song;
    EXPECT_EQ (p.earlier->loudness, song.loudness);
    EXPECT_EQ (p.earlier->truePeak, song.truePeak);
}

// Every mode at every common rate, in host blocks of any size from 1 to 4096: switching in and
// out allocates nothing, gives no NaN and glides. A sine of peak P at f moves at most
// P 2 pi f / fs a sample, and a 5 ms glide between two outputs of peak P moves at most 2 P / (5
// ms of frames) more; anything beyond that is a click.
TEST (ListeningModes, EveryModeAtEveryRateSwitchesCleanlyInAnyBlockSize)
{
    struct Mode
    {
        const char* name;
        vandle::ListeningState::Word request;
        int value;
    };
    const Mode modes[] = {
        { "TRY", vandle::ListeningState::Word::source, 1 }, { "comparison", vandle::ListeningState::Word::source, 2 },
        { "SUB + BASS", vandle::ListeningState::Word::band, 1 }, { "LOW MID", vandle::ListeningState::Word::band, 2 },
        { "HIGH MID", vandle::ListeningState::Word::band, 3 }, { "TOP", vandle::ListeningState::Word::band, 4 },
        { "MONO", vandle::ListeningState::Word::field, 1 }, { "SIDE", vandle::ListeningState::Word::field, 2 },
        { "LEFT", vandle::ListeningState::Word::field, 3 }, { "RIGHT", vandle::ListeningState::Word::field, 4 },
        { "PHONE", vandle::ListeningState::Word::device, 1 }, { "DESK", vandle::ListeningState::Word::device, 2 },
        { "CAR", vandle::ListeningState::Word::device, 3 },
    };
    constexpr double toneHz = 200.0;
    juce::Random random (8);
    for (const double fs : { 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 })
    {
        VandleProcessor p;
        host::HostPlayHead head;
        head.rate = fs;
        head.isPlaying = true;
        p.setPlayHead (&head);
        p.setNonRealtime (false);
        p.prepareToPlay (fs, 4096);

        // The reference is the same tone an octave up, so its steps obey the same bound.
        auto song = std::make_shared<ReferenceSong>();
        const int songFrames = (int) fs;
        song->audio.setSize (2, songFrames);
        for (int i = 0; i < songFrames; ++i)
            for (int c = 0; c < 2; ++c)
                song->audio.setSample (c, i, (float) (0.3 * std::sin (2.0 * M_PI * 2.0 * toneHz * i / fs)));
        song->serial = 1;
        song->seconds = 1.0;
        p.bank.handoff.publish (std::make_shared<Reference> (song, 0, juce::Range<int> { 0, songFrames }, Summary::empty()));

        juce::AudioBuffer<float> buffer (2, 4096);
        juce::MidiBuffer midi;
        const float rampFrames = (float) (0.005 * fs);
        // Plays `frames` of a 0.4 sine (right at -0.2) in random blocks; returns the largest
        // step and peak of the output.
        auto play = [&] (int frames, float& previous, float& largestStep, float& peak, size_t& allocations, bool& finite) {
            for (int done = 0; done < frames;)
            {
                const int n = std::min (frames - done, 1 + random.nextInt (4096));
                buffer.setSize (2, n, false, false, true);
                for (int i = 0; i < n; ++i)
                {
                    const float x = (float) (0.4 * std::sin (2.0 * M_PI * toneHz * (double) (head.positionSamples + i) / fs));
                    buffer.setSample (0, i, x);
                    buffer.setSample (1, i, -0.5f * x);
                }
                {
                    testing_support::AllocationCounter counter;
                    p.processBlock (buffer, midi);
                    allocations += counter.count();
                }
                for (int i = 0; i < n; ++i)
                {
                    const float y = buffer.getSample (0, i);
                    finite = finite && std::isfinite (y) && std::isfinite (buffer.getSample (1, i));
                    largestStep = std::max (largestStep, std::abs (y - previous));
                    peak = std::max (peak, std::abs (y));
                    previous = y;
                }
                head.positionSamples += n;
                done += n;
            }
        };

        float previous = 0.0f, unused = 0.0f, ignoredPeak = 0.0f;
        size_t allocations = 0;
        bool finite = true;
        play ((int) (0.05 * fs), previous, unused, ignoredPeak, allocations, finite); // the transport goes live
        for (const auto& mode : modes)
        {
            SCOPED_TRACE (juce::String (mode.name) + " at " + juce::String (fs) + " Hz");
            if (mode.value == 1 && mode.request == vandle::ListeningState::Word::source)
            {
                std::vector<float> pulse (ProcessorTestAccess::engine (p).toneConvolver.impulseLength());
                pulse[0] = 0.7f;
                ASSERT_TRUE (p.offerToneResponse (std::move (pulse)));
            }
            float step = 0.0f, peak = 0.0f;
            allocations = 0;
            p.listeningState().post (mode.request, vandle::requestWord (p.generation(), mode.value));
            play ((int) (0.15 * fs), previous, step, peak, allocations, finite);
            p.listeningState().post (mode.request, vandle::requestWord (p.generation(), 0));
            play ((int) (0.1 * fs), previous, step, peak, allocations, finite);
            EXPECT_EQ (allocations, 0u);
            EXPECT_TRUE (finite);
            // 10 % over the bound for the glide's shape and float rounding.
            const float bound = 1.1f * peak * (float) (2.0 * M_PI * 2.0 * toneHz / fs) + 1.1f * 2.0f * peak / rampFrames + 1.0e-5f;
            EXPECT_LE (step, bound) << "peak " << peak;
        }
        p.setPlayHead (nullptr);
    }
}
