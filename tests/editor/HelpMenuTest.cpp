#include "editor/HelpMenu.h"

#include "editor/VandleEditor.h"
#include "support/ScopedConfigHome.h"
#include "uikit/Prefs.h"
#include "uikit/UiTest.h"

#include <gtest/gtest.h>

#include <memory>

namespace help = vandle::help;

namespace
{
// One line of a built menu, as a user sees it.
struct Line
{
    int id;
    juce::String text;
    bool enabled, ticked, header, separator;
    int depth; // 1 inside the window-size sub-menu
};

std::vector<Line> linesOf (juce::PopupMenu const& menu, int depth = 0)
{
    std::vector<Line> out;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        auto const& item = it.getItem();
        out.push_back ({ item.itemID, item.text, item.isEnabled, item.isTicked, item.isSectionHeader, item.isSeparator, depth });
        if (item.subMenu != nullptr)
            for (auto const& line : linesOf (*item.subMenu, depth + 1))
                out.push_back (line);
    }
    return out;
}

// The editor with the menu seam answered by the test: the last menu shown and its callback.
struct MenuCatcher
{
    explicit MenuCatcher (VandleEditor& editor)
    {
        editor.showMenu = [this] (juce::PopupMenu menu, juce::PopupMenu::Options const&, std::function<void (int)> done) {
            lines = linesOf (menu);
            callback = std::move (done);
        };
        editor.openDocument = [this] (juce::String const& target) {
            opened.add (target);
            return true;
        };
    }

    bool ticked (int id) const
    {
        for (auto const& line : lines)
            if (line.id == id)
                return line.ticked;
        ADD_FAILURE() << "no item " << id;
        return false;
    }

    std::vector<Line> lines;
    std::function<void (int)> callback;
    juce::StringArray opened;
};
} // namespace

TEST (HelpMenu, BuildDateFromTheCompilerDate)
{
    const struct
    {
        const char* text;
        const char* expected;
    } cases[] = {
        { "Dec 18 2026", "2026-12-18" },
        { "Jan  5 2027", "2027-01-05" }, // the day is padded with a space
        { "Xyz 30 2020", "2020-00-30" }, // an unknown month reads 00
        { "", "0000-00-00" },
    };
    for (auto const& c : cases)
        EXPECT_EQ (help::buildDate (c.text), juce::String (c.expected)) << c.text;
    const auto today = help::thisBuildDate();
    EXPECT_EQ (today.length(), 10);
    EXPECT_FALSE (today.contains ("-00"));
}

