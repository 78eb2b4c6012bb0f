#pragma once

#include "analysis/EarlierMix.h"
#include "analysis/Measurement.h"
#include "analysis/Reading.h"
#include "analysis/RecentMix.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vandle
{
/** A remembered mix measured beside the live mix at the same song positions, so that the two
    are compared over the same music. Only tenths that the remembered mix fully covers, with
    sound on both sides, count. Analysis thread. */
class SideBySide
{
public:
    SideBySide (std::shared_ptr<const EarlierMix> forMix, double rateHz);

    const std::shared_ptr<const EarlierMix>& mix() const noexcept { return remembered; }

    /** Measures a played piece of the live mix and the remembered mix at the same positions
        (silence where it has none). position: song frame of the first frame, -1 unknown;
        tenthStarts: the piece begins a tenth of tenthLength frames. */
    void measure (const float* left, const float* right, int count, int64_t position, bool tenthStarts, int tenthLength);

    /** Ends a tenth (whose start was known when atPosition) and gives the two summaries. */
    void closeTenth (bool atPosition, Summary& live, Summary& earlier);

private:
    std::shared_ptr<const EarlierMix> remembered;
    Measurement liveMeasurement, rememberedMeasurement;
    RecentMix liveMemory, rememberedMemory;
    std::vector<float> buffer; // two channels of a tenth, left then right
    bool covered = false;      // every frame of the tenth so far was in the remembered mix
};
} // namespace vandle
