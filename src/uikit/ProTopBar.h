#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace oltrane::surface
{
/** Where the top bar puts its parts for a given width. */
struct TopBarLayout
{
    bool compact = false;
    bool showsSubtitle = true;
    bool showsMark = false;
    float logoX = 16.0f;
    float titleX = 56.0f;
    juce::Rectangle<int> presetArea, previous, preset, next, settingA, settingB, help, power;
};

/** Lays the bar out for width: normal, or compact when the title block and the buttons do not
    fit. titleWidth and subtitleWidth are the tracked widths of the two texts, markWidth the
    tracked width of the maker's mark plus its margins. */
TopBarLayout layoutTopBar (int width, float titleWidth, float subtitleWidth, float markWidth, bool showsPresets);

/** The bar across the top of every window of the maker's products: logo, letter-spaced title
    and subtitle, an optional preset selector with setting slots A and B, the maker's mark, a
    help button and a power button. It knows nothing of the product and reports clicks through
    its callbacks. */
class ProTopBar : public juce::Component
{
public:
    class BarButton : public juce::Button
    {
    public:
        enum class Kind { setting = 0, help = 1, arrow = 2, preset = 3, power = 4 };

        BarButton (juce::String const& label, Kind);
        void paintButton (juce::Graphics&, bool highlighted, bool down) override;

        Kind kind;
    };

    ProTopBar (juce::String title, juce::String subtitle);

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Sets every button's tooltip, or clears them all. */
    void setTooltips (bool on);

    std::function<void()> onPrevious;
    std::function<void()> onNext;
    std::function<void()> onPresetList;
    std::function<void()> onHelp;
    std::function<void (int)> onSetting;    // slot A (0) or B (1)
    std::function<void (bool)> onPower;     // the power button's new state, true = on
    bool showsMark = false;
    juce::String title;                     // in capitals, given by the owner
    juce::String subtitle;
    float logoX = 16.0f;
    float titleX = 56.0f;
    bool showsSubtitle = true;
    bool compact = false;
    bool showsPresets = true;               // the owner may clear it, then lay the bar out again
    BarButton previous, preset, next, settingA, settingB, help, power;
    juce::Rectangle<int> presetArea;

private:
    float titleWidth() const;
};
} // namespace oltrane::surface
