// Paints every widget of the kit in every state without a display, and leaves the pictures in
// the build tree (test-artefacts/uikit/) so they can be looked at.
#include "uikit/BandPaint.h"
#include "uikit/Button.h"
#include "uikit/Drawing.h"
#include "uikit/HouseFonts.h"
#include "uikit/OltraneLookAndFeel.h"
#include "uikit/ProTopBar.h"
#include "uikit/Segments.h"
#include "uikit/UiTest.h"

#include <gtest/gtest.h>

using face::Button;

namespace
{
// Paints a component that has no window or parent, with its top left corner at (x, y). The origin
// must move before the clip is set, because the local bounds are in the component's own
// coordinates. The saved state takes both back, so the next widget starts from the gallery's
// coordinates again.
void paintAt (juce::Graphics& g, juce::Component& c, int x, int y)
{
    juce::Graphics::ScopedSaveState state (g);
    g.setOrigin (x, y);
    g.reduceClipRegion (c.getLocalBounds()); // as a window would
    c.paintEntireComponent (g, true);
}

// Here y is the baseline of the text, not its top, which is why callers add 10 to 20 to the top of
// their row.
void caption (juce::Graphics& g, const juce::String& text, float x, float y)
{
    face::textAt (g, text, x, y, face::dim, oltrane::ui::sansFont (9.0f), juce::Justification::left, 1.0f);
}

// One row per look: off, hovered, on, disabled off, disabled on, dark on amber.
int paintButtons (juce::Graphics& g, int top)
{
    const std::pair<Button::Look, const char*> looks[] = {
        { Button::Look::segment, "segment" }, { Button::Look::plain, "plain" }, { Button::Look::symbol, "symbol" },
        { Button::Look::raised, "raised" },   { Button::Look::listen, "listen" },
    };
    // The position in this list is the s that the conditions below test, so the order of the names
    // must match them. Columns are 140 apart from x = 110; the last button starts at 950 and ends
    // at 1080, inside the 1112 wide gallery.
    const char* states[] = { "off", "hovered", "on", "disabled", "disabled on", "dark", "outline on / accent" };
    for (int s = 0; s < 7; ++s)
        caption (g, states[s], 110.0f + (float) s * 140.0f, (float) top + 10.0f);
    int y = top + 18;
    for (const auto& [look, name] : looks)
    {
        caption (g, name, 16.0f, (float) y + 18.0f);
        for (int s = 0; s < 7; ++s)
        {
            // The button is disabled through this parent, since a JUCE component counts as enabled
            // only if its parents are too. The holder is declared before the button and so
            // outlives it, and the button can leave its parent when it is destroyed.
            juce::Component holder;
            holder.setSize (130, 28);
            Button b (look == Button::Look::listen ? "MIX" : "RESET", look);
            b.first = b.last = true;
            holder.addAndMakeVisible (b);
            b.setBounds (0, 0, 130, 28);
            b.setToggleState (s == 2 || s == 4 || s == 6, juce::dontSendNotification);
            holder.setEnabled (s != 3 && s != 4);
            b.dark = s == 5;
            b.outlineWhenOn = s == 6;
            // The last column has two meanings: the other looks show their outline when on, while
            // the listen look is switched off again and shows an accent colour instead.
            if (s == 6 && look == Button::Look::listen)
            {
                b.accent = face::bandColours[1];
                b.setToggleState (false, juce::dontSendNotification);
            }
            juce::Graphics::ScopedSaveState state (g);
            g.setOrigin (110 + s * 140, y);
            // The dark state is meant for a coloured ground, so a patch is laid under it that
            // reaches 4 beyond the button on each side: 130 + 8 = 138 by 28 + 8 = 36. Rows are 36
            // apart, so the patches of neighbouring rows touch but do not overlap.
            if (s == 5)
            {
                g.setColour (face::selected);
                g.fillRect (-4, -4, 138, 36);
            }
            // Called directly, because the hovered state is an argument here and needs no mouse.
            // The other states were set on the button beforehand.
            b.paintButton (g, s == 1, false);
        }
        y += 36;
    }
    return y;
}

int paintIcons (juce::Graphics& g, int top)
{
    const std::pair<Button::Icon, const char*> icons[] = {
        { Button::Icon::room, "MY ROOM" }, { Button::Icon::phone, "PHONE" }, { Button::Icon::desk, "DESK" },
        { Button::Icon::car, "CAR" },      { Button::Icon::resume, "" },     { Button::Icon::fromStart, "" },
        { Button::Icon::loop, "" },        { Button::Icon::play, "PLAY" },   { Button::Icon::stop, "STOP" },
    };
    caption (g, "icons", 16.0f, (float) top + 18.0f);
    int x = 110;
    for (const auto& [icon, label] : icons)
    {
        Button b (label, Button::Look::raised);
        b.icon = icon;
        // An empty label means an icon alone, which gets the narrow width. Six buttons of 104 and
        // three of 44, each followed by a gap of 8, end at x = 930.
        b.setSize (label[0] != 0 ? 104 : 44, 28);
        juce::Graphics::ScopedSaveState state (g);
        g.setOrigin (x, top);
        b.paintButton (g, false, false);
        x += b.getWidth() + 8;
    }
    return top + 40;
}

int paintRows (juce::Graphics& g, int top)
{
    face::Segments modes ({ "STEREO", "MONO", "SIDE", "LEFT", "RIGHT" }, 10.0f, 10.0f, 1.2f, {});
    modes.buttons[1]->setToggleState (true, juce::dontSendNotification);
    modes.setSize (360, 32);
    caption (g, "segments", 16.0f, (float) top + 20.0f);
    paintAt (g, modes, 110, top);

    // The icons are matched to the labels by position, so both lists need the same order and
    // length.
    face::Segments devices ({ "MY ROOM", "PHONE", "DESK", "CAR" }, 8.0f, 10.0f, 1.2f,
                            { Button::Icon::room, Button::Icon::phone, Button::Icon::desk, Button::Icon::car });
    devices.buttons[0]->setToggleState (true, juce::dontSendNotification);
    // Adds up the widths the row worked out for its segments, starting from 2, and rounds up,
    // since cutting off the fraction would leave the row narrower than its contents.
    float natural = 2.0f;
    for (auto w : devices.widths)
        natural += w;
    devices.setSize ((int) std::ceil (natural), 32);
    paintAt (g, devices, 490, top);

    face::Segments start ({ "", "", "" }, 8.0f, 10.0f, 1.2f, { Button::Icon::resume, Button::Icon::fromStart, Button::Icon::loop });
    start.buttons[2]->setToggleState (true, juce::dontSendNotification);
    // Disables the whole row while its third segment is on, so the picture shows a disabled
    // segment both on and off.
    start.setEnabled (false);
    start.setSize (150, 32);
    paintAt (g, start, 900, top);
    return top + 44;
}

int paintBars (juce::Graphics& g, int top)
{
    oltrane::surface::ProTopBar full ("TAVRIN", "MIX METER & REFERENCE ANALYZER");
    // The flag and the visibility of the five buttons are set before setSize, which calls
    // resized() at once, so the layout runs with the final settings.
    full.showsPresets = false;
    for (auto* b : { &full.previous, &full.preset, &full.next, &full.settingA, &full.settingB })
        b->setVisible (false);
    full.setSize (1080, 56);
    paintAt (g, full, 16, top);

    oltrane::surface::ProTopBar withPresets ("TAVRIN", "MIX METER & REFERENCE ANALYZER");
    withPresets.setSize (1080, 56);
    withPresets.settingA.setToggleState (true, juce::dontSendNotification);
    paintAt (g, withPresets, 16, top + 64);

    // The narrow bar, 380 wide instead of 1080, also shows the power button off. The bars are 56
    // high and 64 apart, which gives the 3 * 64 = 192 returned below.
    oltrane::surface::ProTopBar mini ("TAVRIN", "MIX METER & REFERENCE ANALYZER");
    mini.showsPresets = false;
    for (auto* b : { &mini.previous, &mini.preset, &mini.next, &mini.settingA, &mini.settingB })
        b->setVisible (false);
    mini.power.setToggleState (false, juce::dontSendNotification);
    mini.setSize (380, 56);
    paintAt (g, mini, 16, top + 128);
    return top + 192;
}

int paintSurfaces (juce::Graphics& g, int top)
{
    face::drawPlate (g, { 16, (float) top, 340, 150 }, "LOUDNESS", "EBU R128");
    face::drawScreen (g, { 32, (float) top + 52, 308, 84 }, 6.0f);
    // x = 186 is the middle of the plate, 16 + 340 / 2. The value passes through number, so the
    // picture also shows the U+2212 minus in the light mono font.
    face::textAt (g, face::number (-14.04, 1), 186, (float) top + 110, face::ink, oltrane::ui::monoLightFont (34.0f),
                  juce::Justification::horizontallyCentred, 0.0f);
    face::textAt (g, "LUFS " + juce::String::charToString (0xb7) + " INTEGRATED", 186, (float) top + 128, face::dim,
                  oltrane::ui::sansFont (9.0f), juce::Justification::horizontallyCentred, 1.2f);

    face::drawPlate (g, { 372, (float) top, 340, 150 }, "SPECTRUM", {});
    const juce::Rectangle<float> spectrum (388, (float) top + 48, 308, 90);
    face::drawScreen (g, spectrum, 4.0f);
    std::vector<juce::Point<float>> curve;
    juce::Path fill;
    // The path starts at the bottom left corner, follows the same points as the curve and returns
    // along the bottom edge, so filling it colours the area under the curve.
    fill.startNewSubPath (spectrum.getBottomLeft());
    // The wave grows from left to right: y starts 20 below the top edge and can reach at most 20 +
    // 25 * 2 = 70, so the curve stays within the 90 high area.
    for (int i = 0; i <= 60; ++i)
    {
        const auto x = spectrum.getX() + spectrum.getWidth() * (float) i / 60.0f;
        const auto y = spectrum.getY() + 20.0f + 25.0f * (1.0f + std::sin ((float) i * 0.25f)) * (float) i / 60.0f;
        curve.emplace_back (x, y);
        fill.lineTo (x, y);
    }
    fill.lineTo (spectrum.getBottomRight());
    fill.closeSubPath();
    face::BandPaint band;
    band.fillAlpha = 0.36f;
    band.shadeAlpha = 0.72f;
    band.fill (g, fill, spectrum);
    // Drawn after the fill, so the line lies on top of the shaded area.
    band.stroke (g, curve, spectrum, 1.6f);

    face::drawPlate (g, { 728, (float) top, 368, 150 }, "SECTIONS", "AND LEVELS");
    const char* sections[] = { "INTRO", "VERSE", "PRE-CHORUS", "CHORUS", "BRIDGE", "DROP", "OUTRO" };
    float x = 744;
    for (auto* name : sections)
    {
        face::textAt (g, name, x, (float) top + 60, face::sectionColour (name), oltrane::ui::sansFont (9.0f),
                      juce::Justification::left, 0.8f);
        // Steps by the extent in the same font and tracking as the text just drawn, plus a gap of
        // 8. If the two calls differed, the names would overlap or drift apart.
        x += face::trackedExtent (oltrane::ui::sansFont (9.0f), name, 0.8f) + 8.0f;
    }
    // One column per pixel sweeps the level from -45 to just under 0 (-0.13 at the last column),
    // so the strip runs through the whole colour scale and both of its flat ends.
    for (int i = 0; i < 336; ++i)
    {
        g.setColour (face::levelColour (-45.0 + 45.0 * i / 336.0));
        g.fillRect (744 + i, top + 72, 1, 12);
    }
    face::drawLamp (g, { 756, (float) top + 104 }, true, face::good);
    face::drawLamp (g, { 784, (float) top + 104 }, true, face::over);
    face::drawLamp (g, { 812, (float) top + 104 }, false, face::good);
    face::paragraph (g, "Bass drops in mono " + juce::String::charToString (0x2192) + " check the low end.",
                     { 830, (float) top + 92, 250, 60 }, face::quiet);
    return top + 166;
}

// Shows the look-and-feel on menu parts, buttons, knobs and a combo box. The menu is drawn by
// calling the look's own methods, so no menu window has to open. Its rows are stacked by hand: 6 +
// 22 = 28, then steps of 24, with 10 for the separator, ending at 158 of 172.
int paintLookAndFeel (juce::Graphics& g, int top)
{
    // Components keep only a reference to their look-and-feel, so it is declared before them and
    // outlives them. They also let go of it at the end of the function.
    OltraneLookAndFeel look { OltraneLookAndFeel::Bare {} };
    {
        juce::Graphics::ScopedSaveState state (g);
        g.setOrigin (16, top);
        look.drawPopupMenuBackgroundWithOptions (g, 240, 172, {});
        look.drawPopupMenuSectionHeaderWithOptions (g, { 6, 6, 228, 22 }, "Window size", {});
        look.drawPopupMenuItem (g, { 6, 28, 228, 24 }, false, true, false, true, false, "Show tooltips", {}, nullptr, nullptr);
        look.drawPopupMenuItem (g, { 6, 52, 228, 24 }, false, true, true, false, false, "Default size", "Ctrl+D", nullptr, nullptr);
        look.drawPopupMenuItem (g, { 6, 76, 228, 24 }, false, false, false, false, false, "Save current size", {}, nullptr, nullptr);
        look.drawPopupMenuItem (g, { 6, 100, 228, 10 }, true, true, false, false, false, {}, {}, nullptr, nullptr);
        look.drawPopupMenuItem (g, { 6, 110, 228, 24 }, false, true, false, false, true, "More", {}, nullptr, nullptr);
        look.drawPopupMenuItem (g, { 6, 134, 228, 24 }, false, true, false, false, false, "Version 1.0.1", {}, nullptr, nullptr);
    }

    juce::TextButton off ("OFF"), on ("ON");
    off.setLookAndFeel (&look);
    on.setLookAndFeel (&look);
    on.setToggleState (true, juce::dontSendNotification);
    off.setSize (80, 26);
    on.setSize (80, 26);
    paintAt (g, off, 280, top);
    paintAt (g, on, 370, top);

    juce::Slider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    knob.setLookAndFeel (&look);
    knob.setRange (0.0, 1.0);
    knob.setValue (0.65, juce::dontSendNotification);
    knob.setSize (80, 80);
    paintAt (g, knob, 280, top + 40);
    juce::Slider bipolar (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    bipolar.setLookAndFeel (&look);
    // Apart from this property the knob differs from the first only in value and place. At 0.3 it
    // lies below the middle of its range, where the other one lies above it.
    bipolar.getProperties().set ("bipolar", true);
    bipolar.setRange (0.0, 1.0);
    bipolar.setValue (0.3, juce::dontSendNotification);
    bipolar.setSize (80, 80);
    paintAt (g, bipolar, 370, top + 40);

    juce::ComboBox combo;
    combo.setLookAndFeel (&look);
    combo.addItem ("Spotify", 1);
    combo.setSelectedId (1, juce::dontSendNotification);
    combo.setSize (160, 26);
    paintAt (g, combo, 470, top);

    knob.setLookAndFeel (nullptr);
    bipolar.setLookAndFeel (nullptr);
    combo.setLookAndFeel (nullptr);
    off.setLookAndFeel (nullptr);
    on.setLookAndFeel (nullptr);
    return top + 184;
}
} // namespace

TEST (UikitGallery, EveryWidgetInEveryState)
{
    uitest::needGui();
    juce::Image gallery (juce::Image::ARGB, 1112, 850, true);
    {
        juce::Graphics g (gallery);
        face::drawGround (g, gallery.getBounds().toFloat());
        // Each painter takes the top of its block and returns the top of the next. From 8 the bars
        // end at 200, the buttons at 398, the icons at 446, the rows at 490, the surfaces at 664
        // and the look-and-feel at 848, which just fits 850. A new row needs a taller image, or
        // the check below fails.
        int y = paintBars (g, 8);
        y = paintButtons (g, y);
        y = paintIcons (g, y + 8);
        y = paintRows (g, y);
        y = paintSurfaces (g, y + 8);
        y = paintLookAndFeel (g, y);
        EXPECT_LE (y, gallery.getHeight());
    }
    // Saved after the inner block has ended, so the Graphics object is gone and the drawing is
    // complete.
    uitest::savePng (gallery, "uikit-gallery");
    EXPECT_TRUE (uitest::artefactFolder().getChildFile ("uikit-gallery.png").existsAsFile());

    // Each widget on its own too.
    oltrane::surface::ProTopBar bar ("TAVRIN", "MIX METER & REFERENCE ANALYZER");
    bar.setSize (1080, 56);
    uitest::savePng (uitest::snapshot (bar), "top-bar");
    face::Segments row ({ "STEREO", "MONO", "SIDE" }, 10.0f, 10.0f, 1.2f, {});
    row.buttons[0]->setToggleState (true, juce::dontSendNotification);
    row.setSize (240, 32);
    const auto rowImage = uitest::snapshot (row);
    uitest::savePng (rowImage, "segments");
    // The row has 240 * 32 = 7680 pixels and more than 7200 must be inked, so the segments have to
    // fill their area; labels alone would fall far short.
    EXPECT_GT (uitest::inkedPixels (rowImage), 240 * 30);
    Button button ("RESET", Button::Look::raised);
    button.setSize (90, 28);
    uitest::savePng (uitest::snapshot (button), "button");
}
