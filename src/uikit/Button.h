#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

namespace face
{
/** The one button class of the window: push buttons, toggles and segment cells. Clicks,
    toggle state, tooltips and enablement are the framework button's own; this only paints. */
class Button : public juce::Button
{
public:
    enum class Look : std::int32_t { segment = 0, plain = 1, symbol = 2, raised = 3, listen = 4 };
    enum class Icon : std::int32_t { none = 0, room, phone, desk, car, resume, fromStart, loop, play, stop };

    /** The label is both the name and the button text; the button never takes the keyboard focus. */
    Button (juce::String text, Look look, float fontSize = 11.0f, float tracking = 1.3f);
    ~Button() override;

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    /** Draws one icon fitted into box in one colour. Values outside the list draw the car wheel. */
    static void drawIcon (juce::Graphics&, Icon, juce::Rectangle<float> box, juce::Colour);

    juce::Colour accent { 0x00000000 }; // swatch of a listen button, drawn when not transparent
    Icon icon = Icon::none;
    bool dark = false;                  // label and outline dark, for a button on an amber surface
    bool first = false;                 // round the left corners of a segment cell's on-fill
    bool last = false;                  // round the right corners of a segment cell's on-fill
    juce::Colour onFill { 0xfff0a63c };
    juce::Colour onText { 0xff14171b };
    bool outlineWhenOn = false;         // a plain button that is on: amber outline and label, no fill
    Look look;
    float fontSize;
    float tracking;
};

/** Width an icon takes beside a label: 9 for play and stop, 18 desk, 22 resume and fromStart,
    16 loop, 14 for any other value (also none). */
float iconWidth (Button::Icon) noexcept;

/** Room an icon takes before a label: its width plus the 5-unit gap, 0 without an icon. */
float iconAdvance (Button::Icon) noexcept;

/** Multiplies a colour's alpha by a (a disabled button draws at 38 %). */
juce::Colour fadeColour (juce::Colour, float a) noexcept;

/** Baseline of a button label in an area of this height: centred by the house fonts' ascent
    (1.025 em) and descent (0.275 em), each rounded to whole units. */
float labelBaseline (float areaHeight, float fontSize) noexcept;

/** Where a button's content goes. */
struct ButtonContent
{
    juce::Rectangle<float> glyph;  // the listening glyph (listen look only)
    juce::Rectangle<float> swatch; // the accent swatch (listen look with an accent only)
    juce::Rectangle<float> iconBox; // the icon (empty when none is drawn)
    float labelX = 0.0f;
    bool labelCentred = false;      // labelX is the label's centre rather than its left end
};

/** Lays out a button's glyph, swatch, icon and label in a w x h button whose painted area is
    area, for a label of this extent (width plus one tracking per character). */
ButtonContent buttonContent (Button::Look, Button::Icon, bool hasAccent, bool labelEmpty, float labelExtent,
                             juce::Rectangle<float> area, float w, float h);
} // namespace face
