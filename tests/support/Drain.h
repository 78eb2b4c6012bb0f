#pragma once

#include "analysis/MixAnalyser.h"

#include <chrono>
#include <thread>

namespace testing_support
{
// Waits until the analysis thread has measured everything written so far: the ring is empty and
// the slice that took its last piece has ended. The bound only keeps a broken analysis from
// hanging the test; it is no assumption about speed.
inline bool drainAnalysis (const MixAnalyser& a)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (60);
    while (a.pending() > 0)
    {
        if (std::chrono::steady_clock::now() > giveUp)
            return false;
        std::this_thread::sleep_for (std::chrono::microseconds (200)); // a poll, not a guess at timing
    }
    const auto seen = a.slicesDone.load();
    while (a.slicesDone.load() <= seen)
    {
        if (std::chrono::steady_clock::now() > giveUp)
            return false;
        std::this_thread::sleep_for (std::chrono::microseconds (200)); // a poll, not a guess at timing
    }
    return true;
}

// Waits until the analysis thread has run its first slice at a known rate and started the song.
inline bool waitForRestart (const MixAnalyser& a, int atLeast = 1)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (60);
    while (a.restartsDone.load() < atLeast)
    {
        if (std::chrono::steady_clock::now() > giveUp)
            return false;
        std::this_thread::sleep_for (std::chrono::microseconds (200)); // a poll, not a guess at timing
    }
    return true;
}
} // namespace testing_support
