/*
 * Checks a serialised value tree byte by byte before JUCE parses it, then reads bounded numbers
 * out of the parsed tree. One cursor moves forward through the buffer: a type name, a property
 * count with name and value pairs, then a child count with nested trees. The first failed check
 * ends the walk at every level, and JUCE's reader runs only once the whole walk has succeeded.
 */
#include "core/StateReader.h"

#include <cstdint>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// A walk over the stream that only checks; nothing is allocated from a count it reads.
class Walker
{
public:
    Walker (const uint8_t* d, size_t n) : data (d), size (n) {}

    bool tree (int depth)
    {
        // Deeper than any state we write: refuse rather than recurse without end.
        if (depth > 32)
            return false;
        size_t typeLength = 0;
        if (! string (typeLength) || typeLength == 0)
            return false;
        int numProps = 0;
        // Each property takes at least one byte, so a count above the bytes left cannot be
        // genuine; the check also bounds the loop.
        if (! compressedInt (numProps) || numProps < 0 || (size_t) numProps > left())
            return false;
        for (int i = 0; i < numProps; ++i)
        {
            size_t nameLength = 0;
            if (! string (nameLength) || nameLength == 0 || ! var (0))
                return false;
        }
        int numChildren = 0;
        if (! compressedInt (numChildren) || numChildren < 0 || (size_t) numChildren > left())
            return false;
        for (int i = 0; i < numChildren; ++i)
            if (! tree (depth + 1))
                return false;
        return true;
    }

private:
    size_t left() const noexcept { return size - pos; }

    bool string (size_t& length)
    {
        // Searching only the bytes left keeps an unterminated string from running past the buffer.
        const void* end = std::memchr (data + pos, 0, left());
        if (end == nullptr)
            return false;
        length = (size_t) (static_cast<const uint8_t*> (end) - (data + pos));
        pos += length + 1;
        return true;
    }

    // The size byte's low seven bits say how many little-endian bytes follow; its top bit negates
    // the value. Bytes 02 2C 01 give 0x2C + (0x01 << 8) = 300, and 82 2C 01 gives -300.
    bool compressedInt (int& value)
    {
        if (left() < 1)
            return false;
        const uint8_t sizeByte = data[pos++];
        const int numBytes = sizeByte & 0x7f;
        if (numBytes > 4 || (size_t) numBytes > left())
            return false;
        uint32_t v = 0;
        for (int i = 0; i < numBytes; ++i)
            v |= (uint32_t) data[pos++] << (8 * i);
        // Keeps the magnitude within int, so neither the cast nor the negation can overflow.
        if (v > 0x7fffffffu)
            return false;
        value = (sizeByte & 0x80) != 0 ? -(int) v : (int) v;
        return true;
    }

    bool var (int depth)
    {
        if (depth > 32)
            return false;
        int numBytes = 0;
        if (! compressedInt (numBytes) || numBytes < 0 || (size_t) numBytes > left())
            return false;
        if (numBytes == 0)
            return true;
        const size_t end = pos + (size_t) numBytes;
        const uint8_t marker = data[pos++];
        if (marker == 7) // array: its elements are vars of their own, inside the declared size
        {
            int count = 0;
            // Reading the count may already have carried pos past end; the std::min makes the room
            // 0 then, where a plain subtraction would wrap to a huge size.
            if (! compressedInt (count) || count < 0 || (size_t) count > end - std::min (pos, end))
                return false;
            for (int i = 0; i < count; ++i)
                if (pos > end || ! var (depth + 1))
                    return false;
            return pos == end;
        }
        // The framework reads fixed-size values whatever size the stream declares, so a size
        // that disagrees would send it reading from the wrong place.
        const int fixedSize[] = { -1, 5, 1, 1, 9, -1, 9, -1, -1, -1 };
        // numBytes includes the marker, so marker 4 must declare 9: itself and eight more. Entries
        // of -1 and markers from 10 up are skipped by their declared size.
        if (marker < 10 && fixedSize[marker] > 0 && fixedSize[marker] != numBytes)
            return false;
        pos = end;
        return true;
    }

    const uint8_t* data;
    size_t size;
    size_t pos = 0;
};
} // namespace

std::optional<juce::ValueTree> vandle::readStateTree (const void* data, size_t numBytes)
{
    if (data == nullptr || numBytes == 0)
        return std::nullopt;
    Walker walker (static_cast<const uint8_t*> (data), numBytes);
    if (! walker.tree (0))
        return std::nullopt;
    auto tree = juce::ValueTree::readFromData (data, numBytes);
    if (! tree.isValid())
        return std::nullopt;
    return tree;
}

double vandle::numberOr (const juce::ValueTree& tree, const juce::Identifier& key, double fallback)
{
    const double x = tree.getProperty (key, fallback);
    return std::isfinite (x) ? x : fallback;
}

int vandle::wholeOr (const juce::ValueTree& tree, const juce::Identifier& key, int fallback, int lowest, int highest)
{
    // A missing key sends the fallback through the clamp too; only a non-finite value returns it
    // unclamped. With limits -30..-5, -7.9 gives -7 and -40.2 gives -30.
    const double x = tree.getProperty (key, fallback);
    return std::isfinite (x) ? (int) std::clamp (std::trunc (x), (double) lowest, (double) highest) : fallback;
}
