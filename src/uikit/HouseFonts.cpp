/*
 * Builds the three embedded typefaces on first use and measures and draws text with them. Two
 * parsers read the raw font bytes: one yields the factor that scales em sizes to JUCE heights, the
 * other the characters the font can draw, and both results are stored beside the typeface for the
 * life of the program. The font functions apply the factor. Measuring and drawing first pass text
 * through the character set, so the width computed for a text belongs to the glyphs that appear.
 */
#include "uikit/HouseFonts.h"

#include "uikit/Rounding.h"

#include <HouseFontData.h>

#include <bitset>
#include <cstring>
#include <memory>

namespace oltrane::ui
{
namespace
{
// A typeface with the factor that turns an em size into JUCE's ascent-plus-descent height.
// JUCE 7 on Linux has no point-height font option and its withPointHeight uses the typeface's
// ascent as the factor, so the factor is read from the font file itself.
// It also knows which characters the file can draw (all of them in the Basic Multilingual Plane).
struct HouseFace
{
    juce::Typeface::Ptr typeface;
    float heightPerEm;
    // One bit per code point, 65536 in all, held on the heap so that the struct stays small.
    std::unique_ptr<std::bitset<0x10000>> drawn;

    // The range is checked before the lookup because test() throws on an index out of range, which
    // would end the program in a noexcept function. A character beyond 0xFFFF, such as an emoji,
    // therefore counts as not drawn.
    bool draws (juce::juce_wchar c) const noexcept { return c >= 0 && c < 0x10000 && drawn->test ((size_t) c); }
};

// Never freed: fonts may still be asked for while other static objects are destroyed.
const HouseFace* leakedTypeface (const char* data, int size)
{
    auto drawn = std::make_unique<std::bitset<0x10000>>();
    for (auto c : mappedCodePoints (data, (size_t) size))
        if (c >= 0 && c < 0x10000)
            drawn->set ((size_t) c);
    return new HouseFace { juce::Typeface::createSystemTypefaceFor (data, (size_t) size),
                           heightPerEm (data, (size_t) size), std::move (drawn) };
}

// The static local is built on the first call and only once, even when threads race for it. Later
// calls return the same object, which lets drawable recognise a typeface by its pointer; the two
// functions below work alike.
const HouseFace& plexSansSemiBold()
{
    static const HouseFace* face = leakedTypeface (HouseFontData::IBMPlexSansSemiBold_ttf,
                                                   HouseFontData::IBMPlexSansSemiBold_ttfSize);
    return *face;
}

const HouseFace& plexMonoRegular()
{
    static const HouseFace* face = leakedTypeface (HouseFontData::IBMPlexMonoRegular_ttf,
                                                   HouseFontData::IBMPlexMonoRegular_ttfSize);
    return *face;
}

const HouseFace& plexMonoLight()
{
    static const HouseFace* face = leakedTypeface (HouseFontData::IBMPlexMonoLight_ttf,
                                                   HouseFontData::IBMPlexMonoLight_ttfSize);
    return *face;
}

// withHeight expects ascent plus descent, so the em size is scaled first: with a factor of 1.3, an
// em size of 20 becomes a height of 26.
juce::Font fontOf (const HouseFace& face, float height)
{
    return juce::Font (face.typeface).withHeight (height * face.heightPerEm);
}

// Font files store numbers with the highest byte first, whatever the machine's own order: the
// bytes 01 02 give 258. The caller guarantees that the bytes exist, and at most 4 fit the result.
uint32_t readBigEndian (const uint8_t* p, int bytes) noexcept
{
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = (v << 8) | p[i];
    return v;
}
} // namespace

float heightPerEm (const void* data, size_t size) noexcept
{
    const auto* bytes = static_cast<const uint8_t*> (data);
    if (bytes == nullptr || size < 12)
        return 1.0f;

    const auto numTables = readBigEndian (bytes + 4, 2);
    const uint8_t* head = nullptr;
    const uint8_t* hhea = nullptr;
    // Table records are 16 bytes each after a 12-byte header; the size test ends the walk at the
    // last whole record when the file is cut short.
    for (uint32_t i = 0; i < numTables && 12 + 16 * (i + 1) <= size; ++i)
    {
        const auto* record = bytes + 12 + 16 * i;
        const auto offset = readBigEndian (record + 8, 4);
        const auto length = readBigEndian (record + 12, 4);
        // Widened to 64 bits because the sum of two 32-bit values could wrap round and pass the
        // test.
        if ((uint64_t) offset + length > size)
            continue;
        // The minimum lengths cover the fields read below: two bytes at 18 in head, two at 6 in
        // hhea.
        if (std::memcmp (record, "head", 4) == 0 && length >= 20)
            head = bytes + offset;
        else if (std::memcmp (record, "hhea", 4) == 0 && length >= 8)
            hhea = bytes + offset;
    }
    if (head == nullptr || hhea == nullptr)
        return 1.0f;

    const auto unitsPerEm = (int) readBigEndian (head + 18, 2);
    // These fields are signed, and the descender is normally negative: 0xFEED must read as -275,
    // not 65261. With an ascender of 1025 and 1000 units per em the result is 1300 / 1000 = 1.3.
    const auto ascender = (int) (int16_t) readBigEndian (hhea + 4, 2);
    const auto descender = (int) (int16_t) readBigEndian (hhea + 6, 2);
    if (unitsPerEm <= 0 || ascender - descender <= 0)
        return 1.0f;
    return (float) (ascender - descender) / (float) unitsPerEm;
}

std::vector<juce::juce_wchar> mappedCodePoints (const void* data, size_t size)
{
    std::vector<juce::juce_wchar> out;
    const auto* bytes = static_cast<const uint8_t*> (data);
    if (bytes == nullptr || size < 12)
        return out;
    auto inside = [size] (uint64_t offset, uint64_t length) { return offset + length <= size; };

    const auto numTables = readBigEndian (bytes + 4, 2);
    // A length of 0 doubles as "not found", so the single test after the loop rejects a missing
    // table as well as a damaged one.
    uint64_t cmap = 0, cmapLength = 0;
    for (uint32_t i = 0; i < numTables && inside (12 + 16 * (uint64_t) i, 16); ++i)
    {
        const auto* record = bytes + 12 + 16 * i;
        if (std::memcmp (record, "cmap", 4) == 0)
        {
            cmap = readBigEndian (record + 8, 4);
            cmapLength = readBigEndian (record + 12, 4);
        }
    }
    if (cmapLength < 4 || ! inside (cmap, cmapLength))
        return out;

    // The Unicode subtable of format 4: Windows Unicode BMP (3, 1) or any Unicode platform (0).
    uint64_t table = 0;
    const auto subtables = readBigEndian (bytes + cmap + 2, 2);
    for (uint32_t i = 0; i < subtables && 4 + 8 * (uint64_t) (i + 1) <= cmapLength; ++i)
    {
        const auto* record = bytes + cmap + 4 + 8 * i;
        const auto platform = readBigEndian (record, 2), encoding = readBigEndian (record + 2, 2);
        const uint64_t at = cmap + readBigEndian (record + 4, 4);
        // The first matching subtable wins. Its 14 fixed bytes must lie inside the file before the
        // format and the counts are read.
        if ((platform == 0 || (platform == 3 && encoding == 1)) && inside (at, 14) && readBigEndian (bytes + at, 2) == 4)
        {
            table = at;
            break;
        }
    }
    if (table == 0)
        return out;

    const uint64_t length = readBigEndian (bytes + table + 2, 2);
    const uint64_t segments = readBigEndian (bytes + table + 6, 2) / 2;
    // Four parallel arrays of 2-byte entries, with 2 unused bytes after the first. For 3 segments
    // they start at 14, 22, 28 and 34 from the subtable's start and end at 40.
    const uint64_t ends = table + 14, starts = ends + 2 * segments + 2, deltas = starts + 2 * segments,
                   rangeOffsets = deltas + 2 * segments;
    if (! inside (table, length) || rangeOffsets + 2 * segments > table + length)
        return out;

    for (uint64_t k = 0; k < segments; ++k)
    {
        const auto start = readBigEndian (bytes + starts + 2 * k, 2), end = readBigEndian (bytes + ends + 2 * k, 2);
        const auto delta = readBigEndian (bytes + deltas + 2 * k, 2);
        const auto rangeOffset = readBigEndian (bytes + rangeOffsets + 2 * k, 2);
        // 0xFFFF is left out because the format's closing segment uses it as an end mark. The
        // 32-bit counter can't wrap when end is 0xFFFF, and a segment whose start lies above its
        // end adds nothing.
        for (uint32_t c = start; c <= end && c < 0xffff; ++c)
        {
            uint32_t glyph = 0;
            if (rangeOffset == 0)
            {
                // The delta works modulo 65536, so it can also lower a value: 0x41 + 0xFFC3 gives
                // glyph 4.
                glyph = (c + delta) & 0xffff;
            }
            else
            {
                // The offset counts from the range-offset entry itself into the glyph array.
                const uint64_t at = rangeOffsets + 2 * k + rangeOffset + 2 * (uint64_t) (c - start);
                // An entry that points outside the subtable drops just this character; the rest of
                // the segment is still read.
                if (! inside (at, 2) || at + 2 > table + length)
                    continue;
                glyph = readBigEndian (bytes + at, 2);
                // Glyph 0 means missing and must stay 0; adding the delta would make the character
                // look mapped.
                if (glyph != 0)
                    glyph = (glyph + delta) & 0xffff;
            }
            if (glyph != 0)
                out.push_back ((juce::juce_wchar) c);
        }
    }
    return out;
}

juce::String drawable (juce::Font const& font, juce::String const& text)
{
    const auto typeface = font.getTypefacePtr();
    const HouseFace* face = nullptr;
    // Fonts are matched by typeface pointer, so the first call loads all three faces, whichever
    // font was passed.
    for (auto* f : { &plexSansSemiBold(), &plexMonoRegular(), &plexMonoLight() })
        if (typeface == f->typeface)
            face = f;
    if (face == nullptr)
        return text;

    // A first pass looks for a missing character and stops at the first one, so text that is
    // wholly drawable is returned without building a new string.
    bool complete = true;
    for (auto p = text.getCharPointer(); ! p.isEmpty() && complete;)
        complete = face->draws (p.getAndAdvance());
    if (complete)
        return text;

    juce::String shown;
    shown.preallocateBytes (text.getNumBytesAsUTF8());
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        shown += face->draws (c) ? c : (juce::juce_wchar) '?';
    }
    return shown;
}

