#include "core/Comparison.h"

#include "core/PlaceResponse.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vandle
{
namespace
{
constexpr int numBands = vandle::displayBands;
constexpr double correctionLimitDb = 6.0;
constexpr double trimLimitDb = 12.0;

// A raised cosine 31 bands wide: about a fifth of an octave either side, enough to hide the
// ripple of single transform bins while keeping the shape of an EQ move.
constexpr int halfWindow = 15;

double windowWeight (int k) noexcept
{
    return 0.5 + 0.5 * std::cos (std::numbers::pi * (double) k / 16.0);
}

double finiteOr (double value, double fallback) noexcept
{
    return std::isfinite (value) ? value : fallback;
}
} // namespace

Compared comparedWith (const Reading& reading, bool againstEarlier, const EarlierMix* earlier,
                       const Reference* reference, const ReferenceParts* parts)
{
    Compared c;
    if (againstEarlier)
    {
        c.valid = true;
        c.earlier = true;
        c.name = "your earlier mix";
        c.summary = reading.sideEarlier;
        if (earlier != nullptr)
        {
            c.loudness = earlier->loudness;
            c.truePeak = earlier->truePeak;
        }
        return c;
    }
    if (reference == nullptr)
        return c;

    c.valid = true;
    if (reference->song != nullptr)
        c.name = reference->song->file.getFileNameWithoutExtension();
    const bool section = parts != nullptr && parts->active >= 0 && (size_t) parts->active < parts->sections.size();
    c.part = section ? parts->sections[(size_t) parts->active].name : juce::String ("WHOLE SONG");
    c.summary = reference->summary;
    c.loudness = reference->summary.loudness;
    c.truePeak = reference->summary.truePeak;
    return c;
}

Comparison compare (const Compared& compared, const Reading& reading)
{
    Comparison result;
    if (! compared.valid || ! compared.summary.hasTone)
        return result;
    // The earlier mix is measured over the same song positions as the mix; a reference is
    // compared with what the mix has sounded like lately.
    const Summary& mix = compared.earlier ? reading.sideMix : reading.recent;
    const Summary& other = compared.summary;
    if (! mix.hasTone)
        return result;
    const double d = mix.loudness - other.loudness;
    if (! std::isfinite (d))
        return result;
    result.valid = true;

    ToneCurve raw {};
    for (size_t i = 0; i < raw.size(); ++i)
        if (std::isfinite (mix.tone[i]) && std::isfinite (other.tone[i]))
            raw[i] = mix.tone[i] - other.tone[i] - d;

    for (int i = 0; i < numBands; ++i)
    {
        double sum = 0.0, weights = 0.0;
        for (int k = std::max (-halfWindow, -i); k <= std::min (halfWindow, numBands - 1 - i); ++k)
        {
            const double w = windowWeight (k);
            sum += w * raw[(size_t) (i + k)];
            weights += w;
        }
        result.tone[(size_t) i] = sum / weights;
    }

    // A band empty on both sides has no difference: keep the unset values rather than
    // letting -inf minus -inf through as NaN.
    for (size_t b = 0; b < result.bands.size(); ++b)
    {
        const auto& m = mix.bands[b];
        const auto& o = other.bands[b];
        const double level = m.level - o.level - d;
        result.bands[b].level = std::isnan (level) ? -std::numeric_limits<double>::infinity() : level;
        result.bands[b].dynamics = finiteOr (m.dynamics - o.dynamics, 0.0);
        result.bands[b].width = finiteOr (m.width - o.width, 0.0);
    }
    return result;
}

double bandPosition (double hz) noexcept
{
    // Written so that NaN takes the low branch.
    const double p = ! (hz >= 25.0) ? 7.252801040644513
                                    : std::log (std::min (hz, 18000.0) / 20.0) / std::log (1000.0) * numBands - 0.5;
    return std::clamp (p, 0.0, numBands - 1.0);
}

double curveAt (const ToneCurve& curve, double hz) noexcept
{
    const double p = bandPosition (hz);
    const auto i0 = (size_t) p;
    const auto i1 = std::min<size_t> (i0 + 1, numBands - 1);
    return curve[i0] + (p - (double) i0) * (curve[i1] - curve[i0]);
}

double toneMatchPowerGain (const ToneCurve& tone, double hz) noexcept
{
    const double e = curveAt (tone, hz);
    // NaN compares false, so it would slip through clamp: no correction there.
    if (std::isnan (e))
        return 1.0;
    return std::pow (10.0, -std::clamp (e, -correctionLimitDb, correctionLimitDb) / 10.0);
}

double toneMatchLevel (const ToneCurve& tone, const LoudnessChange& loudnessChangeDb)
{
    const double change = loudnessChangeDb ([&tone] (double hz) { return toneMatchPowerGain (tone, hz); });
    return std::isfinite (change) ? -change : 0.0;
}

std::vector<float> ToneMatch::design (const ToneCurve& curve, double levelDb, double sampleRateHz, size_t length)
{
    const double level = finiteOr (levelDb, 0.0);
    const auto magnitudeDb = [&curve, level] (double hz)
    {
        const double e = finiteOr (curveAt (curve, hz), 0.0);
        return level - std::clamp (e, -correctionLimitDb, correctionLimitDb);
    };
    return minimumPhase (magnitudeDb, sampleRateHz, length);
}

bool offerToneMatch (const Comparison& comparison, double hostRateHz, const LoudnessChange& loudnessChangeDb,
                     std::atomic<bool>& pending, ToneCurve& toneMatch, std::vector<float>& response)
{
    // The audio thread reads the response while the flag is set: never touch it then.
    if (! comparison.valid || pending.load (std::memory_order_acquire))
        return false;
    const double level = toneMatchLevel (comparison.tone, loudnessChangeDb);
    toneMatch = comparison.tone;
    response = ToneMatch::design (comparison.tone, level, hostRateHz, deviceImpulseLength (hostRateHz));
    pending.store (true, std::memory_order_release);
    return true;
}

double activeTrim (const ReferenceParts& parts) noexcept
{
    if (parts.active >= 0 && (size_t) parts.active < parts.sections.size())
        return parts.sections[(size_t) parts.active].trim;
    return parts.wholeTrim;
}

double nudgedTrim (double trimDb, double stepDb) noexcept
{
    return std::clamp (trimDb + stepDb, -trimLimitDb, trimLimitDb);
}

void nudgeMatch (double stepDb, bool againstEarlier, double& earlierTrim, ReferenceBank& bank)
{
    if (againstEarlier)
    {
        earlierTrim = nudgedTrim (earlierTrim, stepDb);
        return;
    }
    const int s = bank.selected;
    if (s < 0 || s >= ReferenceBank::numSlots || ! bank.wanted[(size_t) s].has_value())
        return;
    auto parts = bank.wanted[(size_t) s]->parts;
    if (parts.active >= 0 && (size_t) parts.active < parts.sections.size())
    {
        auto& trim = parts.sections[(size_t) parts.active].trim;
        trim = nudgedTrim (trim, stepDb);
    }
    else
    {
        parts.wholeTrim = nudgedTrim (parts.wholeTrim, stepDb);
    }
    // Only the trim changed, so the bank keeps the song and its measurement.
    bank.setParts (s, std::move (parts));
}

float playbackGain (double mixLoudness, double comparedLoudness, double trimDb) noexcept
{
    const double d = mixLoudness - comparedLoudness;
    const auto db = (float) (finiteOr (d, 0.0) + trimDb);
    // A trim that is not finite (a damaged saved state) must not reach the audio as inf or NaN.
    if (! std::isfinite (db) || ! (db > -100.0f))
        return 0.0f;
    return std::pow (10.0f, db / 20.0f);
}
} // namespace vandle
