/*
 * Reads and rewrites song frames in a mix kept as one object per second, with null for a second
 * that was never recorded. Lookups split a frame number into a second and an index within it, then
 * ask that second whether it holds the index. Frames that fail either step read as zeros and are
 * reported as not recorded.
 */
#include "analysis/EarlierMix.h"

#include <algorithm>

const MixSecond* EarlierMix::secondOf (int64_t frame) const noexcept
{
    // Checked before dividing, because division rounds toward zero and frame -1 would otherwise
    // land in second 0.
    if (frame < 0 || samplesPerSecond <= 0)
        return nullptr;
    const auto s = (uint64_t) (frame / samplesPerSecond);
    if (s >= seconds.size())
        return nullptr;
    const auto* second = seconds[(size_t) s].get();
    return second != nullptr && second->holds (frame % samplesPerSecond) ? second : nullptr;
}

bool EarlierMix::frameAt (int64_t frame, float& left, float& right) const noexcept
{
    if (const auto* second = secondOf (frame))
    {
        const auto i = frame % samplesPerSecond;
        left = second->sample (i, 0);
        right = second->sample (i, 1);
        return true;
    }
    left = right = 0.0f;
    return false;
}

bool EarlierMix::read (int64_t from, int numFrames, float* left, float* right, int step) const noexcept
{
    bool all = true;
    int k = 0;
    // Before song frame 0 nothing is recorded.
    for (; k < numFrames && from + k < 0; ++k)
    {
        left[(size_t) (k * step)] = right[(size_t) (k * step)] = 0.0f;
        all = false;
    }
    // Then one run per second, so the division is done once per second, not per frame.
    while (k < numFrames)
    {
        const int64_t frame = from + k;
        const int64_t s = samplesPerSecond > 0 ? frame / samplesPerSecond : -1;
        const int64_t index = samplesPerSecond > 0 ? frame % samplesPerSecond : 0;
        // At 48000 per second, 30 frames from 47990 make a run of 10 and then one of 20. Without a
        // valid rate a single run covers the rest, with no second behind it, so it reads zeros.
        const int run = (int) std::min<int64_t> (numFrames - k, samplesPerSecond > 0 ? samplesPerSecond - index : numFrames - k);
        const MixSecond* second = s >= 0 && (uint64_t) s < seconds.size() ? seconds[(size_t) s].get() : nullptr;
        for (int j = 0; j < run; ++j, ++k)
        {
            const auto o = (size_t) (k * step);
            // Asked per frame, since a second may be recorded only in part.
            if (second != nullptr && second->holds (index + j))
            {
                left[o] = second->sample (index + j, 0);
                right[o] = second->sample (index + j, 1);
            }
            else
            {
                left[o] = right[o] = 0.0f;
                all = false;
            }
        }
    }
    return all;
}

std::vector<Stretch> EarlierMix::stretches() const
{
    std::vector<Stretch> found;
    for (size_t i = 0; i < seconds.size(); ++i)
    {
        const auto& second = seconds[i];
        if (second == nullptr)
            continue;
        const int64_t start = (int64_t) i * samplesPerSecond;
        const Stretch s { start + second->first, start + second->end };
        // Joins only when one second ends exactly where the next begins; any gap starts a new
        // stretch.
        if (! found.empty() && found.back().to == s.from)
            found.back().to = s.to;
        else
            found.push_back (s);
    }
    return found;
}

// Changes only the seconds; overview, loudness and truePeak keep their values. samples must hold
// two values for each frame in from..to, recorded or not.
void EarlierMix::replace (int64_t from, int64_t to, const float* samples)
{
    if (samplesPerSecond <= 0 || to <= from)
        return;
    std::vector<float> work ((size_t) samplesPerSecond * 2);
    for (int64_t i = std::max<int64_t> (0, from / samplesPerSecond);
         i * samplesPerSecond < to && i < (int64_t) seconds.size();
         ++i)
    {
        // A copy of the pointer, which keeps the old second alive while its slot is overwritten
        // below.
        const auto old = seconds[(size_t) i];
        if (old == nullptr)
            continue;
        for (int j = old->first; j < old->end; ++j)
        {
            const int64_t t = i * samplesPerSecond + j;
            const auto o = (size_t) j * 2;
            if (t >= from && t < to)
            {
                work[o] = samples[(size_t) (t - from) * 2];
                work[o + 1] = samples[(size_t) (t - from) * 2 + 1];
            }
            else
            {
                // The whole second is quantised anew, so its recorded frames outside from..to have
                // to be carried over.
                work[o] = old->sample (j, 0);
                work[o + 1] = old->sample (j, 1);
            }
        }
        seconds[(size_t) i] = MixSecond::of (work.data(), samplesPerSecond, old->first, old->end);
    }
}