juce::Font sansFont (float height, bool) { return fontOf (plexSansSemiBold(), height); }
juce::Font monoFont (float height, bool) { return fontOf (plexMonoRegular(), height); }
juce::Font monoLightFont (float height) { return fontOf (plexMonoLight(), height); }

float lineWidth (const juce::Font& font, const juce::String& text)
{
    if (text.isEmpty())
        return 0.0f;
    juce::GlyphArrangement line;
    line.addLineOfText (font, drawable (font, text), 0.0f, 0.0f);
    // -1 takes in every glyph, and true counts whitespace; without it a lone space would measure
    // nothing and drawTracked would close the gaps between words.
    return line.getBoundingBox (0, -1, true).getWidth();
}

float trackedWidth (juce::Font const& font, juce::String const& text, float tracking)
{
    if (text.isEmpty())
        return 0.0f;
    float width = 0.0f;
    int count = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++count)
        width += lineWidth (font, juce::String::charToString (p.getAndAdvance()));
    // Tracking goes between characters only: three characters 7 wide with tracking 2 give 21 + 4 =
    // 25.
    return width + tracking * (float) (count - 1);
}

void drawTracked (juce::Graphics& g, juce::String const& original, juce::Rectangle<float> area,
                  juce::Justification justification, float tracking)
{
    if (original.isEmpty())
        return;

    const auto font = g.getCurrentFont();
    const auto text = drawable (font, original);
    const auto width = trackedWidth (font, text, tracking);
    // Left alignment is the default. Text wider than the area isn't clipped or shortened: centred
    // it spills over both sides, right-aligned over the left.
    auto x = area.getX();
    if (justification.testFlags (juce::Justification::horizontallyCentred))
        x = area.getX() + area.getWidth() / 2.0f - width / 2.0f;
    else if (justification.testFlags (juce::Justification::right))
        x = area.getX() + area.getWidth() - width;

    // Centres the span from ascent to descent, not the visible glyphs: in an area at y 0 and 20
    // high, ascent 10 and descent 3 give 10 + 3.5 = 13.5, drawn at 14.
    const auto baseline = roundHalfEven (area.getY() + area.getHeight() / 2.0f
                                         + (font.getAscent() - font.getDescent()) / 2.0f);
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto character = juce::String::charToString (p.getAndAdvance());
        g.drawSingleLineText (character, roundHalfEven (x), baseline);
        // x keeps its fraction and is rounded only for drawing, so errors don't pile up: steps of
        // 7.4 land on 0, 7 and 15, where adding rounded steps would give 14.
        x += lineWidth (font, character) + tracking;
    }
}
} // namespace oltrane::ui
