#include "core/ListenEngine.h"

#include "dsp/SampleBound.h"

#include <algorithm>
#include <cmath>

namespace vandle
{
namespace
{
// -1 dBFS: the ceiling of both limiters.
constexpr float ceiling = 0.8912509f;

/** Moves a set of weights one step towards its chosen member: the chosen weight rises by step
    (reaching 1 in 5 ms) while the others fall in proportion, so the set keeps its sum and a
    change of mind halfway through continues from where the weights stand. */
void crossfade (float* weights, int count, int chosen, float step) noexcept
{
    chosen = std::clamp (chosen, 0, count - 1);
    const float w = weights[chosen];
    if (w == 1.0f)
        return;
    const float next = std::min (w + step, 1.0f);
    const float k = next >= 1.0f ? 0.0f : (1.0f - next) / (1.0f - w);
    for (int j = 0; j < count; ++j)
        weights[j] *= k;
    weights[chosen] = next;
}

template <size_t N>
void setPlainWeights (float (&weights)[N]) noexcept
{
    std::fill (std::begin (weights), std::end (weights), 0.0f);
    weights[0] = 1.0f;
}
} // namespace

void ListenEngine::Limiter::prepare (double fs) noexcept
{
    hold = (int) (fs / 40.0);
    release = (float) std::exp (-1.0 / (0.1 * fs));
    clear();
}

void ListenEngine::Limiter::follow (float peak) noexcept
{
    if (peak >= envelope)
    {
        envelope = peak;
        countdown = hold;
    }
    else if (countdown > 0)
    {
        --countdown;
    }
    else
    {
        envelope = std::max (envelope * release, peak);
    }
}

void ListenEngine::prepare (double fs)
{
    step = (float) (1.0 / (0.005 * fs));
    rate = fs;
    toneConvolver.prepare (fs);
    for (size_t d = 0; d < devices.size(); ++d)
    {
        devices[d].prepare (fs);
        deviceLoaded[d] = false;
    }
    for (int b = 0; b < (int) bands.size(); ++b)
        bands[(size_t) b] = BandFilter (b, fs);
    outputLimiter.prepare (fs);
    comparisonLimiter.prepare (fs);

    reset();
    changed = false;
    setPlain();
    transport = 0;
    cursor = 0;

    // A flat tone match is a unit pulse; the real one arrives later through the audio path.
    std::vector<float> neutral (toneConvolver.impulseLength());
    neutral[0] = 1.0f;
    toneConvolver.load (neutral.data(), neutral.size());
}

bool ListenEngine::loadDevice (Device which, const std::vector<float>& impulse) noexcept
{
    const int d = deviceIndex (which);
    if (d < 0 || d >= (int) devices.size())
        return false;
    deviceLoaded[d] = devices[(size_t) d].load (impulse.data(), impulse.size());
    return deviceLoaded[d];
}

void ListenEngine::reset() noexcept
{
    toneConvolver.clear();
    for (auto& convolver : devices)
        convolver.clear();
    for (auto& filter : bands)
        filter.reset();
    outputLimiter.clear();
    comparisonLimiter.clear();
    offset[0] = offset[1] = last[0] = last[1] = 0.0f;
    changed = true;
}

void ListenEngine::setPlain() noexcept
{
    source = band = field = device = 0;
    setPlainWeights (sourceWeights);
    setPlainWeights (bandWeights);
    setPlainWeights (fieldWeights);
    setPlainWeights (deviceWeights);
    std::copy (std::begin (deviceTargets), std::end (deviceTargets), std::begin (deviceGains));
    for (auto& filter : bands)
        filter.reset();
}

void ListenEngine::advanceFilters (const float* left, const float* right, int n) noexcept
{
    // feed zeroes non-finite samples itself. The devices take the same input, so each takes
    // the previous one's block transforms; that needs at most one completed block per call.
    for (int first = 0; first < n; first += chunkFrames)
    {
        const int m = std::min (n - first, chunkFrames);
        toneConvolver.feed (left + first, right + first, m);
        const Convolver* twin = nullptr;
        for (size_t d = 0; d < devices.size(); ++d)
        {
            if (deviceLoaded[d])
            {
                devices[d].feed (left + first, right + first, m, twin);
                twin = &devices[d];
            }
        }
    }
}

void ListenEngine::referenceFrame (const ComparisonSource& c, float& left, float& right) noexcept
{
    left = right = 0.0f;
    const int64_t length = c.songLeft != nullptr && c.songRight != nullptr ? c.length : 0;
    if (length <= 0 || ! (transport == 2 || stoppedPlay || fadingOut))
        return;

    const bool hasPart = c.to > c.from;
    const int64_t start = hasPart ? c.from : 0;
    const int64_t end = hasPart ? std::min (c.to, length) : length;
    const bool hasSection = hasPart && (c.from != 0 || length > c.to);
    const bool looping = refLoop
                      && (! stoppedPlay
                          || (hasSection && inSection && c.from <= cursor && cursor < std::min (c.to, length)));

    float envelope = 0.0f;
    if (looping)
    {
        if ((hasPart && c.from > cursor) || cursor >= end || cursor < 0)
            return;
        // The section fades in over 5 ms after its start and out over 5 ms before its end.
        envelope = std::min ((float) std::min (cursor + 1 - start, end - cursor) * step, 1.0f) * gain;
    }
    else
    {
        if (cursor >= length || cursor < 0)
        {
            stoppedPlay = false;
            return;
        }
        envelope = std::min ((float) (length - cursor) * step, 1.0f) * gain;
    }
    left = envelope * signalOrZero (c.songLeft[cursor]);
    right = envelope * signalOrZero (c.songRight[cursor]);
    if (++cursor == end && looping)
        cursor = start;
}

void ListenEngine::process (float* left, float* right, int n, const ComparisonSource& c, float* heardLeft, float* heardRight) noexcept
{
    // A new comparison starts at its own gain and, if it is already heard, continues from the
    // last value played instead of jumping.
    const bool changedComparison = c.rendered ? c.object != playedObject : c.serial != playedSong;
    playedObject = c.rendered ? c.object : nullptr;
    playedSong = c.rendered ? 0 : c.serial;
    bool declick = false;
    if (changedComparison)
    {
        gain = c.targetGain;
        declick = true;
        if (sourceWeights[2] == 0.0f)
            offset[0] = offset[1] = 0.0f;
    }
    else
    {
        const bool moved = cursorMoved;
        cursorMoved = false;
        declick = moved;
        if (sourceWeights[2] == 0.0f || moved)
            gain = c.targetGain;
        if (sourceWeights[2] == 0.0f)
            offset[0] = offset[1] = 0.0f;
    }

    for (int first = 0; first < n; first += chunkFrames)
        processChunk (left + first, right + first, std::min (n - first, chunkFrames), c, first, declick,
                      heardLeft + first, heardRight + first);
}

void ListenEngine::processChunk (float* left, float* right, int n, const ComparisonSource& c, int first, bool declick,
                                 float* heardLeft, float* heardRight) noexcept
{
    auto& s = chunk;
    // Every filter and limiter below takes its input from here, so a fault value (NaN, an
    // infinity, a huge finite sample) is silence to all of them and nothing of it outlives
    // the sample.
    for (int i = 0; i < n; ++i)
    {
        s.inLeft[(size_t) i] = signalOrZero (left[i]);
        s.inRight[(size_t) i] = signalOrZero (right[i]);
    }
    // An unchosen weight only falls, and stays exactly 0 once there, so while TRY is neither
    // chosen nor fading out the tone's output is multiplied by 0 for the whole chunk: its
    // convolver is then only fed, as an unheard device is, and plays silence.
    if (source == (int) Source::mixWithTone || sourceWeights[1] != 0.0f)
    {
        toneConvolver.process (s.inLeft.data(), s.inRight.data(), s.toneLeft.data(), s.toneRight.data(), n);
    }
    else
    {
        toneConvolver.feed (s.inLeft.data(), s.inRight.data(), n);
        std::fill_n (s.toneLeft.begin(), n, 0.0f);
        std::fill_n (s.toneRight.begin(), n, 0.0f);
    }

    for (int i = 0; i < n; ++i)
    {
        const auto f = (size_t) i;
        gain += (c.targetGain - gain) * step;
        const float xl = s.inLeft[f], xr = s.inRight[f];
        const float tl = s.toneLeft[f], tr = s.toneRight[f];

        float cl = 0.0f, cr = 0.0f;
        if (c.rendered)
        {
            if (c.renderedLeft != nullptr && c.renderedRight != nullptr)
            {
                cl = signalOrZero (c.renderedLeft[first + i]) * gain;
                cr = signalOrZero (c.renderedRight[first + i]) * gain;
            }
        }
        else
        {
            referenceFrame (c, cl, cr);
        }

        if (first + i == 0 && declick && sourceWeights[2] > 0.0f)
        {
            offset[0] = last[0] - cl;
            offset[1] = last[1] - cr;
        }
        cl += offset[0];
        cr += offset[1];
        offset[0] -= offset[0] * step;
        offset[1] -= offset[1] * step;
        last[0] = cl;
        last[1] = cr;

        if (c.limited)
        {
            // Takes back only the boost the gain applied: peaks stay at -1 dBFS, but the
            // comparison is never brought below its own unscaled level.
            comparisonLimiter.follow (std::max (std::abs (cl), std::abs (cr)));
            const float env = comparisonLimiter.envelope;
            const float a = env > ceiling ? ceiling / env : 1.0f;
            const float b = gain > 0.0f ? 1.0f / gain : 1.0f;
            const float factor = std::min (1.0f, std::max (a, b));
            cl *= factor;
            cr *= factor;
        }
        else
        {
            comparisonLimiter.clear();
        }

        crossfade (sourceWeights, 3, stoppedPlay ? 2 : source, step);
        crossfade (bandWeights, 5, band, step);
        crossfade (fieldWeights, 5, field, step);

        const float sl = sourceWeights[0] * xl + sourceWeights[1] * tl + sourceWeights[2] * cl;
        const float sr = sourceWeights[0] * xr + sourceWeights[1] * tr + sourceWeights[2] * cr;

        // The band filters run whatever their weight, so a band fades in with its state current.
        float bl = bandWeights[0] * sl, br = bandWeights[0] * sr;
        for (size_t j = 0; j < bands.size(); ++j)
        {
            const float yl = (float) bands[j].process (0, sl);
            const float yr = (float) bands[j].process (1, sr);
            bl += bandWeights[j + 1] * yl;
            br += bandWeights[j + 1] * yr;
        }

        // SIDE plays the side on both speakers in the same polarity.
        const float mid = (bl + br) * 0.5f, side = (bl - br) * 0.5f;
        s.fieldLeft[f] = bl * (fieldWeights[0] + fieldWeights[3]) + mid * fieldWeights[1] + side * fieldWeights[2];
        s.fieldRight[f] = br * (fieldWeights[0] + fieldWeights[4]) + mid * fieldWeights[1] + side * fieldWeights[2];
        s.side[f] = side;
        s.sideWeight[f] = fieldWeights[2];

        crossfade (deviceWeights, 4, device, step);
        s.plainWeight[f] = deviceWeights[0];
        for (size_t k = 0; k < devices.size(); ++k)
        {
            deviceGains[k] += (deviceTargets[k] - deviceGains[k]) * step;
            s.deviceHeard[k][f] = deviceWeights[k + 1] != 0.0f;
            s.deviceWeight[k][f] = deviceWeights[k + 1] * deviceGains[k];
        }
    }

    // A device is processed over the frames where it is heard and only fed over the others
    // (when loaded), frame for frame as the mix goes: the weights may cross zero mid-chunk.
    // All take the same input, and a chunk completes at most one block, so each device takes
    // the block transform of the one before it rather than computing the same one again.
    static_assert (chunkFrames <= (int) Convolver::blockSize);
    const Convolver* twin = nullptr;
    for (size_t k = 0; k < devices.size(); ++k)
    {
        const auto& heard = s.deviceHeard[k];
        for (int from = 0; from < n;)
        {
            int to = from + 1;
            while (to < n && heard[(size_t) to] == heard[(size_t) from])
                ++to;
            if (heard[(size_t) from])
                devices[k].process (s.fieldLeft.data() + from, s.fieldRight.data() + from,
                                    s.deviceLeft[k].data() + from, s.deviceRight[k].data() + from, to - from, twin);
            else if (deviceLoaded[k])
                devices[k].feed (s.fieldLeft.data() + from, s.fieldRight.data() + from, to - from, twin);
            from = to;
        }
        if (deviceLoaded[k])
            twin = &devices[k];
    }

    for (int i = 0; i < n; ++i)
    {
        const auto f = (size_t) i;
        const float w0 = s.plainWeight[f];
        float ol = w0 * s.fieldLeft[f], orr = w0 * s.fieldRight[f];
        for (size_t k = 0; k < devices.size(); ++k)
        {
            if (s.deviceHeard[k][f])
            {
                const float w = s.deviceWeight[k][f];
                ol += w * s.deviceLeft[k][f];
                orr += w * s.deviceRight[k][f];
            }
        }

        if (w0 < 1.0f)
        {
            // A device's resonances can push peaks past full scale; the limit fades in with it.
            outputLimiter.follow (std::max (std::abs (ol), std::abs (orr)));
            const float env = outputLimiter.envelope;
            const float g = 1.0f + (1.0f - w0) * (env > ceiling ? ceiling / env - 1.0f : 0.0f);
            ol *= g;
            orr *= g;
        }
        else
        {
            outputLimiter.clear();
        }

        left[i] = ol;
        right[i] = orr;
        // The meters get a true side signal (right inverted), though the speakers play it in phase.
        heardLeft[i] = ol;
        heardRight[i] = orr - 2.0f * s.sideWeight[f] * (w0 == 1.0f ? s.side[f] : (ol + orr) * 0.5f);
    }
}
} // namespace vandle
