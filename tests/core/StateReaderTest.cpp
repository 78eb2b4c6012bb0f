/*
 * Checks vandle::readStateTree, which turns serialised bytes into a ValueTree or gives an empty
 * optional when it refuses them. The framework's own writer supplies the good bytes, which pins
 * the reader to that format. The damage tests cut or overwrite the same sample and expect a
 * refusal or a valid tree.
 */
#include "core/StateReader.h"

#include <gtest/gtest.h>

namespace
{
juce::MemoryBlock bytesOf (const juce::ValueTree& tree)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    tree.writeToStream (out);
    return block;
}

// Mixes value kinds the format stores differently: whole numbers, one too big for 32 bits (2 to
// the 40th), a double, a bool, an array, non-ASCII text and nested children.
juce::ValueTree sampleTree()
{
    juce::ValueTree root ("Vandle");
    root.setProperty ("room", "check", nullptr);
    root.setProperty ("custom", -12, nullptr);
    root.setProperty ("wide", juce::int64 (1) << 40, nullptr);
    root.setProperty ("trim", 1.5, nullptr);
    root.setProperty ("tilt", false, nullptr);
    juce::Array<juce::var> list { 1, "two", 3.0 };
    root.setProperty ("list", list, nullptr);
    juce::ValueTree child ("Reference");
    child.setProperty ("file", juce::String::fromUTF8 ("/songs/caf\xc3\xa9.wav"), nullptr);
    child.appendChild (juce::ValueTree ("Section"), nullptr);
    root.appendChild (child, nullptr);
    return root;
}
} // namespace

TEST (StateReader, ReadsWhatTheFrameworkWrites)
{
    const auto tree = sampleTree();
    const auto bytes = bytesOf (tree);
    const auto read = vandle::readStateTree (bytes.getData(), bytes.getSize());
    ASSERT_TRUE (read.has_value());
    EXPECT_TRUE (read->isEquivalentTo (tree));
}

TEST (StateReader, RefusesDamagedBytes)
{
    const auto bytes = bytesOf (sampleTree());
    const auto* data = static_cast<const uint8_t*> (bytes.getData());

    EXPECT_FALSE (vandle::readStateTree (nullptr, 0).has_value());
    // Stops one short of the full size, since the whole block is valid.
    for (size_t cut = 0; cut < bytes.getSize(); ++cut)
        EXPECT_FALSE (vandle::readStateTree (data, cut).has_value()) << "truncated to " << cut;

    // A child count of 2^30 after the root's properties would make the framework reserve
    // gigabytes; an empty tree with such a count is refused up front.
    const uint8_t hugeChildren[] = { 'V', 0, 0, 4, 0, 0, 0, 0x40 };
    EXPECT_FALSE (vandle::readStateTree (hugeChildren, sizeof (hugeChildren)).has_value());

    const uint8_t text[] = "not a state at all";
    EXPECT_FALSE (vandle::readStateTree (text, sizeof (text) - 1).has_value());
}

TEST (StateReader, SurvivesRandomCorruption)
{
    const auto original = bytesOf (sampleTree());
    // The fixed seed repeats the same trials, so a failure can be reproduced.
    juce::Random random (42);
    for (int trial = 0; trial < 3000; ++trial)
    {
        juce::MemoryBlock bytes (original);
        auto* data = static_cast<uint8_t*> (bytes.getData());
        // nextInt (4) gives 0 to 3, so one to four bytes are overwritten.
        for (int flips = 1 + random.nextInt (4); --flips >= 0;)
            data[random.nextInt ((int) bytes.getSize())] = (uint8_t) random.nextInt (256);
        // Must neither crash nor hang; a result, when there is one, is a usable tree.
        if (auto tree = vandle::readStateTree (data, bytes.getSize()); tree.has_value())
        {
            EXPECT_TRUE (tree->isValid());
        }
    }
}
