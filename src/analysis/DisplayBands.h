#pragma once

namespace vandle
{
/** The display bands every spectrum, tone curve and band map shares: centres at
    20 x 1000^((i + 0.5) / displayBands) Hz, so 20 Hz to 20 kHz in equal steps of log frequency. */
inline constexpr int displayBands = 240;

/** The song map's picture columns: one per pair of neighbouring display bands. */
inline constexpr int pictureBands = displayBands / 2;
} // namespace vandle
