/*
 * Converts the editor's settings to and from properties of a state tree. Tabs, targets and hidden
 * curves are stored as text keys rather than indices, so the two methods must agree on property
 * names and key tables. Restoring overwrites every field, so nothing from the previous state
 * survives.
 */
#include "core/ViewSettings.h"
#include "core/LoudnessTarget.h"
#include "core/StateReader.h"

#include <algorithm>

void ViewSettings::saveTo (juce::ValueTree& tree) const
{
    tree.setProperty ("room", viewIds[(size_t) std::clamp (room, 0, 3)], nullptr);
    tree.setProperty ("aim", aim < 0 ? "off" : target::all[(size_t) std::min (aim, 9)].key, nullptr);
    tree.setProperty ("custom", custom, nullptr);
    tree.setProperty ("span", span, nullptr);
    tree.setProperty ("tilt", tilt, nullptr);
    juce::StringArray names;
    for (size_t bit = 0; bit < hiddenNames.size(); ++bit)
        if (hidden.test (bit))
            names.add (hiddenNames[bit]);
    // Bits 0 and 2 give "now,maximum"; restoreFrom splits at the commas, so no curve name may
    // contain one.
    tree.setProperty ("hidden", names.joinIntoString (","), nullptr);
    tree.setProperty ("mini", mini, nullptr);
    tree.setProperty ("width", width.load(), nullptr);
    tree.setProperty ("height", height.load(), nullptr);
}

void ViewSettings::restoreFrom (const juce::ValueTree& tree)
{
    const auto roomText = tree.getProperty ("room").toString();
    // Stays 0, the first tab, when the saved id matches none.
    room = 0;
    for (size_t i = 0; i < viewIds.size(); ++i)
        if (roomText == viewIds[i])
            room = (int) i;

    aim = tree.hasProperty ("aim") ? target::indexOfKey (tree.getProperty ("aim").toString().toRawUTF8()) : 0;
    custom = vandle::wholeOr (tree, "custom", -9, -30, -5);
    span = (bool) tree.getProperty ("span", false);
    tilt = (bool) tree.getProperty ("tilt", true);

    // Cleared first because the loop only sets bits; unknown names match nothing and are dropped.
    hidden.reset();
    for (const auto& piece : juce::StringArray::fromTokens (tree.getProperty ("hidden").toString(), ",", ""))
        for (size_t bit = 0; bit < hiddenNames.size(); ++bit)
            if (piece == hiddenNames[bit])
                hidden.set (bit);

    mini = (bool) tree.getProperty ("mini", false);
    width.exchange (vandle::wholeOr (tree, "width", 0, 0, 1 << 20));
    height.exchange (vandle::wholeOr (tree, "height", 0, 0, 1 << 20));
}
