/*
 * Checks the sans, mono and light mono house fonts: which typeface they share, their size, the
 * characters they map, and how tracked text is measured and drawn. Most tests run over the table
 * of faces, and the character tests share one list of code points. The first test needs typefaces
 * that have not been created yet, so it has to stay ahead of the others. Measuring and drawing are
 * checked against each other, since text is placed by its measured width.
 */
#include "uikit/HouseFonts.h"

#include "uikit/UiTest.h"

#include <gtest/gtest.h>

#include <thread>

using namespace oltrane::ui;

namespace
{
// Plain function pointers, so that a loop can make each face at the size it needs. The lambdas in
// the table are needed because sansFont and monoFont can also take a second argument and so do not
// fit this pointer type directly.
struct Face { const char* name; juce::Font (*make) (float); };
const Face faces[] = {
    { "sans", [] (float h) { return sansFont (h); } },
    { "mono", [] (float h) { return monoFont (h); } },
    { "light mono", [] (float h) { return monoLightFont (h); } },
};

// The 178 characters every house font maps, and nothing else.
std::vector<juce::juce_wchar> houseCharacters()
{
    // The ranges add up to the 178: 95 for printable ASCII, 7 single Latin-1 signs, 64 from 0xc0
    // to 0xff and 12 beyond Latin-1.
    std::vector<juce::juce_wchar> c;
    for (juce::juce_wchar i = 0x20; i <= 0x7e; ++i) c.push_back (i);
    for (juce::juce_wchar i : { 0xa0, 0xab, 0xb0, 0xb1, 0xb5, 0xb7, 0xbb }) c.push_back (i);
    for (juce::juce_wchar i = 0xc0; i <= 0xff; ++i) c.push_back (i);
    for (juce::juce_wchar i : { 0x2013, 0x2014, 0x2018, 0x2019, 0x201a, 0x201c, 0x201d, 0x201e, 0x2039, 0x203a, 0x2192, 0x2212 })
        c.push_back (i);
    return c;
}

// Gives the shape of a character as text, so that two characters drawn with the same glyph compare
// equal. This is how the tests recognise the empty box without knowing its glyph number.
juce::String outlineOf (const juce::Font& font, juce::juce_wchar c)
{
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    font.getGlyphPositions (juce::String::charToString (c), glyphs, offsets);
    juce::Path outline;
    font.getTypefacePtr()->getOutlineForGlyph (glyphs[0], outline);
    return outline.toString();
}
} // namespace

// First in the file: the typefaces must not exist yet when the threads race for them.
TEST (HouseFonts, OneTypefacePerFaceEvenWhenFirstAskedFromTwoThreads)
{
    std::vector<juce::Typeface*> seen (8);
    std::vector<std::thread> threads;
    // Each thread writes only its own element of a vector that is already full size, so no lock is
    // needed. The index is captured by value because the loop goes on changing it. The sizes
    // differ, 10 to 17, and must still lead to one typeface.
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back ([&seen, i] { seen[i] = monoLightFont (10.0f + (float) i).getTypefacePtr().get(); });
    // All threads must have finished before the results are read.
    for (auto& t : threads)
        t.join();
    for (auto* typeface : seen)
        EXPECT_EQ (typeface, seen.front());
    EXPECT_EQ (sansFont (11.0f).getTypefacePtr().get(), sansFont (30.0f).getTypefacePtr().get());
    EXPECT_NE (sansFont (11.0f).getTypefacePtr().get(), monoFont (11.0f).getTypefacePtr().get());
}

TEST (HouseFonts, SizeIsTheEmSizeNotTheFrameworkHeight)
{
    for (const auto& face : faces)
    {
        SCOPED_TRACE (face.name);
        const auto font = face.make (11.0f);
        // The files keep 1000 units per em, ascender 1025 and descender 275.
        EXPECT_NEAR (font.getHeight(), 14.3f, 1e-4f);
        // The em size is 11, so the ascent is 11 * 1.025 = 11.275 and the descent 11 * 0.275 =
        // 3.025. Together they make the height of 14.3 that JUCE reports.
        EXPECT_NEAR (font.getAscent(), 11.275f, 1e-4f);
        EXPECT_NEAR (font.getDescent(), 3.025f, 1e-4f);
    }
    // The second argument makes no difference to the font that comes back.
    EXPECT_EQ (sansFont (11.0f, true), sansFont (11.0f, false));
    EXPECT_EQ (monoFont (11.0f, true), monoFont (11.0f, false));
}

TEST (HouseFonts, HeightPerEmComesFromTheFileAndToleratesJunk)
{
    const char junk[] = "not a font at all, just some bytes";
    // Data that cannot be read as a font gives the neutral factor 1, and so does a null pointer
    // with length 0. The house files give 1.3.
    EXPECT_EQ (heightPerEm (junk, sizeof (junk)), 1.0f);
    EXPECT_EQ (heightPerEm (nullptr, 0), 1.0f);
}

