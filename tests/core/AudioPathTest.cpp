#include "core/PluginProcessor.h"
#include "SongPlayer.h"
#include "support/AllocationCounter.h"
#include "support/ProcessorAccess.h"
#include "support/Drain.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>

namespace
{
// A processor prepared at 48 kHz with 512-frame parts and a host play head it can steer.
class AudioPath : public ::testing::Test
{
public:
    void SetUp() override
    {
        p.setPlayHead (&head);
        head.rate = 48000.0;
        p.prepareToPlay (48000.0, 512);
        // The first slice at a known rate starts the song analysis.
        ASSERT_TRUE (testing_support::waitForRestart (p.analyser));
    }

    void block (int frames = 512)
    {
        auto buffer = testing_support::noise (frames, 0.25f);
        juce::MidiBuffer midi;
        p.processBlock (buffer, midi);
    }

    // Everything written so far measured, the slice that took the last piece ended.
    void drain() { ASSERT_TRUE (testing_support::drainAnalysis (p.analyser)); }

public:
    VandleProcessor p;
    host::HostPlayHead head;
};
} // namespace

// Each step plays one block; a transport change returns listening to the plain mix (the
// generation moves on, voiding every request); only an offline start or an offline jump
// restarts the song analysis.
TEST_F (AudioPath, TransportChangesFollowTheirTable)
{
    struct Step
    {
        const char* name;
        std::function<void (AudioPath&)> setUp;
        bool changes;
        bool restarts;
        bool hearsBand = false; // the band request is current and the part plays in real time
    };
    const Step steps[] = {
        { "stopped", [] (AudioPath& t) { t.head.isPlaying = false; t.head.positionSamples = 0; }, true, false },
        { "play", [] (AudioPath& t) { t.head.isPlaying = true; }, true, false },
        { "keeps playing", [] (AudioPath& t) { t.head.positionSamples = 512; }, false, false, true },
        { "jump back while playing", [] (AudioPath& t) { t.head.positionSamples = 0; }, false, false, true },
        { "gap while paused", [] (AudioPath& t) {
              t.head.positionSamples = 512;
              ProcessorTestAccess::lastBlockMs (t.p) = juce::Time::getMillisecondCounterHiRes() - 600.0; }, true, false },
        { "gap that the song kept up with", [] (AudioPath& t) {
              t.head.positionSamples = 1024 + 30000;
              ProcessorTestAccess::lastBlockMs (t.p) = juce::Time::getMillisecondCounterHiRes() - 600.0; }, false, false, true },
        { "host reset", [] (AudioPath& t) { t.head.positionSamples += 512; t.p.reset(); }, true, false },
        { "bypass on", [] (AudioPath& t) { t.head.positionSamples += 512; t.p.bypass->setValueNotifyingHost (1.0f); }, true, false },
        { "bypass off", [] (AudioPath& t) { t.head.positionSamples += 512; t.p.bypass->setValueNotifyingHost (0.0f); }, true, false },
        { "stop", [] (AudioPath& t) { t.head.isPlaying = false; }, true, false },
        { "offline bounce starts", [] (AudioPath& t) { t.head.isPlaying = true; t.head.positionSamples = 0; t.p.setNonRealtime (true); }, true, true },
        { "bounce continues", [] (AudioPath& t) { t.head.positionSamples = 512; }, false, false },
        { "bounce jumps", [] (AudioPath& t) { t.head.positionSamples = 48000; }, false, true },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);
        drain();
        const int generationBefore = p.generation();
        const int restartsBefore = p.analyser.restartsDone.load();
        step.setUp (*this);
        // A request written now carries the generation the interface last saw.
        p.listeningState().post (vandle::ListeningState::Word::band, vandle::requestWord (generationBefore, 2));
        block();
        drain();

        EXPECT_EQ (p.generation() != generationBefore, step.changes);
        EXPECT_EQ (p.analyser.restartsDone.load() > restartsBefore, step.restarts);
        EXPECT_EQ (p.listeningState().word (vandle::ListeningState::Word::band), 0u) << "requests are taken every part";
        EXPECT_EQ (p.heardBand(), step.hearsBand ? 2 : 0);
        const bool bypassed = p.isBypassed();
        EXPECT_EQ (p.live(), ! bypassed);
        EXPECT_EQ (p.playing(), ! bypassed && head.isPlaying);
    }
}

