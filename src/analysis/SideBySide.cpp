/*
 * Measures live audio and the remembered mix at the same song positions, block by block through
 * measure, until closeTenth turns both measurements into one tenth each and refreshes both
 * summaries.
 */
#include "analysis/SideBySide.h"

#include <cmath>

namespace vandle
{
SideBySide::SideBySide (std::shared_ptr<const EarlierMix> forMix, double rateHz)
    : remembered (std::move (forMix)), liveMeasurement (rateHz), rememberedMeasurement (rateHz)
{
}

void SideBySide::measure (const float* left, const float* right, int count, int64_t position, bool tenthStarts, int tenthLength)
{
    // Set again only here, so one block the remembered mix cannot supply rules out the whole
    // tenth.
    if (tenthStarts)
        covered = true;
    buffer.assign (2 * (size_t) tenthLength, 0.0f);
    float* sideLeft = buffer.data();
    // The right channel starts tenthLength floats in, so count must not exceed tenthLength.
    float* sideRight = sideLeft + tenthLength;
    if (position < 0)
        covered = false;
    else if (! remembered->read (position, count, sideLeft, sideRight))
        covered = false;
    liveMeasurement.process (left, right, count);
    rememberedMeasurement.process (sideLeft, sideRight, count);
}

void SideBySide::closeTenth (bool atPosition, Summary& live, Summary& earlier)
{
    auto tenthOf = [] (Measurement& measurement) {
        RecentMix::Tenth t;
        const double momentary = measurement.loudness.momentary();
        // The negated comparison also skips NaN.
        t.skip = ! (momentary > -70.0);
        // Turns loudness back into power: -10.691 gives 10^-1 = 0.1.
        t.power = t.skip ? 0.0 : std::pow (10.0, (momentary + 0.691) / 10.0);
        measurement.bands.takeInto (t.bands);
        auto tone = measurement.tone.take();
        t.spectrum = std::move (tone.sums);
        t.frames = (uint64_t) tone.frames;
        return t;
    };
    auto liveTenth = tenthOf (liveMeasurement);
    auto rememberedTenth = tenthOf (rememberedMeasurement);
    // Tenths enter both memories or neither, keeping the two summaries comparable.
    if (covered && atPosition && ! liveTenth.skip && ! rememberedTenth.skip)
    {
        liveMemory.add (liveTenth);
        rememberedMemory.add (rememberedTenth);
    }
    live = liveMemory.summary (liveMeasurement);
    earlier = rememberedMemory.summary (rememberedMeasurement);
}
} // namespace vandle
