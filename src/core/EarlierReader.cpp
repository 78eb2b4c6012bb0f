/*
 * Builds each output frame as the mix scaled by a rising level plus a decaying tail. Both carry
 * over between calls, so a block that starts where the previous one ended continues without a new
 * fade.
 */
#include "core/EarlierReader.h"

#include <algorithm>

void EarlierReader::prepare (float fadeStep) noexcept
{
    step = fadeStep;
    level = 0.0f;
    tail[0] = tail[1] = last[0] = last[1] = 0.0f;
}

int64_t EarlierReader::render (const EarlierMix& mix, int64_t position, float* left, float* right, int n) noexcept
{
    if (position < 0)
    {
        // Each call without a position reads the next n frames; the wrap lands between calls.
        position = mix.first + loopOffset;
        // With 1000 frames, offset 900 and n = 200, the next call starts at offset 100, which
        // differs from expected and so fades in again. An empty mix would divide by zero here.
        if (mix.first < mix.end && n > 0)
            loopOffset = (loopOffset + n) % (mix.end - mix.first);
    }
    const int64_t previous = expected;
    expected = position + n;
    if (n <= 0)
        return position;

    for (int i = 0; i < n; ++i)
    {
        float l = 0.0f, r = 0.0f;
        const bool present = mix.frameAt (position + i, l, r);
        if (i == 0 && present && position == previous)
        {
            level = std::min (level + step, 1.0f);
        }
        else if (i == 0)
        {
            if (level > 0.0f)
            {
                // last already contains the old tail, so it is copied, not added.
                tail[0] = last[0];
                tail[1] = last[1];
                level = 0.0f;
            }
            if (present)
                level = std::min (step, 1.0f);
        }
        else if (present)
        {
            level = std::min (level + step, 1.0f);
        }
        else if (level > 0.0f)
        {
            tail[0] = last[0];
            tail[1] = last[1];
            level = 0.0f;
        }

        last[0] = left[i] = level * l + tail[0];
        last[1] = right[i] = level * r + tail[1];
        // With step 1/240, about 37% of the tail remains after 240 frames.
        tail[0] -= tail[0] * step;
        tail[1] -= tail[1] * step;
    }
    return position;
}
