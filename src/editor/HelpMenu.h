#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace vandle::help
{
/** The menu's results. The high identifiers keep clear of anything a host might add. */
enum Id : int
{
    dismissed = 0,
    tooltipsId = 1,
    manualId = 90,
    versionId = 0x7FFF0101,
    defaultSizeId = 0x7FFF0201,
    saveSizeId = 0x7FFF0202,
};

/** What the menu shows depends on. */
struct Situation
{
    bool tooltipsOn = true;
    bool mini = false;        // the small window is shown: no window sizes
    bool atDefaultSize = false; // the window has the screen's default size
    bool atSavedSize = false;   // a default was saved and the window has exactly that size
    juce::String buildDate;     // "2026-12-18"
};

/** One line of the menu. Lines with inSizeMenu set go into the "Window size" sub-menu. */
struct Item
{
    enum class Kind { header, item, separator };
    Kind kind = Kind::item;
    int id = 0;
    juce::String text;
    bool enabled = true;
    bool ticked = false;
    bool inSizeMenu = false;
};

/** The menu's lines, top to bottom. */
std::vector<Item> items (Situation const&);

/** The menu the items make, the size lines gathered under "Window size". */
juce::PopupMenu build (std::vector<Item> const&);

/** A compiler date text ("Dec 18 2026", the day padded with a space) as "2026-12-18"; an
    unknown month reads "00". */
juce::String buildDate (const char* dateText);

/** The build date of this program. */
juce::String thisBuildDate();

/** The manual's file name: the product name without spaces, then "-Manual.pdf". */
juce::String manualName();

/** Where the installer puts the manual. */
juce::File localManual();

/** The manual on the maker's site, for when the local one is missing. */
juce::String webManual();

/** The local manual when it is a file there, else the web address. */
juce::String manualTarget (juce::File const& local);

/** Runs command (no shell) and gives it waitMs to fail: false when it cannot start or exits
    with an error within that time; a command still running then counts as a success. */
bool launches (juce::StringArray const& command, int waitMs);

/** Opens a document or address with the desktop's default application (xdg-open, given the
    target as an argument, never through a shell). False when that visibly failed. */
bool openWithDefaultApp (juce::String const& target);
} // namespace vandle::help
