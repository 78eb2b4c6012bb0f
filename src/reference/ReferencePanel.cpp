/*
 * Places, wires and paints the controls for comparing the mix with a song or an earlier mix. Click
 * handlers pass requests to the processor or to onChoose and onLocate, while lit cells are set
 * through showSources() from what is heard. Geometry comes from the static layoutFor(), applied by
 * resized(); paint() reads the children's bounds to place its captions, so layout has to run
 * first. The section menu records what it opened on, and renaming or removing goes through
 * menuParts(), which checks that record against the bank before an edit.
 */
#include "reference/ReferencePanel.h"

#include "core/PluginProcessor.h"
#include "reference/StripGeometry.h"
#include "uikit/Drawing.h"
#include "uikit/HouseFonts.h"
#include "uikit/Rounding.h"

#include <algorithm>
#include <numeric>

namespace
{
// A row's width: its cells' preferred widths inside a 1-unit border each side.
int rowWidth (std::vector<float> const& widths)
{
    if (widths.empty())
        return 2;
    // Two cells of 44 give 2 + 88 = 90. Starting the sum at 0.0 keeps it in double, so fractions
    // survive until the one rounding at the end.
    return oltrane::roundHalfAway (2.0 + std::accumulate (widths.begin(), widths.end(), 0.0));
}

juce::Rectangle<int> sized (int x, int y, int w, int h)
{
    // Only the size is clamped: in a narrow panel x may still go negative, since the right-hand
    // group is placed back from the right edge.
    return { x, y, std::max (0, w), std::max (0, h) };
}
} // namespace

ReferencePanel::ReferencePanel (VandleProcessor& p)
    : tone (p), strip (p), processor (p),
      sources ({ "1", "2", "3", "4", "EARLIER" }, 11.0f, 11.0f, 1.5f, {}),
      listening ({ "YOU", "TRY", "BEFORE" }, 13.0f, 13.0f, 1.5f, {}),
      remember ("REMEMBER", face::Button::Look::raised),
      loadSong ("LOAD SONG", face::Button::Look::plain),
      quieter (juce::String::charToString (0x2212), face::Button::Look::symbol, 11.0f, 0.0f),
      louder ("+", face::Button::Look::symbol, 11.0f, 0.0f),
      startMode ({ "", "" }, 0.0f, 11.0f, 0.0f, { face::Button::Icon::fromStart, face::Button::Icon::resume }),
      loop ({ "" }, 0.0f, 11.0f, 0.0f, { face::Button::Icon::loop })
{
    // Icon cells all want the same room, whatever the icon's own width.
    std::fill (startMode.widths.begin(), startMode.widths.end(), 44.0f);
    std::fill (loop.widths.begin(), loop.widths.end(), 44.0f);

    for (auto* c : std::initializer_list<juce::Component*> { &tone, &strip, &sources, &remember, &quieter, &louder,
                                                               &listening })
        addAndMakeVisible (c);
    // These start hidden. resized() shows LOAD SONG while nothing is there to compare, and paint()
    // looks at startMode's visibility before it draws the caption over the playback switches.
    for (auto* c : std::initializer_list<juce::Component*> { &loadSong, &startMode, &loop })
        addChildComponent (c);

    // The handlers only ask; the tick lights every toggle from what the processor then holds.
    startMode.onChange = [this] (int i) { processor.listeningState().setReferenceStart (i); };
    // The row has a single cell, so its index says nothing; the new value is the opposite of what
    // the processor holds at the click.
    loop.onChange = [this] (int) { processor.listeningState().setReferenceLoop (! processor.listeningState().referenceLoop()); };
    // The callback is tested at click time, so it may be assigned after construction or left
    // unset.
    loadSong.onClick = [this]
    {
        if (onChoose)
            onChoose();
    };
    strip.onLocate = [this]
    {
        if (onLocate)
            onLocate();
    };
    sources.onChange = [this] (int i)
    {
        // A new comparison stops a place or a release preview being heard.
        processor.listeningState().dropPlace();
        processor.releaseWanted.reset();
        if (i == 4)
        {
            // Stores true only when an earlier mix exists. Choosing this cell without one leaves
            // the comparison on the selected slot.
            processor.againstEarlier.exchange (processor.earlier != nullptr);
        }
        else if (i >= 0 && i < ReferenceBank::numSlots)
        {
            // Leaving the earlier mix comes with every slot choice, or the strip would go on
            // showing that mix: its selectedReference() is null while the flag is set.
            processor.againstEarlier.exchange (false);
            processor.bank.select (i);
        }
    };
    remember.onClick = [this] { processor.rememberMix(); };
    listening.onChange = [this] (int i)
    {
        // The cast needs the cells in the same order as the values of vandle::Source.
        // showSources() leans on the same match when it compares heardSource() with a cell index.
        if (i >= 0 && i <= 2)
            processor.listenTo ((vandle::Source) i);
    };
    quieter.onClick = [this] { processor.nudgeMatch (-0.5); };
    louder.onClick = [this] { processor.nudgeMatch (0.5); };
    // Last, so the shade and the menu lie above every other child.
    wireSectionMenu();
}

