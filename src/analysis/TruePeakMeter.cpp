#include "analysis/TruePeakMeter.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace vandle
{
// The published 4x interpolation filter; phases 1/2 and 0/3 are mirror images.
const std::array<std::array<double, TruePeakMeter::taps>, TruePeakMeter::phases> TruePeakMeter::filter { {
    { 0.0017089843750, 0.0109863281250, -0.0196533203125, 0.0332031250000, -0.0594482421875, 0.1373291015625,
      0.9721679687500, -0.1022949218750, 0.0476074218750, -0.0266113281250, 0.0148925781250, -0.0083007812500 },
    { -0.0291748046875, 0.0292968750000, -0.0517578125000, 0.0891113281250, -0.1665039062500, 0.4650878906250,
      0.7797851562500, -0.2003173828125, 0.1015625000000, -0.0582275390625, 0.0330810546875, -0.0189208984375 },
    { -0.0189208984375, 0.0330810546875, -0.0582275390625, 0.1015625000000, -0.2003173828125, 0.7797851562500,
      0.4650878906250, -0.1665039062500, 0.0891113281250, -0.0517578125000, 0.0292968750000, -0.0291748046875 },
    { -0.0083007812500, 0.0148925781250, -0.0266113281250, 0.0476074218750, -0.1022949218750, 0.9721679687500,
      0.1373291015625, -0.0594482421875, 0.0332031250000, -0.0196533203125, 0.0109863281250, 0.0017089843750 },
} };

// The same coefficients laid out tap by tap.
const std::array<std::array<double, TruePeakMeter::phases>, TruePeakMeter::taps> TruePeakMeter::byTap = [] {
    std::array<std::array<double, TruePeakMeter::phases>, TruePeakMeter::taps> t {};
    for (size_t p = 0; p < (size_t) TruePeakMeter::phases; ++p)
        for (size_t k = 0; k < (size_t) TruePeakMeter::taps; ++k)
            t[k][p] = TruePeakMeter::filter[p][k];
    return t;
}();

void TruePeakMeter::process (const float* const* channels, int count) noexcept
{
    process (channels[0], channels[1], count);
}

void TruePeakMeter::process (const float* left, const float* right, int count) noexcept
{
    const float* in[2] = { left, right };
    for (int n = 0; n < count; ++n)
    {
        index = (index + taps - 1) % taps;
        double framePeak[2];
        for (size_t c = 0; c < 2; ++c)
        {
            double x = (double) in[c][n];
            if (! std::isfinite (x)) // a NaN in the history would poison the next 12 outputs
                x = 0.0;
            auto& h = history[c];
            h[(size_t) index] = x;
            h[(size_t) index + taps] = x;
            double peak = std::abs (x);
            if (warmUp <= 0)
            {
                // All four phases at once, tap by tap: the four sums are independent, so the
                // compiler can run them side by side.
                double y[phases] {};
                const double* newest = h.data() + index; // newest[k] is x[n - k]
                for (size_t k = 0; k < (size_t) taps; ++k)
                    for (size_t p = 0; p < (size_t) phases; ++p)
                        y[p] += byTap[k][p] * newest[k];
                for (size_t p = 0; p < (size_t) phases; ++p)
                    peak = std::max (peak, std::abs (y[p]));
            }
            framePeak[c] = peak;
        }
        for (size_t c = 0; c < 2; ++c)
        {
            running[c] = std::max (running[c], framePeak[c]);
            sinceTaken[c] = std::max (sinceTaken[c], framePeak[c]);
        }
        warmUp = warmUp < 2 ? 0 : warmUp - 1;
    }
}

double TruePeakMeter::take (int channel) noexcept
{
    return std::exchange (sinceTaken[(size_t) channel], 0.0);
}

void TruePeakMeter::reset() noexcept
{
    *this = TruePeakMeter();
}
} // namespace vandle
