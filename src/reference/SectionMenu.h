#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** The pop-up list under a section chip: the seven section names, to rename the section, and
    REMOVE SECTION. It only draws, follows the row under the mouse and reports a pick; its owner
    places it, shows it and acts on the pick. */
class SectionMenu : public juce::Component
{
public:
    static constexpr int width = 180, height = 231, rowHeight = 26;

    /** A row: y of its top, and the index of its name in ReferenceParts::names (-1 for
        REMOVE SECTION). */
    struct Row
    {
        int top = 0;
        int item = 0;
    };

    SectionMenu();
    ~SectionMenu() override;

    void mouseMove (juce::MouseEvent const&) override;
    void mouseExit (juce::MouseEvent const&) override;
    void mouseUp (juce::MouseEvent const&) override;
    void paint (juce::Graphics&) override;

    /** The eight rows the owner builds: the names 26 units apart from 6, then REMOVE SECTION
        after an 11-unit gap at 199. */
    static std::vector<Row> standardRows();

    /** The row under y, or nullptr in a gap, above the first or below the last row. */
    const Row* rowAt (int y) const noexcept;

    juce::String current;                          // the name of the section it opened for, drawn amber
    std::function<void (juce::String)> onPick;     // a name was picked
    std::function<void()> onRemove;                // REMOVE SECTION
    std::function<void()> onClose;                 // after a pick or a removal
    std::vector<Row> rows;
    int hover = -1;                                // top of the row under the mouse, -1 for none

private:
    JUCE_DECLARE_NON_COPYABLE (SectionMenu)
};
