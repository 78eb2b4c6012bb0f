/*
 * Paints pop-up menus, buttons, combo boxes and rotary sliders in the dark palette, and keeps one
 * shared instance installed as the desktop's default. A default-constructed look and feel first
 * fills its colour table through the Bare constructor, then takes a share of the house default,
 * which installs itself when first made. The last share to go uninstalls it again. The drawing
 * methods keep no state between calls: they work from their arguments, the palette and the colour
 * table. The fonts and text boxes come from small helpers, so that drawing and layout use the same
 * figures.
 */
#include "uikit/OltraneLookAndFeel.h"

#include "uikit/HouseFonts.h"
#include "uikit/Palette.h"

namespace oltrane::ui
{
// The text starts 28 units in, past the tick or icon, and leaves 6 free at the right, or 18 when
// there is a chevron. An r 200 wide gives a box of 166, or 154 with a submenu. The chevron's path
// begins 15 units from the right edge, so the text stops 3 short of it. A width of 10 counts as
// 24, and 24 - 34 is then raised to 0.
juce::Rectangle<int> popupMenuTextBox (juce::Rectangle<int> r, bool hasSubMenu) noexcept
{
    const auto width = juce::jmax (0, juce::jmax (r.getWidth(), 24) - (hasSubMenu ? 46 : 34));
    return { r.getX() + 28, r.getY(), width, r.getHeight() };
}
} // namespace oltrane::ui

// The colours are set by the delegated constructor before the house default is requested. The one
// inside HouseDefault must stay Bare: built this way, it would call HouseDefault::get while the
// first was still being made, and so on without end.
OltraneLookAndFeel::OltraneLookAndFeel() : OltraneLookAndFeel (Bare {})
{
    house = HouseDefault::get();
}

OltraneLookAndFeel::OltraneLookAndFeel (Bare)
{
    // These serve the drawing inherited from the framework as well as the findColour calls below.
    // Values are ARGB with alpha first: 0x00000000 paints nothing, and 0x4cf0a63c is amber at
    // about 30% (76 of 255). Some methods here take palette colours directly, so changing an entry
    // does not recolour everything: the combo box arrow, for one, is drawn in textDim.
    const std::pair<int, juce::uint32> defaults[] = {
        { juce::Slider::textBoxTextColourId, 0xfff0a63c },
        { juce::Slider::textBoxOutlineColourId, 0x00000000 },
        { juce::Slider::textBoxBackgroundColourId, 0x00000000 },
        { juce::Slider::textBoxHighlightColourId, 0x4cf0a63c },
        { juce::ComboBox::backgroundColourId, 0x00000000 },
        { juce::ComboBox::textColourId, 0xffc9ced6 },
        { juce::ComboBox::outlineColourId, 0xff2e343c },
        { juce::ComboBox::arrowColourId, 0xff6d7683 },
        { juce::PopupMenu::backgroundColourId, 0xff1d2127 },
        { juce::PopupMenu::textColourId, 0xffc9ced6 },
        { juce::PopupMenu::highlightedBackgroundColourId, 0x12ffffff },
        { juce::PopupMenu::highlightedTextColourId, 0xffffffff },
        { juce::PopupMenu::headerTextColourId, 0xffaeb5bf },
        { juce::AlertWindow::backgroundColourId, 0xff1d2127 },
        { juce::AlertWindow::textColourId, 0xffc9ced6 },
        { juce::AlertWindow::outlineColourId, 0xff2e343c },
        { juce::TextButton::textColourOffId, 0xffc9ced6 },
        { juce::TextButton::textColourOnId, 0xfff0a63c },
        { juce::Label::textColourId, 0xffc9ced6 },
        { juce::TooltipWindow::backgroundColourId, 0xff262b32 },
        { juce::TooltipWindow::textColourId, 0xffc9ced6 },
        { juce::TooltipWindow::outlineColourId, 0xff2e343c },
    };
    for (const auto& [id, argb] : defaults)
        setColour (id, juce::Colour (argb));
}

// Releases this object's share in the house default; if it was the last, HouseDefault's destructor
// runs as part of this one.
OltraneLookAndFeel::~OltraneLookAndFeel() = default;

void OltraneLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                               bool highlighted, bool down)
{
    // The half-unit inset puts the centre of the 1-unit outline between pixel edges, so it covers
    // whole pixels: a button 80 wide gets 0.5 to 79.5, and the stroke fills 0 to 80. The jmax
    // keeps an empty button from giving a negative size.
    const auto bounds = juce::Rectangle<float> (0.5f, 0.5f, juce::jmax (0.0f, (float) button.getWidth() - 1.0f),
                                                juce::jmax (0.0f, (float) button.getHeight() - 1.0f));
    // A press takes precedence over a hover. The toggle state shows in the outline alone, so a
    // button that is on still reacts to the mouse through its fill.
    g.setColour (oltrane::panel.brighter (down ? 0.06f : highlighted ? 0.03f : 0.0f));
    g.fillRoundedRectangle (bounds, 4.0f);
    g.setColour (button.getToggleState() ? oltrane::amber : oltrane::line);
    g.drawRoundedRectangle (bounds, 4.0f, 1.0f);
}

juce::Font OltraneLookAndFeel::getTextButtonFont (juce::TextButton&, int) { return juce::Font (11.0f); }

void OltraneLookAndFeel::drawPopupMenuBackgroundWithOptions (juce::Graphics& g, int width, int height,
                                                             const juce::PopupMenu::Options&)
{
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xff22262d), 0.0f, juce::Colour (0xff1a1d22),
                                                       (float) height));
    g.fillRect (0, 0, width, height);
    // The light line sits one unit inside the border on both sides, so it needs a width of at
    // least 3; at 2 its length would be 0.
    if (width - 1 > 1)
    {
        g.setColour (juce::Colour (0x0fffffff));
        g.fillRect (1, 1, width - 2, 1);
    }
    // The outline comes last, so that it covers the edge of the gradient.
    g.setColour (oltrane::surface::insetEdge);
    g.drawRect (0, 0, width, height, 1);
}

void OltraneLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                            bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                            const juce::String& text, const juce::String& shortcutKeyText,
                                            const juce::Drawable* icon, const juce::Colour* textColour)
{
    // A separator is a dark line with a faint light one just below it, which reads as a groove. It
    // returns before any text, tick or highlight is considered.
    if (isSeparator)
    {
        const auto y = (float) (area.getY() + area.getHeight() / 2);
        const auto left = (float) area.getX() + 10.0f;
        const auto right = (float) area.getRight() - 10.0f;
        g.setColour (oltrane::surface::insetEdge);
        g.drawLine (left, y, right, y, 1.0f);
        g.setColour (juce::Colour (0x0fffffff));
        g.drawLine (left, y + 1.0f, right, y + 1.0f, 1.0f);
        return;
    }

    // The rest is placed relative to this inset area, so that the highlight stays clear of the
    // menu's sides and of the neighbouring items.
    const juce::Rectangle<int> r (area.getX() + 4, area.getY() + 1, juce::jmax (0, area.getWidth() - 8),
                                  juce::jmax (0, area.getHeight() - 2));
    if (isHighlighted && isActive)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRoundedRectangle (r.toFloat(), 3.0f);
    }

    // The first match wins: a colour given by the caller applies even to an inactive or
    // highlighted item, and an inactive item stays grey under the mouse.
    const auto colour = textColour != nullptr ? *textColour
                      : ! isActive            ? juce::Colour (0xff98a1ad)
                      : isHighlighted         ? findColour (juce::PopupMenu::highlightedTextColourId)
                                              : findColour (juce::PopupMenu::textColourId);
    g.setColour (colour);
    g.setFont (getPopupMenuFont());

    // The dot and the icon share the margin left of the text, so a ticked item shows its dot in
    // place of its icon. The dot covers 9 to 15 units from the left of r and the icon 4 to 20,
    // both short of the text at 28.
    if (isTicked)
    {
        g.setColour (oltrane::amber);
        g.fillEllipse (juce::Rectangle<float> (6.0f, 6.0f).withCentre (
            { (float) r.getX() + 12.0f, (float) (r.getY() + r.getHeight() / 2) }));
        // Without this the text below would be drawn in the dot's amber.
        g.setColour (colour);
    }
    else if (icon != nullptr)
    {
        icon->drawWithin (g, juce::Rectangle<float> ((float) r.getX() + 4.0f, (float) r.getY() + 2.0f, 16.0f,
                                                     (float) r.getHeight() - 4.0f),
                          juce::RectanglePlacement::centred, 1.0f);
    }

    if (hasSubMenu)
    {
        const auto x = (float) r.getRight() - 12.0f;
        const auto y = (float) r.getY() + (float) r.getHeight() / 2.0f;
        juce::Path chevron;
        chevron.startNewSubPath (x - 3.0f, y - 4.0f);
        chevron.lineTo (x + 1.0f, y);
        chevron.lineTo (x - 3.0f, y + 4.0f);
        g.setColour (colour);
        g.strokePath (chevron, juce::PathStrokeType (1.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    // The item text and the shortcut share one box, aligned to opposite ends, so both keep clear
    // of the chevron.
    const auto box = oltrane::ui::popupMenuTextBox (r, hasSubMenu);
    g.drawFittedText (text, box, juce::Justification::centredLeft, 1);
    if (shortcutKeyText.isNotEmpty())
        g.drawText (shortcutKeyText, box, juce::Justification::centredRight, true);
}

void OltraneLookAndFeel::drawPopupMenuSectionHeaderWithOptions (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                                const juce::String& sectionName,
                                                                const juce::PopupMenu::Options&)
{
    g.setFont (oltrane::ui::sansFont (10.5f));
    g.setColour (findColour (juce::PopupMenu::headerTextColourId));
    g.drawFittedText (sectionName.toUpperCase(),
                      { area.getX() + 14, area.getY() + 4, juce::jmax (0, area.getWidth() - 28),
                        juce::jmax (0, area.getHeight() - 4) },
                      juce::Justification::centredLeft, 1);
}

// Used for drawing items here and by the framework's inherited item sizing, so menu widths follow
// a change of size.
juce::Font OltraneLookAndFeel::getPopupMenuFont() { return oltrane::ui::sansFont (12.5f); }

int OltraneLookAndFeel::getPopupMenuBorderSizeWithOptions (const juce::PopupMenu::Options&) { return 6; }

void OltraneLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                       juce::ComboBox& box)
{
    const auto bounds = juce::Rectangle<float> (0.5f, 0.5f, juce::jmax (0.0f, (float) width - 1.0f),
                                                juce::jmax (0.0f, (float) height - 1.0f));
    g.setColour (oltrane::panel);
    g.fillRoundedRectangle (bounds, 4.0f);
    // Passing true counts focus in a child too, so the outline also lights while the box's text
    // label is being edited.
    g.setColour (box.hasKeyboardFocus (true) ? oltrane::amberDim : oltrane::line);
    g.drawRoundedRectangle (bounds, 4.0f, 1.0f);

    // The arrow is placed from the right edge, whatever button area the caller passes. In a 100 by
    // 24 box ax is 87 and ay is 11: the base runs from 83.5 to 90.5 at y 9.5, and the tip is at y
    // 14.
    const auto ax = (float) width - 13.0f;
    const auto ay = (float) height / 2.0f - 1.0f;
    juce::Path arrow;
    arrow.addTriangle (ax - 3.5f, ay - 1.5f, ax + 3.5f, ay - 1.5f, ax, ay + 3.0f);
    g.setColour (oltrane::textDim);
    g.fillPath (arrow);
}

juce::Font OltraneLookAndFeel::getComboBoxFont (juce::ComboBox&) { return juce::Font (12.0f); }

void OltraneLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The label ends 16 units from the right edge, about where the arrow begins, so this 24 and
    // the arrow's offset in drawComboBox belong together.
    label.setBounds (8, 1, box.getWidth() - 24, box.getHeight() - 2);
    const auto font = getComboBoxFont (box);
    if (label.getFont() != font)
        label.setFont (font);
}

void OltraneLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float position,
                                           float startAngle, float endAngle, juce::Slider& slider)
{
    // A margin of 4 on each side leaves room for the arc. In a 48 by 48 area the radius is 20, the
    // cap radius k is 15, and the arc's centre line runs at 19.
    const auto sw = (float) juce::jmax (0, width - 8);
    const auto sh = (float) juce::jmax (0, height - 8);
    const juce::Point<float> c ((float) x + 4.0f + sw / 2.0f, (float) y + 4.0f + sh / 2.0f);
    const auto radius = juce::jmin (sw, sh) / 2.0f;
    const auto k = radius - 5.0f;
    auto circle = [&c] (float r, float dy = 0.0f) { return juce::Rectangle<float> (2.0f * r, 2.0f * r).withCentre (c.translated (0.0f, dy)); };

    // Painted from back to front: a shadow shifted down by a tenth of k, a lighter rim, then the
    // face. The face is at least 1.5 smaller than the rim, so the rim still shows on small knobs:
    // k = 15 gives k2 = 13.5.
    g.setColour (juce::Colour (0x59000000));
    g.fillEllipse (circle (k, 0.1f * k));
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xff3a424c), c.y - k, juce::Colour (0xff15181d), c.y + k));
    g.fillEllipse (circle (k));
    const auto k2 = k - juce::jmax (0.06f * k, 1.5f);
    g.setGradientFill (juce::ColourGradient::vertical (oltrane::ui::capMid, c.y - k2, juce::Colour (0xff1f242b), c.y + k2));
    g.fillEllipse (circle (k2));

    const auto thickness = juce::jmax (0.1f * radius, 2.2f);
    const juce::PathStrokeType arcStroke (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    juce::Path track;
    track.addCentredArc (c.x, c.y, radius - 1.0f, radius - 1.0f, 0.0f, startAngle, endAngle, true);
    g.setColour (oltrane::line);
    g.strokePath (track, arcStroke);

    // Angles are in radians, clockwise from twelve o'clock. With a range of 4 to 8 and position
    // 0.25 the value is 5: the arc then covers 4 to 5, with inverseArc 5 to 8, and with bipolar 5
    // to 6.
    const auto value = startAngle + position * (endAngle - startAngle);
    const auto& properties = slider.getProperties();
    // Only the presence of a property counts, so one set to false still applies. When both are
    // present, bipolar wins because it is tested last.
    auto origin = properties.contains ("inverseArc") ? endAngle : startAngle;
    if (properties.contains ("bipolar"))
        origin = (startAngle + endAngle) / 2.0f;
    const bool active = slider.isMouseOverOrDragging() && slider.isEnabled();
    // At its origin a knob shows the bare track. The smaller angle goes first below, since the
    // value can lie on either side of the origin.
    if (std::abs (value - origin) > 0.01f)
    {
        juce::Path arc;
        arc.addCentredArc (c.x, c.y, radius - 1.0f, radius - 1.0f, 0.0f, juce::jmin (value, origin),
                           juce::jmax (value, origin), true);
        g.setColour (! slider.isEnabled() ? oltrane::amberDim : active ? juce::Colour (0xfff3b763) : oltrane::amber);
        g.strokePath (arc, arcStroke);
    }

    // A point at distance d from the centre along the value's angle. Sine gives x and minus cosine
    // gives y because zero points up and y grows downwards.
    auto at = [&] (float d) { return juce::Point<float> (c.x + d * std::sin (value), c.y - d * std::cos (value)); };
    juce::Path pointer;
    pointer.startNewSubPath (at (0.52f * k));
    pointer.lineTo (at (0.8f * k));
    g.setColour (active ? juce::Colours::white : juce::Colour (0xffd7dbe1));
    g.strokePath (pointer, juce::PathStrokeType (juce::jmax (0.11f * radius, 2.5f), juce::PathStrokeType::curved,
                                                 juce::PathStrokeType::rounded));
}

