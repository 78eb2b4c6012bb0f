/*
 * Runs the plugin's window: a full canvas with four tabs and a small canvas with the main figures,
 * one of them visible at a time. Clicks ask the processor for a change, and timerCallback reads
 * back what is really heard and sets buttons, panels and figures from that. The stored view in the
 * processor says which tab and which window show, so painting, resizing and the tick all branch on
 * it. Fixed backgrounds are cached per tab in layers; whatever changes one must call emptyLayer,
 * and preDrawLayer fills hidden ones ahead of time. The timer starts only after layout, view and
 * window mode are set.
 */
#include "editor/VandleEditor.h"

#include "core/LoudnessTarget.h"
#include "editor/Layers.h"
#include "editor/ProblemScan.h"
#include "editor/ReferenceFiles.h"
#include "editor/TabResults.h"
#include "reference/ReferenceUpkeep.h"
#include "uikit/Drawing.h"
#include "uikit/HouseFonts.h"
#include "uikit/Palette.h"
#include "uikit/Prefs.h"
#include "uikit/Rounding.h"

#include <algorithm>
#include <cmath>

namespace
{
// All in ticks of the 60 Hz timer: 6 ticks are about a tenth of a second, 15 a quarter and 60 a
// whole second.
constexpr int scanPeriodChecking = 15, scanPeriod = 60, resultsPeriod = 6, miniRepaintPeriod = 6, referencePeriod = 15,
              releasePeriod = 6;

// The bank's change callback as a named type, so the destructor can tell whether the callback
// the bank holds is still this editor's: a host may open a new editor before deleting the old.
struct BankRepaint
{
    // Not owned. The editor's destructor takes the callback out of the bank before this pointer
    // would dangle.
    VandleEditor* editor = nullptr;
    void operator()() const { editor->fullCanvas.repaint(); }
};

// The width a text button needs: its tracked label plus its margins.
int buttonWidth (face::Button const& b)
{
    // Tracking adds 1.3 units per letter, the same value the buttons are built with. For MINI that
    // is 4 x 1.3 = 5.2, plus 28 for the margins, on top of the glyph widths.
    const auto text = b.getButtonText();
    const float w = oltrane::ui::sansFont (11.0f).getStringWidthFloat (text) + 1.3f * (float) text.length() + 26.0f + 2.0f;
    return oltrane::roundHalfEven (w);
}

face::Segments segments (juce::StringArray const& labels, float margin, float tracking)
{
    return face::Segments (labels, margin, 11.0f, tracking, {});
}

// Loudness at or below -70 LUFS reads as not measured.
juce::String loudnessText (double lufs)
{
    // NaN and minus infinity already fail the comparison; the finite test also turns plus infinity
    // into the dash.
    return std::isfinite (lufs) && lufs > -70.0 ? face::number (lufs, 1) : juce::String ("-");
}

bool overlaps (juce::Rectangle<int> clip, juce::Rectangle<float> area)
{
    // An empty clip or area counts as no overlap, so paintFull skips the listening row while that
    // row has no size.
    return clip.getWidth() > 0 && clip.getHeight() > 0 && area.getWidth() > 0.0f && area.getHeight() > 0.0f
        && clip.toFloat().intersects (area);
}
} // namespace

face::Segments VandleEditor::deviceChoices (float tracking)
{
    using Icon = face::Button::Icon;
    // Labels and icons pair up by position, and a cell's index is cast to vandle::Device when it
    // is clicked. A new device therefore needs the same place in the labels, the icons, the enum
    // and the tooltip list.
    return face::Segments ({ "MY ROOM", "PHONE", "DESK", "CAR" }, 13.0f, 11.0f, tracking,
                           { Icon::room, Icon::phone, Icon::desk, Icon::car });
}

