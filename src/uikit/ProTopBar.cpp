/*
 * Lays out and paints a plug-in's top bar: logo, title, subtitle, preset box, maker's mark and a
 * row of buttons. layoutTopBar turns the bar's width and the measured text widths into positions,
 * without touching any component. resized feeds it those measurements, places the buttons and
 * stores the rest for paint, so resized must run before paint shows a new layout. The buttons draw
 * only their own text and marks over the background paint has laid down, and pass clicks to the
 * owner through optional callbacks.
 */
#include "uikit/ProTopBar.h"

#include "uikit/HouseFonts.h"
#include "uikit/Palette.h"
#include "uikit/Rounding.h"

namespace oltrane::surface
{
namespace
{
const juce::String markText ("OLTRANE DSP");

juce::Font titleFont() { return ui::sansFont (18.0f); }
juce::Font subtitleFont() { return ui::sansFont (9.0f); }
juce::Font markFont() { return ui::sansFont (11.8f); }
// Extra spacing between letters. The same value goes into measuring and into drawing, so that the
// laid-out widths match the painted text.
constexpr float titleTracking = 5.4f, subtitleTracking = 1.6f, markTracking = 3.2f, buttonTracking = 1.4f;

// Every button spans y 14 to 42, centred on y 28, the line on which the logo and the texts are
// centred too.
juce::Rectangle<int> buttonAt (int x, int width) { return { x, 14, width, 28 }; }
} // namespace

TopBarLayout layoutTopBar (int width, float titleWidth, float subtitleWidth, float markWidth, bool showsPresets)
{
    TopBarLayout l;
    // The 56 and the 20 are the full layout's title position and the gap before the subtitle;
    // paint uses the same figures. Any title and subtitle ending before 408 leave the preset box
    // at the same place, x = 440.
    const auto titleEnd = roundHalfEven (56.0 + titleWidth + 20.0 + subtitleWidth);
    const auto left = std::max (408, titleEnd);
    // The full layout needs 280 units between the texts and setting A. With left at 408 that means
    // a width of 828 or more; 827 is compact.
    l.compact = width - 140 < left + 280;

    if (l.compact)
    {
        l.logoX = 12.0f;
        l.titleX = 46.0f;
        l.showsSubtitle = false;
        l.showsMark = false;
        // The right-hand buttons are placed from the right edge and touch one another, so changing
        // one width means moving those to its left.
        l.power = buttonAt (width - 54, 44);
        l.help = buttonAt (width - 72, 18);
        l.settingB = buttonAt (width - 90, 18);
        l.settingA = buttonAt (width - 108, 18);
        const auto t = roundHalfEven (titleWidth + 46.0);
        // The box runs from 8 units after the title to 6 before setting A. With a title 150 wide
        // in a bar of 600, t is 196 and setting A starts at 492, so the box covers 204 to 486. The
        // minimum of 48 leaves 16 for the preset name between the two arrows.
        l.presetArea = { t + 8, 14, std::max (48, l.settingA.getX() - t - 14), 28 };
        l.previous = buttonAt (l.presetArea.getX(), 16);
        l.preset = buttonAt (l.presetArea.getX() + 16, l.presetArea.getWidth() - 32);
        l.next = buttonAt (l.presetArea.getRight() - 16, 16);
        return l;
    }

    l.logoX = 16.0f;
    l.titleX = 56.0f;
    l.showsSubtitle = true;
    l.power = buttonAt (width - 68, 52);
    l.help = buttonAt (width - 92, 24);
    l.settingB = buttonAt (width - 116, 24);
    l.settingA = buttonAt (width - 140, 24);
    // The preset box narrows from 240 to 200 before the mark is dropped.
    const auto spare = (float) (l.settingA.getX() - left);
    // The 272 is the 32-unit gap plus the wide box, and 232 below is the same gap plus the narrow
    // one. For a markWidth of 150, a spare of 422 or more gives the wide box and the mark, 382 to
    // 421 the narrow box and the mark, and less the narrow box alone. Without presets the box is
    // not drawn, but its area still bounds the subtitle and the mark.
    const bool room = spare - 272.0f >= markWidth;
    l.presetArea = { left + 32, 14, (room || ! showsPresets) ? 240 : 200, 28 };
    l.showsMark = ! showsPresets || room || markWidth <= spare - 232.0f;
    l.previous = buttonAt (l.presetArea.getX(), 28);
    l.preset = buttonAt (l.presetArea.getX() + 28, l.presetArea.getWidth() - 56);
    l.next = buttonAt (l.presetArea.getRight() - 28, 28);
    return l;
}

ProTopBar::BarButton::BarButton (juce::String const& label, Kind k) : juce::Button (label), kind (k)
{
    setButtonText (label);
}

void ProTopBar::BarButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const bool on = getToggleState();

