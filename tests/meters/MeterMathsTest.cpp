/*
 * Pins exact results of the pure calculations behind a loudness and spectrum meter: layout, needle
 * angles, song history, and the texts shown to the user. Most tests call a free function directly
 * with literal inputs. The song history test first builds synthetic records, and the spectrum
 * tests fill curves by hand and then change single bands. No state passes between tests; they
 * share only the constants below and the record builder. Minus infinity, NaN and undersized panels
 * recur as inputs, because the results must stay finite, non-negative or blank there.
 */
#include "meters/MeterMaths.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

namespace
{
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
// The typographic minus sign, three bytes in UTF-8, so it must go through fromUTF8. Negative
// numbers are expected with this sign, while a plain ASCII "-" stands for "no value".
const juce::String minus = juce::String::fromUTF8 ("\xe2\x88\x92");
} // namespace

// Panels sit 12 apart: 695 + 12 = 707 across and 264 + 12 = 276 down. Going from 576 to 776 high
// adds 200, shared equally, so the rows grow from 264 and 300 to 364 and 400. At 200 high the top
// row takes everything and the bottom row collapses to zero height at y = 200.
TEST (MeterMaths, PanelGridAtDesignSizeTallAndTooSmall)
{
    struct Case { int w, h; juce::Rectangle<int> loudness, stereo, levels, spectrum; };
    const Case cases[] {
        { 1048, 576, { 0, 0, 695, 264 }, { 707, 0, 341, 264 }, { 0, 276, 430, 300 }, { 442, 276, 606, 300 } },
        { 1048, 776, { 0, 0, 695, 364 }, { 707, 0, 341, 364 }, { 0, 376, 430, 400 }, { 442, 376, 606, 400 } },
        { 1048, 200, { 0, 0, 695, 200 }, { 707, 0, 341, 200 }, { 0, 200, 430, 0 }, { 442, 200, 606, 0 } },
        { 0, 0, { 0, 0, 0, 0 }, { 12, 0, 0, 0 }, { 0, 0, 0, 0 }, { 12, 0, 0, 0 } }, // nothing negative
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + "x" + juce::String (c.h));
        const auto g = meter::panelGrid (c.w, c.h);
        EXPECT_EQ (g.loudness, c.loudness);
        EXPECT_EQ (g.stereo, c.stereo);
        EXPECT_EQ (g.levels, c.levels);
        EXPECT_EQ (g.spectrum, c.spectrum);
    }
    // The menu's right edge follows the button's: 500 + 200 - 272 = 428, and it opens 6 below the
    // button, 6 + 26 + 6 = 38. With the button at x = 0 the same sum gives -72, which is held at
    // 0.
    EXPECT_EQ (meter::menuPosition ({ 500, 6, 200, 26 }), juce::Point<int> (428, 38));
    EXPECT_EQ (meter::menuPosition ({ 0, 6, 200, 26 }), juce::Point<int> (0, 38)); // never past the left edge
}