// The full window's menu top to bottom; the small window's has no window sizes.
TEST (HelpMenu, ItemsOfTheFullAndTheSmallWindow)
{
    help::Situation s;
    s.tooltipsOn = true;
    s.atSavedSize = true;
    s.buildDate = "2026-12-18";
    const auto full = linesOf (help::build (help::items (s)));
    const std::vector<Line> expected = {
        { 0, juce::String::fromUTF8 ("TAVRIN 1.0.1 \xe2\x80\x94 Mix Meter & Reference Analyzer"), true, false, true, false, 0 },
        { 90, "User manual (PDF)", true, false, false, false, 0 },
        { 0, {}, true, false, false, true, 0 },
        { 1, "Show tooltips", true, true, false, false, 0 },
        { 0, "Window size", true, false, false, false, 0 },
        { help::defaultSizeId, "Default size", true, false, false, false, 1 },
        { help::saveSizeId, "Save current size as default", true, true, false, false, 1 },
        { 0, {}, true, false, false, true, 0 },
        { 0x7FFF0101, juce::String::fromUTF8 ("Version 1.0.1 \xc2\xb7 2026-12-18"), false, false, false, false, 0 },
    };
    ASSERT_EQ (full.size(), expected.size());
    for (size_t i = 0; i < full.size(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (full[i].id, expected[i].id);
        EXPECT_EQ (full[i].text, expected[i].text);
        EXPECT_EQ (full[i].enabled, expected[i].enabled);
        EXPECT_EQ (full[i].ticked, expected[i].ticked);
        EXPECT_EQ (full[i].header, expected[i].header);
        EXPECT_EQ (full[i].separator, expected[i].separator);
        EXPECT_EQ (full[i].depth, expected[i].depth);
    }

    s.mini = true;
    s.tooltipsOn = false;
    for (auto const& line : linesOf (help::build (help::items (s))))
    {
        EXPECT_NE (line.text, "Window size");
        EXPECT_EQ (line.depth, 0);
        if (line.id == help::tooltipsId)
        {
            EXPECT_FALSE (line.ticked);
        }
    }
}

TEST (HelpMenu, ManualOpensLocallyOnlyWhenItIsAFile)
{
    juce::TemporaryFile file, folder;
    ASSERT_TRUE (file.getFile().replaceWithText ("%PDF"));
    ASSERT_TRUE (folder.getFile().createDirectory());
    EXPECT_EQ (help::manualTarget (file.getFile()), file.getFile().getFullPathName());
    EXPECT_EQ (help::manualTarget (folder.getFile()), help::webManual());
    EXPECT_EQ (help::manualTarget (juce::File ("/nonexistent/Tavrin-Manual.pdf")), help::webManual());
    EXPECT_EQ (help::manualName(), "Tavrin-Manual.pdf");
    EXPECT_TRUE (help::webManual().endsWith ("/Tavrin-Manual.pdf"));
    EXPECT_EQ (help::localManual().getFullPathName(), "/Library/Application Support/Oltrane DSP/Manuals/Tavrin-Manual.pdf");
}

// The manual falls back to the web when opening the local copy visibly fails.
TEST (HelpMenu, LaunchFailsOnlyWhenTheProgramVisiblyFails)
{
    const struct
    {
        juce::StringArray command;
        bool launched;
    } cases[] = {
        { { "true" }, true },
        { { "false" }, false },                 // an opener with no handler exits with an error
        { { "tavrin-no-such-program" }, false }, // no opener at all
        { { "sleep", "2" }, true },              // a viewer still open after the wait
        { {}, false },
    };
    for (auto const& c : cases)
        EXPECT_EQ (help::launches (c.command, 1000), c.launched) << c.command.joinIntoString (" ");
}

// Each result does what its item says; the menu shown next reflects it.
TEST (HelpMenu, ActionsOfEachItem)
{
    uitest::needGui();
    testing_support::ScopedConfigHome config;
    VandleProcessor p;
    VandleEditor editor (p);
    MenuCatcher menu (editor);

    editor.fullBar.help.triggerClick();
    uitest::pumpMessages();
    ASSERT_TRUE ((bool) menu.callback);
    EXPECT_TRUE (menu.ticked (help::tooltipsId));

    menu.callback (help::tooltipsId);
    EXPECT_EQ (editor.tooltipWindow, nullptr);
    EXPECT_EQ (oltrane::surface::Prefs::getInt ("Tavrin", "tooltips", -1), 0);
    editor.showHelp();
    EXPECT_FALSE (menu.ticked (help::tooltipsId));
    menu.callback (help::tooltipsId);
    EXPECT_NE (editor.tooltipWindow, nullptr);

    // The manual: no local copy on this system, so the web address.
    menu.callback (help::manualId);
    EXPECT_EQ (menu.opened, juce::StringArray { help::webManual() });

    // A local copy opens from disk; when that fails, the web address.
    juce::TemporaryFile local;
    ASSERT_TRUE (local.getFile().replaceWithText ("%PDF"));
    editor.manual = local.getFile();
    menu.opened.clear();
    menu.callback (help::manualId);
    EXPECT_EQ (menu.opened, juce::StringArray { local.getFile().getFullPathName() });
    editor.openDocument = [&menu] (juce::String const& target) {
        menu.opened.add (target);
        return false;
    };
    menu.opened.clear();
    menu.callback (help::manualId);
    EXPECT_EQ (menu.opened, (juce::StringArray { local.getFile().getFullPathName(), help::webManual() }));
    menu.opened.clear();

    // Default size, then saving another size as the default.
    editor.setSize (1300, 900);
    editor.showHelp();
    EXPECT_FALSE (menu.ticked (help::defaultSizeId));
    menu.callback (help::defaultSizeId);
    const auto [w, h] = oltrane::screenDefaultSize (editor.windowSize, editor.windowSize.usableScreen());
    EXPECT_EQ (editor.getWidth(), w);
    EXPECT_EQ (editor.getHeight(), h);
    editor.showHelp();
    EXPECT_TRUE (menu.ticked (help::defaultSizeId));
    EXPECT_FALSE (menu.ticked (help::saveSizeId));

    editor.setSize (1200, 880);
    menu.callback (help::saveSizeId);
    EXPECT_EQ (oltrane::surface::Prefs::getInt ("Tavrin", "windowWidth", 0), 1200);
    EXPECT_EQ (oltrane::surface::Prefs::getInt ("Tavrin", "windowHeight", 0), 880);
    EXPECT_EQ (editor.getWidth(), 1200); // the window itself does not change
    editor.showHelp();
    EXPECT_TRUE (menu.ticked (help::saveSizeId));
    editor.setSize (1210, 880);
    editor.showHelp();
    EXPECT_FALSE (menu.ticked (help::saveSizeId));

    // Dismissed, disabled or unknown results change nothing.
    for (int result : { 0, (int) help::versionId, 12345 })
        menu.callback (result);
    EXPECT_EQ (editor.getWidth(), 1210);
    EXPECT_NE (editor.tooltipWindow, nullptr);
    EXPECT_TRUE (menu.opened.isEmpty());

    // In the small window the menu hangs from the small bar and has no sizes.
    editor.setMini (true);
    editor.miniBar.help.triggerClick();
    uitest::pumpMessages();
    for (auto const& line : menu.lines)
        EXPECT_NE (line.id, (int) help::defaultSizeId);
}

// A menu still open when the window closes leads to nothing when it is finally answered.
TEST (HelpMenu, AnswerAfterTheWindowClosedDoesNothing)
{
    uitest::needGui();
    testing_support::ScopedConfigHome config;
    VandleProcessor p;
    auto editor = std::make_unique<VandleEditor> (p);
    MenuCatcher menu (*editor);
    editor->showHelp();
    ASSERT_TRUE ((bool) menu.callback);
    editor.reset();

    for (int result : { (int) help::tooltipsId, (int) help::saveSizeId, (int) help::defaultSizeId, (int) help::manualId })
        menu.callback (result);
    EXPECT_EQ (oltrane::surface::Prefs::getInt ("Tavrin", "tooltips", -1), 1);
    EXPECT_EQ (oltrane::surface::Prefs::getInt ("Tavrin", "windowWidth", -1), -1);
    EXPECT_TRUE (menu.opened.isEmpty());
}