TEST_F (AudioPath, BypassWritesNothingToTheAnalysis)
{
    head.isPlaying = true;
    block();
    const auto offered = p.analyser.samplesOffered.load();
    p.bypass->setValueNotifyingHost (1.0f);
    block (300);
    EXPECT_EQ (p.analyser.samplesOffered.load(), offered);
    p.bypass->setValueNotifyingHost (0.0f);
    block (300);
    EXPECT_EQ (p.analyser.samplesOffered.load(), offered + 300);
}

TEST_F (AudioPath, LongBlocksArePlayedAsPartsWithAdvancingPositions)
{
    head.isPlaying = true;
    head.positionSamples = 1000;
    p.setNonRealtime (true);
    block (1300); // parts of 512, 512 and 276 at 1000, 1512 and 2024
    drain();
    // One continuous bounce: no jump was seen inside the block.
    const int restarts = p.analyser.restartsDone.load();
    head.positionSamples = 2300;
    block (100);
    drain();
    EXPECT_EQ (p.analyser.restartsDone.load(), restarts);
    EXPECT_DOUBLE_EQ (p.analyser.songTime.load(), 2300.0 / 48000.0);
}

TEST_F (AudioPath, StalePlaceRequestIsClearedAndCurrentOneWaits)
{
    head.isPlaying = true;
    block();
    const int g = p.generation();
    p.listeningState().post (vandle::ListeningState::Word::place, vandle::requestWord (g, 0));
    block();
    EXPECT_NE (p.listeningState().word (vandle::ListeningState::Word::place), 0u) << "a current request that cannot play yet stays set";
    head.isPlaying = false; // the generation moves on
    block();
    EXPECT_EQ (p.listeningState().word (vandle::ListeningState::Word::place), 0u);
}

TEST_F (AudioPath, ProcessingAllocatesNothing)
{
    head.isPlaying = true;
    for (int frames : { 1, 511, 512, 1500 })
    {
        auto buffer = testing_support::noise (frames);
        juce::MidiBuffer midi;
        testing_support::AllocationCounter allocations;
        p.processBlock (buffer, midi);
        head.positionSamples += frames;
        EXPECT_EQ (allocations.count(), 0u) << frames;
    }
}

// The loudness follow sets a device's gain from how the measured mix changes through its
// response; a change or a gain that is not finite keeps the gain it had.
TEST_F (AudioPath, LoudnessFollowKeepsTheLastGainWhenTheResultIsNotFinite)
{
    head.isPlaying = true;
    for (int b = 0; b < 200; ++b) // a couple of seconds of noise to measure
        block();
    drain();

    struct Case
    {
        const char* name;
        double power; // the whole response, as |H|^2
        float gain;   // expected after the follow
    };
    constexpr float kept = 0.25f;
    const Case cases[] = {
        { "4x the power: 6 dB down", 4.0, 0.5f },
        { "no power: -inf dB", 0.0, kept },
        { "NaN power", std::numeric_limits<double>::quiet_NaN(), kept },
        { "infinite power", std::numeric_limits<double>::infinity(), kept },
        { "-900 dB: a gain beyond float", 1.0e-90, kept },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (p.deviceFilters[0].has_value());
        std::fill (p.deviceFilters[0]->power.begin(), p.deviceFilters[0]->power.end(), c.power);
        p.deviceGains[0] = kept;
        p.followMixThroughDevices();
        EXPECT_NEAR (p.deviceGains[0].load(), c.gain, 1e-5f); // a weighted mean of equal values
        EXPECT_TRUE (std::isfinite (p.deviceGains[1].load()));
    }
}