TEST (MeterMaths, TargetSentencesAndVerdicts)
{
    using V = meter::Verdict;
    // `custom` matters only for row 9, where it is the target itself; the other rows carry -9 as
    // filler.
    struct Case { int aim, custom; double loudness, truePeak; const char* sentence; V verdict; };
    // Turning up is limited by true peak. At -16.0 against a -14 target the wish is 2.0 dB; a peak
    // of -4.0 allows it, -1.5 leaves only 0.5 dB below -1, and -1.0 leaves nothing. The sentence
    // and the verdict have separate tolerances: -14.04 rounds to no difference, while -13.9 reads
    // as 0.1 dB down yet still counts as at the target.
    const Case cases[] {
        { 0, -9, -16.0, -4.0, "Spotify turns it up 2.0 dB", V::under },
        { 0, -9, -16.0, -1.5, "Spotify turns it up 0.5 dB", V::under },
        { 0, -9, -16.0, -1.0, "Spotify leaves it as it is", V::under },
        { 0, -9, -14.04, -3.0, "At the target", V::atTarget },
        { 0, -9, -13.9, -3.0, "Spotify turns it down 0.1 dB", V::atTarget },
        { 0, -9, -11.7, 0.0, "Spotify turns it down 2.3 dB", V::over },
        { 1, -9, -19.0, -3.0, "3.0 dB under Apple Music", V::under },
        { 4, -9, -10.0, -3.0, "Amazon turns it down 4.0 dB", V::over },
        { 6, -9, -20.5, -3.0, "2.5 dB over EBU R128", V::over },
        { 9, -9, -9.0, -3.0, "At the target", V::atTarget },
        { 9, -20, -21.3, -3.0, "1.3 dB under Custom", V::under },
        { -1, -9, -14.0, -3.0, "", V::none },      // no target
        { 0, -9, -70.0, -3.0, "", V::none },       // not measured
        { 0, -9, -inf, -inf, "", V::none },
        { 12, -9, -14.0, -3.0, "", V::none },      // a row past the table is no target
    };
    for (auto const& c : cases)
    {
        // Names the failing row, since every row fails at the same source line.
        SCOPED_TRACE (juce::String (c.aim) + " " + juce::String (c.loudness));
        EXPECT_EQ (meter::targetSentence (c.aim, c.custom, c.loudness, c.truePeak), juce::String (c.sentence));
        EXPECT_EQ (meter::verdictOf (c.aim, c.custom, c.loudness), c.verdict);
    }
}

TEST (MeterMaths, TargetNamesMenuRowsAndCustomSteps)
{
    EXPECT_EQ (meter::targetName (-1, true), "OFF");
    EXPECT_EQ (meter::targetName (-1, false), "Off");
    EXPECT_EQ (meter::targetName (9, true), "CUSTOM");
    EXPECT_EQ (meter::targetLoudnessText (9, -9), minus + "9");
    EXPECT_EQ (meter::targetLoudnessText (-1, -9), "");

    // Headings and rows are each 26 high, so the first row starts at 6 + 26 = 32. The last row,
    // Off, has an extra gap of 10 before it: 318 + 26 + 10 = 354.
    const auto m = meter::menuLayout();
    ASSERT_EQ (m.headings.size(), 3u);
    EXPECT_EQ (m.headings[0].y, 6);
    EXPECT_EQ (m.headings[1].y, 188);
    EXPECT_EQ (m.headings[2].y, 266);
    const int rowYs[] { 32, 58, 84, 110, 136, 162, 214, 240, 292, 318, 354 };
    // Must be an ASSERT: the loop below indexes rowYs by the size of m.rows and would read past
    // the array if there were more rows.
    ASSERT_EQ (m.rows.size(), 11u);
    for (size_t i = 0; i < m.rows.size(); ++i)
        EXPECT_EQ (m.rows[i].y, rowYs[i]) << i;
    EXPECT_EQ (m.rows.back().index, -1);
    EXPECT_EQ (m.height, 387);

    EXPECT_FALSE (meter::menuRowAt (m, 190).has_value()); // a heading
    EXPECT_FALSE (meter::menuRowAt (m, 348).has_value()); // between Custom and Off
    // Row 9 covers 318 to 344, so 320 falls inside it; Off covers 354 to 380 and so takes 379.
    EXPECT_EQ (meter::menuRowAt (m, 320)->index, 9);
    EXPECT_EQ (meter::menuRowAt (m, 379)->index, -1);

    // Steps stop at -30 and -5, so pressing further at either end returns the same value.
    EXPECT_EQ (meter::customStep (-30, -1), -30);
    EXPECT_EQ (meter::customStep (-5, +1), -5);
    EXPECT_EQ (meter::customStep (-9, +1), -8);
    EXPECT_EQ (meter::customStep (-9, -1), -10);
}