TEST (HouseFonts, EachFontMapsExactlyTheHouseCharacters)
{
    // A character the file does not map is drawn as the empty-box glyph.
    for (const auto& face : faces)
    {
        SCOPED_TRACE (face.name);
        const auto font = face.make (20.0f);
        const auto missing = outlineOf (font, 0x4e00);
        // The space has no outline, so if the box were empty too, the space would look unmapped in
        // the loop below.
        EXPECT_FALSE (missing.isEmpty());
        for (auto c : houseCharacters())
            EXPECT_NE (outlineOf (font, c), missing) << "U+" << juce::String::toHexString ((int) c);
        // Includes the direct neighbours of the mapped ranges: 0x7f follows 0x7e and 0x100 follows
        // 0xff, so a range that is one too long shows up.
        for (juce::juce_wchar c : { 0x7f, 0x100, 0x2190, 0x2026, 0x20ac })
            EXPECT_EQ (outlineOf (font, c), missing) << "U+" << juce::String::toHexString ((int) c);
    }
}

TEST (HouseFonts, MinusSignRendersInEveryFace)
{
    uitest::needGui();
    const auto minus = juce::String::charToString (0x2212);
    for (const auto& face : faces)
    {
        SCOPED_TRACE (face.name);
        const auto image = uitest::paintImage (40, 30, [&] (juce::Graphics& g)
        {
            g.setColour (juce::Colours::white);
            g.setFont (face.make (20.0f));
            g.drawSingleLineText (minus, 5, 22);
        });
        // A horizontal bar: ink on the middle row, none at the top or bottom.
        EXPECT_GT (uitest::inkedPixels (image, { 0, 12, 40, 6 }, 128), 8);
        EXPECT_EQ (uitest::inkedPixels (image, { 0, 0, 40, 6 }), 0);
        EXPECT_EQ (uitest::inkedPixels (image, { 0, 24, 40, 6 }), 0);
    }
}

TEST (HouseFonts, TrackedWidthAddsTrackingBetweenCharactersOnly)
{
    const auto font = sansFont (13.0f);
    const auto a = lineWidth (font, "A");
    const auto b = lineWidth (font, "B");
    EXPECT_GT (a, 0.0f);
    // With no characters there are no gaps either. Counting gaps as length minus one would give -3
    // here.
    EXPECT_EQ (trackedWidth (font, "", 3.0f), 0.0f);
    EXPECT_FLOAT_EQ (trackedWidth (font, "A", 3.0f), a);
    EXPECT_FLOAT_EQ (trackedWidth (font, "AB", 2.0f), a + b + 2.0f);
    // Characters outside ASCII count once each.
    const auto text = juce::String::charToString (0x2212) + "1" + juce::String::charToString (0xb7);
    // Three characters have two gaps, hence the 2.0 at a tracking of 1. In UTF-8 the same text
    // takes six bytes, so counting bytes would give five gaps.
    EXPECT_FLOAT_EQ (trackedWidth (font, text, 1.0f),
                     lineWidth (font, text.substring (0, 1)) + lineWidth (font, "1") + lineWidth (font, text.substring (2)) + 2.0f);
}

TEST (HouseFonts, DrawTrackedPlacesEachCharacterByTheMeasuredWidths)
{
    uitest::needGui();
    const auto font = sansFont (14.0f);
    const juce::String text ("AVRIN");
    const float tracking = 3.3f;
    const juce::Rectangle<float> area (10.3f, 5.0f, 180.0f, 27.0f);

    // The same characters drawn one by one where the rule puts them.
    auto expected = [&] (float startX)
    {
        return uitest::paintImage (200, 40, [&] (juce::Graphics& g)
        {
            g.setColour (juce::Colours::white);
            g.setFont (font);
            // Centres the ascent and descent in the area and rounds to a whole pixel. Here the
            // centre is 18.5, ascent minus descent is 14.35 - 3.85 = 10.5, and 18.5 + 5.25 = 23.75
            // gives baseline 24.
            const auto baseline = (int) std::nearbyint (area.getCentreY() + (font.getAscent() - font.getDescent()) / 2.0f);
            auto x = startX;
            for (int i = 0; i < text.length(); ++i)
            {
                const auto c = text.substring (i, i + 1);
                // Only the drawing position is rounded. x itself keeps its fraction, so rounding
                // errors do not add up along the word.
                g.drawSingleLineText (c, (int) std::nearbyint (x), baseline);
                x += lineWidth (font, c) + tracking;
            }
        });
    };
    auto drawn = [&] (juce::Justification j)
    {
        return uitest::paintImage (200, 40, [&] (juce::Graphics& g)
        {
            g.setColour (juce::Colours::white);
            g.setFont (font);
            drawTracked (g, text, area, j, tracking);
        });
    };

    const auto w = trackedWidth (font, text, tracking);
    // A blank reference would match blank output in the comparisons that follow, so the test stops
    // here if nothing was drawn.
    ASSERT_GT (uitest::inkedPixels (expected (area.getX())), 100);
    EXPECT_TRUE (uitest::samePixels (drawn (juce::Justification::left), expected (area.getX())));
    EXPECT_TRUE (uitest::samePixels (drawn (juce::Justification::right), expected (area.getRight() - w)));
    EXPECT_TRUE (uitest::samePixels (drawn (juce::Justification::centred), expected (area.getCentreX() - w / 2.0f)));
    // Vertical flags change nothing.
    EXPECT_TRUE (uitest::samePixels (drawn (juce::Justification::topLeft), drawn (juce::Justification::bottomLeft)));
    EXPECT_TRUE (uitest::samePixels (drawn (juce::Justification::topLeft), expected (area.getX())));
    EXPECT_EQ (uitest::inkedPixels (uitest::paintImage (50, 20, [&] (juce::Graphics& g)
    {
        g.setFont (font);
        drawTracked (g, "", { 0, 0, 50, 20 }, juce::Justification::left, 2.0f);
    })), 0);
}

