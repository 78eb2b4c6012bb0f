#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** The row of tab buttons under the full window's top bar. Each tab shows its name and a
    one-line result of its tab. The row does not keep which tab is shown: the editor sets the
    buttons' toggle states. */
class Tabs : public juce::Component
{
public:
    /** A tab's result line: good or plain text, a part over its limit, and a plain tail. */
    struct Result
    {
        juce::String text, over, after;
        bool good = false;

        bool operator== (Result const& o) const noexcept
        {
            return text == o.text && over == o.over && after == o.after && good == o.good;
        }
        bool operator!= (Result const& o) const noexcept { return ! (*this == o); }
    };

    /** One drawn part of a result line: its shortened text, colour and left end. */
    struct Piece
    {
        juce::String text;
        juce::Colour colour;
        float x = 0.0f;
    };

    class Tab : public juce::Button
    {
    public:
        Tab (juce::String const& name, bool isFirst, bool isLast);
        void paintButton (juce::Graphics&, bool highlighted, bool down) override;

        Result result;
        bool first = false, last = false;
    };

    explicit Tabs (juce::StringArray const& names);
    ~Tabs() override;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

    /** Shows r under tab n, repainting it only when the line changed: the main loop sets every
        result on every tick. */
    void setResult (int n, Result const& r);

    std::function<void (int)> onChange; // the clicked tab, also when it is already shown
    juce::OwnedArray<Tab> tabs;

    /** x where a tab's name starts: the first tab's sits one unit further left. */
    static float nameX (bool first) noexcept { return first ? 16.0f : 17.0f; }

    /** Bounds of n tabs tiling a w x h row one unit in from every edge, without gaps; widths
        differ by at most one. */
    static std::vector<juce::Rectangle<int>> tabBounds (int w, int h, int n);

    /** The parts of r drawn on a tab w wide whose name starts at x: each shortened to the room
        left and drawn only while more than 20 units remain. On the shown tab plain parts are
        lighter, as they sit on the lit background. */
    static std::vector<Piece> resultPieces (Result const& r, float x, float w, bool on);

private:
    JUCE_DECLARE_NON_COPYABLE (Tabs)
};