ReferencePanel::~ReferencePanel() = default;

// Works from its arguments alone, without touching a component. One group is placed from the left
// edge, one from the right edge, and the playback switches take the middle of what lies between.
ReferencePanel::Layout ReferencePanel::layoutFor (int w, int h, bool nothingToCompare, std::vector<float> const& sourceWidths,
                                                  std::vector<float> const& listeningWidths,
                                                  std::vector<float> const& startWidths,
                                                  std::vector<float> const& loopWidths)
{
    Layout l;
    w = std::max (w, 0);
    h = std::max (h, 0);
    // At h = 500 with a song, top is 174, the gap 12, and the tone panel starts at 186 with height
    // 314. At h = 40 top is 40, so both the gap and the tone panel shrink to 0.
    const int top = std::min (h, nothingToCompare ? 61 : 174);
    const int rest = h - top;
    // 61 + 113 = 174, so the strip ends where the tall band does. It gets this place while empty
    // too; resized() hides it then.
    l.strip = sized (1, 61, w - 2, 113);
    const int gap = std::min (12, rest);
    l.tone = sized (0, top + gap, w, rest - gap);

    const int s = rowWidth (sourceWidths);
    l.sources = sized (15, 15, s, 32);
    l.remember = sized (l.sources.getRight() + 18, 8, 94, 46);
    const int lw = rowWidth (listeningWidths);
    l.listening = sized (w - 15 - lw, 8, lw, 46);
    l.louder = sized (l.listening.getX() - 39, 27, 21, 21);
    // 89 less the button's own 21 leaves 68 units between the two buttons, where paint() centres
    // the MATCH figure.
    l.quieter = sized (l.louder.getX() - 89, 27, 21, 21);

    // The playback switches sit centred between REMEMBER and MATCH (integer halves, as laid out).
    const int a = rowWidth (startWidths), b = rowWidth (loopWidths);
    // With rows of 90 and 46 the total is 142. If REMEMBER ends at 400 and the quieter button
    // starts at 701, left is 550 - 71 = 479.
    const int total = a + 6 + b;
    const int left = (l.remember.getRight() + l.quieter.getX()) / 2 - total / 2;
    l.startMode = sized (left, l.louder.getY() - 1, a, l.louder.getHeight() + 2);
    l.loop = sized (l.startMode.getRight() + 6, l.louder.getY() - 1, b, l.louder.getHeight() + 2);
    l.shade = sized (0, 0, w, h);
    l.loadSong = sized (w - 108, 16, 93, 28);
    return l;
}

void ReferencePanel::resized()
{
    const auto l = layoutFor (getWidth(), getHeight(), empty, sources.widths, listening.widths, startMode.widths,
                              loop.widths);
    // Visibility follows the empty flag here, so a change of that flag shows once resized() has
    // run again.
    strip.setVisible (! empty);
    strip.setBounds (l.strip);
    tone.setBounds (l.tone);
    sources.setBounds (l.sources);
    remember.setBounds (l.remember);
    listening.setBounds (l.listening);
    louder.setBounds (l.louder);
    quieter.setBounds (l.quieter);
    startMode.setBounds (l.startMode);
    loop.setBounds (l.loop);
    shade.setBounds (l.shade);
    loadSong.setVisible (empty);
    loadSong.setBounds (l.loadSong);
}