// The order of the setup matters: callbacks first, then the bounds, then the stored tab, tooltips
// and window mode, then one tick by hand, and the timer last. The device cells are widened before
// layoutFull, which measures that row.
VandleEditor::VandleEditor (VandleProcessor& p)
    : juce::AudioProcessorEditor (p),
      proc (p),
      fullBar ("TAVRIN", "MIX METER & REFERENCE ANALYZER"),
      miniBar ("TAVRIN", "MIX METER & REFERENCE ANALYZER"),
      tabs ({ "METERS", "CHECK", "REFERENCE", "RELEASE" }),
      metersPanel (p),
      checkPanel (p),
      referencePanel (p),
      releasePanel (p),
      modeRow (segments ({ "STEREO", "MONO", "SIDE", "LEFT", "RIGHT" }, 6.0f, 0.7f)),
      deviceRow (deviceChoices (0.7f)),
      miniDeviceRow (deviceChoices (0.8f)),
      miniSourceRow (segments ({ "YOU", "TRY", "BEFORE" }, 6.0f, 0.8f)),
      resetButton ("RESET", face::Button::Look::plain, 11.0f, 1.3f),
      miniButton ("MINI", face::Button::Look::plain, 11.0f, 1.3f),
      offButton ("OFF", face::Button::Look::plain, 11.0f, 1.3f),
      miniResetButton ("RESET", face::Button::Look::plain, 11.0f, 1.3f),
      fullButton ("FULL", face::Button::Look::plain, 11.0f, 1.3f),
      miniOffButton ("OFF", face::Button::Look::plain, 10.0f, 1.3f),
      miniPill (216, 114, 150, 30),
      srgb (*this)
{
    // Menus, file dialogs and documents are opened through replaceable function members, and these
    // are their defaults. A dismissed menu answers 0, which helpChosen ignores.
    showMenu = [] (juce::PopupMenu menu, juce::PopupMenu::Options const& options, std::function<void (int)> done) {
        menu.showMenuAsync (options, std::move (done));
    };
    // The dialog is asynchronous, so the caller has to keep the chooser alive until it answers;
    // the chooser member does that. A cancelled dialog still calls done, with an empty File.
    launchChooser = [] (juce::FileChooser& fc, int mode, std::function<void (juce::File)> done) {
        fc.launchAsync (mode, [done = std::move (done)] (const juce::FileChooser& c) { done (c.getResult()); });
    };
    openDocument = [] (juce::String const& target) { return vandle::help::openWithDefaultApp (target); };

    // These limits must be in place before setMini below, which may open the window through
    // windowSize.
    windowSize.editor = this;
    windowSize.appName = "Tavrin";
    windowSize.designWidth = vandle::layout::designWidth;
    windowSize.designHeight = vandle::layout::designHeight;
    windowSize.minWidth = 810;
    windowSize.maxWidth = 2560;
    windowSize.maxHeight = 1600;

    setLookAndFeel (&look);

    addAndMakeVisible (fullCanvas);
    addChildComponent (miniCanvas);
    fullCanvas.onPaint = [this] (juce::Graphics& g) { paintFull (g); };
    miniCanvas.onPaint = [this] (juce::Graphics& g) { paintMini (g); };

    for (auto* bar : { &fullBar, &miniBar })
    {
        bar->showsPresets = false;
        for (auto* b : { &bar->previous, &bar->preset, &bar->next, &bar->settingA, &bar->settingB })
            b->setVisible (false);
        // Hiding child buttons does not make JUCE lay out their parent again, so the bar is told
        // to do it by hand.
        bar->resized();
        bar->repaint();
        bar->onHelp = [this] { showHelp(); };
        bar->onPower = [this] (bool on) { power (on); };
    }

    for (auto* c : std::initializer_list<juce::Component*> { &fullBar, &tabs, &metersPanel, &checkPanel, &referencePanel,
                                                            &releasePanel, &modeRow, &deviceRow, &resetButton,
                                                            &miniButton, &offButton })
        fullCanvas.addAndMakeVisible (c);
    for (auto* c : std::initializer_list<juce::Component*> { &miniBar, &miniSourceRow, &miniResetButton, &fullButton,
                                                            &miniOffButton, &miniDeviceRow })
        miniCanvas.addAndMakeVisible (c);

    tabs.onChange = [this] (int tab) {
        setView (tab);
        timerCallback(); // the new tab is filled at once, not at its next cadence
    };
    // The number is both the tab and the index into layers. The release panel needs no such
    // callback, because paintLayer adds nothing of its own for tab 3.
    metersPanel.onFixedChange = [this] { emptyLayer (0); };
    checkPanel.onFixedChange = [this] { emptyLayer (1); };
    releasePanel.onSave = [this] { saveReport(); };
    referencePanel.tone.onFixedChange = [this] { emptyLayer (2); };
    referencePanel.onFixedChange = [this] { emptyLayer (2); };
    referencePanel.onChoose = [this] { chooseReference(); };
    referencePanel.onLocate = [this] { locateReference(); };
    referencePanel.strip.onLocate = [this] { locateReference(); };
    // The index becomes an enum value by a plain cast, so the range check keeps a number outside
    // the row from turning into a source. The click lights nothing here: the tick sets the cells
    // from what is heard.
    miniSourceRow.onChange = [this] (int i) {
        if (i >= 0 && i <= 2)
            proc.listenTo ((vandle::Source) i);
    };
    modeRow.onChange = [this] (int i) {
        if (i >= 0 && i <= 4)
            proc.listenTo ((vandle::Field) i);
    };
    auto device = [this] (int i) {
        if (i >= 0 && i <= 3)
            proc.listenTo ((vandle::Device) i);
    };

    // Four equally wide device cells in the device blue.
    for (auto* row : { &deviceRow, &miniDeviceRow })
    {
        row->onChange = device;
        // On an empty row max_element returns the end, which must not be read, hence the 0.
        // Otherwise every cell takes the widest width: 80, 70, 60 and 50 become 80 four times, and
        // the row grows from 260 to 320.
        const float widest = row->widths.empty() ? 0.0f : *std::max_element (row->widths.begin(), row->widths.end());
        std::fill (row->widths.begin(), row->widths.end(), widest);
        for (auto* b : row->buttons)
        {
            b->onFill = juce::Colour (0xff265ca8);
            b->onText = juce::Colour (0xffdfe3e9);
            b->repaint();
        }
        row->resized();
    }

    // The click only adds one to an atomic counter and touches no measurement itself.
    auto reset = [this] { proc.analyser.restarts.fetch_add (1); };
    resetButton.onClick = reset;
    miniResetButton.onClick = reset;
    auto off = [this] { proc.stopListening(); };
    offButton.onClick = off;
    miniOffButton.onClick = off;
    offButton.dark = true; // both lie on the amber pill
    miniOffButton.dark = true;
    miniButton.onClick = [this] { setMini (true); };
    fullButton.onClick = [this] { setMini (false); };

    // The bank has one callback, so this replaces that of an older editor that may still be open.
    proc.bank.onChange = BankRepaint { this };
    // The stored state is applied by setView and setMini below, so the first tick must not take it
    // for a newly restored one.
    seenRevision = proc.stateRevision;

    // The canvas needs a size before layoutFull can divide it. The small canvas has one fixed
    // layout, which resized only scales; its right column ends at 366 throughout: 216 + 150, 295 +
    // 71 and 16 + 350.
    fullCanvas.setSize (vandle::layout::designWidth, vandle::layout::designHeight);
    layoutFull();
    miniCanvas.setSize (vandle::layout::miniWidth, vandle::layout::miniHeight);
    miniBar.setBounds (0, 0, 380, 56);
    miniDeviceRow.setBounds (16, 190, 350, 36);
    miniSourceRow.setBounds (216, 68, 150, 40);
    miniResetButton.setBounds (216, 150, 71, 28);
    fullButton.setBounds (295, 150, 71, 28);
    miniOffButton.setBounds (324, 118, 38, 22); // inside the right end of the pill

    setView (proc.view.room);
    setTooltips (oltrane::surface::Prefs::getInt ("Tavrin", "tooltips", 1) != 0);
    setMini (proc.view.mini);
    timerCallback(); // the first frame already shows the analysis and the listening state
    startTimerHz (60);
    sendLookAndFeelChange();
}

VandleEditor::~VandleEditor()
{
    // Only this editor's callback is cleared: a newer editor's must keep working.
    if (auto* f = proc.bank.onChange.target<BankRepaint>(); f != nullptr && f->editor == this)
        proc.bank.onChange = {};
    // Detached before the members are destroyed, as JUCE requires that no component still uses a
    // look when the look is deleted.
    setLookAndFeel (nullptr);
    stopTimer();
}

void VandleEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff090b0e));
}

void VandleEditor::layoutFull()
{
    // Clearing the remembered text makes the next placePill work again even if the wording is the
    // same. Without it the pill and OFF would stay where the old layout had them. No text that
    // placePill builds is empty, so the comparison is sure to fail.
    pillText = {};
    const auto l = vandle::layout::layoutFull (fullCanvas.getWidth(), fullCanvas.getHeight(), buttonWidth (miniButton),
                                               buttonWidth (resetButton), vandle::layout::rowWidth (modeRow.widths),
                                               vandle::layout::rowWidth (deviceRow.widths));
    fullBar.setBounds (l.bar);
    tabs.setBounds (l.tabs);
    listenArea = l.listenArea;
    // All four panels get the same bounds. setView and paintLayer rely on that and use
    // metersPanel's position for whichever tab shows.
    for (auto* panel : std::initializer_list<juce::Component*> { &metersPanel, &checkPanel, &referencePanel, &releasePanel })
        panel->setBounds (l.panels);
    miniButton.setBounds (l.miniButton);
    resetButton.setBounds (l.resetButton);
    deviceRow.setBounds (l.deviceRow);
    modeRow.setBounds (l.modeRow);
    // Each cached background was drawn for the old sizes, so all four are dropped.
    for (int n = 0; n < 4; ++n)
        emptyLayer (n);
}