TEST (MeterMaths, VuLawAtRowsBetweenRowsAndBelowTheScale)
{
    struct Case { double vu, degrees; };
    // The first eleven rows are the table's own points, and -8.5 and 0.5 lie halfway between two
    // of them, which shows linear interpolation. Below -20 the needle falls 0.7 degrees per dB, so
    // -25 gives 3.5 degrees less, until it rests at -49.754. Above 3 it stops at 53.149.
    const Case cases[] {
        { -20, -42.754 }, { -10, -27.765 }, { -7, -18.215 }, { -5, -10.029 }, { -3, -0.039 }, { -2, 6.075 },
        { -1, 12.935 }, { 0, 20.949 }, { 1, 29.585 }, { 2, 39.276 }, { 3, 50.149 },
        { -8.5, -27.765 + 0.5 * (27.765 - 18.215) }, { 0.5, (20.949 + 29.585) / 2 },
        { -25, -42.754 - 3.5 }, { -35, -49.754 }, { 5, 53.149 },
        { -inf, -49.754 }, { notANumber, -49.754 }, { inf, 53.149 }, // non-finite levels rest the needle
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE (c.vu);
        EXPECT_NEAR (meter::vuLawDegrees (c.vu), c.degrees, 1e-9);
        EXPECT_TRUE (std::isfinite (meter::vuAngle (c.vu)));
    }
    // vuAngle is the law's angle scaled by 0.72 and turned into radians: 20.949 x 0.72 = 15.083
    // degrees, about 0.263.
    EXPECT_NEAR (meter::vuAngle (0.0), 20.949 * 0.72 * juce::MathConstants<double>::pi / 180.0, 1e-6);
    EXPECT_EQ (meter::vuValueText (-35.0), minus + "35.0");
    EXPECT_EQ (meter::vuValueText (5.0), "+5.0");
    EXPECT_EQ (meter::vuValueText (-inf), "-");
    EXPECT_EQ (meter::vuMaxText (0.3), "MAX +0.3");
    EXPECT_EQ (meter::vuMaxText (-0.3), "MAX " + minus + "0.3");
    EXPECT_EQ (meter::vuMaxText (-45.0), "");
}

TEST (MeterMaths, LevelBarsStoreTenthsAndClampConversions)
{
    // Bars hold whole tenths of a dB, rounded to nearest: 0.04 is 0.4 tenths and becomes 0, 0.06
    // is 0.6 and becomes 1. Minus infinity and NaN both land on the floor of -2000, that is -200.0
    // dB.
    EXPECT_EQ (meter::barTenths (0.04), 0);
    EXPECT_EQ (meter::barTenths (0.06), 1);
    EXPECT_EQ (meter::barTenths (-inf), -2000);
    EXPECT_EQ (meter::barTenths (notANumber), -2000);
    EXPECT_EQ (meter::barTenths (1e300), INT_MAX); // clamped, never undefined
    EXPECT_EQ (meter::levelText (0, true), "0.0");
    EXPECT_EQ (meter::levelText (1, true), "+0.1");
    EXPECT_EQ (meter::levelText (-1, true), minus + "0.1");
    EXPECT_EQ (meter::levelText (-1000, false), "-");
    // The bar starts at x = 39 and is 198 long, so it ends at 237. Levels below -48 stay at the
    // left end.
    EXPECT_FLOAT_EQ (meter::levelX (-48.0, 198), 39.0f);
    EXPECT_FLOAT_EQ (meter::levelX (-60.0, 198), 39.0f);
    EXPECT_FLOAT_EQ (meter::levelX (10.0, 198), 237.0f);
    // Unlike barTenths, this conversion has no floor at -2000, so NaN gives the smallest int.
    EXPECT_EQ (meter::tenthsOf (notANumber), INT_MIN);
    EXPECT_EQ (meter::clampedRound (-1e300), INT_MIN);
}