void ReferencePanel::paint (juce::Graphics& g)
{
    if (empty)
        face::textAt (g, "Drop a song to compare", (float) loadSong.getX() - 16.0f,
                      (float) loadSong.getY() + (float) loadSong.getHeight() * 0.5f + 5.5f, face::ink,
                      oltrane::ui::sansFont (14.0f), juce::Justification::right, 0.0f);

    // An empty figure means nothing is compared, so both captions are left out along with it.
    if (matchText.isEmpty())
        return;
    const auto caption = oltrane::ui::sansFont (11.0f);
    const float qr = (float) quieter.getRight(), lx = (float) louder.getX();
    // With the 68-unit gap this gives qr - 22 + 56 = qr + 34, the same centre as the figure drawn
    // below.
    face::textAt (g, "MATCH", qr - 22.0f + std::max (0.0f, lx - qr + 44.0f) * 0.5f, 22.5f, face::dim, caption,
                  juce::Justification::horizontallyCentred, 1.3f);
    if (startMode.isVisible())
    {
        // The caption centres over both switches together, or over the one that has room when the
        // other's bounds are empty.
        auto over = startMode.getBounds();
        if (over.isEmpty())
            over = loop.getBounds();
        else if (! loop.getBounds().isEmpty())
            over = over.getUnion (loop.getBounds());
        face::textAt (g, "REF PLAYBACK", (float) over.getCentreX(), 22.5f, face::dim, caption,
                      juce::Justification::horizontallyCentred, 1.3f);
    }
    face::textAt (g, matchText, qr + (lx - qr) * 0.5f,
                  (float) quieter.getY() + (float) (louder.getBottom() - quieter.getY()) * 0.5f + 4.5f, face::ink,
                  oltrane::ui::monoFont (13.0f), juce::Justification::horizontallyCentred, 0.0f);
}

// The dots mark slots whose file is gone. They are drawn after the children because the cells
// would otherwise cover them.
void ReferencePanel::paintOverChildren (juce::Graphics& g)
{
    g.setColour (face::over);
    // Stops at the four song slots, the size of lost; the EARLIER cell has no flag.
    for (int i = 0; i < 4 && i < sources.buttons.size(); ++i)
    {
        if (! lost[(size_t) i])
            continue;
        // Button bounds are relative to their row, so they are converted to the panel first. The
        // 6-unit dot then sits 4 units in from the cell's top and right edges.
        const auto cell = getLocalArea (&sources, sources.buttons[i]->getBounds()).toFloat();
        g.fillEllipse (cell.getRight() - 10.0f, cell.getY() + 4.0f, 6.0f, 6.0f);
    }
}

void ReferencePanel::setTooltips (bool on)
{
    // The controls' texts come from the editor's one table; the panel keeps only the flags
    // for the tips it makes itself (the strip's chips, the comparison row).
    tooltips = on;
    strip.tooltips = on;
}

void ReferencePanel::showSources (face::Segments& row, VandleProcessor const& processor, bool canTry,
                                  bool canCompare, bool tooltips)
{
    if (row.buttons.size() < 3)
        return;

    // The processor's state is read once up front, so the toggles, label, enabling and tooltip of
    // one call agree with each other.
    const bool playing = processor.playing();
    const bool live = processor.live();
    const bool earlier = processor.againstEarlier.load();
    const int heard = processor.heardSource();
    // A stopped host plays no reference here: the strip's own play button does.
    const bool stoppedOnReference = ! playing && ! earlier;

    for (int i = 0; i < 3; ++i)
        row.buttons[i]->setToggleState (i == heard, juce::dontSendNotification);

    auto& third = *row.buttons[2];
    const juce::String label = earlier ? "BEFORE" : "REF";
    // This may run at every tick, so the text is set and the cell repainted only when the label
    // differs.
    if (third.getButtonText() != label)
    {
        third.setButtonText (label);
        third.repaint();
    }

    row.buttons[0]->setEnabled (true);
    // TRY needs the host playing. The third cell needs a live processor, and also a playing host
    // unless the earlier mix is compared: stopped on a song it is disabled, stopped on the earlier
    // mix it can stay enabled.
    row.buttons[1]->setEnabled (canTry && playing);
    third.setEnabled (canCompare && live && ! stoppedOnReference);

    if (! tooltips)
        third.setTooltip ({});
    else if (canCompare && stoppedOnReference)
        third.setTooltip ("Play your DAW to hear the reference here. Stopped, listen with the play button on its row");
    else
        third.setTooltip ("What you compare with, at the loudness of your mix. Never printed");
}

