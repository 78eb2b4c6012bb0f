/*
 * Builds a row of buttons that share one frame and reports clicks by index. The constructor makes
 * the cells and stores their preferred widths; resized turns those widths into bounds, and the
 * separators are painted from the cells' real positions. Cells and widths run in label order, so
 * an index means the same cell throughout.
 */
#include "uikit/Segments.h"

#include "uikit/HouseFonts.h"
#include "uikit/Rounding.h"

namespace face
{
std::vector<float> segmentWidths (juce::StringArray const& labels, float margin, float fontSize, float tracking,
                                  std::vector<Button::Icon> const& icons)
{
    const auto font = oltrane::ui::sansFont (fontSize);
    std::vector<float> result;
    for (int i = 0; i < labels.size(); ++i)
    {
        const auto icon = (size_t) i < icons.size() ? icons[(size_t) i] : Button::Icon::none;
        const auto& label = labels[i];
        const auto content = label.isNotEmpty()
                                 ? oltrane::ui::lineWidth (font, label) + (float) label.length() * tracking + iconAdvance (icon)
                                 : iconWidth (icon);
        // The extra unit pays for the separator that paintOverChildren draws in the first column
        // of each later cell.
        result.push_back (content + 2.0f * margin + (i > 0 ? 1.0f : 0.0f));
    }
    return result;
}

std::vector<juce::Rectangle<int>> segmentBounds (std::vector<float> const& widths, int w, int h)
{
    std::vector<juce::Rectangle<int>> bounds;
    double sum = 0.0;
    for (auto width : widths)
        sum += width;
    const double available = juce::jmax (0, w - 2);
    double x = 1.0;
    for (auto width : widths)
    {
        // Widths 30 and 50 in w = 102 share 100 units: the inner edge falls at 38.5 and rounds to
        // 38, so the cells are 37 and 63 wide. x itself stays unrounded, and neighbours round the
        // same edge, so no gap opens. A zero sum gives cells of no width.
        const double right = sum > 0.0 ? x + width * available / sum : x;
        const int left = oltrane::roundHalfEven (x);
        bounds.emplace_back (left, 1, oltrane::roundHalfEven (right) - left, h - 2);
        x = right;
    }
    return bounds;
}

Segments::Segments (juce::StringArray const& labels, float margin, float fontSize, float tracking,
                    std::vector<Button::Icon> const& icons)
{
    const int n = labels.size();
    for (int i = 0; i < n; ++i)
    {
        auto* cell = buttons.add (new Button (labels[i], Button::Look::segment, fontSize, tracking));
        if ((size_t) i < icons.size())
            cell->icon = icons[(size_t) i];
        cell->first = i == 0;
        cell->last = i == n - 1;
        // The cell does not toggle itself: the owner lights it from what actually happened.
        cell->onClick = [this, i]
        {
            if (onChange)
                onChange (i);
        };
        addAndMakeVisible (cell);
    }
    widths = segmentWidths (labels, margin, fontSize, tracking, icons);
}

Segments::~Segments()
{
    buttons.clear (true); // the cells go first, last to first
}

void Segments::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xff12161a));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 6.0f);
}

void Segments::paintOverChildren (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    g.setColour (juce::Colour (0xff2b323b));
    for (int i = 1; i < buttons.size(); ++i)
        g.fillRect (buttons[i]->getX(), 1, 1, getHeight() - 2);
    // Half a unit of inset puts the 1-unit stroke on whole units; jmax keeps a tiny component from
    // giving a negative size.
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f), 5.5f, 1.0f);
}

void Segments::resized()
{
    const auto bounds = segmentBounds (widths, getWidth(), getHeight());
    // Owners may replace widths, so its length need not match the cells; cells beyond its end keep
    // their old bounds.
    for (int i = 0; i < buttons.size() && (size_t) i < bounds.size(); ++i)
        buttons[i]->setBounds (bounds[(size_t) i]);
}
} // namespace face