TEST (MeterMaths, LoudnessGeometryScaleAndBars)
{
    const auto g = meter::loudnessGeometry (695, 264);
    EXPECT_EQ (g.history, juce::Rectangle<float> (45, 139, 545, 96));
    EXPECT_EQ (g.barM.getX(), 616.0f);
    EXPECT_EQ (g.barS.getX(), 648.0f);
    EXPECT_FLOAT_EQ (g.tiles[4].getRight(), 695.0f - 13.0f); // the tiles end 13 from the right
    // Far too small for the fixed margins; sizes must stop at zero instead of going negative.
    const auto small = meter::loudnessGeometry (50, 50);
    for (auto const& t : small.tiles)
        EXPECT_GE (t.getWidth(), 0.0f);
    EXPECT_EQ (small.history.getWidth(), 0.0f);
    EXPECT_EQ (small.history.getHeight(), 0.0f);

    // -4 is the top of the scale and -3 is held there, so a loud passage can't draw above the
    // plot.
    EXPECT_FLOAT_EQ (meter::loudnessY (-4, g.history), 139.0f);
    EXPECT_FLOAT_EQ (meter::loudnessY (-3, g.history), 139.0f);
    EXPECT_FLOAT_EQ (meter::loudnessY (-30, g.history), 235.0f);
    EXPECT_EQ (meter::litSegments (-4.1), 44);
    EXPECT_EQ (meter::litSegments (-4.3), 43);
    EXPECT_EQ (meter::litSegments (-inf), 0);
    // The time step between marks grows with the song length and shrinks with the width; it never
    // leaves this case above 3600, however extreme the inputs.
    EXPECT_EQ (meter::historyStep (545, 0), 10.0);
    EXPECT_EQ (meter::historyStep (545, 600), 120.0);
    EXPECT_EQ (meter::historyStep (1, 1e9), 3600.0);
}

namespace
{
// Builds a run of equal tenths of a second. Pass 0 marks a tenth as unheard, and `count` must not
// be negative because it is cast to size_t.
std::vector<vandle::SongLoudness::Tenth> heardTenths (int count, double power, int pass = 1)
{
    std::vector<vandle::SongLoudness::Tenth> t ((size_t) count);
    for (auto& x : t)
    {
        x.power = power;
        x.pass = pass;
    }
    return t;
}
} // namespace

TEST (MeterMaths, SongHistoryFromSongRecords)
{
    const double p = 0.01; // -20.691 LUFS
    // Loudness from mean power: 10 x log10(0.01) - 0.691 = -20.691.
    const float lufs = (float) (10.0 * std::log10 (p) - 0.691);

    auto thirty = heardTenths (300, p);
    // Momentary loudness needs four heard tenths in a row and short term needs thirty, so the
    // first finite values are at indexes 3 and 29. With one tenth per column, a column's time is
    // its centre, 0.05 s for the first.
    auto cols = meter::songColumns (thirty, 1);
    ASSERT_EQ (cols.size(), 300u);
    EXPECT_FALSE (std::isfinite (cols[2].momentary));     // three tenths are not enough
    EXPECT_NEAR (cols[3].momentary, lufs, 1e-4);
    EXPECT_FALSE (std::isfinite (cols[28].shortTerm));    // nor twenty-nine for short term
    EXPECT_NEAR (cols[29].shortTerm, lufs, 1e-4);
    EXPECT_FLOAT_EQ (cols[0].time, 0.05f);

    auto longer = heardTenths (3000, p);
    cols = meter::songColumns (longer, 1);
    ASSERT_EQ (cols.size(), 600u);
    EXPECT_FLOAT_EQ (cols[0].time, 0.25f); // five tenths per column, time at its centre

    // Unheard lead-in, a gap and an older pass.
    auto song = heardTenths (400, p);
    // Tenths 0 to 49 and 200 to 249 become unheard, and 300 to 399 belong to pass 2. Column i is
    // therefore tenth i + 50 in the checks below.
    for (int k = 0; k < 50; ++k)
        song[(size_t) k].pass = 0;
    for (int k = 200; k < 250; ++k)
        song[(size_t) k].pass = 0;
    for (int k = 300; k < 400; ++k)
        song[(size_t) k].pass = 2;
    cols = meter::songColumns (song, 2);
    ASSERT_EQ (cols.size(), 350u); // from the first heard tenth
    // The time stays that of the song, not of the first heard part: tenth 50 is centred on 5.05 s.
    EXPECT_FLOAT_EQ (cols[0].time, 5.05f);
    EXPECT_FALSE (std::isfinite (cols[160].momentary)); // inside the gap (tenth 210)
    EXPECT_FALSE (std::isfinite (cols[202].momentary)); // tenth 252: third after the gap
    // Tenth 253 is the fourth since the gap ended at 250. The window starts afresh after a gap
    // instead of reaching back across it.
    EXPECT_NEAR (cols[203].momentary, lufs, 1e-4);
    EXPECT_FALSE (std::isfinite (cols[228].shortTerm)); // tenth 278
    // Tenth 279, the thirtieth after the gap.
    EXPECT_NEAR (cols[229].shortTerm, lufs, 1e-4);
    EXPECT_TRUE (cols[100].older);  // pass 1 while pass 2 is current
    EXPECT_FALSE (cols[300].older);

    EXPECT_TRUE (meter::songColumns (heardTenths (10, p, 0), 1).empty());
    EXPECT_TRUE (meter::songColumns ({}, 1).empty());
    EXPECT_TRUE (meter::sameColumns (cols, meter::songColumns (song, 2)));
    // With pass 3 current, the pass 2 columns turn older too. Loudness and times are unchanged, so
    // the comparison must look at that flag.
    EXPECT_FALSE (meter::sameColumns (cols, meter::songColumns (song, 3)));
}

