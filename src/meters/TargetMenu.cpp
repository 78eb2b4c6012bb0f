/*
 * A button that shows the chosen loudness target, and the menu that changes it. Both read the
 * choice from processor.view, where aim is the index of the target and custom the loudness the
 * user sets, so neither keeps a copy. The menu takes its rows and headings from meter::menuLayout
 * once, when built, and uses them for painting and for finding the row under the mouse. A click on
 * a row picks and closes, while the two step buttons change the custom loudness and leave the menu
 * open.
 */
#include "meters/TargetMenu.h"

#include "core/LoudnessTarget.h"
#include "core/PluginProcessor.h"
#include "uikit/Drawing.h"
#include "uikit/HouseFonts.h"

namespace
{
const juce::Colour menuFill { 0xff171b20 }, edge { 0xff3a424c }, hoverFill { 0xff252b33 };
const char* const groupNames[] { "STREAMING", "BROADCAST", "OTHER" };
} // namespace

TargetButton::TargetButton (VandleProcessor& p) : juce::Button ("Target"), processor (p)
{
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
    setTooltip ("Where the song will be played: its loudness and its true peak limit");
}

// The width of a text with its letter spacing, which lineWidth does not include: the six letters
// of TARGET add 6 px, a name of ten letters also 6. The spacings must equal those passed to textAt
// in paintButton.
float TargetButton::part (juce::String const& text)
{
    const float tracking = text == "TARGET" ? 1.0f : 0.6f;
    return oltrane::ui::lineWidth (oltrane::ui::sansFont (11), text) + (float) text.length() * tracking;
}

int TargetButton::naturalWidth() const
{
    const auto aim = processor.view.aim;
    // From left to right: margin 11, the word, gap 9, the name, gap 8, the 8 px triangle and
    // margin 11. A loudness text adds its own width and a gap of 7. paintButton places its parts
    // by the same numbers, so a change here needs one there.
    double w = part ("TARGET") + 11 + 9 + part (meter::targetName (aim, true)) + 8 + 8 + 11;
    const auto loudness = meter::targetLoudnessText (aim, processor.view.custom);
    if (loudness.isNotEmpty())
        w += oltrane::ui::lineWidth (oltrane::ui::monoFont (12), loudness) + 7;
    return meter::clampedRound (w);
}

void TargetButton::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    const float w = (float) getWidth(), h = (float) getHeight(), cy = h / 2;
    g.setColour (juce::Colour (0xff12161a));
    g.fillRoundedRectangle (0, 0, w, h, 6);
    g.setColour (highlighted ? face::quiet : edge);
    g.drawRoundedRectangle (0.5f, 0.5f, std::max (w - 1, 0.0f), std::max (h - 1, 0.0f), 5.5f, 1);
    const auto left = juce::Justification::left;
    face::textAt (g, "TARGET", 11, cy + 4, face::dim, oltrane::ui::sansFont (11), left, 1);
    const auto name = meter::targetName (processor.view.aim, true);
    // On a button narrower than its natural width, the limits stop the texts from starting beyond
    // the right edge: at w = 60 room is 49, so x1 is at most 60.
    const float room = std::max (w - 11, 0.0f);
    const float x1 = 11 + std::min (room, part ("TARGET") + 9);
    face::textAt (g, name, x1, cy + 4, face::ink, oltrane::ui::sansFont (11), left, 0.6f);
    const auto loudness = meter::targetLoudnessText (processor.view.aim, processor.view.custom);
    if (loudness.isNotEmpty())
        face::textAt (g, loudness, x1 + std::min (room - (x1 - 11), part (name) + 7), cy + 4.5f, juce::Colours::white,
                      oltrane::ui::monoFont (12), left, 0);
    juce::Path t;
    t.addTriangle (w - 19, cy - 1.5f, w - 11, cy - 1.5f, w - 15, cy + 3.5f);
    g.setColour (face::dim);
    g.fillPath (t);
}

