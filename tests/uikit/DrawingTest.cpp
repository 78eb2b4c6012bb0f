/*
 * Checks what the drawing helpers in face return and paint: number formatting, text fitting and
 * wrapping, colours, text placement, plates and shadows. Most tests walk a table of named cases,
 * and SCOPED_TRACE puts the case's name into a failure message. Widths at the edge of fitting are
 * measured with the font the helper gets, so a case can sit right on the limit. Tests that paint
 * do so into images in memory and compare pixels, the shadow test against reference painters built
 * on juce::DropShadow.
 */
#include "uikit/Drawing.h"

#include "uikit/HouseFonts.h"
#include "uikit/UiTest.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
// U+2212, which number and signedNumber put before negative values. Values that are not finite
// give a plain ASCII hyphen instead, so the two must not be mixed up in the expected strings.
const juce::String minus = juce::String::charToString (0x2212);
}

TEST (Drawing, NumberRoundsLikeAFixedStreamAndUsesTheMinusSign)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case { const char* name; double value; int decimals; juce::String expected; };
    // The sign depends on the rounded text, not on the value: -0.04 at one decimal becomes 0.0 and
    // loses its sign. Exact ties go to the even digit, so 0.5 gives 0 and 3.5 gives 4.
    const Case cases[] = {
        { "NaN", std::numeric_limits<double>::quiet_NaN(), 1, "-" },
        { "infinity", inf, 2, "-" },
        { "minus infinity", -inf, 0, "-" },
        { "negative zero shows no sign", -0.0, 2, "0.00" },
        { "a negative that rounds to zero shows no sign", -0.04, 1, "0.0" },
        { "halves to even with no decimals", -1.5, 0, minus + "2" },
        { "halves to even, downwards", -2.5, 0, minus + "2" },
        { "positive half to even", 0.5, 0, "0" },
        { "positive odd half", 3.5, 0, "4" },
        // 2.675 is stored as 2.67499999..., so its correct rounding is 2.67.
        { "the double's exact value decides", 2.675, 2, "2.67" },
        { "0.125 is exact and ties to even", 0.125, 2, "0.12" },
        { "plain negative", -14.04, 1, minus + "14.0" },
        { "padded decimals", 3.0, 3, "3.000" },
        { "large", 123456.789, 1, "123456.8" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (face::number (c.value, c.decimals), c.expected);
    }
}