TEST (MeterMaths, StereoWordsAndNumbers)
{
    EXPECT_EQ (meter::widthVerdict (-1, 0.5), "");
    // Negative correlation outranks width; 30 alone would read as WIDE.
    EXPECT_EQ (meter::widthVerdict (30, -0.1), "CANCELS IN MONO");
    EXPECT_EQ (meter::widthVerdict (4.99, 0.5), "NARROW");
    EXPECT_EQ (meter::widthVerdict (5, 0.5), "BALANCED");
    EXPECT_EQ (meter::widthVerdict (20, 0.5), "BALANCED");
    EXPECT_EQ (meter::widthVerdict (20.01, 0.5), "WIDE");

    EXPECT_EQ (meter::balanceText (0.0, 10), "0.0 dB");
    EXPECT_EQ (meter::balanceText (-1.0, 10), "L only");
    EXPECT_EQ (meter::balanceText (1.0, 10), "R only");
    EXPECT_EQ (meter::balanceText (0.0, -1), "-");
    // Balance runs from -1 (left) to 1 (right) as a power difference over the sum, so a ratio r
    // gives (r - 1) / (r + 1). For 2.4 dB, r = 10^0.24 = 1.738 and b = 0.270.
    const double b = (std::pow (10.0, 0.24) - 1) / (std::pow (10.0, 0.24) + 1); // 2.4 dB to the left when negated
    EXPECT_EQ (meter::balanceText (-b, 10), "L 2.4 dB");
    // 0.099 dB rounds up to 0.1, so the side letter has to be chosen to agree with the rounded
    // number.
    const double justUnder = (std::pow (10.0, 0.0099) - 1) / (std::pow (10.0, 0.0099) + 1); // 0.099 dB
    EXPECT_EQ (meter::balanceText (justUnder, 10), "R 0.1 dB");

    // The sign follows the rounded value, so 0.004 shows no plus.
    EXPECT_EQ (meter::correlationText (0.004, 10), "0.00");
    EXPECT_EQ (meter::correlationText (0.006, 10), "+0.01");
    EXPECT_EQ (meter::correlationText (-1.0, 10), minus + "1.00");
    EXPECT_EQ (meter::correlationText (0.5, -1), "-");

    const auto g = meter::stereoGeometry (341, 264);
    EXPECT_FLOAT_EQ (g.radius, 65.0f);
    EXPECT_EQ (g.centre, juce::Point<float> (104, 134));
    EXPECT_EQ (g.track, juce::Rectangle<float> (41, 221, 110, 5));
    EXPECT_FLOAT_EQ (g.zero, 193 + 61.5f);
    const auto tiny = meter::stereoGeometry (20, 60);
    EXPECT_EQ (tiny.radius, 0.0f);
    EXPECT_GE (tiny.track.getWidth(), 0.0f);
    EXPECT_GE (tiny.halfBar, 0.0f);
    EXPECT_GE (tiny.screen.getHeight(), 0.0f);
}