juce::Label* OltraneLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    // The base call creates the label and gives it colours taken from the slider, so the changes
    // must follow it. Colours set on the label itself take precedence over the slider's text box
    // colours in the table above.
    auto* label = LookAndFeel_V4::createSliderTextBox (slider);
    const juce::Font font (12.0f);
    if (label->getFont() != font)
        label->setFont (font);
    label->setJustificationType (juce::Justification::centred);
    label->setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    label->setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
    label->setColour (juce::Label::textColourId, oltrane::amber);
    label->setColour (juce::Label::backgroundWhenEditingColourId, juce::Colour (0xff101317));
    label->setColour (juce::Label::outlineWhenEditingColourId, oltrane::amberDim);
    label->setColour (juce::Label::textWhenEditingColourId, oltrane::text);
    label->setColour (juce::TextEditor::highlightColourId, juce::Colour (0x4cf0a63c));
    label->setColour (juce::TextEditor::highlightedTextColourId, oltrane::text);
    return label;
}

OltraneLookAndFeel::HouseDefault::HouseDefault() = default;

// The body runs while look is still alive; the member is destroyed only afterwards.
OltraneLookAndFeel::HouseDefault::~HouseDefault()
{
    juce::PopupMenu::dismissAllActiveMenus();
    // The desktop would fall back by itself (it holds the look and feel weakly), but handing it
    // back explicitly tells every component before this look and feel goes.
    auto& desktop = juce::Desktop::getInstance();
    // If something else has been installed as the default since, it is left in place.
    if (&desktop.getDefaultLookAndFeel() == &look)
        desktop.setDefaultLookAndFeel (nullptr);
}

std::shared_ptr<OltraneLookAndFeel::HouseDefault> OltraneLookAndFeel::HouseDefault::get()
{
    // A weak pointer lets the default die with its last holder; a shared one here would keep it
    // until the process ends. A later call then finds lock empty and makes and installs a new one.
    static std::weak_ptr<HouseDefault> shared;
    if (auto existing = shared.lock())
        return existing;
    auto made = std::make_shared<HouseDefault>();
    juce::Desktop::getInstance().setDefaultLookAndFeel (&made->look);
    shared = made;
    return made;
}