void VandleEditor::resized()
{
    if (proc.view.mini)
    {
        // A window under one pixel keeps the last transform: a zero scale would be singular.
        if (const auto s = vandle::layout::miniScale (getWidth()))
            miniCanvas.setTransform (juce::AffineTransform::scale (*s));
        // Leaving here keeps the small window's size out of the stored width and height, which
        // belong to the full window.
        return;
    }
    const auto fit = vandle::layout::fitFullCanvas (getWidth(), getHeight());
    if (! fit)
        return;
    // Width and height are in the canvas's own units, before the transform scales them to the
    // window. The layout therefore works with unscaled numbers at any window size.
    fullCanvas.setTransform (juce::AffineTransform::scale (fit->scale));
    fullCanvas.setSize (fit->width, fit->height);
    layoutFull();

    // Until windowSize counts the window as opened, a resize does not overwrite the size stored
    // with the project.
    if (windowSize.opened)
    {
        // The default size is stored as 0 x 0, so a project opens at the default of the screen in use.
        const bool atDefault = getWidth() == windowSize.defaultWidth() && getHeight() == windowSize.defaultHeight();
        proc.view.width.store (atDefault ? 0 : getWidth());
        proc.view.height.store (atDefault ? 0 : getHeight());
    }
}

void VandleEditor::setView (int tab)
{
    // A stored tab number may be out of range: 9 shows RELEASE and -1 shows METERS. The clamped
    // number is what goes back into the view.
    tab = std::clamp (tab, 0, 3);
    // An open target menu and its shade are closed first, so they are not found open when METERS
    // shows again.
    metersPanel.targetMenu.setVisible (false);
    metersPanel.shade.setVisible (false);
    proc.view.room = tab;
    for (int i = 0; i < tabs.tabs.size(); ++i)
        tabs.tabs[i]->setToggleState (i == tab, juce::dontSendNotification);
    metersPanel.setVisible (tab == 0);
    checkPanel.setVisible (tab == 1);
    referencePanel.setVisible (tab == 2);
    releasePanel.setVisible (tab == 3);

    // Only the two fields that matter here are filled in: the shared panel bounds and the
    // listening row.
    vandle::layout::FullLayout l;
    l.panels = metersPanel.getBounds();
    l.listenArea = listenArea;
    const auto area = vandle::layout::viewChangeArea (l, fullCanvas.getWidth(), fullCanvas.getHeight());
    if (! area.isEmpty())
        fullCanvas.repaint (area);
}

void VandleEditor::setMini (bool mini)
{
    // Read before anything resizes. Once view.mini is false, a resize on the way to the full
    // window can write new values over the stored ones.
    const int w = proc.view.width.load(), h = proc.view.height.load();
    // Set before any resize, since resized branches on it. With the old value still in place, the
    // small size would be stored as the full window's.
    proc.view.mini = mini;
    fullCanvas.setVisible (! mini);
    miniCanvas.setVisible (mini);
    if (mini)
    {
        setResizable (false, false);
        // A ratio of zero lifts the lock, so one left from the full window cannot bend the fixed
        // small size.
        if (auto* c = getConstrainer())
            c->setFixedAspectRatio (0.0);
        // Equal minimum and maximum pin the size.
        setResizeLimits (vandle::layout::miniWidth, vandle::layout::miniHeight, vandle::layout::miniWidth,
                         vandle::layout::miniHeight);
        setSize (vandle::layout::miniWidth, vandle::layout::miniHeight);
    }
    else
    {
        // A stored 0 x 0 stands for the default size of the screen in use, as resized writes it.
        windowSize.open (w, h);
    }
    // Called by hand because JUCE reports no resize when the size stays the same, and the canvas
    // that has just appeared still needs its transform.
    resized();
}

void VandleEditor::setTooltips (bool on)
{
    oltrane::surface::Prefs::set ("Tavrin", "tooltips", on ? 1 : 0);
    // Without the window no tip shows anywhere, whatever the controls hold.
    tooltipWindow.reset();
    // 600 is the wait in milliseconds before a tip appears. The window's existence is also the
    // on/off state itself: helpSituation, helpChosen and the tick test this pointer.
    if (on)
        tooltipWindow = std::make_unique<juce::TooltipWindow> (this, 600);
    fullBar.setTooltips (on);
    miniBar.setTooltips (on);
    referencePanel.setTooltips (on);
    for (auto [client, control] : tooltipTargets())
        client->setTooltip (on ? vandle::tooltips::text (control) : juce::String());
}

// Builds the list afresh on each call. The pointers are borrowed from the rows and panels, so the
// list is for use at once and should not be kept while a row may change its buttons.
std::vector<std::pair<juce::SettableTooltipClient*, vandle::tooltips::Control>> VandleEditor::tooltipTargets()
{
    using C = vandle::tooltips::Control;
    std::vector<std::pair<juce::SettableTooltipClient*, C>> out;
    auto add = [&out] (juce::SettableTooltipClient& client, C control) { out.emplace_back (&client, control); };
    // A cell that a row does not have (yet) is skipped.
    auto cell = [&out] (face::Segments& row, int i, C control) {
        if (i < row.buttons.size())
            out.emplace_back (row.buttons[i], control);
    };

    auto& ref = referencePanel;
    // The fifth cell may not exist yet, and the cell helper then leaves it out of the list.
    cell (ref.sources, 4, C::earlierSlot);
    add (ref.remember, C::remember);
    cell (ref.listening, 0, C::referenceYou);
    cell (ref.listening, 1, C::referenceTry);
    add (ref.quieter, C::quieter);
    add (ref.louder, C::louder);
    add (ref.loadSong, C::loadSong);
    cell (ref.startMode, 0, C::startAtSection);
    cell (ref.startMode, 1, C::startWhereStopped);
    cell (ref.loop, 0, C::loop);
    add (ref.strip.remove, C::stripRemove);
    add (ref.strip.play, C::stripPlay);
    add (ref.strip.locate, C::stripLocate);
    add (ref.strip.wholeSong, C::stripWholeSong);
    add (ref.strip.addSection, C::stripAddSection);
    cell (releasePanel.hear, 0, C::releaseMaster);
    cell (releasePanel.hear, 1, C::releaseStream);
    cell (releasePanel.hear, 2, C::releaseLoss);
    add (releasePanel.saveButton, C::releaseSave);
    add (resetButton, C::reset);
    add (miniResetButton, C::miniReset);
    add (offButton, C::off);
    add (miniOffButton, C::off);
    add (miniButton, C::mini);
    add (fullButton, C::full);
    // Here the loop index is the number that the tooltip functions translate, so the order of the
    // buttons has to match their lists.
    for (int i = 0; i < tabs.tabs.size(); ++i)
        add (*tabs.tabs[i], vandle::tooltips::tab (i));
    for (int i = 0; i < modeRow.buttons.size(); ++i)
        add (*modeRow.buttons[i], vandle::tooltips::field (i));
    for (auto* row : { &deviceRow, &miniDeviceRow })
        for (int i = 0; i < row->buttons.size(); ++i)
            add (*row->buttons[i], vandle::tooltips::device (i));
    // The third cell, BEFORE, gets no text here. The tick hands showSources the tooltip state
    // along with this row.
    cell (miniSourceRow, 0, C::miniYou);
    cell (miniSourceRow, 1, C::miniTry);
    return out;
}

