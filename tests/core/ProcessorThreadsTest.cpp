#include "core/PluginProcessor.h"
#include "SongPlayer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

// The audio thread runs blocks while the message thread asks for every kind of listening,
// moves the reference cursor and restores states, and a host thread saves the state. Run under
// ThreadSanitizer this shows that the two sides meet only through atomics, hand-offs and the
// state lock; in a plain build it checks that the audio stays finite and the state readable.
TEST (ProcessorThreads, ListeningAndStateCallsRaceNothingWithTheAudioThread)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 256;
    VandleProcessor p;
    host::HostPlayHead head;
    head.rate = rate;
    p.setPlayHead (&head);
    p.prepareToPlay (rate, blockSize);
    p.timerCallback(); // the rate is known from here on

    juce::MemoryBlock saved;
    p.getStateInformation (saved);

    std::atomic<bool> done { false };
    std::atomic<bool> finite { true };
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        for (int block = 0; ! done.load() || block < 200; ++block)
        {
            // Start and stop the transport now and then, so generations move on under the requests.
            head.isPlaying = (block / 40) % 4 != 3;
            for (int i = 0; i < blockSize; ++i)
            {
                const auto x = (float) (0.25 * std::sin (0.05 * (double) (head.positionSamples + i)));
                buffer.setSample (0, i, x);
                buffer.setSample (1, i, -0.5f * x);
            }
            p.processBlock (buffer, midi);
            if (head.isPlaying)
                head.positionSamples += blockSize;
            if (! std::isfinite (buffer.getSample (0, blockSize - 1)))
                finite.exchange (false);
        }
    });
    std::thread saver ([&] {
        juce::MemoryBlock bytes;
        while (! done.load())
        {
            p.getStateInformation (bytes);
            ASSERT_GT (bytes.getSize(), 0u);
        }
    });

    for (int round = 0; round < 300; ++round)
    {
        p.listenTo ((vandle::Band) (round % 5));
        p.listenTo ((vandle::Field) ((round / 5) % 5));
        p.listenTo ((vandle::Device) (round % 4));
        p.listenTo (round % 3 == 0 ? vandle::Source::mixWithTone : vandle::Source::mix);
        p.playReference (round % 2 == 0);
        p.moveReferenceCursor ((double) (round % 10) / 10.0);
        if (round % 7 == 0)
            p.stopListening();
        if (round % 11 == 0)
            p.reset();
        if (round % 25 == 0)
            p.setStateInformation (saved.getData(), (int) saved.getSize());
        p.timerCallback(); // applies a pending state on the message thread
        (void) p.listeningName();
        (void) p.heardProgress();
    }
    done.exchange (true);
    audio.join();
    saver.join();

    EXPECT_TRUE (finite.load());
    juce::MemoryBlock after;
    p.getStateInformation (after);
    VandleProcessor restored;
    restored.setStateInformation (after.getData(), (int) after.getSize());
    restored.prepareToPlay (rate, blockSize);
    restored.timerCallback();
    EXPECT_EQ (restored.stateRevision, 1) << "the last save is a state that restores";
}