TEST (Drawing, FittedShortensToTheLongestPrefixThatFits)
{
    const auto font = oltrane::ui::sansFont (12.0f);
    const float tracking = 1.0f;
    auto extent = [&] (const juce::String& s) { return face::trackedExtent (font, s, tracking); };
    const juce::String text ("Reference song");

    struct Case { const char* name; float width; juce::String expected; };
    // A hundredth too narrow costs two letters, not one, because the dots need room as well:
    // "Reference son..." is still too wide. At width 1 even the dots do not fit, yet they are
    // returned, so the result can be wider than the width asked for.
    const Case cases[] = {
        { "fits exactly", extent (text), text },
        { "plenty of room", 500.0f, text },
        { "just too narrow", extent (text) - 0.01f, "Reference so..." },
        // Dropping the "s" leaves a trailing space, which goes too.
        { "trailing space dropped", extent ("Reference s...") - 0.01f, "Reference..." },
        { "only the first letter", extent ("R..."), "R..." },
        { "nothing fits", 1.0f, "..." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (face::fitted (text, font, c.width, tracking), c.expected);
    }
}

// A name restored from a damaged state can be huge: fitting it costs what is shown, and gives
// what fitting its first words gives.
TEST (Drawing, FittedHugeTextGivesThePrefixThatFits)
{
    const auto font = oltrane::ui::sansFont (10.0f);
    // This makes 2,100,000 characters. The 400 it is compared with are enough for the widths
    // tried: at a tracking of 1.1 the spacing alone takes about 440, more than 333, so both texts
    // have to be cut.
    const auto huge = juce::String::repeatedString ("CHORUS ", 300000);
    for (float width : { 0.0f, 40.0f, 333.0f })
    {
        SCOPED_TRACE (width);
        EXPECT_EQ (face::fitted (huge, font, width, 1.1f), face::fitted (huge.substring (0, 400), font, width, 1.1f));
    }
}

TEST (Drawing, ParagraphWrapsAtSpacesAndNeverCutsAWord)
{
    const auto font = oltrane::ui::sansFont (13.0f);
    auto width = [&] (const char* s) { return oltrane::ui::lineWidth (font, s); };
    struct Case { const char* name; juce::String text; float width; juce::StringArray expected; };
    // A word wider than the limit is kept whole and sticks out of its line. Splitting happens at
    // each single space, so "a  b" is a, an empty word and b, and joining them restores both
    // spaces. Empty text gives no lines at all, not one empty line.
    const Case cases[] = {
        { "empty", "", 100.0f, {} },
        { "one long word alone", "Supercalifragilistic", 10.0f, { "Supercalifragilistic" } },
        { "wraps where the next word would overflow", "loud mix here", width ("loud mix"), { "loud mix", "here" } },
        { "exact fit stays on the line", "loud mix", width ("loud mix"), { "loud mix" } },
        { "a long word after a short one starts a new line", "a Supercalifragilistic b", 30.0f,
          { "a", "Supercalifragilistic", "b" } },
        { "two spaces keep an empty word", "a  b", 500.0f, { "a  b" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (face::paragraphLines (c.text, font, c.width), c.expected);
    }

    uitest::needGui();
    juce::Image image (juce::Image::ARGB, 200, 100, true);
    juce::Graphics g (image);
    EXPECT_EQ (face::paragraph (g, "", { 10, 7, 100, 50 }, face::ink), 7.0f);
    EXPECT_EQ (face::paragraph (g, "Supercalifragilistic", { 10, 7, 10, 50 }, face::ink), 26.0f);
    EXPECT_EQ (face::paragraph (g, "loud mix here", { 10, 7, width ("loud mix"), 5 }, face::ink), 45.0f);
}

TEST (Drawing, LevelColourInterpolatesBetweenItsStops)
{
    const auto first = juce::Colour (0xff265ca8);
    const auto second = juce::Colour (0xff2ea8c4);
    struct Case { const char* name; double level; juce::Colour expected; };
    // Levels beyond the stops take the end colours, and NaN, which compares false with everything,
    // must still end up at the lowest one. The halfway case places the second stop at -26, since
    // -33 is 7 above -40 and 7 below -26.
    const Case cases[] = {
        { "far below", -90.0, first },
        { "at the first stop", -40.0, first },
        { "halfway between the first two", -33.0, first.interpolatedWith (second, 0.5f) },
        { "at a middle stop", -18.0, juce::Colour (0xff48ce84) },
        { "at the last stop", -3.0, juce::Colour (0xffff963c) },
        { "above", 0.0, juce::Colour (0xffff963c) },
        { "no level", std::numeric_limits<double>::quiet_NaN(), first },
        { "minus infinity", -std::numeric_limits<double>::infinity(), first },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (face::levelColour (c.level).getARGB(), c.expected.getARGB());
    }
    // Halfway: each channel midway (0x26 + 0x2e) / 2 = 0x2a and so on.
    EXPECT_EQ (face::levelColour (-33.0).getARGB(), 0xff2a82b6u);
}

TEST (Drawing, SectionColourMatchesNamesExactly)
{
    struct Case { const char* name; juce::uint32 expected; };
    // Unknown names, the empty name and names in lower case get the same colour as INTRO, so the
    // INTRO row alone cannot tell a match from the fallback.
    const Case cases[] = {
        { "INTRO", 0xff8c96a8 }, { "VERSE", 0xff5b8def }, { "PRE-CHORUS", 0xffc77ddb }, { "CHORUS", 0xffee6b5d },
        { "BRIDGE", 0xff3db8a5 }, { "DROP", 0xffe0559c }, { "OUTRO", 0xffb39a74 },
        { "chorus", 0xff8c96a8 }, { "", 0xff8c96a8 }, { "SOLO", 0xff8c96a8 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (face::sectionColour (c.name).getARGB(), c.expected);
    }
}

TEST (Drawing, TextAtPlacesTheTextByItsJustification)
{
    uitest::needGui();
    const auto font = oltrane::ui::sansFont (16.0f);
    const juce::String text ("LUFS");
    const auto w = oltrane::ui::lineWidth (font, text);
    EXPECT_FLOAT_EQ (face::textStart (font, text, 100.0f, juce::Justification::right, 0.0f), 100.0f - w);
    // Tracking counts after each letter, the last one included: four letters at 2 add 8, where the
    // gaps between them alone would add 6. The text is centred with that trailing space as part of
    // it.
    EXPECT_FLOAT_EQ (face::textStart (font, text, 100.0f, juce::Justification::centred, 2.0f), 100.0f - (w + 8.0f) / 2.0f);
    EXPECT_FLOAT_EQ (face::textStart (font, text, 100.0f, juce::Justification::left, 2.0f), 100.0f);

    // Right-aligned with no tracking draws exactly the left-aligned text shifted by its width.
    auto draw = [&] (float x, juce::Justification j)
    {
        return uitest::paintImage (160, 40, [&] (juce::Graphics& g) { face::textAt (g, text, x, 28.0f, face::ink, font, j, 0.0f); });
    };
    EXPECT_TRUE (uitest::samePixels (draw (120.0f, juce::Justification::right), draw (120.0f - w, juce::Justification::left)));
    // Two blank images would also count as the same, so this makes sure that the text was drawn at
    // all.
    EXPECT_GT (uitest::inkedPixels (draw (20.0f, juce::Justification::left)), 50);
    // The baseline is y: nothing of these capitals hangs below it.
    EXPECT_EQ (uitest::inkedPixels (draw (20.0f, juce::Justification::left), { 0, 29, 160, 11 }), 0);
}

TEST (Drawing, PlateHasAHeaderLineOnlyWhenTallEnough)
{
    uitest::needGui();
    auto plate = [] (float height, juce::String note)
    {
        return uitest::paintImage (200, 80, [&] (juce::Graphics& g) { face::drawPlate (g, { 10, 10, 180, height }, "LOUDNESS", note); });
    };
    // The header line lies 36 below the plate's top, in the groove colour.
    const auto tall = plate (60.0f, {});
    EXPECT_EQ (tall.getPixelAt (100, 46).getARGB(), face::groove.getARGB());
    // This plate ends at 10 + 37 = 47, so row 46 is still inside it. The check therefore shows a
    // missing line, not a plate that stops above it.
    const auto low = plate (37.0f, {});
    EXPECT_NE (low.getPixelAt (100, 46).getARGB(), face::groove.getARGB());
    // A note is drawn to the right of the title, and changes nothing else.
    const auto titleEnd = 11 + 16 + (int) face::trackedExtent (oltrane::ui::sansFont (13.0f), "LOUDNESS", 2.6f) + 12;
    const auto withNote = plate (60.0f, "LU");
    int changed = 0;
    for (int y = 0; y < tall.getHeight(); ++y)
        for (int x = 0; x < tall.getWidth(); ++x)
            if (withNote.getPixelAt (x, y) != tall.getPixelAt (x, y))
            {
                ++changed;
                EXPECT_GE (x, titleEnd - 1);
                EXPECT_LT (y, 11 + 36);
            }
    // The loop passes when nothing differs, so a note that was never drawn is caught only here.
    EXPECT_GT (changed, 10);
}

TEST (Drawing, SignedNumberAddsAPlusOnlyWhereTheTextIsNotZero)
{
    struct Case { const char* name; double value; int decimals; juce::String expected; };
    // The plus is decided after rounding: 0.04 prints as 0.0 and gets none, while 0.06 prints as
    // 0.1 and gets one.
    const Case cases[] = {
        { "a positive value", 2.0, 1, "+2.0" },
        { "positive, printed as zero", 0.04, 1, "0.0" },
        { "positive, rounds up to a tenth", 0.06, 1, "+0.1" },
        { "negative", -2.34, 1, minus + "2.3" },
        { "negative, printed as zero", -0.04, 1, "0.0" },
        { "zero", 0.0, 1, "0.0" },
        { "not finite", std::numeric_limits<double>::infinity(), 1, "-" },
        { "NaN", std::numeric_limits<double>::quiet_NaN(), 1, "-" },
        { "whole numbers", 3.0, 0, "+3" },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (face::signedNumber (c.value, c.decimals), c.expected);
    }
}

namespace
{
// The screen and plate as juce::DropShadow draws their shadows: what the quicker shadow must
// keep looking like.
void referenceScreen (juce::Graphics& g, juce::Rectangle<float> r, float c)
{
    juce::Path screen;
    screen.addRoundedRectangle (r, c);
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xff07090b), r.getY(), juce::Colour (0xff12161a), r.getBottom()));
    g.fillPath (screen);
    {
        // The ring lies outside the screen, and the clip lets only the part of its shadow that
        // falls inside show, as if the screen were sunk. The clip must end with this block,
        // because the light line drawn after it lies below the screen and would be cut away.
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (screen);
        juce::Path ring;
        // A stroke 3 wide, centred 1.5 outside the edge, covers the band from 0 to 3 outside, so
        // along the straight sides it touches the screen without covering it.
        ring.addRoundedRectangle (r.getX() - 1.5f, r.getY() - 1.5f, juce::jmax (0.0f, r.getWidth() + 3.0f),
                                  juce::jmax (0.0f, r.getHeight() + 3.0f), c + 1.0f);
        juce::Path stroke;
        juce::PathStrokeType (3.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt).createStrokedPath (stroke, ring);
        juce::DropShadow (juce::Colour (0xf2000000), 9, { 0, 3 }).drawForPath (g, stroke);
        g.setColour (juce::Colours::black);
        g.fillPath (stroke);
    }
    g.setColour (juce::Colour (0x0fffffff));
    // The line sits directly under the screen and leaves out the corners. For a screen at x = 161,
    // 870 wide with corner 6, it starts at 167 and is 858 long.
    g.fillRect (r.getX() + c, r.getBottom(), r.getWidth() - 2.0f * c, 1.0f);
}

// Paints the shadow alone, not the plate. Corner, colour, blur and offset must equal those passed
// to drawRoundedShadow in the test below, or the two pictures cannot be compared.
void referencePlateShadow (juce::Graphics& g, juce::Rectangle<float> r)
{
    juce::Path plate;
    plate.addRoundedRectangle (r, 8.0f);
    juce::DropShadow (juce::Colour (0x66000000), 8, { 0, 3 }).drawForPath (g, plate);
}

// Largest difference of any channel of any pixel.
int largestDifference (const juce::Image& a, const juce::Image& b)
{
    int most = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            // The bounds come from the first image, so both must have the same size.
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            most = std::max ({ most, std::abs (p.getAlpha() - q.getAlpha()), std::abs (p.getRed() - q.getRed()),
                               std::abs (p.getGreen() - q.getGreen()), std::abs (p.getBlue() - q.getBlue()) });
        }
    return most;
}

// Renders as a display of the given scale would: at scale 2 the image grows from 1060 by 300 to
// 2120 by 600, while draw keeps using unscaled coordinates.
juce::Image paintScaled (int w, int h, float scale, const std::function<void (juce::Graphics&)>& draw)
{
    return uitest::paintImage (juce::roundToInt (w * scale), juce::roundToInt (h * scale), [&] (juce::Graphics& g)
    {
        g.addTransform (juce::AffineTransform::scale (scale));
        g.fillAll (juce::Colour (0xff1c2026)); // a plate's colour, so a shadow shows in every channel
        draw (g);
    });
}
} // namespace

