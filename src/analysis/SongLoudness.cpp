#include "analysis/SongLoudness.h"

#include "analysis/LoudnessMeter.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vandle
{
namespace
{
constexpr double minusInfinity = -std::numeric_limits<double>::infinity();
constexpr int64_t blockTenths = 4;      // 400 ms gating blocks
constexpr int64_t shortTermTenths = 30; // 3 s short-term values

// A power that is not a finite non-negative number counts as silence, so one bad value can
// neither poison a sum nor break the ordering the gates rely on.
double cleanPower (double p) noexcept
{
    return std::isfinite (p) && p > 0.0 ? p : 0.0;
}

float cleanLevel (float x) noexcept
{
    return std::isfinite (x) && x > 0.0f ? x : 0.0f;
}

double dbOfAmplitude (double a) noexcept
{
    const double db = 20.0 * std::log10 (a);
    return std::isfinite (db) ? db : minusInfinity;
}

//==============================================================================
/** Order statistics over the gated powers of the song: a treap whose node j belongs to song
    position j, keyed by (power, position), with the count and sum of every subtree. Sums are
    rebuilt from the children on every change, so replacing places never lets them drift. */
class PowerTree
{
public:
    struct Part
    {
        int64_t count = 0;
        double sum = 0.0;
    };

    void grow (size_t n)
    {
        if (nodes.size() < n)
            nodes.resize (n);
    }

    bool contains (int32_t j) const noexcept { return nodes[(size_t) j].in; }

    void insert (int32_t j, double power)
    {
        auto& n = nodes[(size_t) j];
        n.key = power;
        n.priority = nextPriority();
        n.left = n.right = -1;
        n.in = true;
        pull (j);
        int32_t a, b;
        split (root, power, j, a, b);
        root = merge (merge (a, j), b);
    }

    void erase (int32_t j)
    {
        const double key = nodes[(size_t) j].key;
        int32_t a, b, m, c;
        split (root, key, j, a, b);     // a: keys before j
        split (b, key, j + 1, m, c);    // m: j alone
        root = merge (a, c);
        nodes[(size_t) j].in = false;
    }

    Part total() const noexcept { return root < 0 ? Part {} : Part { nodes[(size_t) root].count, nodes[(size_t) root].sum }; }

    /** Count and sum of the powers at or below p. */
    Part atOrBelow (double p) const noexcept
    {
        Part r;
        for (int32_t x = root; x >= 0;)
        {
            const auto& n = nodes[(size_t) x];
            if (n.key <= p)
            {
                if (n.left >= 0)
                {
                    r.count += nodes[(size_t) n.left].count;
                    r.sum += nodes[(size_t) n.left].sum;
                }
                r.count += 1;
                r.sum += n.key;
                x = n.right;
            }
            else
            {
                x = n.left;
            }
        }
        return r;
    }

    /** The power at rank k (0 = the lowest); k must be below the count. */
    double atRank (int64_t k) const noexcept
    {
        for (int32_t x = root; x >= 0;)
        {
            const auto& n = nodes[(size_t) x];
            const int64_t leftCount = n.left >= 0 ? nodes[(size_t) n.left].count : 0;
            if (k < leftCount)
                x = n.left;
            else if (k == leftCount)
                return n.key;
            else
            {
                k -= leftCount + 1;
                x = n.right;
            }
        }
        return 0.0;
    }

private:
    struct Node
    {
        double key = 0.0;
        uint32_t priority = 0;
        int32_t left = -1, right = -1;
        int64_t count = 0;
        double sum = 0.0;
        bool in = false;
    };

    uint32_t nextPriority() noexcept
    {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        return seed;
    }

    bool before (int32_t x, double key, int32_t j) const noexcept
    {
        const auto& n = nodes[(size_t) x];
        return n.key < key || (n.key == key && x < j);
    }

    void pull (int32_t x) noexcept
    {
        auto& n = nodes[(size_t) x];
        n.count = 1;
        n.sum = n.key;
        if (n.left >= 0)
        {
            n.count += nodes[(size_t) n.left].count;
            n.sum += nodes[(size_t) n.left].sum;
        }
        if (n.right >= 0)
        {
            n.count += nodes[(size_t) n.right].count;
            n.sum += nodes[(size_t) n.right].sum;
        }
    }

    // Splits t into the keys before (key, j) and the rest.
    void split (int32_t t, double key, int32_t j, int32_t& a, int32_t& b) noexcept
    {
        if (t < 0)
        {
            a = b = -1;
            return;
        }
        auto& n = nodes[(size_t) t];
        if (before (t, key, j))
        {
            split (n.right, key, j, n.right, b);
            a = t;
        }
        else
        {
            split (n.left, key, j, a, n.left);
            b = t;
        }
        pull (t);
    }

    int32_t merge (int32_t a, int32_t b) noexcept
    {
        if (a < 0)
            return b;
        if (b < 0)
            return a;
        if (nodes[(size_t) a].priority > nodes[(size_t) b].priority)
        {
            nodes[(size_t) a].right = merge (nodes[(size_t) a].right, b);
            pull (a);
            return a;
        }
        nodes[(size_t) b].left = merge (a, nodes[(size_t) b].left);
        pull (b);
        return b;
    }

    std::vector<Node> nodes;
    int32_t root = -1;
    uint32_t seed = 2463534242u;
};

//==============================================================================
/** The highest and lowest values over song positions, for maxima that must fall again when a
    loud place is replaced by a quieter one: a segment tree with leaves per position. */
struct Extremes
{
    double momentary = -1.0; // highest gating power (or momentary power) of a block
    double shortTerm = -1.0;
    std::array<float, 2> vu {}, peak {}, truePeak {};
    float highestTruePeak = 0.0f;
    int32_t highestAt = -1; // tenth of the highest true peak, the earliest on a tie
    int8_t highestSide = -1;
    std::array<float, 5> correlation { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f };

    // `a` covers earlier positions than `b`, so ties keep `a`.
    static Extremes combine (const Extremes& a, const Extremes& b) noexcept
    {
        Extremes r;
        r.momentary = std::max (a.momentary, b.momentary);
        r.shortTerm = std::max (a.shortTerm, b.shortTerm);
        for (size_t c = 0; c < 2; ++c)
        {
            r.vu[c] = std::max (a.vu[c], b.vu[c]);
            r.peak[c] = std::max (a.peak[c], b.peak[c]);
            r.truePeak[c] = std::max (a.truePeak[c], b.truePeak[c]);
        }
        const auto& top = b.highestTruePeak > a.highestTruePeak ? b : a;
        r.highestTruePeak = top.highestTruePeak;
        r.highestAt = top.highestAt;
        r.highestSide = top.highestSide;
        for (size_t k = 0; k < 5; ++k)
            r.correlation[k] = std::min (a.correlation[k], b.correlation[k]);
        return r;
    }
};

class ExtremesTree
{
public:
    void grow (size_t n)
    {
        if (n <= capacity)
            return;
        size_t c = std::max<size_t> (capacity, 1024);
        while (c < n)
            c *= 2;
        std::vector<Extremes> fresh (2 * c);
        for (size_t i = 0; i < capacity; ++i)
            fresh[c + i] = tree[capacity + i];
        tree.swap (fresh);
        capacity = c;
        for (size_t i = capacity - 1; i >= 1; --i)
            tree[i] = Extremes::combine (tree[2 * i], tree[2 * i + 1]);
    }

    void set (size_t j, const Extremes& leaf) noexcept
    {
        size_t i = capacity + j;
        tree[i] = leaf;
        for (i /= 2; i >= 1; i /= 2)
            tree[i] = Extremes::combine (tree[2 * i], tree[2 * i + 1]);
    }

    Extremes all() const noexcept { return capacity == 0 ? Extremes {} : tree[1]; }

private:
    std::vector<Extremes> tree;
    size_t capacity = 0;
};
} // namespace

//==============================================================================
struct SongLoudness::Index
{
    std::vector<double> block, shortTerm; // per position, -1 when the position has none
    PowerTree blocks, shortTerms;          // the values above the absolute gate
    ExtremesTree extremes;
    int64_t clips = 0;
    int64_t firstHeard = -1, lastHeard = -1;

    void grow (size_t n)
    {
        if (block.size() >= n)
            return;
        block.resize (n, -1.0);
        shortTerm.resize (n, -1.0);
        blocks.grow (n);
        shortTerms.grow (n);
        extremes.grow (n);
    }

    // Mean power of the `length` tenths ending at j when all of them were heard, else -1.
    static double meanOf (const std::vector<Tenth>& slots, int64_t j, int64_t length) noexcept
    {
        if (j + 1 < length)
            return -1.0;
        double sum = 0.0;
        for (int64_t k = j + 1 - length; k <= j; ++k)
        {
            const auto& s = slots[(size_t) k];
            if (s.pass < 1)
                return -1.0;
            sum += cleanPower (s.power);
        }
        return sum / (double) length;
    }

    static void replace (PowerTree& tree, std::vector<double>& values, int64_t j, double value)
    {
        const auto i = (int32_t) j;
        if (tree.contains (i))
            tree.erase (i);
        values[(size_t) j] = value;
        if (value > absoluteGatePower)
            tree.insert (i, value);
    }
};

SongLoudness::Figures::Figures() noexcept
    : integrated (minusInfinity), momentaryMax (minusInfinity), shortTermMax (minusInfinity)
{
    vuMax.fill (minusInfinity);
    peakMax.fill (minusInfinity);
    truePeakMax.fill (minusInfinity);
}

SongLoudness::SongLoudness() : index (std::make_unique<Index>()) {}
SongLoudness::~SongLoudness() = default;
SongLoudness::SongLoudness (SongLoudness&&) noexcept = default;
SongLoudness& SongLoudness::operator= (SongLoudness&&) noexcept = default;

bool SongLoudness::write (int64_t t, const Tenth& tenth)
{
    if (t < 0 || t >= maxTenths)
        return false;

    if ((int64_t) slots.size() < t + 1)
    {
        slots.resize ((size_t) t + 1);
        index->grow (slots.size());
    }

    auto& slot = slots[(size_t) t];
    if (slot.pass == currentPass && t + 1 < lastWritten)
        ++currentPass;

    index->clips += (int64_t) tenth.clips - (int64_t) slot.clips;
    const bool keepCorrelation = ! tenth.hasCorrelation;
    const auto oldHasCorrelation = slot.hasCorrelation;
    const auto oldCorrelation = slot.correlation;
    slot = tenth;
    if (keepCorrelation)
    {
        slot.hasCorrelation = oldHasCorrelation;
        slot.correlation = oldCorrelation;
    }
    slot.pass = currentPass;
    lastWritten = t;

    index->firstHeard = index->firstHeard < 0 ? t : std::min (index->firstHeard, t);
    index->lastHeard = std::max (index->lastHeard, t);

    // Only the blocks and short-term values that contain tenth t change.
    const auto end = std::min ((int64_t) slots.size(), t + shortTermTenths);
    for (int64_t j = t; j < end; ++j)
    {
        if (j < t + blockTenths)
            Index::replace (index->blocks, index->block, j, Index::meanOf (slots, j, blockTenths));
        Index::replace (index->shortTerms, index->shortTerm, j, Index::meanOf (slots, j, shortTermTenths));
        refresh (j);
    }
    return true;
}

void SongLoudness::refresh (int64_t j)
{
    const auto& s = slots[(size_t) j];
    Extremes leaf;
    if (s.pass >= 1)
    {
        const double block = index->block[(size_t) j];
        if (block >= 0.0)
            leaf.momentary = std::max (cleanPower (s.momentaryPower), block);
        leaf.shortTerm = index->shortTerm[(size_t) j];
        for (size_t c = 0; c < 2; ++c)
        {
            leaf.vu[c] = cleanLevel (s.vu[c]);
            leaf.peak[c] = cleanLevel (s.peak[c]);
            leaf.truePeak[c] = cleanLevel (s.truePeak[c]);
        }
        // Left is checked before right, so the left channel wins a tie within the tenth.
        const bool right = leaf.truePeak[1] > leaf.truePeak[0];
        leaf.highestTruePeak = leaf.truePeak[right ? 1 : 0];
        leaf.highestSide = (int8_t) (right ? 1 : 0);
        leaf.highestAt = (int32_t) j;
        if (s.hasCorrelation)
            for (size_t k = 0; k < 5; ++k)
                leaf.correlation[k] = std::isnan (s.correlation[k]) ? 1.0f : s.correlation[k];
    }
    index->extremes.set ((size_t) j, leaf);
}

SongLoudness::Figures SongLoudness::figures() const
{
    Figures f;
    if (index->firstHeard < 0)
        return f;

    f.heard = true;
    f.heardFrom = (double) index->firstHeard * 0.1;
    f.heardTo = (double) (index->lastHeard + 1) * 0.1;

    const auto e = index->extremes.all();
    f.momentaryMax = loudnessOfPower (e.momentary);
    f.shortTermMax = loudnessOfPower (e.shortTerm);
    f.clips = (int) std::min<int64_t> (index->clips, std::numeric_limits<int>::max());
    for (size_t k = 0; k < 5; ++k)
        f.worstCorrelation[k] = e.correlation[k];
    for (size_t c = 0; c < 2; ++c)
    {
        f.vuMax[c] = dbOfAmplitude (e.vu[c]);
        f.peakMax[c] = dbOfAmplitude (e.peak[c]);
        f.truePeakMax[c] = dbOfAmplitude (e.truePeak[c]);
    }
    if (e.highestTruePeak > 0.0f)
    {
        f.truePeakSide = e.highestSide;
        f.truePeakAt = (double) e.highestAt * 0.1;
    }

    // Integrated loudness: the mean of the blocks above -70 LUFS sets the -10 LU gate.
    if (const auto gated = index->blocks.total(); gated.count > 0)
    {
        const double gate = std::max (0.1 * gated.sum / (double) gated.count, absoluteGatePower);
        const auto below = index->blocks.atOrBelow (gate);
        const auto count = gated.count - below.count;
        if (count > 0)
            f.integrated = loudnessOfPower ((gated.sum - below.sum) / (double) count);
    }

    // Loudness range: the short-term values above -70 LUFS, then above their mean minus 20 LU;
    // the 10th and 95th percentiles by rank, as a sort would give them.
    if (const auto gated = index->shortTerms.total(); gated.count > 0)
    {
        const double gate = 0.01 * gated.sum / (double) gated.count;
        const auto offset = index->shortTerms.atOrBelow (gate).count;
        const auto n = gated.count - offset;
        if (n > 1)
        {
            const double high = index->shortTerms.atRank (offset + std::llround (0.95 * (double) (n - 1)));
            const double low = index->shortTerms.atRank (offset + std::llround (0.1 * (double) (n - 1)));
            const double range = 10.0 * std::log10 (high / low);
            if (std::isfinite (range))
            {
                f.range = range;
                f.hasRange = true;
            }
        }
    }
    return f;
}
} // namespace vandle
