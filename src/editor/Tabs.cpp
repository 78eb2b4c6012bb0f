/*
 * Lays out and draws a row of near-equal tabs, each a button with its name above a one-line
 * result, and reports clicks by index. A new result is stored on its tab and triggers a repaint,
 * during which resultPieces turns it into coloured, positioned runs of text. The row's background
 * is painted beneath the tabs, its dividers and outline on top of them. Layout and text splitting
 * work from their arguments alone.
 */
#include "editor/Tabs.h"

#include "uikit/Drawing.h"
#include "uikit/HouseFonts.h"
#include "uikit/Palette.h"

#include <algorithm>

namespace
{
const juce::Colour rowFill { 0xff0d1013 };
const juce::Colour rowLine { 0xff2b323b };
const juce::Colour litTop { 0xff2b323a }, litBottom { 0xff20262c };
// Comes to 45, which is 20.5 below the name's 24.5.
constexpr float resultBaseline = 33.0f + 15.0f / 2.0f + 4.5f;
} // namespace

Tabs::Tab::Tab (juce::String const& name, bool isFirst, bool isLast)
    : juce::Button (name), first (isFirst), last (isLast)
{
    setButtonText (name);
    setWantsKeyboardFocus (false);
}

void Tabs::Tab::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const bool on = getToggleState();
    if (on)
    {
        juce::Path shape;
        // Only the row's outer corners are rounded: the left pair on the first tab, the right pair
        // on the last, and all four when there is a single tab.
        shape.addRoundedRectangle (0.0f, 0.0f, w, h, 7.0f, 7.0f, first, last, first, last);
        g.setGradientFill (juce::ColourGradient::vertical (litTop, 0.0f, litBottom, h));
        g.fillPath (shape);
        // The clip keeps the 3-pixel strip inside the rounded corners. It ends with this block, so
        // the name and result below are drawn without it.
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (shape);
        g.setColour (face::selected);
        g.fillRect (0.0f, 0.0f, w, 3.0f);
    }

    const float x = nameX (first);
    const auto nameColour = on ? face::selected : (highlighted ? juce::Colours::white : face::title);
    face::textAt (g, getButtonText(), x, 24.5f, nameColour, oltrane::ui::sansFont (13.0f), juce::Justification::left, 2.4f);

    const auto font = oltrane::ui::monoFont (12.0f);
    for (auto const& piece : resultPieces (result, x, w, on))
        face::textAt (g, piece.text, piece.x, resultBaseline, piece.colour, font, juce::Justification::left, 0.0f);
}

Tabs::Tabs (juce::StringArray const& names)
{
    for (int i = 0; i < names.size(); ++i)
    {
        auto* tab = tabs.add (new Tab (names[i], i == 0, i == names.size() - 1));
        // The index is captured by value, and onChange is looked up at click time, so it may be
        // set after construction.
        tab->onClick = [this, i]
        {
            if (onChange)
                onChange (i);
        };
        addAndMakeVisible (tab);
    }
}

Tabs::~Tabs() = default;

void Tabs::paint (juce::Graphics& g)
{
    g.setColour (rowFill);
    g.fillRoundedRectangle (0.0f, 0.0f, (float) getWidth(), (float) getHeight(), 8.0f);
}

// Runs after the tabs have painted, so a lit tab's fill cannot cover the dividers or the outline.
void Tabs::paintOverChildren (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    g.setColour (rowLine);
    for (int i = 1; i < tabs.size(); ++i)
        g.fillRect ((float) tabs[i]->getX(), 1.0f, 1.0f, h - 2.0f);
    // The half-pixel inset puts the 1-pixel stroke on whole pixels, and the clamps keep a tiny
    // component from giving a negative size.
    g.drawRoundedRectangle (0.5f, 0.5f, std::max (w - 1.0f, 0.0f), std::max (h - 1.0f, 0.0f), 7.5f, 1.0f);
}

void Tabs::resized()
{
    const auto bounds = tabBounds (getWidth(), getHeight(), tabs.size());
    for (int i = 0; i < tabs.size(); ++i)
        tabs[i]->setBounds (bounds[(size_t) i]);
}

void Tabs::setResult (int n, Result const& r)
{
    auto* tab = tabs[n];
    // An equal result returns early, so repeating the same one costs no repaint.
    if (tab == nullptr || tab->result == r)
        return;
    tab->result = r;
    tab->repaint();
}

std::vector<juce::Rectangle<int>> Tabs::tabBounds (int w, int h, int n)
{
    std::vector<juce::Rectangle<int>> bounds;
    if (n <= 0)
        return bounds;
    // One pixel is left free on each side for the outline.
    const int64_t width = std::max (w - 2, 0), height = std::max (h - 2, 0);
    for (int64_t i = 0; i < n; ++i)
    {
        // Integer division of non-negative numbers is the floor.
        const auto left = i * width / n, right = (i + 1) * width / n;
        // Each right edge is the next tab's left edge, so rounding leaves no gap or overlap. For w
        // = 102 and n = 3 the tabs start at 1, 34 and 67 with widths 33, 33 and 34.
        bounds.emplace_back ((int) left + 1, 1, (int) (right - left), (int) height);
    }
    return bounds;
}

std::vector<Tabs::Piece> Tabs::resultPieces (Result const& r, float x, float w, bool on)
{
    std::vector<Piece> pieces;
    const auto font = oltrane::ui::monoFont (12.0f);
    // A dim part reads lighter on the lit tab; good and over keep their colours.
    const auto plain = on ? face::title : face::dim;
    // Room for all parts together, ending 16 short of the tab's right edge: w = 200 and x = 20
    // leave 164.
    float left = std::max (std::max (w - x, 0.0f) - 16.0f, 0.0f);
    const std::pair<juce::String const*, juce::Colour> parts[] = {
        { &r.text, r.good ? face::good : plain },
        { &r.over, face::over },
        { &r.after, plain },
    };
    for (auto const& [text, colour] : parts)
    {
        // An empty part takes no room. Once 20 or less is left, the remaining parts are dropped
        // whole rather than cut to a scrap.
        if (text->isEmpty() || left <= 20.0f)
            continue;
        const auto shown = face::fitted (*text, font, left, 0.0f);
        pieces.push_back ({ shown, colour, x });
        // Capped so that text measuring wider than its room cannot make the remainder negative.
        const auto d = std::min (left, oltrane::ui::lineWidth (font, shown));
        x += d;
        left -= d;
    }
    return pieces;
}
