#include "uikit/HouseFonts.h"

#include "uikit/Rounding.h"

#include <HouseFontData.h>

#include <cstring>

namespace oltrane::ui
{
namespace
{
// A typeface with the factor that turns an em size into JUCE's ascent-plus-descent height.
// JUCE 7 on Linux has no point-height font option and its withPointHeight uses the typeface's
// ascent as the factor, so the factor is read from the font file itself.
struct HouseFace
{
    juce::Typeface::Ptr typeface;
    float heightPerEm;
};

// Never freed: fonts may still be asked for while other static objects are destroyed.
const HouseFace* leakedTypeface (const char* data, int size)
{
    return new HouseFace { juce::Typeface::createSystemTypefaceFor (data, (size_t) size),
                           heightPerEm (data, (size_t) size) };
}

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

juce::Font fontOf (const HouseFace& face, float height)
{
    return juce::Font (face.typeface).withHeight (height * face.heightPerEm);
}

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
    for (uint32_t i = 0; i < numTables && 12 + 16 * (i + 1) <= size; ++i)
    {
        const auto* record = bytes + 12 + 16 * i;
        const auto offset = readBigEndian (record + 8, 4);
        const auto length = readBigEndian (record + 12, 4);
        if ((uint64_t) offset + length > size)
            continue;
        if (std::memcmp (record, "head", 4) == 0 && length >= 20)
            head = bytes + offset;
        else if (std::memcmp (record, "hhea", 4) == 0 && length >= 8)
            hhea = bytes + offset;
    }
    if (head == nullptr || hhea == nullptr)
        return 1.0f;

    const auto unitsPerEm = (int) readBigEndian (head + 18, 2);
    const auto ascender = (int) (int16_t) readBigEndian (hhea + 4, 2);
    const auto descender = (int) (int16_t) readBigEndian (hhea + 6, 2);
    if (unitsPerEm <= 0 || ascender - descender <= 0)
        return 1.0f;
    return (float) (ascender - descender) / (float) unitsPerEm;
}

juce::Font sansFont (float height, bool) { return fontOf (plexSansSemiBold(), height); }
juce::Font monoFont (float height, bool) { return fontOf (plexMonoRegular(), height); }
juce::Font monoLightFont (float height) { return fontOf (plexMonoLight(), height); }

float lineWidth (const juce::Font& font, const juce::String& text)
{
    if (text.isEmpty())
        return 0.0f;
    juce::GlyphArrangement line;
    line.addLineOfText (font, text, 0.0f, 0.0f);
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
    return width + tracking * (float) (count - 1);
}

void drawTracked (juce::Graphics& g, juce::String const& text, juce::Rectangle<float> area,
                  juce::Justification justification, float tracking)
{
    if (text.isEmpty())
        return;

    const auto font = g.getCurrentFont();
    const auto width = trackedWidth (font, text, tracking);
    auto x = area.getX();
    if (justification.testFlags (juce::Justification::horizontallyCentred))
        x = area.getX() + area.getWidth() / 2.0f - width / 2.0f;
    else if (justification.testFlags (juce::Justification::right))
        x = area.getX() + area.getWidth() - width;

    const auto baseline = roundHalfEven (area.getY() + area.getHeight() / 2.0f
                                         + (font.getAscent() - font.getDescent()) / 2.0f);
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto character = juce::String::charToString (p.getAndAdvance());
        g.drawSingleLineText (character, roundHalfEven (x), baseline);
        x += lineWidth (font, character) + tracking;
    }
}
} // namespace oltrane::ui
