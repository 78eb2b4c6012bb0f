#pragma once

#include "analysis/BandMeter.h"
#include "analysis/OctaveMap.h"
#include "analysis/Reading.h"

#include <array>
#include <cstdint>
#include <vector>

namespace vandle
{
/** Level, dynamics and width of each band from the band meter's sums: level is the mean block
    power in dB, dynamics the 95th-percentile block level above it, width the side share of the
    band's energy in percent. A band with no blocks reads {minus infinity, 0, 0}. */
void setBandFigures (Summary& summary, const BandMeter::Sum& sum) noexcept;

/** The tone curve from summed spectrum frames: each display band's weighted power per
    frame in dB. Leaves the tone alone and `hasTone` false when no frame was summed. */
void setToneFigures (Summary& summary, const OctaveMap& map, const std::vector<double>& sums,
                     int64_t frames) noexcept;
/** The same from the summed frames' display-band powers (OctaveMap::bandPowers of the sums). */
void setToneFigures (Summary& summary, const std::array<double, OctaveMap::numBands>& bandSums,
                     int64_t frames) noexcept;
} // namespace vandle
