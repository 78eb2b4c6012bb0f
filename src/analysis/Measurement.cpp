/*
 * Runs four meters over the same frames, so their readings cover the same stretch of audio.
 */
#include "analysis/Measurement.h"

// truePeak is default-constructed: it gets no sample rate.
Measurement::Measurement (double sampleRateHz)
    : loudness (sampleRateHz), bands (sampleRateHz), tone (sampleRateHz)
{
}

void Measurement::process (const float* left, const float* right, int count) noexcept
{
    // A zero or negative count leaves every meter unchanged.
    if (count <= 0)
        return;
    loudness.process (left, right, count);
    truePeak.process (left, right, count);
    bands.process (left, right, count);
    tone.process (left, right, count);
}
