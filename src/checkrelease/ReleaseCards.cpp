/*
 * Works out what the platform cards and the played-back lane show, from measured figures to
 * finished texts and coordinates. The gain from playOf feeds both the card text and the lane's
 * head, while the bars and the marker map song positions onto the same screen span. Everything is
 * computed from the arguments, with no state kept between calls.
 */
#include "checkrelease/ReleaseCards.h"

#include "core/LoudnessTarget.h"
#include "uikit/Drawing.h"

#include <algorithm>
#include <cmath>

namespace release
{
// The platform is an unchecked index into the platforms table, so the caller must keep it in
// range.
Play playOf (std::size_t platform, double loudness, double truePeak)
{
    Play p;
    if (loudness > -70.0)
        p.gain = platformGain (target::all[platforms[platform].target], loudness, truePeak);
    // A song at -9 LUFS with a gain of -5 dB plays at -14; an unmeasured one keeps its loudness.
    p.playsAt = loudness + p.gain;
    return p;
}

CardText cardText (std::size_t platform, const Figures& f)
{
    const auto& row = platforms[platform];
    const double limit = target::all[row.target].truePeakLimit;
    const bool measured = f.loudness > -70.0;
    const auto play = playOf (platform, f.loudness, f.truePeak);

    CardText c;
    c.gain = measured && std::isfinite (play.gain) ? signedNumber (play.gain, 1) : juce::String ("-");
    c.showUnit = measured;
    c.label = row.label;
    // Leaves the peak text empty and both flags off.
    if (! measured)
        return c;

    // The lossless row is judged by the master's own peak, so it has a value even during playback.
    if (row.lossless)
    {
        c.truePeak = signedNumber (f.truePeak, 1) + " dBTP";
        c.over = f.truePeak > limit;
    }
    else if (f.playing)
    {
        c.truePeak = "listening";
        c.listeningDot = true;
    }
    else
    {
        const auto& result = f.results.platforms[platform];
        if (result.state == Encoded::notYet)
            c.truePeak = "encoding";
        else if (result.state == Encoded::done)
        {
            c.truePeak = signedNumber (result.truePeak, 1) + " dBTP";
            // Compares the unrounded peak, and a peak exactly on the limit is not over.
            c.over = result.truePeak > limit;
        }
        else
            c.truePeak = "not measured";
    }
    return c;
}

juce::String playText (const Play& play, bool measured)
{
    if (! measured)
        return {};
    return signedNumber (play.gain, 1) + " dB, plays at " + face::number (play.playsAt, 0) + " LUFS";
}

std::vector<LaneBar> laneBars (const std::vector<float>& levels, double peakDb, float screenX, float screenWidth,
                               float top, float bottom)
{
    std::vector<LaneBar> bars;
    if (levels.empty() || ! (screenWidth > 0))
        return bars;
    const double n = (double) levels.size();
    // Converts dB to a linear factor: -6 dB is about 0.5.
    const double scale = std::pow (10.0, peakDb / 20.0);
    const float mid = (top + bottom) / 2, half = (bottom - top) / 2;
    bars.reserve ((size_t) (screenWidth / 2) + 1);
    for (float px = 0; px < screenWidth; px += 2)
    {
        const auto i0 = (std::size_t) std::floor (px / screenWidth * n);
        // At width 100, the bar at 10 covers columns 20 to 23 of 200. With fewer columns than
        // bars, the lower bound of one column makes neighbours repeat a level; the upper bound
        // stops the last bar from reading past the end.
        const auto i1 = std::min (std::max (i0 + 1, (std::size_t) std::floor ((px + 2) / screenWidth * n)), levels.size());
        float v = 0;
        for (auto i = i0; i < i1; ++i)
            v = std::max (v, levels[i]);
        const double a = v * scale;
        // Non-finite gains (no peak yet) draw nothing rather than a full-height bar.
        const float shown = std::isfinite (a) ? (float) std::min (a, 1.0) : 0.0f;
        // Between 10 and 50, a level of 0.5 starts at 20 and is 20 high. The over flag uses the
        // level before it was capped.
        bars.push_back ({ screenX + px, mid - shown * half, 1.4f, 2 * shown * half, a > 1.0 });
    }
    return bars;
}

std::optional<float> markerX (double truePeakAt, double from, double to, float screenX, float screenWidth)
{
    if (! (truePeakAt >= 0) || ! (to > from))
        return std::nullopt;
    // A time outside the stretch sticks to the nearer edge; 90 in 60 to 120 lands in the middle.
    const double p = std::clamp ((truePeakAt - from) / (to - from), 0.0, 1.0);
    return screenX + (float) p * screenWidth;
}
} // namespace release