    // The kinds share one class and differ only in painting. Arrows stay dim until hovered, while
    // the preset name is always bright.
    switch (kind)
    {
        case Kind::arrow:
        case Kind::preset:
            g.setColour (kind == Kind::arrow && ! highlighted ? textDim : oltrane::text);
            g.setFont (ui::monoFont (kind == Kind::arrow ? 15.0f : 12.0f));
            g.drawText (getButtonText(), getLocalBounds(), juce::Justification::centred, true);
            break;

        case Kind::setting:
        case Kind::help:
        {
            // Only a setting can be shown as chosen; the help button ignores its toggle state.
            const bool active = kind == Kind::setting && on;
            g.setColour (active ? amber : (highlighted || down) ? oltrane::text : textDim);
            g.setFont (ui::sansFont (9.0f));
            ui::drawTracked (g, getButtonText(), getLocalBounds().toFloat(), juce::Justification::centred, buttonTracking);
            if (active)
            {
                g.setColour (amber);
                g.drawLine (w / 2.0f - 6.0f, h - 1.5f, w / 2.0f + 6.0f, h - 1.5f, 1.5f);
            }
            break;
        }

        case Kind::power:
        {
            const auto cy = h / 2.0f;
            if (on)
            {
                // The glow goes under the dot, and both are centred at x = 9.5. The text starts at
                // 16, clear of them.
                g.setColour (juce::Colour (0x40f0a63c));
                g.fillEllipse (4.0f, cy - 5.5f, 11.0f, 11.0f);
            }
            g.setColour (on ? amber : juce::Colour (0xff3b434e));
            g.fillEllipse (6.5f, cy - 3.0f, 6.0f, 6.0f);
            g.setColour (on ? amber : highlighted ? oltrane::text : textDim);
            g.setFont (ui::sansFont (9.0f));
            ui::drawTracked (g, getButtonText(), { 16.0f, 0.0f, juce::jmax (0.0f, w - 16.0f), h },
                             juce::Justification::centredRight, buttonTracking);
            break;
        }
    }
}

ProTopBar::ProTopBar (juce::String titleText, juce::String subtitleText)
    : title (std::move (titleText)),
      subtitle (std::move (subtitleText)),
      previous (juce::String::charToString (0x2039), BarButton::Kind::arrow),
      preset ("Init", BarButton::Kind::preset),
      next (juce::String::charToString (0x203a), BarButton::Kind::arrow),
      settingA ("A", BarButton::Kind::setting),
      settingB ("B", BarButton::Kind::setting),
      help ("?", BarButton::Kind::help),
      power ("PWR", BarButton::Kind::power)
{
    // Titles for screen readers, since labels such as an arrow or a question mark say little when
    // read aloud.
    const std::pair<BarButton*, const char*> titles[] = {
        { &previous, "Previous preset" }, { &preset, "Preset" }, { &next, "Next preset" }, { &settingA, "Setting A" },
        { &settingB, "Setting B" },       { &help, "Help" },      { &power, "Power" },
    };
    for (const auto& [button, accessibleTitle] : titles)
    {
        button->setWantsKeyboardFocus (false);
        button->setTitle (accessibleTitle);
        addAndMakeVisible (button);
    }

    // Each callback is tested at the time of the click, so the owner may set it after construction
    // or leave it empty. Settings report 0 for A and 1 for B, and the click does not change their
    // toggle state.
    previous.onClick = [this] { if (onPrevious) onPrevious(); };
    next.onClick = [this] { if (onNext) onNext(); };
    preset.onClick = [this] { if (onPresetList) onPresetList(); };
    help.onClick = [this] { if (onHelp) onHelp(); };
    settingA.onClick = [this] { if (onSetting) onSetting (0); };
    settingB.onClick = [this] { if (onSetting) onSetting (1); };
    // The button flips its own state before onClick runs, so onPower receives the new state. It
    // starts on, without a notification.
    power.setClickingTogglesState (true);
    power.setToggleState (true, juce::dontSendNotification);
    power.onClick = [this] { if (onPower) onPower (power.getToggleState()); };
}

// Shared by resized and paint, so that the subtitle is drawn where the layout expects it.
float ProTopBar::titleWidth() const { return ui::trackedWidth (titleFont(), title, titleTracking); }