// A name the house fonts cannot draw (another script) shows a replacement for each character,
// so it is never blank; text the fonts can draw, and text in other fonts, pass unchanged.
TEST (HouseFonts, CharactersTheFontsLackAreReplacedVisibly)
{
    uitest::needGui();
    const struct
    {
        // The name as UTF-8 bytes. One literal in the table is split before the digit 3, because a
        // hex escape takes in each hex digit that follows it.
        const char* utf8;
        // The expected text, or null if the name must come back unchanged. There is one question
        // mark per character, not per byte: four Cyrillic letters take eight bytes and give four,
        // and the four-byte emoji gives one.
        const char* shown;
    } cases[] = {
        { "\xd0\x9a\xd0\xb8\xd0\xbd\xd0\xbe 2", "???? 2" },           // Cyrillic
        { "\xe6\x9d\xb1\xe4\xba\xac", "??" },                          // CJK
        { "\xd8\xb3\xd9\x84\xd8\xa7\xd9\x85", "????" },                // Arabic
        { "\xf0\x9f\x98\x80.wav", "?.wav" },                           // beyond the BMP
        { "Caf\xc3\xa9 \xe2\x88\x92" "3 \xe2\x80\x94 \xc2\xb7", nullptr }, // all drawable: unchanged
        { "", nullptr },
    };
    for (const auto& face : faces)
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (face.name) + " " + c.utf8);
            const auto text = juce::String::fromUTF8 (c.utf8);
            EXPECT_EQ (drawable (face.make (12.0f), text), c.shown != nullptr ? juce::String (c.shown) : text);
        }
    // Exactly the characters the files map are kept.
    for (const auto& face : faces)
    {
        juce::String all;
        for (auto c : houseCharacters())
            all += c;
        EXPECT_EQ (drawable (face.make (12.0f), all), all) << face.name;
        for (juce::juce_wchar c : { 0x7f, 0x100, 0x2190, 0x2026, 0x20ac })
            EXPECT_EQ (drawable (face.make (12.0f), juce::String::charToString (c)), "?") << face.name;
    }

    const auto cyrillic = juce::String::fromUTF8 ("\xd0\x9a\xd0\xb8\xd0\xbd\xd0\xbe");
    // A font that is not one of the house fonts leaves the text alone, although the same name is
    // replaced in the house faces.
    EXPECT_EQ (drawable (juce::Font (12.0f), cyrillic), cyrillic);

    // Drawn, the name puts ink where the replacement would, and is measured as it is drawn.
    const auto font = sansFont (20.0f);
    auto draw = [&font] (juce::String const& text) {
        return uitest::paintImage (120, 30, [&] (juce::Graphics& g) {
            g.setColour (juce::Colours::white);
            g.setFont (font);
            drawTracked (g, text, { 4.0f, 0.0f, 112.0f, 30.0f }, juce::Justification::left, 1.0f);
        });
    };
    const auto name = draw (cyrillic);
    EXPECT_GT (uitest::inkedPixels (name, {}, 128), 40);
    EXPECT_TRUE (uitest::samePixels (name, draw ("????")));
    // Measuring has to make the same replacement as drawing, or right-aligned and centred names
    // would be placed by a width they do not have.
    EXPECT_EQ (lineWidth (font, cyrillic), lineWidth (font, "????"));
}

TEST (HouseFonts, MappedCodePointsToleratesJunk)
{
    const char junk[] = "not a font at all, just some bytes";
    // Unreadable data gives an empty result, and so does a null pointer with length 0.
    EXPECT_TRUE (mappedCodePoints (junk, sizeof (junk)).empty());
    EXPECT_TRUE (mappedCodePoints (nullptr, 0).empty());
}
