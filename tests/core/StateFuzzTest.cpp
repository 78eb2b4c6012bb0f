// Saved state is outside input: a host may hand back bytes damaged on disk or written by an
// older or newer build. Seeded mutations of real saved states must never crash, hang or leave
// settings out of range; every input that ever broke a restore is kept in state-regressions/
// and replayed first.
#include "core/PluginProcessor.h"

#include <gtest/gtest.h>

#include <csignal>
#include <random>

#if ! JUCE_WINDOWS
 #include <fcntl.h>
 #include <unistd.h>
#endif

namespace
{
// A state with every kind of property and reference slots with sections, as a user's session
// would save it.
juce::MemoryBlock richState()
{
    VandleProcessor p;
    p.view.room = 2;
    p.view.aim = 4;
    p.view.custom = -14;
    p.view.span = true;
    p.view.hidden.set (1).set (3);
    p.view.width = 1200;
    p.view.height = 800;
    juce::ValueTree tree = p.stateNow();
    for (int slot : { 0, 3 })
    {
        juce::ValueTree child ("Reference");
        child.setProperty ("slot", slot, nullptr);
        child.setProperty ("file", "/nowhere/song " + juce::String (slot) + ".wav", nullptr);
        child.setProperty ("active", 1, nullptr);
        child.setProperty ("wholeTrim", -2.5, nullptr);
        child.setProperty ("seconds", 214.0, nullptr);
        for (int s = 0; s < 3; ++s)
        {
            juce::ValueTree section ("Section");
            section.setProperty ("name", "PART " + juce::String (s), nullptr);
            section.setProperty ("start", 0.1 + 0.3 * s, nullptr);
            section.setProperty ("end", 0.3 + 0.3 * s, nullptr);
            section.setProperty ("trim", 1.5 * s, nullptr);
            child.appendChild (section, nullptr);
        }
        tree.appendChild (child, nullptr);
    }
    juce::MemoryBlock bytes;
    juce::MemoryOutputStream out (bytes, false);
    tree.writeToStream (out);
    return bytes;
}

// Flips, truncates, inserts, deletes or copies bytes; small counts and lengths are the likely
// places for a trusting reader to go wrong, so inserted bytes favour 0, 0xff and 0x7f.
std::vector<uint8_t> mutate (std::vector<uint8_t> bytes, std::mt19937& random)
{
    auto below = [&] (size_t n) { return n == 0 ? (size_t) 0 : (size_t) (random() % n); };
    const uint8_t special[] = { 0x00, 0xff, 0x7f, 0x80, 0x01, 0xfe };
    const int edits = 1 + (int) below (4);
    for (int e = 0; e < edits; ++e)
    {
        switch (below (6))
        {
            case 0:
                if (! bytes.empty())
                    bytes[below (bytes.size())] ^= (uint8_t) (1u << below (8));
                break;
            case 1: bytes.resize (below (bytes.size() + 1)); break;
            case 2:
                bytes.insert (bytes.begin() + (std::ptrdiff_t) below (bytes.size() + 1),
                              below (2) == 0 ? special[below (6)] : (uint8_t) random());
                break;
            case 3:
                if (! bytes.empty())
                    bytes.erase (bytes.begin() + (std::ptrdiff_t) below (bytes.size()));
                break;
            case 4:
                if (! bytes.empty())
                    bytes[below (bytes.size())] = special[below (6)];
                break;
            default:
                if (bytes.size() > 8)
                {
                    const size_t from = below (bytes.size() - 4), to = below (bytes.size() - 4);
                    std::copy_n (bytes.begin() + (std::ptrdiff_t) from, 4, bytes.begin() + (std::ptrdiff_t) to);
                }
                break;
        }
    }
    return bytes;
}

// The input being restored, written out by a crash handler so a crashing case can be kept.
std::vector<uint8_t> current;
constexpr const char* crashFile = "/tmp/tavrin-state-crash.bin";

#if ! JUCE_WINDOWS
extern "C" void keepCrashingInput (int signal)
{
    // Only async-signal-safe calls here: open, write, close, then the default action.
    const int fd = ::open (crashFile, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0)
    {
        [[maybe_unused]] auto written = ::write (fd, current.data(), current.size());
        ::close (fd);
    }
    std::signal (signal, SIG_DFL);
    std::raise (signal);
}
#endif

// Restores the bytes, lets the timer apply them and checks that every setting stayed in range.
void restoreAndCheck (VandleProcessor& p, const std::vector<uint8_t>& bytes)
{
    p.setStateInformation (bytes.data(), (int) bytes.size());
    p.timerCallback();
    ASSERT_GE (p.view.room, 0);
    ASSERT_LE (p.view.room, 3);
    ASSERT_GE (p.view.aim, -1);
    ASSERT_LE (p.view.aim, 9);
    ASSERT_GE (p.view.custom, -30);
    ASSERT_LE (p.view.custom, -5);
    ASSERT_GE (p.bank.selected, 0);
    ASSERT_LT (p.bank.selected, ReferenceBank::numSlots);
    for (const auto& wanted : p.bank.wanted)
    {
        if (! wanted)
            continue;
        const auto& parts = wanted->parts;
        ASSERT_LE (parts.sections.size(), 4u);
        ASSERT_GE (parts.active, -1);
        ASSERT_LT (parts.active, (int) parts.sections.size());
        ASSERT_TRUE (std::abs (parts.wholeTrim) <= 12.0);
        for (size_t i = 0; i < parts.sections.size(); ++i)
        {
            const auto& s = parts.sections[i];
            ASSERT_TRUE (s.start >= 0.0 && s.start < s.end && s.end <= 1.0);
            ASSERT_TRUE (std::abs (s.trim) <= 12.0);
            if (i > 0)
            {
                ASSERT_LE (parts.sections[i - 1].end, s.start);
            }
        }
    }
    // What a restore leaves saves and reads back as a state again.
    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    ASSERT_TRUE (juce::ValueTree::readFromData (saved.getData(), saved.getSize()).hasType ("Vandle"));
}
} // namespace