TEST (MeterMaths, GoniometerScaleDotsAndRepaintSchedule)
{
    // With no points the reach shrinks by 3 percent a call and stops at 0.001. A larger point
    // raises it at once to its distance from the centre: 0.3 and 0.4 give 0.5.
    EXPECT_FLOAT_EQ (meter::nextReach (1.0f, {}), 0.97f);
    EXPECT_FLOAT_EQ (meter::nextReach (0.001f, {}), 0.001f);
    EXPECT_FLOAT_EQ (meter::nextReach (0.1f, { { 0.3f, 0.4f } }), 0.5f);
    // A batch number is sector x 3 + ring, with the sector folded so that the signs of both
    // coordinates drop out.
    EXPECT_EQ (meter::dotBatch (0.0f, 0.5f, 1.0f), 1);       // on the vertical axis, middle ring
    EXPECT_EQ (meter::dotBatch (0.9f, 0.0f, 1.0f), 5 * 3 + 2); // on the side axis, outer ring
    EXPECT_EQ (meter::dotBatch (-0.1f, -0.1f, 1.0f), 3 * 3);  // diagonal folds into sector 3

    using R = meter::StereoRepaint;
    // Every second call repaints the goniometer, and the sixth also takes in the screen.
    const R expected[] { R::none, R::goniometer, R::none, R::goniometer, R::none, R::goniometerAndScreen };
    for (int n = 0; n < 6; ++n)
        EXPECT_EQ (meter::stereoRepaint (n), expected[n]) << n;
}

TEST (MeterMaths, SpectrumReadoutHighestNotesAndSilentBands)
{
    EXPECT_EQ (meter::noteName (440.0), "A4");
    EXPECT_EQ (meter::noteName (262.0), "C4");
    EXPECT_EQ (meter::noteName (1000.0), "B5");
    EXPECT_EQ (meter::noteName (20.0), "D#0");
    EXPECT_EQ (meter::readoutText ({ 440.0, -12.34 }), "440 Hz  A4  " + minus + "12.3 dB");
    EXPECT_EQ (meter::readoutText ({ 1250.0, -3.0 }), "1.25 kHz  D#6  " + minus + "3.0 dB");
    EXPECT_EQ (meter::readoutText ({ 1000.0, -inf }), "1.00 kHz  B5  - dB");

    meter::Curve flat;
    flat.fill (-30.0);
    // The second argument turns the slope on, which adds to each level before the highest is
    // picked.
    auto h = meter::highest (flat, false);
    ASSERT_TRUE (h.has_value());
    EXPECT_EQ (juce::roundToInt (h->hz), 30); // a tie goes to the lowest band of the range
    EXPECT_NEAR (h->level, -30.0, 1e-9);
    h = meter::highest (flat, true);
    EXPECT_GT (h->hz, 15000.0); // the 4.5 slope lifts the top
    EXPECT_NEAR (h->level, -30.0 + meter::tiltDb (h->hz, true), 1e-9);

    // A peak at the band nearest 440 Hz.
    meter::Curve peaked = flat;
    // Distance is measured on a log scale, so a band a given ratio above 440 Hz counts the same as
    // one that ratio below.
    int b440 = 0;
    for (int i = 0; i < vandle::displayBands; ++i)
        if (std::abs (std::log (meter::bandCentreHz (i) / 440.0)) < std::abs (std::log (meter::bandCentreHz (b440) / 440.0)))
            b440 = i;
    peaked[(size_t) b440] = -10.0;
    // Equal neighbours keep the peak symmetrical, so it can't be pulled towards another note.
    peaked[(size_t) b440 - 1] = -16.0;
    peaked[(size_t) b440 + 1] = -16.0;
    h = meter::highest (peaked, false);
    EXPECT_EQ (meter::noteName (h->hz), "A4");

    // Silent bands: no NaN from minus infinity, and nothing at all without a finite band.
    meter::Curve silent;
    silent.fill (-inf);
    EXPECT_FALSE (meter::highest (silent, true).has_value());
    EXPECT_EQ (meter::interpolatedLevel (silent, 440.0), -inf);
    meter::Curve half = silent;
    half[(size_t) b440] = -20.0;
    // A point just 1 percent above the only finite band has a silent band on its other side.
    // Blending with minus infinity would swallow the level or give NaN, so the silent side must be
    // left out.
    const double between = meter::interpolatedLevel (half, meter::bandCentreHz (b440) * 1.01);
    EXPECT_DOUBLE_EQ (between, -20.0); // the finite neighbour alone, never NaN
    const double before = meter::interpolatedLevel (half, meter::bandCentreHz (b440) / 1.01);
    EXPECT_DOUBLE_EQ (before, -20.0);
}