void ProTopBar::resized()
{
    // The added 32 leaves 16 units on each side of the mark when it is centred. showsPresets is
    // read here and again in paint, so after a change to it the layout must be computed anew.
    const auto layout = layoutTopBar (getWidth(), titleWidth(), ui::trackedWidth (subtitleFont(), subtitle, subtitleTracking),
                                      ui::trackedWidth (markFont(), markText, markTracking) + 32.0f, showsPresets);
    compact = layout.compact;
    logoX = layout.logoX;
    titleX = layout.titleX;
    showsSubtitle = layout.showsSubtitle;
    showsMark = layout.showsMark;
    presetArea = layout.presetArea;
    previous.setBounds (layout.previous);
    preset.setBounds (layout.preset);
    next.setBounds (layout.next);
    settingA.setBounds (layout.settingA);
    settingB.setBounds (layout.settingB);
    help.setBounds (layout.help);
    power.setBounds (layout.power);
}

void ProTopBar::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    g.setGradientFill (juce::ColourGradient::vertical (barTop, 0.0f, barBot, h));
    g.fillRect (getLocalBounds());
    if (w > 0.0f)
    {
        g.setColour (juce::Colour (0x0fffffff));
        g.fillRect (0.0f, 1.0f, w, 1.0f);
        g.setColour (insetEdge);
        g.fillRect (0.0f, h - 1.0f, w, 1.0f);
    }

    // The logo: two chevrons pointing at a diamond between them.
    const auto b = logoX;
    // The logo is symmetrical about x = b + 14 and y = 28, and b is the only part that changes
    // between the compact and the full layout.
    juce::Path chevrons;
    chevrons.startNewSubPath (b + 2.8f, 17.36f);
    chevrons.lineTo (b + 11.2f, 28.0f);
    chevrons.lineTo (b + 2.8f, 38.64f);
    chevrons.startNewSubPath (b + 25.2f, 17.36f);
    chevrons.lineTo (b + 16.8f, 28.0f);
    chevrons.lineTo (b + 25.2f, 38.64f);
    g.setColour (amber);
    g.strokePath (chevrons, juce::PathStrokeType (2.52f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    juce::Path diamond;
    diamond.addRectangle (-2.52f, -2.52f, 5.04f, 5.04f);
    // The square is built around the origin so that the rotation turns it on the spot; only then
    // is it moved to the logo's centre.
    g.fillPath (diamond, juce::AffineTransform::rotation (juce::MathConstants<float>::pi / 4.0f).translated (b + 14.0f, 28.0f));

    const auto tw = titleWidth();
    g.setColour (text);
    g.setFont (titleFont());
    ui::drawTracked (g, title, { titleX, 14.0f, tw + 6.0f, 28.0f }, juce::Justification::centredLeft, titleTracking);

    // The subtitle may use the space up to the preset area, even when the box itself is not drawn.
    if (showsSubtitle)
    {
        g.setColour (textDim);
        g.setFont (subtitleFont());
        const auto x = titleX + tw + 20.0f;
        ui::drawTracked (g, subtitle, { x, 14.0f, (float) presetArea.getX() - x, 28.0f }, juce::Justification::centredLeft,
                         subtitleTracking);
    }

    if (showsMark)
    {
        g.setColour (amber);
        g.setFont (markFont());
        const auto x = (float) presetArea.getRight();
        // Beside a preset box the mark is centred in the gap before setting A; without one it sits
        // against setting A.
        ui::drawTracked (g, markText, { x, 14.0f, (float) settingA.getX() - x, 28.0f },
                         showsPresets ? juce::Justification::centred : juce::Justification::centredRight, markTracking);
    }

    // The box is painted here, behind the arrow and preset buttons, because child components are
    // drawn after their parent. The dark line along the top makes it look sunken.
    if (showsPresets)
    {
        const auto r = presetArea.toFloat();
        g.setColour (juce::Colour (0xff0f1216));
        g.fillRoundedRectangle (r, 5.0f);
        g.setColour (insetEdge);
        g.drawRoundedRectangle (r.getX() + 0.5f, r.getY() + 0.5f, juce::jmax (0.0f, r.getWidth() - 1.0f),
                                juce::jmax (0.0f, r.getHeight() - 1.0f), 5.0f, 1.0f);
        g.setColour (juce::Colour (0xb2000000));
        g.drawLine (r.getX() + 4.0f, r.getY() + 1.6f, r.getRight() - 4.0f, r.getY() + 1.6f, 1.6f);
    }
}

void ProTopBar::setTooltips (bool on)
{
    const std::pair<BarButton*, const char*> tips[] = {
        { &previous, "Previous preset" },
        { &next, "Next preset" },
        { &preset, "Preset list" },
        { &settingA, "Setting A. Click to compare with B" },
        { &settingB, "Setting B. Click to compare with A" },
        { &help, "Help and options" },
        { &power, "Power. Off = bypass" },
    };
    // Switching off sets empty texts, for which no tooltip appears. The accessible titles set in
    // the constructor are not affected.
    for (const auto& [button, tip] : tips)
        button->setTooltip (on ? juce::String (tip) : juce::String());
}
} // namespace oltrane::surface
