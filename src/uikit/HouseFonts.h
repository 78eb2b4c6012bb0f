#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

// The three house typefaces, embedded so the window looks the same on every machine, and
// letter-spaced text. Sizes are em sizes (point heights), not JUCE's ascent-plus-descent
// heights: a font asked for at 11 measures 14.3 units from ascent to descent.
namespace oltrane::ui
{
/** The house sans (IBM Plex Sans SemiBold, renamed as its licence asks of a subset) at an em size of height; the flag has no effect. */
juce::Font sansFont (float height, bool = false);
/** The house mono (IBM Plex Mono Regular, renamed) at an em size of height; the flag has no effect. */
juce::Font monoFont (float height, bool = false);
/** The house light mono (IBM Plex Mono Light, renamed) at an em size of height (the large read-outs). */
juce::Font monoLightFont (float height);

/** Ascent plus descent per unit of em, read from a TrueType file's head and hhea tables
    (the metrics FreeType builds its ascent and descent from); 1 when the tables are missing. */
float heightPerEm (const void* data, size_t size) noexcept;

/** The code points a TrueType file maps to a glyph (its Unicode cmap, format 4), in rising
    order; empty when the table is missing or damaged. */
std::vector<juce::juce_wchar> mappedCodePoints (const void* data, size_t size);

/** text with every character the house typeface of font lacks replaced by "?": JUCE falls back
    to no other font for an embedded typeface, so a song named in another script would draw as
    nothing. Text in any other font is returned as it is. Measuring and drawing below go
    through it. */
juce::String drawable (juce::Font const& font, juce::String const& text);

/** Width of text laid out as one line in font, whitespace included. */
float lineWidth (const juce::Font& font, const juce::String& text);

/** Width of text with tracking units of extra space between neighbouring characters. Each
    character is measured on its own, so no kerning enters. */
float trackedWidth (juce::Font const& font, juce::String const& text, float tracking);

/** Draws text letter-spaced by tracking in g's current font and colour, placed horizontally in
    area by justification and always centred vertically (vertical flags are ignored). */
void drawTracked (juce::Graphics& g, juce::String const& text, juce::Rectangle<float> area,
                  juce::Justification justification, float tracking);
} // namespace oltrane::ui
