#include "editor/VandleEditor.h"

#include "SongPlayer.h"
#include "uikit/UiTest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

// The editor ticks on the message thread, through every tab and both windows, while the audio
// thread plays blocks and the analysis thread measures them; the transport stops in between,
// so the tick hands the recording to the release encoder and its thread encodes meanwhile.
// Under ThreadSanitizer this shows that the tick meets the other threads only through atomics
// and the locks it takes for a copy; in a plain build, that the hand-off happens while they run.
TEST (EditorThreads, TicksRaceNothingWithTheAudioAndAnalysisThreads)
{
    uitest::needGui();
    constexpr double rate = 48000.0;
    constexpr int blockSize = 256;
    VandleProcessor p;
    host::HostPlayHead head;
    head.rate = rate;
    p.setPlayHead (&head);
    p.setNonRealtime (false);
    p.prepareToPlay (rate, blockSize);
    p.timerCallback(); // the rate is known from here on

    VandleEditor editor (p);
    editor.setSize (1080, 790);
    editor.canvasScale = 1.0f;

    std::atomic<bool> handed { false }, done { false }, played { false };
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        // Three seconds played, then stopped until the editor has handed the recording over,
        // then a second more. Paced at a few times real time so the analysis ring never fills.
        auto block = [&] (bool playing) {
            head.isPlaying = playing;
            for (int i = 0; i < blockSize; ++i)
            {
                const auto t = (double) (head.positionSamples + i) / rate;
                buffer.setSample (0, i, (float) (0.3 * std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * t)));
                buffer.setSample (1, i, (float) (0.2 * std::sin (2.0 * juce::MathConstants<double>::pi * 330.0 * t)));
            }
            p.processBlock (buffer, midi);
            if (playing)
                head.positionSamples += blockSize;
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        };
        const int second = (int) rate / blockSize;
        for (int b = 0; b < 3 * second && ! done.load(); ++b)
            block (true);
        while (! handed.load() && ! done.load())
            block (false);
        for (int b = 0; b < second && ! done.load(); ++b)
            block (true);
        block (false);
        played.store (true);
    });

    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (120);
    for (int round = 0; ! played.load() && std::chrono::steady_clock::now() < giveUp; ++round)
    {
        if (round % 40 == 0)
            editor.tabs.onChange ((round / 40) % 4); // as a click: shows the tab and ticks at once
        if (round % 150 == 149)
            editor.setMini (! p.view.mini);
        editor.timerCallback();
        if (round % 6 == 0)
            p.timerCallback(); // the processor's own 10 Hz tick shares the message thread
        if (editor.counts.handOvers > 0)
            handed.store (true);
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    done.store (true);
    audio.join();

    EXPECT_TRUE (played.load()) << "the song did not finish in time";
    EXPECT_GE (editor.counts.handOvers, 1);
    EXPECT_GT (editor.counts.checkLive, 0);
    EXPECT_GT (editor.counts.instrumentUpdates, 0);
    EXPECT_GT (editor.counts.miniRepaints, 0);
    p.setPlayHead (nullptr);
}