// The shadows are drawn from a blur of the corners only; they must look as the full blur did,
// at both display scales, for a large screen, a small one and fractional positions.
TEST (Drawing, QuickShadowsLookLikeTheFullBlur)
{
    uitest::needGui();
    struct Case { const char* name; juce::Rectangle<float> r; float corner; };
    // Shapes and shadows have to stay on the 1060 by 300 canvas. The first one, expanded by 12 for
    // the plate, ends at 1043 and 283; blur 8 and offset 3 take its shadow to about 1051 and 294.
    const Case cases[] = {
        { "the CHECK tab's song screen", { 161.0f, 49.0f, 870.0f, 222.0f }, 6.0f },
        { "fractional edges", { 20.3f, 30.6f, 400.45f, 123.7f }, 5.0f },
        { "smaller than the cut margins", { 40.0f, 40.0f, 30.0f, 20.0f }, 6.0f },
    };
    for (auto const& c : cases)
        for (float scale : { 1.0f, 2.0f })
        {
            SCOPED_TRACE (juce::String (c.name) + " at scale " + juce::String (scale));
            const auto ours = paintScaled (1060, 300, scale, [&] (juce::Graphics& g) { face::drawScreen (g, c.r, c.corner); });
            const auto theirs = paintScaled (1060, 300, scale, [&] (juce::Graphics& g) { referenceScreen (g, c.r, c.corner); });
            // Identical bytes in the blurred mask; the one-level allowance covers a sub-pixel
            // difference in the rasterised corners of the shortened copy.
            EXPECT_LE (largestDifference (ours, theirs), 1);

            const auto plate = c.r.expanded (12.0f);
            const auto ourPlate = paintScaled (1060, 300, scale, [&] (juce::Graphics& g)
            {
                // The shape is passed as a function of its rectangle, so it can be built at
                // another size than the plate's. The corner radius has to stay 8 whatever
                // rectangle comes in.
                face::drawRoundedShadow (g, plate, 8.0f, [] (juce::Rectangle<float> a)
                {
                    juce::Path p;
                    p.addRoundedRectangle (a, 8.0f);
                    return p;
                }, juce::Colour (0x66000000), 8, { 0, 3 });
            });
            const auto theirPlate = paintScaled (1060, 300, scale, [&] (juce::Graphics& g) { referencePlateShadow (g, plate); });
            EXPECT_LE (largestDifference (ourPlate, theirPlate), 1);
        }
}
