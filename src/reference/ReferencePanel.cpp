#include "reference/ReferencePanel.h"

#include "core/PluginProcessor.h"
#include "reference/StripGeometry.h"

#include <algorithm>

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
    wireSectionMenu();
}

ReferencePanel::~ReferencePanel() = default;

void ReferencePanel::paint (juce::Graphics&) {}

void ReferencePanel::resized() {}

void ReferencePanel::showSources (face::Segments& row, VandleProcessor const& processor, bool canTry,
                                  bool canCompare, bool tooltips)
{
    if (row.buttons.size() < 3)
        return;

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
    if (third.getButtonText() != label)
    {
        third.setButtonText (label);
        third.repaint();
    }

    row.buttons[0]->setEnabled (true);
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
    if (bank.selected < 0 || bank.selected >= ReferenceBank::numSlots)
        return;
    const auto& wanted = bank.wanted[(size_t) bank.selected];
    if (! wanted.has_value() || k < 0 || k >= (int) wanted->parts.sections.size())
        return;
    menuSection = k;
    menu.current = wanted->parts.sections[(size_t) k].name;
    menuTarget = { bank.selected, wanted->file, processor.stateRevision, menu.current };

    const auto chip = getLocalArea (&strip, corner);
    menu.setTopLeftPosition (std::max (0, chip.getRight() - SectionMenu::width), chip.getBottom() + 6);
    shade.setBounds (getLocalBounds());
    shade.setVisible (true);
    menu.setVisible (true);
    shade.toFront (false);
    menu.toFront (false);
}

void ReferencePanel::closeSectionMenu()
{
    menu.setVisible (false);
    shade.setVisible (false);
}

ReferenceParts* ReferencePanel::menuParts()
{
    auto& bank = processor.bank;
    if (bank.selected != menuTarget.slot || processor.stateRevision != menuTarget.stateRevision
        || bank.selected < 0 || bank.selected >= ReferenceBank::numSlots)
        return nullptr;
    auto& wanted = bank.wanted[(size_t) bank.selected];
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