TargetMenu::TargetMenu (VandleProcessor& p)
    : processor (p),
      quieter (juce::String::fromUTF8 ("\xe2\x88\x92"), face::Button::Look::symbol, 11.0f, 0.0f),
      louder ("+", face::Button::Look::symbol, 11.0f, 0.0f)
{
    const auto layout = meter::menuLayout();
    rows = layout.rows;
    headings = layout.headings;
    setSize (272, layout.height);
    setTooltip ("The second number is the limit of the true peak, in dBTP");
    for (auto* b : { &quieter, &louder })
    {
        b->onFill = juce::Colour (0xfff0a63c);
        b->onText = juce::Colour (0xff14171b);
        addAndMakeVisible (*b);
    }
    for (auto const& r : rows)
        if (r.index >= 0 && target::all[(size_t) r.index].lufs == 0)
        {
            quieter.setBounds (116, r.y + 3, 20, 20);
            louder.setBounds (140, r.y + 3, 20, 20);
        }
    quieter.onClick = [this] { step (-1); };
    louder.onClick = [this] { step (+1); };
}

// The new aim is stored before onChange runs, so a handler that reads processor.view sees it.
// Closing comes last.
void TargetMenu::pick (int index)
{
    processor.view.aim = index;
    if (onChange)
        onChange();
    if (onClose)
        onClose();
}

// Changing the custom loudness also selects it: aim 9 must stay the index of the custom target in
// target::all. onClose is not called, so the user can press again, and the repaint shows the new
// number.
void TargetMenu::step (int direction)
{
    processor.view.custom = meter::customStep (processor.view.custom, direction);
    processor.view.aim = 9;
    if (onChange)
        onChange();
    repaint();
}

void TargetMenu::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    g.setColour (menuFill);
    g.fillRoundedRectangle (0, 0, w, h, 8);
    g.setColour (edge);
    g.drawRoundedRectangle (0.5f, 0.5f, std::max (w - 1, 0.0f), std::max (h - 1, 0.0f), 7.5f, 1);
    const auto left = juce::Justification::left;
    for (auto const& head : headings)
        if (head.index >= 0 && head.index < 3)
            face::textAt (g, groupNames[head.index], 14, (float) head.y + 19, face::dim, oltrane::ui::sansFont (11), left, 1.2f);
    const auto aim = processor.view.aim;
    for (auto const& r : rows)
    {
        // hover holds the top y of the row under the mouse, or -1 for none, so it is compared with
        // r.y and not with an index.
        if (r.y == hover)
        {
            g.setColour (hoverFill);
            g.fillRect (1.0f, (float) r.y, w - 2, 26.0f);
        }
        const bool chosen = r.index == aim;
        face::textAt (g, meter::targetName (r.index, false), 14, (float) r.y + 17.5f, chosen ? face::selected : face::ink,
                      oltrane::ui::sansFont (12), left, 0);
        // A row with a negative index has no entry to look up, so it shows its name alone. The
        // others put loudness and peak limit at the right, ending 14 px from the edge to match the
        // left margin.
        if (r.index >= 0)
            face::textAt (g, meter::targetLoudnessText (r.index, processor.view.custom) + " LUFS, "
                                 + face::number (target::truePeakLimitOf (r.index), 0),
                          std::max (w - 28, 0.0f) + 14, (float) r.y + 17.5f, chosen ? face::selected : face::quiet,
                          oltrane::ui::monoFont (12), juce::Justification::right, 0);
    }
}

void TargetMenu::mouseMove (juce::MouseEvent const& e)
{
    // The layout is put together again from the kept rows and headings, and from the height, which
    // the constructor took from the same layout. Repainting only when the row changes spares a
    // redraw for each small move.
    const auto row = meter::menuRowAt ({ rows, headings, getHeight() }, e.y);
    const int now = row ? row->y : -1;
    if (now != hover)
    {
        hover = now;
        repaint();
    }
}

void TargetMenu::mouseExit (juce::MouseEvent const&)
{
    hover = -1;
    repaint();
}

// A release outside the rows, such as on a heading, picks nothing if menuRowAt finds no row. The
// step buttons are child components that receive their own clicks, so pressing them does not come
// through here and close the menu.
void TargetMenu::mouseUp (juce::MouseEvent const& e)
{
    if (const auto row = meter::menuRowAt ({ rows, headings, getHeight() }, e.y))
        pick (row->index);
}
