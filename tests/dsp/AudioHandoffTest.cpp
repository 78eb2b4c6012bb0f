#include "dsp/AudioHandoff.h"
#include "dsp/RequestWord.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
// Records on which thread it was destroyed, and whether anyone still read it afterwards.
struct Tracked
{
    explicit Tracked (int v, std::atomic<int>* freedOnAudio = nullptr) : value (v), audioFrees (freedOnAudio) {}
    ~Tracked()
    {
        if (audioFrees != nullptr && std::this_thread::get_id() == audioThread.load())
            audioFrees->fetch_add (1);
        value = -1;
    }
    int value;
    std::atomic<int>* audioFrees;
    static inline std::atomic<std::thread::id> audioThread {};
};
} // namespace

TEST (AudioHandoff, RetiredObjectIsFreedTwoEpochsLater)
{
    AudioHandoff<const Tracked> handoff;
    auto first = std::make_shared<const Tracked> (1);
    std::weak_ptr<const Tracked> watch = first;
    handoff.publish (first);
    handoff.publish (first); // the same object twice retires nothing
    EXPECT_EQ (handoff.retiredCount(), 0u);
    first.reset();

    EXPECT_EQ (handoff.acquire()->value, 1);   // the audio thread is inside a part, epoch 1
    handoff.publish (std::make_shared<const Tracked> (2)); // retired at epoch 1
    EXPECT_EQ (handoff.retiredCount(), 1u);

    handoff.reclaim();
    EXPECT_FALSE (watch.expired()) << "the part that read it may still be running";
    handoff.acquire(); // epoch 2: only one step on
    handoff.reclaim();
    EXPECT_FALSE (watch.expired());
    EXPECT_EQ (handoff.acquire()->value, 2); // epoch 3: two steps on
    handoff.reclaim();
    EXPECT_TRUE (watch.expired());
    EXPECT_EQ (handoff.retiredCount(), 0u);

    handoff.publish (nullptr); // publishing nothing retires the current object
    EXPECT_EQ (handoff.acquire(), nullptr);
    EXPECT_EQ (handoff.retiredCount(), 1u);
}

// The message thread replaces objects as fast as it can while an audio thread reads them;
// every object read must be alive, and none may be freed on the audio thread.
TEST (AudioHandoff, StressNeverFreesOnTheAudioThreadNorWhileRead)
{
    AudioHandoff<const Tracked> handoff;
    std::atomic<int> audioFrees { 0 };
    std::atomic<bool> stop { false };
    std::atomic<long> badReads { 0 }, reads { 0 };

    std::thread audio ([&] {
        Tracked::audioThread = std::this_thread::get_id();
        while (! stop.load())
        {
            if (const auto* p = handoff.acquire())
            {
                for (int i = 0; i < 50; ++i)
                    if (p->value < 0)
                        badReads.fetch_add (1);
                reads.fetch_add (1);
            }
        }
    });

    for (int i = 0; i < 20000; ++i)
    {
        handoff.publish (std::make_shared<const Tracked> (i, &audioFrees));
        handoff.reclaim();
    }
    stop = true;
    audio.join();
    handoff.reclaim();

    EXPECT_GT (reads.load(), 0);
    EXPECT_EQ (badReads.load(), 0);
    EXPECT_EQ (audioFrees.load(), 0);
}

TEST (RequestWord, StaleWordsAreConsumedWithoutEffect)
{
    std::atomic<uint64_t> word { vandle::requestWord (3, 2) };
    EXPECT_EQ (vandle::takeRequest (word, 4), std::nullopt); // made before the last return to the plain mix
    EXPECT_EQ (word.load(), 0u) << "a stale exchanged word is gone";

    word = vandle::requestWord (4, 2);
    EXPECT_EQ (vandle::takeRequest (word, 4), 2);
    EXPECT_EQ (vandle::takeRequest (word, 4), std::nullopt); // taken once only

    word = vandle::requestWord (7, 0);
    EXPECT_EQ (vandle::valueOf (word), 0);
    EXPECT_EQ (vandle::generationOf (word), 7);
    EXPECT_NE (word.load(), 0u) << "value 0 must still be a set word";
}