vandle::help::Situation VandleEditor::helpSituation() const
{
    vandle::help::Situation s;
    s.tooltipsOn = tooltipWindow != nullptr;
    s.mini = proc.view.mini;
    const auto [w, h] = oltrane::screenDefaultSize (windowSize, windowSize.usableScreen());
    s.atDefaultSize = getWidth() == w && getHeight() == h;
    // A saved width of 0 means that no size was saved, so nothing can match it.
    s.atSavedSize = windowSize.savedWidth > 0 && getWidth() == windowSize.savedWidth && getHeight() == windowSize.savedHeight;
    s.buildDate = vandle::help::thisBuildDate();
    return s;
}

void VandleEditor::showHelp()
{
    auto& bar = proc.view.mini ? miniBar : fullBar;
    const auto options = juce::PopupMenu::Options().withTargetComponent (&bar.help);
    // The menu may close after the window did: the callback then finds no editor.
    showMenu (vandle::help::build (vandle::help::items (helpSituation())), options,
              [safe = juce::Component::SafePointer<VandleEditor> (this)] (int result) {
                  if (auto* editor = safe.getComponent())
                      editor->helpChosen (result);
              });
}

void VandleEditor::helpChosen (int result)
{
    namespace help = vandle::help;
    switch (result)
    {
        case help::tooltipsId:
            // No tooltip window means tips are off, so the test gives the opposite of the present
            // state.
            setTooltips (tooltipWindow == nullptr);
            break;
        case help::manualId:
        {
            // If the chosen manual does not open, the web manual is tried instead. When the choice
            // already was the web manual, it is not tried a second time.
            const auto target = help::manualTarget (manual);
            if (! openDocument (target) && target != help::webManual())
                openDocument (help::webManual());
            break;
        }
        case help::defaultSizeId:
        {
            // The screen's own default, whatever size was saved.
            const auto [w, h] = oltrane::screenDefaultSize (windowSize, windowSize.usableScreen());
            setSize (w, h);
            break;
        }
        case help::saveSizeId:
            // The member changes together with the preference, so helpSituation sees the window at
            // its saved size straight away.
            windowSize.savedWidth = getWidth();
            oltrane::surface::Prefs::set ("Tavrin", "windowWidth", getWidth());
            windowSize.savedHeight = getHeight();
            oltrane::surface::Prefs::set ("Tavrin", "windowHeight", getHeight());
            break;
        default:
            break;
    }
}

bool VandleEditor::isInterestedInFileDrag (const juce::StringArray& files)
{
    return vandle::files::acceptsDrag (files);
}

void VandleEditor::filesDropped (const juce::StringArray& files, int, int)
{
    // A drop that yields no usable path arrives as an empty File, which loadReference turns away
    // before it changes anything.
    loadReference (vandle::files::droppedFile (files));
}

void VandleEditor::loadReference (juce::File const& file)
{
    // No file (a relative path was dropped): the slot keeps its song and nothing stops.
    if (file == juce::File())
        return;
    auto& bank = proc.bank;
    // The slot is noted before the listening state changes and selected again afterwards, so the
    // song goes to the slot that was selected when the file arrived.
    const int slot = bank.selected;
    // A place or release preview stops, and the comparison goes back to the reference slots.
    proc.listeningState().dropPlace();
    proc.releaseWanted.reset();
    proc.againstEarlier.exchange (false);
    bank.select (slot);
    // A selection outside the slots reads as an empty slot instead of indexing past the array.
    // partsForLoad gets the slot's present song together with the new file and supplies the
    // sections to load with.
    const auto current = slot >= 0 && slot < ReferenceBank::numSlots ? bank.wanted[(size_t) slot] : std::nullopt;
    bank.load (bank.selected, file, vandle::files::partsForLoad (current, file));
}

void VandleEditor::chooseReference()
{
    const int slot = proc.bank.selected;
    const auto current = slot >= 0 && slot < ReferenceBank::numSlots ? proc.bank.references[(size_t) slot] : nullptr;
    // Assigning the member destroys an earlier chooser and keeps the new one alive while its
    // dialog is open.
    chooser = std::make_unique<juce::FileChooser> ("Reference song", vandle::files::chooseStart (current),
                                                   ReferenceBank::wildcard());
    launchChooser (*chooser, juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                   [safe = juce::Component::SafePointer<VandleEditor> (this)] (juce::File chosen) {
                       // The SafePointer is null once the editor is deleted, so a late answer is
                       // dropped. The file check also covers a cancelled dialog, whose result is
                       // an empty File.
                       if (auto* editor = safe.getComponent(); editor != nullptr && vandle::files::isSongFile (chosen))
                           editor->loadReference (chosen);
                   });
}

void VandleEditor::locateReference()
{
    const int slot = proc.bank.selected;
    if (slot < 0 || slot >= ReferenceBank::numSlots || ! proc.bank.wanted[(size_t) slot].has_value())
        return;
    // A copy, captured with the slot number, because the slot may be given another song while the
    // dialog is open. relink compares the two.
    const auto wanted = proc.bank.wanted[(size_t) slot]->file;
    chooser = std::make_unique<juce::FileChooser> (vandle::files::locateTitle (wanted), vandle::files::locateStart (wanted),
                                                   ReferenceBank::wildcard());
    launchChooser (*chooser, juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                   [safe = juce::Component::SafePointer<VandleEditor> (this), slot, wanted] (juce::File found) {
                       if (auto* editor = safe.getComponent())
                           editor->relink (slot, wanted, found);
                   });
}

