#pragma once

#include "analysis/Reading.h"
#include "reference/ReferenceStrip.h"
#include "reference/SectionMenu.h"
#include "reference/TonePanel.h"
#include "uikit/Button.h"
#include "uikit/Segments.h"
#include "uikit/Shade.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <vector>

class VandleProcessor;

/** The REFERENCE tab: the reference slots and the earlier mix, the strip of the selected song,
    what is heard, MATCH, and the tone comparison. The editor's tick writes the data members
    below and calls the refresh functions; the panel's own clicks go to the processor. */
class ReferencePanel : public juce::Component
{
public:
    explicit ReferencePanel (VandleProcessor&);
    ~ReferencePanel() override;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

    /** Where the panel's children go in a w x h panel. */
    struct Layout
    {
        juce::Rectangle<int> strip, tone, sources, remember, listening, louder, quieter, startMode, loop, shade,
            loadSong;
    };
    /** The layout for rows whose cells want these widths (each row's own Segments::widths):
        the band is 61 high while empty, else 174 with the strip; the tone panel takes the rest
        below a 12-unit gap. Sizes never go below 0. */
    static Layout layoutFor (int w, int h, bool nothingToCompare, std::vector<float> const& sourceWidths,
                             std::vector<float> const& listeningWidths, std::vector<float> const& startWidths,
                             std::vector<float> const& loopWidths);

    /** Sets or clears the tooltips of the panel's controls and the strip's buttons; the slot
        cells and the third listening cell are the tick's. */
    void setTooltips (bool on);

    /** Height of the header well the cached layer draws: short while there is nothing to
        compare (just the slots and the drop hint), tall with a song's strip. */
    static float headerHeight (bool nothingToCompare) noexcept { return nothingToCompare ? 61.0f : 174.0f; }

    /** Keeps a YOU / TRY / comparison row in step with what the audio thread plays and with
        what can be heard now. canTry: the tone comparison is valid; canCompare: something to
        compare with exists. Sets toggles without notification, never on the click. */
    static void showSources (face::Segments& row, VandleProcessor const& processor, bool canTry,
                             bool canCompare, bool tooltips);

    TonePanel tone;
    ReferenceStrip strip;
    std::function<void()> onChoose;      // LOAD SONG
    std::function<void()> onLocate;      // the strip's LOCATE
    std::function<void()> onFixedChange; // the tab's cached layer must be drawn again
    bool tooltips = true;
    std::array<bool, 4> lost {};         // per slot: its song file is not there
    bool empty = true;                   // nothing to compare
    int menuSection = -1;
    VandleProcessor& processor;
    juce::String matchText;              // MATCH, e.g. "+1.5 dB"; empty while nothing is compared
    face::Segments sources;              // "1" .. "4", "EARLIER"
    face::Segments listening;            // "YOU", "TRY", "BEFORE" or "REF"
    face::Button remember, loadSong, quieter, louder;
    face::Segments startMode, loop;
    face::Shade shade;                   // catches a click outside the section menu
    SectionMenu menu;                    // names or removes the section it opened for
    Reading reading {};                  // the editor's reading, copied at every upkeep

    /** Opens the section menu under a chip of the strip (corner in the strip's coordinates)
        for section k of the selected song; nothing unless the slot wants a song with it. */
    void openSectionMenu (int k, juce::Rectangle<int> corner);
    /** Hides the section menu and the shade behind it. */
    void closeSectionMenu();

private:
    // The song and state the menu opened on: a pick acts only while they still hold, so a slot
    // chosen or a state restored meanwhile is never renamed by an old menu.
    struct MenuTarget
    {
        int slot = -1;
        juce::File file;
        int stateRevision = -1;
        juce::String name;
    };
    MenuTarget menuTarget;

    void wireSectionMenu();
    /** The selected slot's parts with section menuSection, when the menu's target still holds. */
    ReferenceParts* menuParts();
    void renameSection (juce::String const& name);
    void removeSection();
    void visibilityChanged() override;

    JUCE_DECLARE_NON_COPYABLE (ReferencePanel)
};
