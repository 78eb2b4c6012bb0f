/*
 * Checks, without painting anything, how a curve of dB differences over 240 bands becomes the
 * text, scale, points and shading of the tone plot. Curves are built flat and then changed at
 * chosen bands, so an expected result can be worked out by hand. The geometry runs as a chain: a
 * plot rectangle and two dB limits give a scale, the scale turns a curve into samples, and the
 * samples are split into an inside path and a clipped path. The tests share only constants and
 * small helpers, so they can run in any order.
 */
#include "reference/ToneView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using vandle::ToneCurve;
using vandle::ToneView;

namespace
{
constexpr double inf = std::numeric_limits<double>::infinity();
// U+2212, the typographic minus, which differs from the ASCII hyphen that stands for a missing
// value in the row cases.
const juce::String minus = juce::String::charToString (0x2212);

// Display band nearest a frequency.
int bandAt (double hz)
{
    // The bands divide 20 Hz to 20 kHz, a factor of 1000, into 240 equal steps of log frequency,
    // with centres at i + 0.5; hence the 0.5 taken off before rounding. 1000 Hz gives 135.92 - 0.5
    // = 135.42, so band 135. Keep hz inside the range: exactly 20 Hz gives -0.5, which lround
    // takes to -1, no valid index.
    return (int) std::lround (240.0 * std::log (hz / 20.0) / std::log (1000.0) - 0.5);
}

ToneCurve flat (double db)
{
    ToneCurve c;
    c.fill (db);
    return c;
}
} // namespace