void VandleEditor::relink (int slot, juce::File const& wantedWhenOpened, juce::File const& found)
{
    auto& bank = proc.bank;
    // The slot is not range-checked here: locateReference did that before it opened the dialog.
    // locateApplies gets both what the slot wants now and what it wanted then, so an answer that
    // comes too late can be refused.
    if (! vandle::files::isSongFile (found) || ! vandle::files::locateApplies (bank.wanted[(size_t) slot], wantedWhenOpened))
        return;
    // The song keeps its sections, active section, trims and length; the selection stays.
    bank.load (slot, found, bank.wanted[(size_t) slot]->parts);
}

void VandleEditor::power (bool on)
{
    if (proc.bypass == nullptr)
        return;
    // Always one gesture pair, also when nothing changes, so the host sees the click.
    proc.bypass->beginChangeGesture();
    // The parameter says bypassed while the button says on, so the two are opposites. With bypass
    // at 1 and a click to on, the left side is false, differs from true, and 0 is sent. If power
    // is already on, no value is sent.
    if (! proc.isBypassed() != on)
        proc.bypass->setValueNotifyingHost (on ? 0.0f : 1.0f);
    proc.bypass->endChangeGesture();
}

void VandleEditor::emptyLayer (int tab)
{
    // An empty image marks the layer as not drawn, so the next paintLayer for this tab makes it
    // anew.
    layers[(size_t) tab].image = {};
    // Four is the number of tabs: preDrawLayer counts down from it and visits each tab once.
    // Setting it again while a countdown runs simply starts the round over.
    layersDirty = 4;
    if (proc.view.room == tab)
        fullCanvas.repaint();
}

void VandleEditor::paintLayer (juce::Graphics& g, int tab)
{
    tab = std::clamp (tab, 0, 3);
    const float w = (float) fullCanvas.getWidth(), h = (float) fullCanvas.getHeight();
    // The lambda draws one tab's whole fixed background in canvas units, and the tab's cache entry
    // is handed over with it. What the lambda reads is therefore frozen into the image until
    // emptyLayer is called.
    vandle::layers::paint (g, layers[(size_t) tab], w, h, [this, tab, w, h] (juce::Graphics& lg) {
        vandle::layers::drawCommon (lg, w, h, listenArea);
        // Right for each tab, because layoutFull gives all panels the same bounds.
        lg.setOrigin (metersPanel.getPosition());
        switch (tab)
        {
            case 0:
                for (auto* instrument : metersPanel.instruments)
                {
                    // Restores the origin after each instrument; otherwise the offsets would add
                    // up. With instruments at x = 0, 300 and 600, the third would land at 900.
                    juce::Graphics::ScopedSaveState saved (lg);
                    lg.setOrigin (instrument->getPosition());
                    instrument->paintFixed (lg);
                }
                break;
            case 1:
                // The number of problems is part of the cached picture, which is why scanSong
                // reports a changed count through onFixedChange.
                vandle::layers::drawCheck (lg, (float) checkPanel.getWidth(), (float) checkPanel.getHeight(),
                                           (int) checkPanel.problems.size());
                break;
            case 2:
                // A change of empty, of the tone's bounds or of comparison.valid leaves this
                // picture outdated until layer 2 is emptied.
                vandle::layers::drawReference (lg, (float) referencePanel.getWidth(), referencePanel.empty,
                                               referencePanel.tone.getBounds().toFloat(),
                                               referencePanel.tone.comparison.valid);
                break;
            default:
                break;
        }
    });
}

