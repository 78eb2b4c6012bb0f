/*
 * Collects the mix into a one-second interleaved buffer placed by song frame and turns each filled
 * or interrupted stretch into an immutable MixSecond at its song second's index. Writing extends
 * one contiguous pending range; a jump, a full second or a request to remember commits it. A
 * commit may merge with what that second already held or evict another second, and it advances the
 * stamp that serves as both age and generation. Remembering shares the second pointers, so later
 * commits replace entries here without touching mixes already handed out.
 */
#include "analysis/MixRecording.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <limits>

void MixRecording::reset (double rateHz)
{
    seconds.clear();
    seconds.shrink_to_fit();
    stamps.clear();
    held = 0;
    // The count goes on through a reset, so a generation given out before it is not issued again.
    ++stamp;
    second = -1;
    first = end = 0;

    // The buffer is indexed with int, so two values per frame must fit.
    const double rounded = std::isfinite (rateHz) ? std::round (rateHz) : 0.0;
    if (rounded >= 1.0 && rounded <= (double) (std::numeric_limits<int>::max() / 2))
    {
        samplesPerSecond = (int) rounded;
        buffer.assign ((size_t) samplesPerSecond * 2, 0.0f);
    }
    else
    {
        // The old samplesPerSecond stays, so the empty buffer no longer matches it and write
        // returns early.
        buffer.clear();
        buffer.shrink_to_fit();
    }
}

void MixRecording::write (const float* left, const float* right, int numFrames, int64_t songFrame)
{
    // No buffer: no rate is known yet (or it was unusable), so nothing can be recorded.
    if (buffer.size() != (size_t) samplesPerSecond * 2)
        return;

    // Frames before the song start are skipped.
    int k = songFrame >= 0 ? 0 : songFrame <= -(int64_t) numFrames ? numFrames : (int) -songFrame;
    // With songFrame -100 and 480 frames, k starts at 100 and the first frame stored is song frame
    // 0.
    while (k < numFrames)
    {
        const int64_t frame = songFrame + k;
        const int64_t s = frame / samplesPerSecond;
        if (s > lastSecond)
            return;
        const int i = (int) (frame % samplesPerSecond);
        // After a commit second is -1, so continuing playback also enters here and the keep below
        // finds nothing pending.
        if (s != second || i != end)
        {
            keep();
            second = (int) s;
            first = end = i;
        }
        // Write up to the end of the second at once; a filled second is committed.
        const int run = std::min (numFrames - k, samplesPerSecond - i);
        float* out = buffer.data() + (size_t) i * 2;
        for (int j = 0; j < run; ++j)
        {
            out[2 * j] = left[k + j];
            out[2 * j + 1] = right[k + j];
        }
        end = i + run;
        k += run;
        if (end == samplesPerSecond)
            keep();
    }
}

void MixRecording::keep()
{
    if (first == end)
        return;
    const int s = second, a = first, b = end;
    // Playback that goes on in this second starts a new range, which touches this one and is
    // merged at the next commit.
    second = -1;
    first = end = 0;

    if ((size_t) s >= seconds.size())
    {
        seconds.resize ((size_t) s + 1);
        stamps.resize ((size_t) s + 1, 0);
    }

    if (seconds[(size_t) s] == nullptr)
    {
        if (held < maxHeld)
        {
            ++held;
        }
        else
        {
            // Stamps never repeat, so the smallest one is the second committed longest ago.
            size_t oldest = seconds.size();
            for (size_t i = 0; i < seconds.size(); ++i)
                if (seconds[i] != nullptr && (oldest == seconds.size() || stamps[i] < stamps[oldest]))
                    oldest = i;
            // One second leaves as another enters, so held stays at maxHeld.
            if (oldest < seconds.size())
                seconds[oldest] = nullptr;
        }
    }

    ++stamp;
    stamps[(size_t) s] = stamp;

    int from = a, to = b;
    // Earlier frames 0..1000 and new ones 500..2000 give 0..2000, with 0..499 copied back. An
    // earlier range separated by a gap is replaced outright, since one first and end cannot
    // describe two ranges.
    if (const auto earlier = seconds[(size_t) s]; earlier != nullptr && earlier->end >= a && b >= earlier->first)
    {
        // Overlapping or touching: keep the earlier frames the new ones do not cover.
        for (int j = earlier->first; j < earlier->end; ++j)
            if (j < a || j >= b)
            {
                // The buffer is not cleared between seconds, so these frames may still hold
                // another second's audio.
                buffer[(size_t) j * 2] = earlier->sample (j, 0);
                buffer[(size_t) j * 2 + 1] = earlier->sample (j, 1);
            }
        from = std::min (earlier->first, a);
        to = std::max (earlier->end, b);
    }
    seconds[(size_t) s] = MixSecond::of (buffer.data(), samplesPerSecond, from, to);
}

std::shared_ptr<EarlierMix> MixRecording::remember()
{
    keep();

    auto mix = std::make_shared<EarlierMix>();
    mix->seconds = seconds;
    mix->samplesPerSecond = samplesPerSecond;
    mix->rememberedAt = juce::Time::currentTimeMillis();
    mix->generation = stamp;

    bool any = false;
    for (size_t i = 0; i < seconds.size(); ++i)
        if (const auto& s = seconds[i]; s != nullptr)
        {
            const int64_t t = (int64_t) i * samplesPerSecond;
            if (! any)
                mix->first = t + s->first;
            any = true;
            mix->end = t + s->end;
            // Counts recorded frames without the gaps, so it can be less than end minus first.
            mix->held += s->end - s->first;
        }
    if (! any)
        return nullptr;

    auto& columns = mix->overview;
    columns.assign (EarlierMix::overviewColumns, 0.0f);
    const int64_t width = mix->end - mix->first;
    float largest = 0.0f;
    for (int j = 0; j < EarlierMix::overviewColumns; ++j)
    {
        const int64_t b = width * j / EarlierMix::overviewColumns;
        const int64_t c = width * (j + 1) / EarlierMix::overviewColumns;
        // A column 6400 frames wide is probed every 100 frames, so a peak between probes can be
        // missed; below 128 frames every frame is read.
        int64_t step = (c - b) / 64;
        if (step < 2)
            step = 1;
        float column = 0.0f;
        for (int64_t probe = mix->first + b; probe < mix->first + c; probe += step)
            if (const auto* s = mix->secondOf (probe))
            {
                const auto i = probe % samplesPerSecond;
                column = std::max ({ column, std::abs (s->sample (i, 0)), std::abs (s->sample (i, 1)) });
            }
        columns[(size_t) j] = column;
        largest = std::max (largest, column);
    }
    // A silent mix keeps its zero columns instead of dividing by zero.
    if (largest > 0.0f)
        for (auto& column : columns)
            column /= largest;
    return mix;
}
