#include "analysis/LiveSpectrum.h"

#include "analysis/ToneAnalyser.h"

#include <algorithm>
#include <cmath>

namespace vandle
{
LiveSpectrum::Transform::Transform (double fs, double seconds)
    : fft (spectrumSize (seconds * fs)),
      window (sharedHannWindow (fft.getSize())),
      map (fs, fft.getSize()),
      left (fft.getSize()),
      right (fft.getSize()),
      work (fft.getSize()),
      powers (fft.getSize() / 2 + 1)
{
}

bool LiveSpectrum::Transform::push (const float* l, const float* r, size_t count, const ToneAnalyser* twin) noexcept
{
    const size_t n = left.size();
    for (size_t done = 0; done < count;)
    {
        const size_t run = std::min (count - done, n - write);
        copyFinite (l + done, left.data() + write, run);
        copyFinite (r + done, right.data() + write, run);
        write = write + run == n ? 0 : write + run;
        done += run;
    }

    sinceFrame += count;
    framesIn += (int64_t) count;
    if (sinceFrame < hop())
        return false;
    sinceFrame = 0;
    transformRing (twin);
    return true;
}

// The single-frame path stays lean: the analyser feeds frames one by one.
bool LiveSpectrum::Transform::push (float l, float r) noexcept
{
    const size_t n = left.size();
    left[write] = std::isfinite (l) ? l : 0.0f;
    right[write] = std::isfinite (r) ? r : 0.0f;
    write = write + 1 == n ? 0 : write + 1;
    ++framesIn;

    if (++sinceFrame < hop())
        return false;
    sinceFrame = 0;
    transformRing (nullptr);
    return true;
}

void LiveSpectrum::Transform::transformRing (const ToneAnalyser* twin) noexcept
{
    const size_t n = left.size();
    // Only the bins the worked-out bands read: the long transform serves the low bands alone.
    size_t numBins = 1;
    for (int i = firstBand; i < endBand; ++i)
        numBins = std::max (numBins, map.firstBin (i) + map.weights (i).size());
    numBins = std::min (numBins, powers.size());

    // The twin windows the same frames with the same Hann window, and its powers are worked
    // out bin by bin as ours are: the very same values.
    const double* shared = twin != nullptr && twin->size() == n ? twin->powersEndingAt (framesIn) : nullptr;
    if (shared != nullptr)
        std::copy (shared, shared + numBins, powers.begin());
    else
    {
        // Oldest sample first: the one the next write will replace. The twin's scratch, where
        // there is one: on this thread, ours runs between the twin's transforms.
        auto* scratch = twin != nullptr && twin->size() == n ? twin->scratch() : work.data();
        windowedFramePowers (fft, window->data(), left.data(), right.data(), write, scratch, powers.data(), numBins);
    }
    map.bandPowers (powers.data(), numBins, bandPowers.data(), firstBand, endBand);
}

LiveSpectrum::LiveSpectrum (double fs)
    : longer (fs, 0.16),
      shorter (fs, 0.04),
      decay (std::exp (-((double) shorter.size() / 4.0) / (0.1 * fs)))
{
    // Below 250 Hz the long transform alone, above 500 Hz the short one alone; each transform
    // works out only the bands it contributes to.
    for (int i = 0; i < OctaveMap::numBands; ++i)
        blend[(size_t) i] = std::clamp (std::log2 (OctaveMap::centreHz (i) / 250.0), 0.0, 1.0);
    int firstShort = 0;
    while (firstShort < OctaveMap::numBands && blend[(size_t) firstShort] <= 0.0)
        ++firstShort;
    int endLong = OctaveMap::numBands;
    while (endLong > 0 && blend[(size_t) endLong - 1] >= 1.0)
        --endLong;
    longer.firstBand = 0;
    longer.endBand = endLong;
    shorter.firstBand = firstShort;
    shorter.endBand = OctaveMap::numBands;
}

bool LiveSpectrum::process (const float* l, const float* r, int count, const ToneAnalyser* twin) noexcept
{
    // Runs end where either transform is due; the long one first, so a short transform that
    // completes on the same frame blends with the fresh long one.
    bool updated = false;
    for (size_t todo = count > 0 ? (size_t) count : 0; todo > 0;)
    {
        const size_t run = std::min ({ todo, longer.framesToHop(), shorter.framesToHop() });
        longer.push (l, r, run, twin);
        if (shorter.push (l, r, run))
        {
            holdNewLevels();
            updated = true;
        }
        l += run;
        r += run;
        todo -= run;
    }
    return updated;
}

bool LiveSpectrum::push (float l, float r) noexcept
{
    longer.push (l, r);
    if (! shorter.push (l, r))
        return false;
    holdNewLevels();
    return true;
}

void LiveSpectrum::holdNewLevels() noexcept
{
    const auto& lo = longer.bands();
    const auto& hi = shorter.bands();
    for (size_t i = 0; i < heldPowers.size(); ++i)
    {
        const double w = blend[i];
        heldPowers[i] = std::max (heldPowers[i] * decay, lo[i] * (1.0 - w) + hi[i] * w);
    }
}
} // namespace vandle
