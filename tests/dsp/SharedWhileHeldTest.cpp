/*
 * Checks a cache that hands out one shared value per key for as long as a caller holds it. The
 * factory runs when nobody holds the key's value, and requests made at the same time run it once.
 */
#include "dsp/SharedWhileHeld.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

TEST (SharedWhileHeld, OneValuePerKeyWhileHeldAndANewOneAfterTheLastHolder)
{
    vandle::SharedWhileHeld<int, int> shared;
    int makes = 0;
    const auto make = [&] (int value) { return [&makes, value] { ++makes; return std::make_shared<const int> (value); }; };

    auto a = shared.get (1, make (10));
    // A factory run here would give 11; reading 10 below shows it was skipped.
    auto b = shared.get (1, make (11));
    EXPECT_EQ (a, b);
    EXPECT_EQ (*b, 10);
    auto c = shared.get (2, make (20));
    EXPECT_NE (a, c);
    EXPECT_EQ (makes, 2);

    a.reset();
    b.reset();
    const auto again = shared.get (1, make (12));
    EXPECT_EQ (*again, 12);
    EXPECT_EQ (makes, 3);
    EXPECT_EQ (shared.get (2, make (21)), c); // key 2 was held throughout
}

TEST (SharedWhileHeld, ThreadsAskingAtOnceShareOneValue)
{
    vandle::SharedWhileHeld<int, int> shared;
    std::atomic<int> makes { 0 };
    // Keeps every result until the asserts, so even a thread that starts after the others have
    // finished finds the value still held.
    std::vector<std::shared_ptr<const int>> got (8);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < got.size(); ++t)
        threads.emplace_back ([&, t] {
            got[t] = shared.get (7, [&] {
                ++makes;
                return std::make_shared<const int> (7);
            });
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ (makes.load(), 1);
    for (const auto& g : got)
        EXPECT_EQ (g, got[0]);
}
