#pragma once

#include "analysis/BandMeter.h"
#include "analysis/LoudnessMeter.h"
#include "analysis/ToneAnalyser.h"
#include "analysis/TruePeakMeter.h"

/** The meters of one stereo stream at one rate: loudness, true peak, bands and tone. */
struct Measurement
{
    explicit Measurement (double sampleRateHz);

    /** Feeds every meter count frames of the stream. */
    void process (const float* left, const float* right, int count) noexcept; // audio thread

    vandle::LoudnessMeter loudness;
    vandle::TruePeakMeter truePeak;
    vandle::BandMeter bands;
    vandle::ToneAnalyser tone;
};
