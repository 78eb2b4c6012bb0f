// Two plug-in instances in one process: one shared analysis thread, audio running on both,
// deleted in either order. Also built under ThreadSanitizer.
#include "core/PluginProcessor.h"
#include "SongPlayer.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
// An instance with its own host audio thread playing in real time.
struct Instance
{
    Instance()
    {
        head.isPlaying = true;
        head.rate = 48000.0;
        processor = std::make_unique<VandleProcessor>();
        processor->setPlayHead (&head);
        processor->prepareToPlay (48000.0, 256);
        audio = std::thread ([this] {
            auto buffer = testing_support::noise (256, 0.3f);
            juce::MidiBuffer midi;
            while (! stop.load())
            {
                processor->processBlock (buffer, midi);
                head.positionSamples += 256;
                std::this_thread::sleep_for (std::chrono::microseconds (200));
            }
        });
    }

    // A host stops an instance's audio before it deletes the instance.
    void remove()
    {
        stop = true;
        audio.join();
        processor.reset();
    }

    host::HostPlayHead head;
    std::unique_ptr<VandleProcessor> processor;
    std::atomic<bool> stop { false };
    std::thread audio;
};

// Waits until an instance has offered more than `frames` to its analysis; the limit on the
// spins only keeps a stalled audio thread from hanging the run.
bool playedPast (const Instance& instance, int64_t frames)
{
    for (long spins = 0; spins < 100000000L; ++spins)
    {
        if (instance.processor->analyser.samplesOffered.load() > frames)
            return true;
        std::this_thread::yield();
    }
    return false;
}
} // namespace

TEST (AnalysisThread, InstancesShareOneThreadAndLeaveInEitherOrder)
{
    for (bool firstGoesFirst : { true, false })
    {
        SCOPED_TRACE (firstGoesFirst ? "first deleted first" : "second deleted first");
        auto a = std::make_unique<Instance>();
        auto b = std::make_unique<Instance>();
        EXPECT_EQ (a->processor->analyser.sharedThread(), b->processor->analyser.sharedThread());
        EXPECT_EQ (MixAnalyser::Thread::running.load(), 1);
        // Both play a while (a tenth of a second each), then one leaves while the other keeps
        // playing; the waits are for what the instances have played, not for time.
        ASSERT_TRUE (playedPast (*a, 4800) && playedPast (*b, 4800));

        (firstGoesFirst ? a : b)->remove();
        auto& survivor = firstGoesFirst ? b : a;
        EXPECT_EQ (MixAnalyser::Thread::running.load(), 1);
        ASSERT_TRUE (playedPast (*survivor, survivor->processor->analyser.samplesOffered.load() + 4800));
        survivor->remove();
        EXPECT_EQ (MixAnalyser::Thread::running.load(), 0);
    }
}