TEST (MeterMaths, SpectrumAxesPointsAndChangeTest)
{
    const auto g = meter::spectrumGeometry (606, 300);
    EXPECT_EQ (g.plot, juce::Rectangle<float> (53, 69, 538, 166));
    EXPECT_EQ (g.bandButtons[0], juce::Rectangle<int> (58, 261, 130, 28)); // 48 + 0.2593837 x 538 = 187.5 -> 188
    // The axis is logarithmic from 20 Hz to 20 kHz: log10(120 / 20) / 3 = 0.2593837 of the width.
    EXPECT_NEAR (meter::frequencyX (120.0, g.plot), 53 + 538 * 0.2593837, 1e-3);
    EXPECT_FLOAT_EQ (meter::spectrumY (0.0, g.plot), 69.0f);
    EXPECT_FLOAT_EQ (meter::spectrumY (-100.0, g.plot), 235.0f);
    // -36 dB falls halfway down the 166 high plot, and -100 dB is held at its bottom edge, 69 +
    // 166 = 235.
    EXPECT_FLOAT_EQ (meter::spectrumY (-36.0, g.plot), 69.0f + 83.0f);
    EXPECT_NEAR (meter::tiltDb (1000.0, true), 0.0, 1e-12);
    // The slope pivots at 1 kHz, and one octave up adds 1.5 dB.
    EXPECT_NEAR (meter::tiltDb (2000.0, true), 1.5, 1e-12);

    meter::Curve c;
    c.fill (-36.0);
    // The points span the whole plot, from its left edge at 53 to its right edge at 53 + 538 =
    // 591, so the curve leaves no gap at either side.
    const auto pts = meter::curvePoints (c, 0.0, false, g.plot);
    ASSERT_EQ (pts.size(), 242u);
    EXPECT_FLOAT_EQ (pts.front().x, 53.0f);
    EXPECT_FLOAT_EQ (pts.back().x, 591.0f);
    EXPECT_FLOAT_EQ (pts[100].y, 152.0f);

    const auto tiny = meter::spectrumGeometry (10, 10);
    EXPECT_EQ (tiny.plot.getWidth(), 0.0f);
    for (auto const& b : tiny.bandButtons)
        EXPECT_GE (b.getWidth(), 0);

    // The comparison is part of what is shown: a reference that finishes measuring changes it.
    meter::SpectrumShown a, b;
    EXPECT_TRUE (a == b);
    b.compared = c;
    EXPECT_FALSE (a == b);
    a.compared = c;
    EXPECT_TRUE (a == b);
    // The selected band counts as well, even when both hold the same curves.
    b.band = 2;
    EXPECT_FALSE (a == b);
}
