/*
 * Paints a button from its look, state and icon, in design units rather than pixels. paintButton
 * works back to front: fill, outline, label colour, then glyph or icon, then caption. Positions
 * come from buttonContent and labelBaseline, which compute without drawing, so the layout can be
 * changed apart from the colours. Icons are kept as paths in a small view box of their own and
 * scaled into the box the layout gives them. Disabled buttons are dimmed through fadeColour, one
 * colour at a time, so a colour that skips it stays at full strength.
 */
#include "uikit/Button.h"

#include "uikit/Drawing.h"
#include "uikit/HouseFonts.h"
#include "uikit/Palette.h"
#include "uikit/Rounding.h"

#include <cmath>

namespace face
{
namespace
{
// An icon in its own view box units. The outline is stroked and the solid filled, and either may
// stay empty.
struct IconShape
{
    float viewWidth, viewHeight;
    juce::Path outline, solid;
    // Stroke width in units of the target, not of the view box: strokePath transforms the points
    // first and strokes afterwards, so scaling an icon does not thin its lines.
    float thickness;
};

juce::Path svg (const char* data) { return juce::Drawable::parseSVGPath (data); }

// Coordinates must stay within the view box set for the icon, because drawIcon scales and centres
// by that box and not by the path's real bounds.
IconShape iconShape (Button::Icon icon)
{
    // Defaults for the cases below: each overrides only what differs, so a case without a
    // viewWidth is 14 x 14.
    IconShape s { 14.0f, 14.0f, {}, {}, 1.3f };
    switch (icon)
    {
        case Button::Icon::room:
            s.outline = svg ("M1.8 6.6 7 2.2l5.2 4.4v5.6H1.8z");
            s.solid.addRectangle (5.6f, 8.4f, 2.8f, 3.8f);
            break;
        case Button::Icon::phone:
            s.viewWidth = 12.0f;
            s.outline.addRoundedRectangle (3.0f, 1.0f, 6.0f, 12.0f, 1.3f);
            s.solid.addRectangle (5.0f, 10.6f, 2.0f, 1.0f);
            break;
        case Button::Icon::desk:
            s.viewWidth = 17.0f;
            s.outline.addRoundedRectangle (0.9f, 2.4f, 15.2f, 9.2f, 1.2f);
            s.outline.addEllipse (8.5f, 4.4f, 5.2f, 5.2f);
            s.solid.addEllipse (3.5f, 5.9f, 2.2f, 2.2f);
            break;
        case Button::Icon::resume:
            s.viewWidth = 22.0f;
            s.outline = svg ("M3 2H1.3v10H3M11 2h1.7v10H11");
            s.solid = svg ("M14.4 3.4v7.2l5.8-3.6z");
            s.thickness = 1.8f;
            break;
        case Button::Icon::fromStart:
            s.viewWidth = 22.0f;
            s.outline = svg ("M3 2H1.3v10H3M13 2h1.7v10H13");
            s.solid = svg ("M4.3 3.4v7.2l5.6-3.6z");
            s.thickness = 1.8f;
            break;
        case Button::Icon::loop:
            s.viewWidth = 16.0f;
            s.outline = svg ("M3 8.6V7a3 3 0 0 1 3-3h6.2M13 5.4V7a3 3 0 0 1-3 3H3.8");
            s.solid = svg ("M11 1.6 13.8 4 11 6.4zM5 7.6 2.2 10 5 12.4z");
            s.thickness = 1.5f;
            break;
        case Button::Icon::play:
            s.viewWidth = s.viewHeight = 10.0f;
            s.solid = svg ("M2 1v8l7-4z");
            break;
        case Button::Icon::stop:
            s.viewWidth = s.viewHeight = 10.0f;
            s.solid.addRoundedRectangle (1.5f, 1.5f, 7.0f, 7.0f, 0.6f);
            break;
        // Even none yields a shape here, so a caller that wants no icon has to test for it first,
        // as paintButton does.
        case Button::Icon::none:
        case Button::Icon::car:
        default: // a wheel with three spokes
            s.outline.addEllipse (1.4f, 1.4f, 11.2f, 11.2f);
            s.outline.addPath (svg ("M1.6 7h3.9M8.5 7h3.9M7 8.5v4"));
            s.solid.addEllipse (5.5f, 5.5f, 3.0f, 3.0f);
            break;
    }
    return s;
}

// A headphone in a 14-unit design box, drawn into a 13-unit box.
void drawListeningGlyph (juce::Graphics& g, juce::Rectangle<float> box, juce::Colour colour)
{
    // Only the box's position is used; its size is taken to be 13 x 13, as buttonContent sets it.
    const auto toBox = juce::AffineTransform::scale (13.0f / 14.0f).translated (box.getX(), box.getY());

    juce::Path band;
    band.startNewSubPath (1.8f, 9.0f);
    band.lineTo (1.8f, 7.0f);
    // A half circle of radius 5.2 around (7, 7), from left to right. The angle falls in steps that
    // do not land on 0, so the right end is added by hand after the loop to meet the straight side
    // exactly.
    for (double angle = juce::MathConstants<double>::pi - 0.05; angle > 0.0; angle -= 0.05)
        band.lineTo ((float) (7.0 + 5.2 * std::cos (angle)), (float) (7.0 - 5.2 * std::sin (angle)));
    band.lineTo (12.2f, 7.0f);
    band.lineTo (12.2f, 9.0f);

    juce::Path cups;
    cups.addRoundedRectangle (1.0f, 8.0f, 3.0f, 4.6f, 1.0f);
    cups.addRoundedRectangle (10.0f, 8.0f, 3.0f, 4.6f, 1.0f);

    g.setColour (colour);
    g.strokePath (band, juce::PathStrokeType (1.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt), toBox);
    g.fillPath (cups, toBox);
}
} // namespace

// Layout width, which need not equal the view box width: desk is 17 wide in an 18 box and is
// centred with half a unit on each side, while play is 10 wide and shrinks to 9.
float iconWidth (Button::Icon icon) noexcept
{
    switch (icon)
    {
        case Button::Icon::play:
        case Button::Icon::stop: return 9.0f;
        case Button::Icon::desk: return 18.0f;
        case Button::Icon::resume:
        case Button::Icon::fromStart: return 22.0f;
        case Button::Icon::loop: return 16.0f;
        case Button::Icon::none:
        case Button::Icon::room:
        case Button::Icon::phone:
        case Button::Icon::car:
        default: return 14.0f;
    }
}

float iconAdvance (Button::Icon icon) noexcept
{
    // The test for none is needed because iconWidth gives 14 for it. buttonContent adds the same
    // gap of 5 itself, so the two must change together.
    return icon == Button::Icon::none ? 0.0f : iconWidth (icon) + 5.0f;
}

juce::Colour fadeColour (juce::Colour colour, float a) noexcept
{
    // Full alpha 255 at 0.38 gives 96.9, stored as 97. The upper limit keeps a factor above 1 from
    // wrapping round in the 8-bit alpha.
    return colour.withAlpha ((juce::uint8) juce::jmin (255, oltrane::roundHalfAway (colour.getAlpha() * a)));
}

float labelBaseline (float areaHeight, float fontSize) noexcept
{
    // For height 24 and font size 11, ascent 11.275 rounds to 11 and descent 3.025 to 3, so the
    // baseline is 12 + 4 = 16.
    return areaHeight / 2.0f
         + (float) (oltrane::roundHalfAway (1.025 * fontSize) - oltrane::roundHalfAway (0.275 * fontSize)) / 2.0f;
}

ButtonContent buttonContent (Button::Look look, Button::Icon icon, bool hasAccent, bool labelEmpty, float labelExtent,
                             juce::Rectangle<float> area, float w, float h)
{
    ButtonContent c;
    if (look == Button::Look::listen)
    {
        // The 22 is the glyph's 13 plus a gap of 9, and the 19 is the swatch's 2 + 9 + 8; they
        // must match the steps of x below. With w 120, extent 60 and an accent, content is 101:
        // glyph at 9.5, swatch at 33.5, label from 50.5 to 110.5, leaving 9.5 on both sides.
        const auto content = labelExtent + 22.0f + (hasAccent ? 19.0f : 0.0f);
        auto x = (w - content) / 2.0f;
        c.glyph = { x, (h - 13.0f) / 2.0f, 13.0f, 13.0f };
        x += 13.0f + 9.0f;
        if (hasAccent)
        {
            x += 2.0f;
            c.swatch = { x, (h - 9.0f) / 2.0f, 9.0f, 9.0f };
            x += 9.0f + 8.0f;
        }
        c.labelX = x;
    }
    else if (icon == Button::Icon::none)
    {
        c.labelX = area.getCentreX();
        c.labelCentred = true;
    }
    else if (labelEmpty)
    {
        const auto width = iconWidth (icon);
        c.iconBox = { area.getCentreX() - width / 2.0f, area.getCentreY() - 7.0f, width, 14.0f };
    }
    else
    {
        const auto width = iconWidth (icon);
        // Icon, gap and label are centred as one group. In an area 100 wide from 0, a loop icon
        // with a label of 40 takes 61, so the icon starts at 19.5 and the label at 40.5. A group
        // wider than the area sticks out equally on both sides.
        const auto left = area.getX() + (area.getWidth() - (width + 5.0f + labelExtent)) / 2.0f;
        c.iconBox = { left, (area.getHeight() - 14.0f) / 2.0f, width, 14.0f };
        c.labelX = left + width + 5.0f;
    }
    return c;
}

Button::Button (juce::String buttonText, Look lookToUse, float fontSizeToUse, float trackingToUse)
    : juce::Button (buttonText), look (lookToUse), fontSize (fontSizeToUse), tracking (trackingToUse)
{
    setButtonText (buttonText);
    // juce::Button asks for keyboard focus in its own constructor, so it has to be turned off
    // again here.
    setWantsKeyboardFocus (false);
}

Button::~Button() = default;

// The pressed state is ignored, so holding the mouse down looks the same as hovering.
void Button::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const bool on = getToggleState();
    const bool enabled = isEnabled();
    const float a = enabled ? 1.0f : 0.38f;
    // A disabled button shows no hover colours.
    const bool hovered = highlighted && enabled;
    auto fade = [a] (juce::Colour c) { return fadeColour (c, a); };