TEST (StateFuzz, KeptRegressionsRestoreSafely)
{
    VandleProcessor p;
    p.prepareToPlay (48000.0, 512); // a restore waits until the processor knows its rate
    for (const auto& f : juce::File (TAVRIN_STATE_REGRESSIONS).findChildFiles (juce::File::findFiles, false, "*.bin"))
    {
        SCOPED_TRACE (f.getFileName());
        juce::MemoryBlock block;
        ASSERT_TRUE (f.loadFileAsData (block));
        const auto* data = static_cast<const uint8_t*> (block.getData());
        restoreAndCheck (p, std::vector<uint8_t> (data, data + block.getSize()));
    }
}

TEST (StateFuzz, SeededMutationsOfSavedStatesRestoreSafely)
{
    const juce::MemoryBlock rich = richState();
    juce::MemoryBlock plainBlock;
    VandleProcessor {}.getStateInformation (plainBlock);
    const juce::MemoryBlock& plain = plainBlock;
    std::vector<std::vector<uint8_t>> seeds;
    for (const juce::MemoryBlock* block : { &rich, &plain })
    {
        const auto* data = static_cast<const uint8_t*> (block->getData());
        seeds.emplace_back (data, data + block->getSize());
    }

    VandleProcessor p;
    p.prepareToPlay (48000.0, 512); // a restore waits until the processor knows its rate
    std::mt19937 random (20240501);
#if ! JUCE_WINDOWS
    current.reserve (1 << 16);
    auto* segv = std::signal (SIGSEGV, keepCrashingInput);
    auto* abrt = std::signal (SIGABRT, keepCrashingInput);
#endif
    for (int run = 0; run < 4000; ++run)
    {
        const auto bytes = mutate (seeds[(size_t) run % seeds.size()], random);
        current = bytes;
        SCOPED_TRACE ("run " + std::to_string (run));
        restoreAndCheck (p, bytes);
        if (::testing::Test::HasFatalFailure())
        {
            // Keep the input that broke the restore, to be added to the regressions.
            juce::File::getSpecialLocation (juce::File::tempDirectory)
                .getChildFile ("state-" + juce::String (run) + ".bin")
                .replaceWithData (bytes.data(), bytes.size());
            break;
        }
    }
    // Most mutations must still reach the restore, or the run only tests the first check.
    EXPECT_GT (p.stateRevision, 1000) << p.stateRevision;
#if ! JUCE_WINDOWS
    std::signal (SIGSEGV, segv);
    std::signal (SIGABRT, abrt);
#endif
}