void VandleEditor::paintFull (juce::Graphics& g)
{
    // Remembered for preDrawLayer, which has no real graphics context to ask. It is kept at 1 or
    // more, so a layer is not drawn coarser than the canvas units.
    canvasScale = std::max (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    releaseHiddenLayers(); // first, so a large window never holds two layers at once
    paintLayer (g, proc.view.room);
    // The rest draws the listening row, so a repaint that touches only a panel can stop here.
    if (! overlaps (g.getClipBounds(), listenArea))
        return;

    const auto sans = oltrane::ui::sansFont (11.0f);
    const float centre = listenArea.getCentreY();
    const float labelRight = (float) modeRow.getX() - 10.0f;
    face::textAt (g, "LISTEN", labelRight, centre + 4.0f, face::dim, sans, juce::Justification::right, 1.3f);
    // Six letters with 1.3 tracking add 7.8 to the glyph widths. If modeRow starts at 900, the
    // label ends at 890; with 40 units of glyphs, w is 47.8 and the thin rule stands at 823.2.
    const float w = sans.getStringWidthFloat ("LISTEN") + 6.0f * 1.3f;
    g.setColour (face::rule);
    g.fillRect (labelRight - w - 19.0f, centre - 14.0f, 1.0f, 28.0f);

    // Zero stands for the plain mix in each of the three. The device is not part of the test, so a
    // modelled speaker alone shows no pill. paintMini and the tick use the same test, and all
    // three must agree for the pill and its OFF button to appear together.
    const bool listening = proc.heardSource() != 0 || proc.heardBand() != 0 || proc.heardField() != 0;
    if (listening)
    {
        g.setColour (face::selected);
        g.fillRoundedRectangle (pill, 7.0f);
        const auto text = proc.listeningName() + (proc.playing() ? ". OFF WHEN YOU STOP" : ". OFF WHEN YOU PLAY");
        // The text starts 14 units inside the pill and may fill 20 less than the distance to OFF,
        // which leaves at least 6 units between them.
        const auto shown = face::fitted (text, sans, (float) offButton.getX() - pill.getX() - 20.0f, 1.0f);
        face::textAt (g, shown, pill.getX() + 14.0f, pill.getCentreY() + 4.0f, face::onSelected, sans,
                      juce::Justification::left, 1.0f);
    }
    else if (! proc.live() && std::isfinite (reading.momentary))
    {
        // Shown only when a momentary loudness has been read, so a host that sends no sound yet
        // does not get the notice.
        face::textAt (g, "This host does not report play and stop: listening stays off",
                      (float) resetButton.getRight() + 14.0f, centre + 4.0f, face::dim, sans, juce::Justification::left,
                      0.2f);
    }
}

void VandleEditor::paintMini (juce::Graphics& g)
{
    const float scale = std::max (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    // The ground is kept as an image in physical pixels and drawn again only when the scale moves
    // by more than 0.01. At scale 2 it is 760 x 472 pixels.
    if (! miniGround.isValid() || std::abs (scale - miniGroundScale) > 0.01f)
    {
        miniGroundScale = scale;
        // The image is not cleared on creation, so drawGround has to cover all of it.
        miniGround = juce::Image (juce::Image::ARGB, oltrane::roundHalfEven (380.0 * scale),
                                  oltrane::roundHalfEven (236.0 * scale), false);
        juce::Graphics mg (miniGround);
        mg.addTransform (juce::AffineTransform::scale (miniGroundScale));
        face::drawGround (mg, { 0.0f, 0.0f, 380.0f, 236.0f });
    }
    // The inverse scale brings the image back to 380 x 236 canvas units, so one image pixel meets
    // about one screen pixel.
    if (! g.getClipBounds().isEmpty())
        g.drawImageTransformed (miniGround, juce::AffineTransform::scale (1.0f / miniGroundScale));

    auto figure = [&g] (float x, float y, juce::String const& caption, juce::String const& value, juce::Colour colour) {
        face::textAt (g, caption, x, y + 10.5f, face::dim, oltrane::ui::sansFont (10.0f), juce::Justification::left, 1.0f);
        face::textAt (g, value, x, y + 31.5f, colour, oltrane::ui::monoFont (15.0f), juce::Justification::left, 0.0f);
    };

    const auto loudness = loudnessText (reading.song.loudness);
    const auto big = oltrane::ui::monoLightFont (50.0f);
    face::textAt (g, loudness, 16.0f, 115.0f, face::ink, big, juce::Justification::left, -3.0f);
    // Places the unit 7 units after the figure. The figure is tracked by -3 per character, so five
    // characters such as -14.2 end 15 units earlier than their plain width says.
    const float unitX = 16.0f + 7.0f + big.getStringWidthFloat (loudness) - 3.0f * (float) loudness.length();
    face::textAt (g, "LUFS", unitX, 115.0f, face::dim, oltrane::ui::monoFont (11.0f), juce::Justification::left, 0.0f);

    figure (16.0f, 128.0f, "SHORT TERM", loudnessText (reading.shortTerm), face::ink);

    const int aim = proc.view.aim;
    // An aim outside the target list falls back to a limit of -1.0. The sign is tested before the
    // cast, because a negative number would become a huge index.
    const double limit = aim >= 0 && (size_t) aim < target::all.size() ? (double) target::all[(size_t) aim].truePeakLimit : -1.0;
    const double peak = reading.song.truePeak;
    // The peak has to pass the limit to be coloured: with a limit of -1.0, a peak of -0.8 is
    // marked and -1.0 is not. An infinite or missing peak stays plain.
    figure (116.0f, 128.0f, "TRUE PEAK", face::signedNumber (peak, 1), std::isfinite (peak) && peak > limit ? face::over : face::ink);

    const auto area = miniPill.toFloat();
    const bool listening = proc.heardSource() != 0 || proc.heardBand() != 0 || proc.heardField() != 0;
    if (listening)
    {
        g.setColour (face::selected);
        g.fillRoundedRectangle (area, 5.0f);
        const auto sans = oltrane::ui::sansFont (10.0f);
        face::textAt (g, face::fitted (proc.listeningName(), sans, area.getWidth() - 62.0f, 0.0f), area.getX() + 9.0f,
                      area.getCentreY() + 3.5f, face::onSelected, sans, juce::Justification::left, 0.0f);
        // The pill and the verdict share one place, so the verdict waits until listening ends.
        return;
    }
    // With no second of song scanned yet there is no verdict, and the place stays blank instead of
    // claiming that nothing is wrong.
    if (checkPanel.endSecond < 1)
        return;

    const auto& problems = checkPanel.problems;
    // sideHeavy is something to review, not to fix. Two of them and one other problem read as 1 to
    // fix; the two alone read as 2 to review.
    const auto toFix = std::count_if (problems.begin(), problems.end(),
                                      [] (auto const& p) { return p.kind != vandle::ProblemKind::sideHeavy; });
    juce::String text;
    juce::Colour dot, colour = face::dim;
    if (problems.empty())
    {
        text = "Nothing wrong so far";
        dot = face::normal;
    }
    else if (toFix > 0)
    {
        text = juce::String ((int) toFix) + " to fix";
        dot = colour = face::over;
    }
    else
    {
        text = juce::String ((int) problems.size()) + " to review";
        dot = juce::Colours::white;
    }
    g.setColour (dot);
    g.fillEllipse (area.getX(), area.getCentreY() - 4.0f, 8.0f, 8.0f);
    face::textAt (g, text, area.getX() + 17.0f, area.getCentreY() + 4.0f, colour, oltrane::ui::sansFont (11.0f),
                  juce::Justification::left, 0.3f);
}

void VandleEditor::scanSong()
{
    // The callback runs under the song lock, so it does nothing but copy into scanned.
    proc.analyser.readSong ([this] (const vandle::SongMap& map, const vandle::SongLoudness& loudness) {
        vandle::copySong (scanned, map, loudness);
    });
    // The findings are worked out after the song lock is released.
    scanned.problems = vandle::findProblems (scanned.seconds);

    // The panel's lists are moved into the model, updated there and moved back, which spares
    // copying them. In between, the panel's own lists must not be read; nothing paints meanwhile,
    // since both run on the message thread.
    vandle::CheckModel model;
    model.problems = std::move (checkPanel.problems);
    model.seconds = std::move (checkPanel.seconds);
    model.pictures = std::move (checkPanel.pictures);
    model.older = std::move (checkPanel.older);
    model.heard = std::move (checkPanel.heard);
    model.spans = checkPanel.spans;
    for (size_t k = 0; k < model.changedAt.size(); ++k)
        model.changedAt[k] = (uint32_t) checkPanel.changedAt[k];
    model.scanned = checkPanel.scanned;
    model.selected = checkPanel.selected;
    model.adviceScroll = checkPanel.adviceScroll;

    // Taken now, as the update below changes the list. It lets the last step notice a new count
    // whatever the change flags say.
    const auto before = model.problems.size();
    const auto change = vandle::updateCheckModel (model, scanned, juce::Time::getMillisecondCounter(),
                                                  (float) checkPanel.getHeight());

    checkPanel.problems = std::move (model.problems);
    checkPanel.seconds = std::move (model.seconds);
    checkPanel.pictures = std::move (model.pictures);
    checkPanel.older = std::move (model.older);
    checkPanel.heard = std::move (model.heard);
    checkPanel.spans = model.spans;
    for (size_t k = 0; k < model.changedAt.size(); ++k)
        checkPanel.changedAt[k] = model.changedAt[k];
    checkPanel.scanned = model.scanned;
    checkPanel.selected = model.selected;
    // The visible range of seconds is a result only: it is not copied into the model above, unlike
    // the selection and the scroll position.
    checkPanel.firstSecond = model.firstSecond;
    checkPanel.endSecond = model.endSecond;
    checkPanel.adviceScroll = model.adviceScroll;
    // Dropped so that the overview is made again from the new seconds.
    if (change.overviewStale)
        checkPanel.overview = {};
    checkPanel.repaint();
    // The cached background of CHECK is drawn for a certain number of problems. This callback
    // empties that layer, and new findings with the same count leave it alone.
    if ((change.countChanged || checkPanel.problems.size() != before) && checkPanel.onFixedChange)
        checkPanel.onFixedChange();
}

void VandleEditor::writeTabResults (const vandle::Comparison& comparison, const vandle::Compared& compared)
{
    auto toTab = [] (vandle::TabResult const& r) { return Tabs::Result { r.text, r.over, r.after, r.good }; };
    tabs.setResult (0, toTab (vandle::metersResult (reading.song.loudness, reading.song.truePeak, proc.view.aim)));
    // The tick scans the song before it writes results, so a tick that does both shows the new
    // findings.
    tabs.setResult (1, toTab (vandle::checkResult (checkPanel.problems, checkPanel.endSecond)));

    const auto name = ! compared.valid ? juce::String ("No song to compare")
                    : compared.earlier ? juce::String ("Your earlier mix")
                                       : compared.name;
    const int slot = proc.bank.selected;
    // Applies only while comparing with a slot, not with the earlier mix. The slot has to be in
    // range before it indexes the two lists.
    const bool notFound = ! proc.againstEarlier.load() && slot >= 0 && slot < (int) proc.bank.references.size()
                       && proc.bank.references[(size_t) slot] == nullptr && proc.bank.problems[(size_t) slot] == 1;
    tabs.setResult (2, toTab (vandle::referenceResult (name, comparison, notFound, (float) tabs.getWidth(),
                                                       oltrane::ui::monoFont (12.0f))));
    tabs.setResult (3, toTab (vandle::releaseResult (releasePanel.verdict())));
}

void VandleEditor::placePill (bool listening, bool playing)
{
    juce::String text;
    if (listening)
        text = proc.listeningName() + (playing ? ". OFF WHEN YOU STOP" : ". OFF WHEN YOU PLAY");
    else
        // What the row shows while idle: the no-transport notice, the tab and whether anything was heard.
        text = juce::String (! proc.live() && std::isfinite (reading.momentary) ? "1" : "0")
             + juce::String (proc.view.room) + (reading.heard ? "1" : "0");
    // The text doubles as a key for the whole row, so a steady tick ends here without layout or
    // repaint. While idle, 020 means no notice, tab 2 and nothing heard yet; a switch to tab 3
    // gives 030 and one repaint.
    if (text == pillText)
        return;
    pillText = text;
    ++counts.pillLayouts;
    if (listening)
    {
        // One unit of tracking per character, as paintFull draws the text.
        const float textWidth = oltrane::ui::sansFont (11.0f).getStringWidthFloat (text) + (float) text.length();
        const float available = (float) modeRow.getX() - (float) (miniButton.getRight() + 8) - 166.0f;
        const float w = std::min (textWidth, available);
        // With MINI ending at 92 and modeRow at 700, the pill starts at 100 and 434 units are
        // available. A text of 250 makes it 335 wide, ending at 435, with OFF from 378 to 430. At
        // full width it ends at 619, so 81 units stay free for the LISTEN label.
        pill = { (float) (miniButton.getRight() + 8), listenArea.getY() + listenArea.getHeight() / 2.0f - 18.0f, w + 85.0f, 36.0f };
        offButton.setBounds ((int) std::lround (pill.getRight()) - 57, resetButton.getY() + 1, 52, 26);
    }
    const auto area = listenArea.getSmallestIntegerContainer().getIntersection (fullCanvas.getLocalBounds());
    if (! area.isEmpty())
        fullCanvas.repaint (area);
}

void VandleEditor::releaseHiddenLayers()
{
    // While all tabs fit, every layer is kept for quick switching. Otherwise the hidden ones give
    // back their memory, and each is drawn again when its tab shows.
    if (vandle::layers::allTabsFit ((float) fullCanvas.getWidth(), (float) fullCanvas.getHeight(), canvasScale))
        return;
    for (size_t t = 0; t < layers.size(); ++t)
        if ((int) t != proc.view.room)
            layers[t].image = {};
}

void VandleEditor::preDrawLayer()
{
    if (layersDirty <= 0 || canvasScale <= 0.0f)
        return;
    // Too large to keep every tab ready: a tab's layer is drawn when the tab shows. The count
    // waits, so the hidden tabs are drawn ahead again once the window or the scale shrinks.
    if (! vandle::layers::allTabsFit ((float) fullCanvas.getWidth(), (float) fullCanvas.getHeight(), canvasScale))
        return;
    // One tab per call spreads the drawing over several ticks: from 4 the order is 3, 2, 1, 0. The
    // shown tab uses up its turn without being drawn.
    const int t = --layersDirty;
    if (t == proc.view.room)
        return; // the shown tab's layer is drawn by its next real paint
    // The drawing goes to a throwaway pixel; what counts is the layer that paintLayer leaves in
    // the cache. The scale is that of the last real paint, so the layer suits the next one.
    juce::Image scratch (juce::Image::ARGB, 1, 1, false);
    juce::Graphics g (scratch);
    g.addTransform (juce::AffineTransform::scale (canvasScale));
    paintLayer (g, t);
    ++counts.layerPreDraws;
}

void VandleEditor::showCheckLive()
{
    auto& c = checkPanel;
    const bool playing = proc.playing();
    const double songTime = proc.analyser.songTime.load();
    const auto nowMs = juce::Time::getMillisecondCounter();

    // Lit problems, compared in place so a steady tick allocates nothing; the panel works the
    // same rule out again when it paints.
    bool litChanged = c.lit.size() != c.problems.size();
    // Only a changed number of problems resizes the list, starting with every problem unlit; the
    // loop then sets the lit ones.
    if (litChanged)
        c.lit.assign (c.problems.size(), false);
    for (size_t i = 0; i < c.problems.size(); ++i)
    {
        const bool on = vandle::isLit (c.problems[i], c.changedAt, playing, songTime, nowMs);
        if (c.lit[i] != on)
        {
            c.lit[i] = on;
            litChanged = true;
        }
    }
    if (litChanged)
        c.repaint();

    // The button follows what is asked for and heard, not its last click. The remembered hearing
    // state goes in and its new value comes out, so each tick builds on the one before.
    const auto h = vandle::hearItState (c.problems, c.selected, proc.listeningState().placeAsked(),
                                        proc.releaseHeard.has_value(), c.hearing, (vandle::ProblemKind) c.hearingKind,
                                        proc.live());
    c.hearing = h.hearing;
    c.hearIt.setToggleState (h.on, juce::dontSendNotification);
    c.hearIt.setVisible (h.visible);
    c.hearIt.setEnabled (h.enabled);

    // The play line: only the strips of the old and the new line over the song plate repaint.
    const float x = vandle::playLineX (c.firstSecond, c.endSecond, playing, songTime, (float) c.getWidth());
    // An exact comparison is enough: if the line has not moved at all, there is nothing to
    // repaint.
    if (x == c.playX)
        return;
    // The lowest 274 units of the panel do not belong to the plate. A panel 600 high repaints 326
    // of them, and one of 274 or less repaints none.
    const int plateHeight = std::min (c.getHeight(), std::max (c.getHeight() - 274, 0));
    for (const float at : { c.playX, x })
        if (const auto column = vandle::playLineColumn (at, c.getWidth()); column[1] > 0 && plateHeight > 0)
            c.repaint (column[0], 0, column[1], plateHeight);
    // Stored after the loop, which still needs the old place to erase the line there.
    c.playX = x;
}

// The constructor and a click on a tab also call this directly. Such calls count as ticks, so they
// move the cadences on by one.
void VandleEditor::timerCallback()
{
    auto& p = proc;

    // 1. A state the host restored while the window is open.
    if (p.stateRevision != seenRevision)
    {
        // Noted first, so one restored state is applied once.
        seenRevision = p.stateRevision;
        setView (p.view.room);
        setMini (p.view.mini);
    }

    // 2-3. The reading, once a tick, and what the mix is compared with.
    ++counts.ticks;
    // All steps of this tick work with this one reading, so the tabs cannot show figures from
    // different moments.
    reading = p.analyser.read();
    const auto comparison = p.compare (reading);
    const bool playing = p.playing();
    const auto compared = p.against (reading);

    // 4. The small window's sources.
    ReferencePanel::showSources (miniSourceRow, p, comparison.valid, compared.valid, tooltipWindow != nullptr);

    // 5. The rows show what the audio thread plays, never the last click.
    const int field = p.heardField(), device = p.heardDevice();
    for (int i = 0; i < modeRow.buttons.size(); ++i)
    {
        modeRow.buttons[i]->setToggleState (i == field, juce::dontSendNotification);
        // STEREO stays available at all times. The other cells need a playing host or a source
        // other than the plain mix.
        if (i > 0)
            modeRow.buttons[i]->setEnabled (playing || p.heardSource() != 0);
    }
    for (auto* row : { &deviceRow, &miniDeviceRow })
        for (int i = 0; i < row->buttons.size(); ++i)
        {
            row->buttons[i]->setToggleState (i == device, juce::dontSendNotification);
            // MY ROOM is left enabled, so there is a way back. The modelled devices need the host
            // to play.
            if (i > 0)
                row->buttons[i]->setEnabled (playing);
        }
    const bool listening = p.heardSource() != 0 || p.heardBand() != 0 || field != 0;
    offButton.setVisible (listening);
    miniOffButton.setVisible (listening);
    // RESET makes room for the pill, which starts just right of MINI.
    resetButton.setVisible (! listening);

    // 6. Power follows the parameter, whoever changed it.
    const bool on = ! p.isBypassed();
    // The state is set without notification, or following the parameter would call power and write
    // the parameter back.
    for (auto* bar : { &fullBar, &miniBar })
        if (bar->power.getToggleState() != on)
            bar->power.setToggleState (on, juce::dontSendNotification);

    // 7. The problem scan: at once, then more often while CHECK shows.
    const bool first = tick == 0;
    const int n = ++tick;
    // The first tick scans whatever its number. After that, scans fall on ticks 60, 120 and so on,
    // or on 15, 30 and so on while CHECK shows in the full window.
    const int period = p.view.room == 1 && ! p.view.mini ? scanPeriodChecking : scanPeriod;
    if (first || n % period == 0)
    {
        scanSong();
        ++counts.scans;
    }

    // 8. The small window only repaints its figures.
    if (p.view.mini)
    {
        if (n % miniRepaintPeriod == 0)
        {
            miniCanvas.repaint();
            ++counts.miniRepaints;
        }
        // Everything below serves the full window and rests in the small one, including the
        // hand-off to the release encoder.
        return;
    }

    // 9. Tab results.
    if (n % resultsPeriod == 0)
    {
        writeTabResults (comparison, compared);
        ++counts.tabResults;
    }

    // 10. The shown tab's live parts.
    if (p.view.room == 1)
    {
        showCheckLive();
        ++counts.checkLive;
    }
    else if (p.view.room == 0)
    {
        for (auto* instrument : metersPanel.instruments)
            instrument->update (reading);
        ++counts.instrumentUpdates;
    }

    // 11. The reference tab: every tick while it shows, else every 15th.
    if (p.view.room == 2 || n % referencePeriod == 0)
    {
        vandle::upkeepReference (referencePanel, p, reading, comparison, compared);
        ++counts.referenceUpkeeps;
    }

    // 12. A stopped host's new recording goes to the release encoder.
    if (const auto step = releaseHandOff.tick (p.analyser, p.encoder, playing, n); step != vandle::ReleaseHandOff::Step::notDue)
    {
        // A hand-over counts in both numbers: the look at the recording here, and the new
        // recording given to the encoder on the next line.
        ++counts.handOffsDue;
        counts.handOvers += step == vandle::ReleaseHandOff::Step::handed ? 1 : 0;
    }

    // 13. The release panel: every tick while it shows, else every 6th.
    if (p.view.room == 3 || n % releasePeriod == 0)
    {
        // Comes after the hand-off, so the panel gets the encoded state of this same tick.
        releaseFeed.feed (releasePanel, p, reading, p.view.room == 3, releaseHandOff.encoded);
        ++counts.releaseFeeds;
    }

    // 14-15.
    placePill (listening, playing);
    // Last, so layers emptied by the steps above are already in the count. At most one is drawn
    // per tick.
    preDrawLayer();
}

// The host's window on this processor.
juce::AudioProcessorEditor* VandleProcessor::createEditor()
{
    // The host takes ownership of the editor and deletes it, while the processor lives on.
    return new VandleEditor (*this);
}
