/*
 * Describes the help menu as plain data, turns that data into a popup menu and finds and opens the
 * manual. items() makes a flat list of lines from a Situation, and build() makes the menu from
 * that list alone, so what the menu says is decided in one place. For the manual, manualTarget()
 * picks the local file or the web address, and openWithDefaultApp() passes the choice to
 * launches(). No state is kept between calls.
 */
#include "editor/HelpMenu.h"

namespace vandle::help
{
namespace
{
const juce::String product = "TAVRIN", version = "1.0.1";
}

std::vector<Item> items (Situation const& s)
{
    using Kind = Item::Kind;
    std::vector<Item> out;
    // The values follow the field order of Item: kind, id, text, enabled, ticked, inSizeMenu.
    out.push_back ({ Kind::header, 0,
                     product + " " + version + juce::String::fromUTF8 (" \xe2\x80\x94 ") + "Mix Meter & Reference Analyzer",
                     true, false, false });
    out.push_back ({ Kind::item, manualId, "User manual (PDF)", true, false, false });
    out.push_back ({ Kind::separator, 0, {}, true, false, false });
    out.push_back ({ Kind::item, tooltipsId, "Show tooltips", true, s.tooltipsOn, false });
    if (! s.mini)
    {
        out.push_back ({ Kind::item, defaultSizeId, "Default size", true, s.atDefaultSize, true });
        out.push_back ({ Kind::item, saveSizeId, "Save current size as default", true, s.atSavedSize, true });
    }
    out.push_back ({ Kind::separator, 0, {}, true, false, false });
    // Disabled, so the line can be read but not chosen.
    out.push_back ({ Kind::item, versionId, "Version " + version + juce::String::fromUTF8 (" \xc2\xb7 ") + s.buildDate,
                     false, false, false });
    return out;
}

juce::PopupMenu build (std::vector<Item> const& lines)
{
    // Filled completely before the main menu is built, because addSubMenu() takes the sub-menu by
    // value and lines added later would not show.
    juce::PopupMenu sizes;
    for (auto const& line : lines)
        if (line.inSizeMenu)
            sizes.addItem (line.id, line.text, line.enabled, line.ticked);

    juce::PopupMenu menu;
    bool sizesPlaced = false;
    for (auto const& line : lines)
    {
        if (line.inSizeMenu)
        {
            // The sub-menu stands where the first size line stands, and the other size lines add
            // nothing here. Without size lines, as in the mini window, there is no sub-menu.
            if (! sizesPlaced)
                menu.addSubMenu ("Window size", sizes);
            sizesPlaced = true;
            continue;
        }
        switch (line.kind)
        {
            case Item::Kind::header: menu.addSectionHeader (line.text); break;
            case Item::Kind::separator: menu.addSeparator(); break;
            case Item::Kind::item: menu.addItem (line.id, line.text, line.enabled, line.ticked); break;
        }
    }
    return menu;
}

juce::String buildDate (const char* dateText)
{
    const juce::String text (dateText != nullptr ? dateText : "");
    // The fixed positions below need all 11 characters of "Dec 18 2026"; null has become an empty
    // text and ends here too.
    if (text.length() < 11)
        return "0000-00-00";
    const auto months = juce::StringArray::fromTokens ("Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec", false);
    // indexOf() gives -1 for an unknown name, so the sum is 0 and prints as "00"; "Dec" is at 11
    // and gives 12.
    const int month = months.indexOf (text.substring (0, 3)) + 1;
    const int day = text.substring (4, 6).trim().getIntValue();
    return text.substring (7, 11) + "-" + juce::String (month).paddedLeft ('0', 2) + "-"
         + juce::String (day).paddedLeft ('0', 2);
}

juce::String thisBuildDate()
{
    return buildDate (__DATE__);
}

juce::String manualName()
{
    return juce::String ("Tavrin").removeCharacters (" ") + "-Manual.pdf";
}

juce::File localManual()
{
    return juce::File ("/Library/Application Support/Oltrane DSP/Manuals").getChildFile (manualName());
}

juce::String webManual()
{
    return "https://www.oltranedsp.com/manuals/" + manualName();
}

juce::String manualTarget (juce::File const& local)
{
    return local.existsAsFile() ? local.getFullPathName() : webManual();
}

bool launches (juce::StringArray const& command, int waitMs)
{
    juce::ChildProcess process;
    // No pipes: the program's output goes nowhere.
    if (command.isEmpty() || ! process.start (command, 0))
        return false;
    // A missing program or an opener with no handler for the file fails at once; a viewer the
    // opener waits for may run on, and is not waited for any longer.
    if (! process.waitForProcessToFinish (waitMs))
        return true;
    // Reached only when the program ended within waitMs.
    return process.getExitCode() == 0;
}

bool openWithDefaultApp (juce::String const& target)
{
    // The target is one argument of its own, so the spaces in the manual's folder do not split it.
    // The caller may be held up for 300 ms.
    return launches ({ "xdg-open", target }, 300);
}
} // namespace vandle::help
