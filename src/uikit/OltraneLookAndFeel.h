#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The house look and feel: the dark palette and house fonts for what the framework draws
    itself (pop-up menus, alert windows, tooltips, text buttons, labels, sliders, combo boxes).
    Each editor holds one; a shared house default is installed as the desktop's default so that
    windows outside the editor (menus, alerts, the tooltip window) look the same. */
class OltraneLookAndFeel : public juce::LookAndFeel_V4
{
public:
    /** Tag: build a look and feel that does not hold the house default. */
    struct Bare {};
    class HouseDefault;

    /** Holds the house default (making and installing it when no one else holds it). */
    OltraneLookAndFeel();
    explicit OltraneLookAndFeel (Bare);
    ~OltraneLookAndFeel() override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool highlighted, bool down) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;

    void drawPopupMenuBackgroundWithOptions (juce::Graphics&, int width, int height,
                                             const juce::PopupMenu::Options&) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    void drawPopupMenuSectionHeaderWithOptions (juce::Graphics&, const juce::Rectangle<int>& area,
                                                const juce::String& sectionName,
                                                const juce::PopupMenu::Options&) override;
    juce::Font getPopupMenuFont() override;
    int getPopupMenuBorderSizeWithOptions (const juce::PopupMenu::Options&) override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float position,
                           float startAngle, float endAngle, juce::Slider&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;

    std::shared_ptr<HouseDefault> house; // keeps the house default alive; empty when Bare
};

/** The one process-wide house look and feel, installed as the desktop's default while anyone
    holds it. */
class OltraneLookAndFeel::HouseDefault
{
public:
    HouseDefault();
    /** Closes every open pop-up menu first: one may still be drawing with this look and feel. */
    ~HouseDefault();

    /** The shared house default, made and installed on the desktop when no one holds it. */
    static std::shared_ptr<HouseDefault> get();

    OltraneLookAndFeel look { Bare {} };
};

namespace oltrane::ui
{
/** The box a pop-up menu item's text goes in, inside the item's inset area r: never negative,
    even in a menu narrower than its margins. */
juce::Rectangle<int> popupMenuTextBox (juce::Rectangle<int> r, bool hasSubMenu) noexcept;
} // namespace oltrane::ui