    // A segment cell after the first leaves its left column to the row's separator.
    const juce::Rectangle<float> area = (look == Look::segment && ! first) ? juce::Rectangle<float> (1.0f, 0.0f, w - 1.0f, h)
                                                                           : juce::Rectangle<float> (0.0f, 0.0f, w, h);
    // A starting value: segment replaces it in the switch, and plain replaces it further down
    // unless dark is set.
    auto label = (on || dark) ? onSelected : ink;

    switch (look)
    {
        case Look::segment:
            if (on)
            {
                juce::Path fill;
                // The flags run top left, top right, bottom left, bottom right, so inner cells of
                // a row get square corners and meet without gaps.
                fill.addRoundedRectangle (area.getX(), area.getY(), area.getWidth(), area.getHeight(), 5.0f, 5.0f,
                                          first, last, first, last);
                g.setColour (onFill); // stays opaque when disabled, like the amber fills
                g.fillPath (fill);
                label = onText;
            }
            else
            {
                label = hovered ? ink : dim;
            }
            break;
        case Look::plain:
        case Look::symbol:
            if (on && ! outlineWhenOn)
            {
                g.setColour (selected);
                g.fillRoundedRectangle (0.0f, 0.0f, w, h, 5.0f);
            }
            break;
        case Look::raised:
        case Look::listen:
            if (on)
            {
                g.setColour (selected);
                g.fillRoundedRectangle (0.0f, 0.0f, w, h, 5.0f);
            }
            else
            {
                const bool listen = look == Look::listen;
                g.setGradientFill (juce::ColourGradient::vertical (fade (juce::Colour (listen ? 0xff333b44 : 0xff2d343c)), 0.0f,
                                                                   fade (juce::Colour (listen ? 0xff262c33 : 0xff20262c)), h));
                g.fillRoundedRectangle (0.0f, 0.0f, w, h, 5.0f);
                if (listen)
                {
                    g.setColour (juce::Colours::white.withAlpha (0.08f * a));
                    // A one-unit highlight under the top edge, kept 5 in from each side to clear
                    // the rounded corners; the limit stops a narrow button from giving a negative
                    // width.
                    g.fillRect (5.0f, 1.0f, juce::jmax (0.0f, w - 10.0f), 1.0f);
                }
            }
            break;
    }