// What a user reads under the plot: the number's rounding and sign, its colour and its word.
TEST (ToneView, RowsRoundSignAndNameTheDifference)
{
    struct Case
    {
        const char* name;
        int row;
        double value;
        juce::String number;
        bool notable;
        juce::String word;
    };
    // The number is rounded for print, but notable and the word follow the unrounded value, so two
    // rows can print the same and be judged differently. NaN is never notable; infinity has no
    // printable number either, yet it still counts as a difference.
    const Case cases[] = {
        { "level just under a dB prints -1.0 but is the same", ToneView::level, -0.96, minus + "1.0", false, "same" },
        { "exactly +1 dB is notable", ToneView::level, 1.0, "+1.0", true, "louder" },
        { "exactly -1 dB is notable", ToneView::level, -1.0, minus + "1.0", true, "quieter" },
        { "a level printing as zero has no sign", ToneView::level, -0.04, "0.0", false, "same" },
        { "a positive level printing as zero has no sign", ToneView::level, 0.04, "0.0", false, "same" },
        { "no level", ToneView::level, std::nan (""), "-", false, "same" },
        { "steadier", ToneView::dynamics, -3.0, minus + "3.0", true, "steadier" },
        { "more dynamic", ToneView::dynamics, 1.26, "+1.3", true, "more dynamic" },
        { "width 4.6 points prints +5 % and is the same", ToneView::width, 4.6, "+5 %", false, "same" },
        { "width 5 points is notable", ToneView::width, 5.0, "+5 %", true, "wider" },
        { "width halves go to even", ToneView::width, -12.5, minus + "12 %", true, "narrower" },
        { "no width", ToneView::width, std::nan (""), "- %", false, "same" },
        { "an endless width", ToneView::width, inf, "- %", true, "wider" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (ToneView::rowNumber (c.row, c.value), c.number);
        EXPECT_EQ (ToneView::notable (c.row, c.value), c.notable);
        EXPECT_EQ (ToneView::rowWord (c.row, c.value), c.word);
    }

    // LEVEL moves with TRY's blend; the other rows don't.
    const Summary::Band band { -2.0, 1.5, 10.0 };
    // -2.0 + 0.5 * 3.0 = -0.5: the third argument is a gain in dB, scaled by the blend before it
    // is added.
    EXPECT_DOUBLE_EQ (ToneView::rowValue (ToneView::level, band, 3.0, 0.5), -0.5);
    EXPECT_DOUBLE_EQ (ToneView::rowValue (ToneView::dynamics, band, 3.0, 0.5), 1.5);
    EXPECT_DOUBLE_EQ (ToneView::rowValue (ToneView::width, band, 3.0, 0.5), 10.0);
}

TEST (ToneView, SentenceAndSubtitle)
{
    auto with = [] (double hz, double db)
    {
        auto c = flat (0.0);
        c[(size_t) bandAt (hz)] = db;
        return c;
    };
    struct Case
    {
        const char* name;
        bool tryHeard;
        ToneCurve tone;
        juce::String text;
        bool good;
    };
    // The 7 dB bound for TRY fits a match of up to 6 dB with less than 1 dB left over: 6.9 leaves
    // 0.9, while 7.5 leaves 1.5. A matched tone is still not marked good; that is kept for the
    // comparison without TRY, where exactly 1 dB already counts as a difference.
    const Case cases[] = {
        { "TRY with everything inside 7 dB", true, with (1000.0, 6.9), "Tone matched to Song", false },
        { "TRY with more than the match corrects", true, with (1000.0, -7.5), "Closer to Song, up to 6 dB", false },
        { "TRY ignores what lies under 25 Hz", true, with (21.0, 20.0), "Tone matched to Song", false },
        { "nothing differs by a dB", false, flat (0.99), "Within 1 dB", true },
        { "one band a dB down", false, with (1000.0, -1.0), "", false },
        { "a difference at 28 Hz is not trusted", false, with (28.0, 5.0), "Within 1 dB", true },
        { "a difference at 16 kHz is not trusted", false, with (16000.0, 5.0), "Within 1 dB", true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto s = ToneView::sentence (c.tryHeard, "Song", c.tone);
        EXPECT_EQ (s.text, c.text);
        EXPECT_EQ (s.good, c.good);
    }

    // The same object is filled in step by step: not valid, then valid with a name, then with a
    // part. The name is put in capitals, while the part keeps its case.
    vandle::Compared compared;
    EXPECT_EQ (ToneView::subtitle (compared), "YOUR MIX");
    compared.valid = true;
    compared.name = "my Song";
    EXPECT_EQ (ToneView::subtitle (compared), "YOU AGAINST MY SONG");
    compared.part = "Chorus";
    EXPECT_EQ (ToneView::subtitle (compared), juce::String (juce::CharPointer_UTF8 ("YOU AGAINST MY SONG \xc2\xb7 Chorus")));
}

TEST (ToneView, ScaleGridAndLimits)
{
    const juce::Rectangle<float> plot (105.0f, 47.0f, 800.0f, 300.0f);
    struct Case
    {
        const char* name;
        double up, down;
        double step;
        std::vector<double> levels;
    };
    // A grid line is kept only if it stays a fifth of a step inside the limit: with 32 below and a
    // step of 8, -24 is within -30.4 but -32 is not. The step depends on both limits, as 32 below
    // gives 8 beside 4 above but 12 beside 32. Levels above zero come first, each side running
    // outwards.
    const Case cases[] = {
        { "4 and 32: no line above, as 8 passes 4 - 1.6", 4.0, 32.0, 8.0, { -8.0, -16.0, -24.0 } },
        { "4 and 4: 4 would pass 4 - 0.4", 4.0, 4.0, 2.0, { 2.0, -2.0 } },
        { "8 and 4: -4 would pass -(4 - 0.8)", 8.0, 4.0, 4.0, { 4.0 } },
        { "16 and 16", 16.0, 16.0, 8.0, { 8.0, -8.0 } },
        { "32 and 32", 32.0, 32.0, 12.0, { 12.0, 24.0, -12.0, -24.0 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto s = ToneView::scaleFor (plot, c.up, c.down);
        ASSERT_TRUE (s.has_value());
        EXPECT_EQ (s->gridStep(), c.step);
        EXPECT_EQ (s->gridLevels(), c.levels);
        // The ends sit 6 units inside the plot, and levels beyond them stay on them.
        EXPECT_FLOAT_EQ (s->yOf (c.up), 53.0f);
        EXPECT_FLOAT_EQ (s->yOf (c.up + 100.0), 53.0f);
        EXPECT_FLOAT_EQ (s->yOf (-c.down - 100.0), 341.0f);
        // 288 is the plot's height of 300 less 6 at each end, shared out in proportion to the
        // limits. For 4 and 32 the zero line is at 53 + 4 * 288 / 36 = 85.
        EXPECT_FLOAT_EQ (s->zeroY, 53.0f + (float) (c.up * 288.0 / (c.up + c.down)));
    }

    // No room: a plot at most 12 high or under a unit wide has no scale, so nothing is drawn
    // upside down or into an empty image.
    EXPECT_FALSE (ToneView::scaleFor ({ 105.0f, 47.0f, 800.0f, 12.0f }, 4.0, 4.0).has_value());
    EXPECT_FALSE (ToneView::scaleFor ({ 105.0f, 47.0f, 0.5f, 300.0f }, 4.0, 4.0).has_value());
    // 12.5 high leaves half a unit between the two 6-unit insets, which is enough for a scale.
    EXPECT_TRUE (ToneView::scaleFor ({ 105.0f, 47.0f, 1.0f, 12.5f }, 4.0, 4.0).has_value());
}

TEST (ToneView, SamplesClipAndSplitTheCurve)
{
    const auto& f = ToneView::drawnFrequencies();
    // 228 band centres, bands 8 to 235, lie between 25 Hz and 18 kHz; the two end frequencies are
    // added so that the curve reaches exactly to its limits.
    ASSERT_EQ (f.size(), 230u);
    EXPECT_EQ (f.front(), 25.0);
    EXPECT_EQ (f.back(), 18000.0);
    EXPECT_NEAR (f[1], ToneView::centreHz (8), 1e-9);
    EXPECT_NEAR (f[228], ToneView::centreHz (235), 1e-9);

    const juce::Rectangle<float> plot (105.0f, 47.0f, 900.0f, 300.0f);
    const auto scale = *ToneView::scaleFor (plot, 4.0, 4.0);
    auto tone = flat (0.0);
    for (int i = bandAt (6000.0); i < 240; ++i)
        tone[(size_t) i] = 12.0; // far over the top in the highs
    const auto samples = ToneView::samples (tone, plot, scale);
    ASSERT_EQ (samples.size(), 230u);
    // The axis covers three decades from 20 Hz, so x is log10 (hz / 20) / 3 of the width; 25 / 20
    // = 1.25 here and 18000 / 20 = 900 at the other end.
    EXPECT_NEAR (samples.front().point.x, 105.0f + 900.0f * (float) std::log10 (1.25) / 3.0f, 1e-3);
    EXPECT_NEAR (samples.back().point.x, 105.0f + 900.0f * (float) std::log10 (900.0) / 3.0f, 1e-3);
    EXPECT_EQ (samples.front().point.y, scale.zeroY);
    EXPECT_FALSE (samples.front().clipped);
    EXPECT_TRUE (samples.back().clipped);
    EXPECT_EQ (samples.back().point.y, 53.0f);
    // Only the point is held at the limit; the sample keeps its true value.
    EXPECT_EQ (samples.back().value, 12.0);

    const auto [inside, clipped] = ToneView::insideAndClipped (samples);
    const float split = 105.0f + 900.0f * (float) std::log10 (6000.0 / 20.0) / 3.0f;
    // The raised bands start at 198, centred near 6058 Hz, so the last inside point is band 197's,
    // near 5886 Hz. The segment rising from there belongs to the clipped path.
    EXPECT_LT (inside.getBounds().getRight(), split);
    EXPECT_FLOAT_EQ (inside.getBounds().getY(), scale.zeroY);
    EXPECT_FLOAT_EQ (clipped.getBounds().getY(), 53.0f);                       // along the limit
    EXPECT_FLOAT_EQ (clipped.getBounds().getBottom(), scale.zeroY);            // the climb to it
    EXPECT_FLOAT_EQ (clipped.getBounds().getRight(), samples.back().point.x);
    EXPECT_FLOAT_EQ (inside.getBounds().getRight(), clipped.getBounds().getX()); // joined where they meet
}

TEST (ToneView, ShadingFadeAndPeaks)
{
    struct Shade
    {
        double db;
        float opacity;
    };
    // The sign is ignored. Between 0.5 and 2.5 dB the opacity follows a smoothstep from 0.08 to
    // 0.5: 1 dB is t = 0.25, which eases to 0.15625, and 0.08 + 0.42 * 0.15625 = 0.145625.
    for (auto [db, opacity] : { Shade { 0.3, 0.08f }, Shade { 0.5, 0.08f }, Shade { -1.0, 0.145625f },
                                Shade { 2.5, 0.5f }, Shade { -3.0, 0.5f } })
    {
        SCOPED_TRACE (db);
        EXPECT_NEAR (ToneView::sideOpacity (db), opacity, 1e-6);
    }

    // x of a frequency on a 900-unit plot.
    auto xOf = [] (double hz) { return 900.0 * std::log10 (hz / 20.0) / 3.0; };
    EXPECT_EQ (ToneView::fadeFactor (xOf (24.0), 900.0), 0.0f);
    // The fade is linear in octaves over a third of an octave at each end, so a sixth of an octave
    // above 25 Hz is halfway and a twelfth below 18 kHz is a quarter.
    EXPECT_NEAR (ToneView::fadeFactor (xOf (25.0 * std::pow (2.0, 1.0 / 6.0)), 900.0), 0.5f, 1e-5);
    EXPECT_EQ (ToneView::fadeFactor (xOf (1000.0), 900.0), 1.0f);
    EXPECT_NEAR (ToneView::fadeFactor (xOf (18000.0 / std::pow (2.0, 1.0 / 12.0)), 900.0), 0.25f, 1e-5);
    EXPECT_EQ (ToneView::fadeFactor (xOf (19000.0), 900.0), 0.0f);
    // A plot without width gives 0, not a division by zero.
    EXPECT_EQ (ToneView::fadeFactor (10.0, 0.0), 0.0f);

    auto tone = flat (0.5);
    EXPECT_EQ (ToneView::peakBands (tone), std::make_pair (-1, -1));
    tone[50] = 3.0;
    tone[100] = -3.0; // the same size later: the first one wins
    tone[5] = 9.0;    // under 31.5 Hz
    tone[200] = 2.0;
    tone[238] = -10.0; // over 14.3 kHz
    // Band 200 is second although band 100 differs by more, so the pair is not simply the two
    // largest differences.
    EXPECT_EQ (ToneView::peakBands (tone), std::make_pair (50, 200));

    // TRY takes away what the match corrects, at most 6 dB.
    EXPECT_DOUBLE_EQ (ToneView::drawnAt (flat (8.0), flat (8.0), 1.0, 120), 2.0);
    EXPECT_DOUBLE_EQ (ToneView::drawnAt (flat (3.0), flat (3.0), 1.0, 120), 0.0);
    EXPECT_DOUBLE_EQ (ToneView::drawnAt (flat (3.0), flat (3.0), 0.5, 120), 1.5);
    // The 6 dB cap holds in both directions: -9 less -6 leaves -3.
    EXPECT_DOUBLE_EQ (ToneView::drawnAt (flat (-9.0), flat (-9.0), 1.0, 2), -3.0);
}
