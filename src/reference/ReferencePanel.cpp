#include "reference/ReferencePanel.h"

#include "core/PluginProcessor.h"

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
