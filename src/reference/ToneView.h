#pragma once

#include "core/Comparison.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace vandle
{
/** The tone panel's arithmetic: what its rows say, where its difference curve goes and how it
    is shaded. Pure functions, so the drawing only draws. */
struct ToneView
{
    /** The rows under the plot. */
    enum Row
    {
        level = 0,
        dynamics = 1,
        width = 2
    };

    /** 25 Hz, every display band centre strictly between 25 Hz and 18 kHz, then 18 kHz: where
        the difference curve is sampled. Made once. */
    static std::vector<double> const& drawnFrequencies();

    /** Centre of display band i: 20 x 1000^((i + 0.5) / 240) Hz. */
    static double centreHz (int band) noexcept;

    /** The crossover band (0 SUB + BASS .. 3 TOP) a frequency lies in. */
    static int crossoverBand (double hz) noexcept;

    /** The difference as drawn at display band i: the comparison's tone less blend times what
        TRY corrects there (held within +-6 dB), so TRY's view shows what the match leaves. */
    static double drawnAt (ToneCurve const& tone, ToneCurve const& toneMatch, double blend, int band) noexcept;
    static ToneCurve drawnCurve (ToneCurve const& tone, ToneCurve const& toneMatch, double blend) noexcept;

    /** A row's value for a crossover band: LEVEL moves with TRY's blend, the others don't. */
    static double rowValue (int row, Summary::Band const& band, double tryBand, double blend) noexcept;
    /** Large enough to be worth a colour: 1 dB for LEVEL and DYNAMICS, 5 points for WIDTH. */
    static bool notable (int row, double value) noexcept;
    /** "+1.5", "\u22121.0", "0.0" or "-" for LEVEL and DYNAMICS; "+5 %" or "- %" for WIDTH. */
    static juce::String rowNumber (int row, double value);
    /** "same", or the row's word for less ("quieter", "steadier", "narrower") or more. */
    static juce::String rowWord (int row, double value);

    /** The header's sentence: what TRY leaves, or "Within 1 dB" (good) when nothing differs by
        a decibel; empty when there is nothing to say. */
    struct Sentence
    {
        juce::String text;
        bool good = false;
    };
    static Sentence sentence (bool tryHeard, juce::String const& comparedName, ToneCurve const& tone);

    /** "YOU AGAINST NAME · PART", or "YOUR MIX" when nothing is compared. */
    static juce::String subtitle (Compared const&);

    /** The difference plot's vertical scale: +up dB 6 units under the plot's top, -down 6 units
        over its bottom. */
    struct Scale
    {
        float zeroY = 0.0f;
        float unitsPerDb = 0.0f;
        double up = 4.0, down = 4.0;

        /** y of a level, held within the scale. */
        float yOf (double db) const noexcept;
        /** 12, 8, 4 or 2 dB by the whole range. */
        double gridStep() const noexcept;
        /** Multiples of the step inside the scale, short of its ends by a fifth of a step;
            positive ones first. */
        std::vector<double> gridLevels() const;
    };
    /** Nothing when the plot has no room for a scale (width under 1, height at most 12). */
    static std::optional<Scale> scaleFor (juce::Rectangle<float> plot, double upDb, double downDb) noexcept;

    /** One point of the sampled curve: where it is drawn, its value and whether it is off the
        scale (drawn dashed at the limit). */
    struct Sample
    {
        juce::Point<float> point;
        double value = 0.0;
        bool clipped = false;
    };
    static std::vector<Sample> samples (ToneCurve const& drawn, juce::Rectangle<float> plot, Scale const&);

    /** The curve split into what is on the scale and what runs off it, neighbouring segments
        joined. */
    static std::pair<juce::Path, juce::Path> insideAndClipped (std::vector<Sample> const&);

    /** Opacity of a band's shading for its largest difference on one side: 0.08 up to 0.5 dB,
        easing to 0.5 at 2.5 dB. */
    static float sideOpacity (double db) noexcept;

    /** How much of a plot column is kept at the curve's ends: 0 outside 25 Hz..18 kHz, fading
        over a third of an octave inside them. x is measured from the plot's left edge. */
    static float fadeFactor (double x, double plotWidth) noexcept;

    /** The display bands to label in the low and in the high half of the spectrum: the largest
        difference of at least 1 dB between 31.5 Hz and 14.3 kHz, the first on a tie; -1 for
        none. */
    static std::pair<int, int> peakBands (ToneCurve const& tone) noexcept;
};
} // namespace vandle
