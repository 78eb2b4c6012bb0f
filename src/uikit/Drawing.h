#pragma once

#include "uikit/Palette.h"

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <vector>

// The window's drawing toolkit: text, numbers and the recurring surfaces, in one look.
namespace face
{
/** Draws one line of text with its baseline at y; x is the left end, centre or right end of
    the text by the justification's horizontal flags. A tracked text counts one tracking per
    character when it is centred or right-aligned. */
void textAt (juce::Graphics&, juce::String const& text, float x, float y, juce::Colour,
             juce::Font const&, juce::Justification, float tracking);

/** Left end of a text that textAt places at x with this justification. */
float textStart (juce::Font const&, juce::String const& text, float x, juce::Justification, float tracking);

/** The text's width plus one tracking per character: what textAt, fitted and the buttons lay
    out with. */
float trackedExtent (juce::Font const&, juce::String const& text, float tracking);

/** The text, or its longest shortened form followed by "..." that fits width ("..." alone
    when nothing does). */
juce::String fitted (juce::String text, juce::Font const&, float width, float tracking);

/** value with a fixed count of decimals and U+2212 as its minus sign; "-" when not finite.
    A negative value that shows as zero gets no sign. */
juce::String number (double value, int decimals);

/** number() for a value that may be positive (a gain, a true peak, a difference): "+" in front
    when the value is above 0 and its text does not read as zero, so 0.04 shows as "0.0". */
juce::String signedNumber (double value, int decimals = 1);

/** The lines that paragraph draws: text split at every space and word-wrapped to width in
    font; a word wider than width stands alone on its line. */
juce::StringArray paragraphLines (juce::String const& text, juce::Font const& font, float width);

/** Word-wraps text into area's width in the sans font at 13, lines 19 units apart, and
    returns the y below the last line. The area's height is not consulted. */
float paragraph (juce::Graphics&, juce::String const& text, juce::Rectangle<float> area, juce::Colour);

/** The soft shadow of the shape that shapeOf builds over r, as juce::DropShadow draws it
    (colour, radius, offset), but at the cost of its corners only. The shape must be alike all
    along its straight sides, reaching no further than cornerReach in from its bounds at the
    corners: a rounded rectangle, or a ring along one. Nothing is drawn inside `covered`, an
    area the caller paints over opaquely afterwards. */
void drawRoundedShadow (juce::Graphics&, juce::Rectangle<float> r, float cornerReach,
                        std::function<juce::Path (juce::Rectangle<float>)> const& shapeOf, juce::Colour colour,
                        int radius, juce::Point<int> offset, juce::Rectangle<float> covered = {});

/** An inset dark screen with an inner shadow along its edges. */
void drawScreen (juce::Graphics&, juce::Rectangle<float> area, float cornerRadius);

/** A raised plate with a header line 36 units below its top, a title and an optional note. */
void drawPlate (juce::Graphics&, juce::Rectangle<float> area, juce::String const& heading, juce::String const& note);

/** The dark ground behind everything, lit from the middle of its top edge. */
void drawGround (juce::Graphics&, juce::Rectangle<float> area);

/** A small round lamp: glowing in colour when lit, a dark socket when not. */
void drawLamp (juce::Graphics&, juce::Point<float> centre, bool lit, juce::Colour);

/** Colour of a level or loudness (dB or LUFS), cold below -40 and hot above -3. */
juce::Colour levelColour (double level);

/** Colour of a song section's name (case-sensitive); unknown names get the INTRO colour. */
juce::Colour sectionColour (juce::String const& name);
} // namespace face