    if (look != Look::segment)
    {
        // The first match wins: dark, then on, then hovered, then the look's resting colour.
        juce::Colour outline { dark ? 0xff14171b
                             : on      ? 0xfff0a63c
                             : hovered ? 0xffaeb5bf
                             : look == Look::listen ? 0xff4a535e
                                                    : 0xff3a424c };
        g.setColour (fade (outline));
        // Inset by half the line width so the whole line falls inside the button; the radius of
        // 4.5 follows the fill's 5 at that inset.
        g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f), 4.5f, 1.0f);
    }

    if (look == Look::plain && ! dark)
        label = on ? (outlineWhenOn ? selected : onSelected) : (hovered ? ink : quiet);
    // Faded once, after the last choice of colour. Glyph, icon and caption share the result and
    // must not fade it again.
    label = fade (label);

    const auto caption = getButtonText();
    const auto font = oltrane::ui::sansFont (fontSize);
    const auto extent = trackedExtent (font, caption, tracking);
    const bool hasAccent = accent.getAlpha() != 0;
    const auto content = buttonContent (look, icon, hasAccent, caption.isEmpty(), extent, area, w, h);
    const auto baseline = labelBaseline (area.getHeight(), fontSize);

    if (look == Look::listen)
    {
        drawListeningGlyph (g, content.glyph, label);
        if (hasAccent)
        {
            g.setColour (fade (accent));
            g.fillRoundedRectangle (content.swatch, 2.0f);
        }
    }
    else if (icon != Icon::none)
    {
        drawIcon (g, icon, content.iconBox, label);
    }

    if (caption.isNotEmpty())
        textAt (g, caption, content.labelX, baseline, label, font,
                content.labelCentred ? juce::Justification::horizontallyCentred : juce::Justification::left, tracking);
}

void Button::drawIcon (juce::Graphics& g, Icon icon, juce::Rectangle<float> box, juce::Colour colour)
{
    const auto shape = iconShape (icon);
    // The smaller ratio keeps the proportions and fits both ways: play in a 9 x 14 box takes 0.9
    // from the width, not 1.4 from the height.
    const auto scale = juce::jmin (box.getHeight() / shape.viewHeight, box.getWidth() / shape.viewWidth);
    const auto toBox = juce::AffineTransform::scale (scale).translated (
        box.getCentreX() - shape.viewWidth * scale / 2.0f, box.getCentreY() - shape.viewHeight * scale / 2.0f);

    g.setColour (colour);
    if (! shape.outline.isEmpty())
        g.strokePath (shape.outline,
                      juce::PathStrokeType (shape.thickness, juce::PathStrokeType::curved, juce::PathStrokeType::butt), toBox);
    if (! shape.solid.isEmpty())
        g.fillPath (shape.solid, toBox);
}
} // namespace face
