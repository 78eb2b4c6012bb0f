/*
 * Turns a mouse position into a menu row and a release into callbacks, and paints the rows. The
 * handlers and paint share two fields: rowAt searches rows, hover keeps the top of the row found,
 * and paint compares tops to light it. rows starts empty and is filled from outside, so until then
 * nothing can be picked and no divider is drawn. A pick or a removal is reported first, onClose
 * after it.
 */
#include "reference/SectionMenu.h"

#include "analysis/ReferenceBank.h"
#include "uikit/Drawing.h"
#include "uikit/HouseFonts.h"
#include "uikit/Palette.h"

#include <algorithm>

SectionMenu::SectionMenu()
{
    setWantsKeyboardFocus (false);
    setInterceptsMouseClicks (true, false);
}

SectionMenu::~SectionMenu() = default;

std::vector<SectionMenu::Row> SectionMenu::standardRows()
{
    std::vector<Row> out;
    for (int item = 0; item < ReferenceParts::names.size(); ++item)
        out.push_back ({ 6 + rowHeight * item, item });
    // The seven names end at 6 + 7 * 26 = 188, and this row ends at 225, 6 units above the bottom
    // of the menu.
    out.push_back ({ 199, -1 });
    return out;
}

const SectionMenu::Row* SectionMenu::rowAt (int y) const noexcept
{
    for (const auto& row : rows)
        if (row.top <= y && y < row.top + rowHeight)
            return &row;
    return nullptr;
}

void SectionMenu::mouseMove (juce::MouseEvent const& e)
{
    const auto* row = rowAt (e.getPosition().y);
    // The standard tops start at 6, so -1 cannot be mistaken for a row.
    const int now = row != nullptr ? row->top : -1;
    if (now != hover)
    {
        hover = now;
        repaint();
    }
}

void SectionMenu::mouseExit (juce::MouseEvent const&)
{
    hover = -1;
    repaint();
}

void SectionMenu::mouseUp (juce::MouseEvent const& e)
{
    // Only y is looked at. The pointer aims into rows, so it must not be read once a callback has
    // run, as that callback may refill rows.
    const auto* row = rowAt (e.getPosition().y);
    if (row == nullptr)
        return; // a gap: the menu stays open
    if (row->item < 0)
    {
        if (onRemove)
            onRemove();
    }
    else if (onPick)
    {
        onPick (ReferenceParts::names[row->item]);
    }
    if (onClose)
        onClose();
}

void SectionMenu::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    g.setColour (juce::Colour (0xff171b20));
    g.fillRoundedRectangle ({ 0.0f, 0.0f, w, h }, 8.0f);
    g.setColour (juce::Colour (0xff3a424c));
    g.drawRoundedRectangle ({ 0.5f, 0.5f, w - 1.0f, h - 1.0f }, 7.5f, 1.0f);

    const auto font = oltrane::ui::sansFont (12.0f);
    for (const auto& row : rows)
    {
        const auto top = (float) row.top;
        if (row.top == hover)
        {
            g.setColour (juce::Colour (0xff252b33));
            g.fillRect (1.0f, top, w - 2.0f, (float) rowHeight);
        }
        const bool isName = row.item >= 0 && row.item < ReferenceParts::names.size();
        const auto label = isName ? ReferenceParts::names[row.item] : juce::String ("REMOVE SECTION");
        float x = 15.0f;
        if (isName)
        {
            g.setColour (face::sectionColour (label));
            g.fillRoundedRectangle ({ 15.0f, top + 9.5f, 8.0f, 8.0f }, 2.0f);
            x = 15.0f + std::min (17.0f, std::max (0.0f, w - 30.0f));
        }
        face::textAt (g, label, x, top + 17.5f, label == current ? face::selected : face::ink, font,
                      juce::Justification::left, 0.8f);
    }
    // back() needs at least one row. With the standard rows the divider lies at 199 - 6 = 193,
    // inside the gap.
    if (! rows.empty())
    {
        g.setColour (juce::Colour (0xff2b323b));
        g.fillRect (1.0f, (float) rows.back().top - 6.0f, w - 2.0f, 1.0f);
    }
}
