#pragma once

#include "analysis/DisplayBands.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace vandle
{
/** One second of the song drawn as ten rows (its tenths) of 120 bytes (pairs of display
    bands). A byte is clamp(trunc((10 log10 p + 120) x 2), 1, 255) for the mean power p of its two
    bands, 1 when p is 0; 0 marks a row that was not measured. Immutable once shared. */
struct SongPicture
{
    static constexpr int rows = 10;
    static constexpr int columns = pictureBands;
    std::array<std::array<uint8_t, columns>, rows> bytes {};

    /** The byte of a mean band power. */
    static uint8_t byteOf (double power) noexcept;
    /** The bytes of one tenth from its display-band powers. */
    static void rowOf (const double* bandPowers, uint8_t* row) noexcept;
};

/** One second of the song: what the problem check needs and its picture. */
struct SongSecond
{
    int tenths = 0;      // tenths measured, 0 = not heard
    double power = 0.0;  // sum of the tenths' momentary mean powers
    std::shared_ptr<const SongPicture> picture;
    std::array<double, 2> truePeak {};   // linear, highest in the second
    std::array<double, 2> truePeakAt {}; // song seconds of the tenth where each was reached
    std::array<double, 2> energy {};     // sum of x squared, left and right
    std::array<double, 2> sum {};        // sum of x
    double bassMid = 0.0, bassSide = 0.0; // mid and side energy below 120 Hz
    double mid = 0.0, side = 0.0;         // whole-band mid and side energy
    int clips = 0;
    int64_t samples = 0; // frames measured per channel
};

/** The song by whole seconds (0 to 14,399). Each second is measured tenth by tenth and stored
    once complete, when the play leaves it, or at once when nothing is stored there yet; a
    shorter hearing of a place never replaces a longer one. Analysis thread writes; readers copy
    `seconds()` under the analyser's song lock (the copies share the pictures). */
class SongMap
{
public:
    static constexpr int maxSeconds = 14400;

    /** What one closed tenth adds to its second. */
    struct Tenth
    {
        double time = 0.0;           // song seconds of the tenth's start
        double momentaryPower = 0.0; // the loudness meter's momentary mean power at the close
        const double* bandPowers = nullptr; // display-band mean powers; null without spectrum frames
        std::array<double, 2> truePeak {}; // linear
        std::array<double, 2> energy {}, sum {};
        double bassMid = 0.0, bassSide = 0.0, mid = 0.0, side = 0.0;
        int clips = 0;
        int64_t samples = 0;
    };

    /** Adds a tenth that was heard at its song time; times outside the map are ignored. */
    void add (const Tenth& tenth);

    /** Stores the second being measured unless the stored one holds more tenths. */
    void keep();

    const std::vector<SongSecond>& seconds() const noexcept { return stored; }
    int current() const noexcept { return measuringIndex; }

private:
    std::vector<SongSecond> stored;
    SongSecond measuring;
    SongPicture measuringPicture;
    double expected = 0.0;   // song time at which the next tenth of the same second is due
    int measuringIndex = -1; // the second being measured, -1 none
};
} // namespace vandle