//==============================================================================
void ReferencePanel::wireSectionMenu()
{
    menu.rows = SectionMenu::standardRows();
    menu.setSize (SectionMenu::width, SectionMenu::height);
    // Added in this order so the menu lies above the shade that catches clicks outside it.
    addChildComponent (shade);
    addChildComponent (menu);
    strip.onSectionMenu = [this] (int k, juce::Rectangle<int> corner) { openSectionMenu (k, corner); };
    menu.onPick = [this] (juce::String name) { renameSection (name); };
    menu.onRemove = [this] { removeSection(); };
    menu.onClose = [this] { closeSectionMenu(); };
    shade.onClick = [this] { closeSectionMenu(); };
}

void ReferencePanel::openSectionMenu (int k, juce::Rectangle<int> corner)
{
    auto& bank = processor.bank;
    // The selection is checked before it indexes the bank's arrays.
    if (bank.selected < 0 || bank.selected >= ReferenceBank::numSlots)
        return;
    const auto& wanted = bank.wanted[(size_t) bank.selected];
    if (! wanted.has_value() || k < 0 || k >= (int) wanted->parts.sections.size())
        return;
    menuSection = k;
    menu.current = wanted->parts.sections[(size_t) k].name;
    // Copies menu.current, so that must be set first. menuParts() later compares all four values
    // with the bank and the processor.
    menuTarget = { bank.selected, wanted->file, processor.stateRevision, menu.current };

    // The corner arrives in the strip's coordinates. The menu's right edge lines up with the
    // corner's, 6 units below it, and is pushed right where its left edge would pass x = 0.
    const auto chip = getLocalArea (&strip, corner);
    menu.setTopLeftPosition (std::max (0, chip.getRight() - SectionMenu::width), chip.getBottom() + 6);
    shade.setBounds (getLocalBounds());
    shade.setVisible (true);
    menu.setVisible (true);
    // Shade first, then menu, or the shade would take the clicks meant for the menu. Passing false
    // leaves the keyboard focus alone.
    shade.toFront (false);
    menu.toFront (false);
}

void ReferencePanel::closeSectionMenu()
{
    // Hiding clears neither menuSection nor menuTarget; they hold until the next opening.
    menu.setVisible (false);
    shade.setVisible (false);
}

// The pointer leads into the bank's own data, so it is for immediate use. Null means the slot,
// file, state revision or section no longer matches, and the callers then do nothing.
ReferenceParts* ReferencePanel::menuParts()
{
    auto& bank = processor.bank;
    if (bank.selected != menuTarget.slot || processor.stateRevision != menuTarget.stateRevision
        || bank.selected < 0 || bank.selected >= ReferenceBank::numSlots)
        return nullptr;
    auto& wanted = bank.wanted[(size_t) bank.selected];
    // The index alone is not enough: if section 2 was opened as "Chorus" and index 2 now holds
    // "Bridge", the names differ and the pick is dropped.
    if (! wanted.has_value() || wanted->file != menuTarget.file || menuSection < 0
        || menuSection >= (int) wanted->parts.sections.size()
        || wanted->parts.sections[(size_t) menuSection].name != menuTarget.name)
        return nullptr;
    return &wanted->parts;
}

void ReferencePanel::renameSection (juce::String const& name)
{
    if (const auto* parts = menuParts())
    {
        // The edit is made on a copy and handed over through setParts(), not written into the
        // bank's data in place. strip.update() then reads the bank again without waiting for the
        // next tick.
        auto copy = *parts;
        vandle::strip::renameSection (copy, menuSection, name);
        processor.bank.setParts (processor.bank.selected, std::move (copy));
        strip.update();
    }
}

void ReferencePanel::removeSection()
{
    if (const auto* parts = menuParts())
    {
        auto copy = *parts;
        vandle::strip::removeSection (copy, menuSection);
        processor.bank.setParts (processor.bank.selected, std::move (copy));
        strip.update();
    }
}

void ReferencePanel::visibilityChanged()
{
    // A menu left open over a hidden tab would act on whatever is selected when it comes back.
    if (! isVisible())
        closeSectionMenu();
}
