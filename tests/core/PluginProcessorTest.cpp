/*
 * Checks how the audio processor behaves towards its host: which channel layouts it takes, what it
 * reports about itself, and what it does to the samples. A valid prepareToPlay sets the part size
 * that processBlock works with; without one the part size stays 0 and audio passes unchanged. In
 * the states tested here a prepared processor also returns the mix bit for bit, without allocating
 * memory.
 */
#include "core/PluginProcessor.h"
#include "support/AllocationCounter.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using Set = juce::AudioChannelSet;

juce::AudioProcessor::BusesLayout layout (Set in, Set out)
{
    juce::AudioProcessor::BusesLayout l;
    l.inputBuses.add (in);
    l.outputBuses.add (out);
    return l;
}

// Compares raw bytes, so even 0.0 and -0.0 count as different. Sizes are taken from the first
// buffer alone; the second must be at least as large, as it is for the callers here, which pass a
// copy.
bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int c = 0; c < a.getNumChannels(); ++c)
        if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;
    return true;
}
} // namespace

TEST (VandleProcessor, AcceptsOnlyStereoInAndOut)
{
    VandleProcessor p;
    struct Case { const char* name; juce::AudioProcessor::BusesLayout l; bool ok; };
    const Case cases[] = {
        { "stereo", layout (Set::stereo(), Set::stereo()), true },
        { "mono in", layout (Set::mono(), Set::stereo()), false },
        { "mono out", layout (Set::stereo(), Set::mono()), false },
        { "no input", layout (Set::disabled(), Set::stereo()), false },
        { "surround", layout (Set::create5point1(), Set::create5point1()), false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (p.checkBusesLayoutSupported (c.l), c.ok) << c.name;
}

TEST (VandleProcessor, DescribesItselfToTheHost)
{
    VandleProcessor p;
    EXPECT_EQ (p.getName(), "Tavrin");
    // An endless tail tells the host to keep calling for audio after its input has ended.
    EXPECT_TRUE (std::isinf (p.getTailLengthSeconds()));
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getProgramName (3), "");
    // The pointer is dereferenced below, so a null one must end the test here.
    ASSERT_NE (p.getBypassParameter(), nullptr);
    EXPECT_EQ (p.getBypassParameter(), p.bypass);
    EXPECT_EQ (p.bypass->getName (64), "Bypass");
    EXPECT_FALSE (p.isBypassed());
    EXPECT_EQ (p.getTotalNumInputChannels(), 2);
    EXPECT_EQ (p.getTotalNumOutputChannels(), 2);

    // A reset makes the next part a transport change, which moves the generation on.
    p.prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    buffer.clear();
    // One block runs before the generation is read, so any change made by the first block is
    // already counted and the later step comes from the reset alone.
    p.processBlock (buffer, midi);
    const int before = p.generation();
    p.reset();
    // The count is compared only after another block, because the reset takes effect with the next
    // part processed. The block fits in one part, so a single step is expected.
    p.processBlock (buffer, midi);
    EXPECT_EQ (p.generation(), before + 1);
}

TEST (VandleProcessor, UnpreparedOrBadlyPreparedLeavesAudioUntouched)
{
    const struct { const char* name; double rate; int block; } cases[] = {
        { "never prepared", -1.0, 0 },
        { "zero rate", 0.0, 512 },
        { "NaN rate", std::numeric_limits<double>::quiet_NaN(), 512 },
        { "infinite rate", std::numeric_limits<double>::infinity(), 512 },
        { "zero block", 48000.0, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        VandleProcessor p;
        // The rate of -1 means that prepareToPlay is skipped. NaN fails every ordered comparison,
        // so it needs its own check to reach the call.
        if (c.rate >= 0.0 || std::isnan (c.rate))
            p.prepareToPlay (c.rate, c.block);
        EXPECT_EQ (p.partSize(), 0);

        auto buffer = testing_support::noise (300);
        const auto original = buffer;
        juce::MidiBuffer midi;
        p.processBlock (buffer, midi);
        EXPECT_TRUE (sameSamples (buffer, original));
    }
}

TEST (VandleProcessor, PassesTheMixThroughWithoutAllocating)
{
    VandleProcessor p;
    p.prepareToPlay (48000.0, 512);
    EXPECT_EQ (p.partSize(), 512);
    juce::MidiBuffer midi;

    // The sizes cover a single frame, an odd length, exactly one part, and 2000 frames, which
    // exceeds the prepared 512 and takes three full parts and 464 frames more. One processor
    // handles them in turn, so its state carries over.
    for (int frames : { 1, 17, 512, 2000 })
    {
        auto buffer = testing_support::noise (frames);
        const auto original = buffer;
        {
            // Counting starts after the buffer and its copy exist, since making them allocates.
            // The inner block ends the counter before the comparison.
            testing_support::AllocationCounter allocations;
            p.processBlock (buffer, midi);
            EXPECT_EQ (allocations.count(), 0u) << frames << " frames";
        }
        EXPECT_TRUE (sameSamples (buffer, original));
    }
}
