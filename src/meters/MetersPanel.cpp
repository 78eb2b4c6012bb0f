#include "meters/MetersPanel.h"

MetersPanel::MetersPanel (VandleProcessor& p)
    : loudness (p), stereo (p), levels (p), spectrum (p), processor (p)
{
    for (auto* instrument : instruments)
        addAndMakeVisible (*instrument);
    // The menu lies above the veil, and both above the instruments.
    addChildComponent (shade);
    addChildComponent (targetMenu);
    shade.onClick = [this]
    {
        targetMenu.setVisible (false);
        shade.setVisible (false);
    };
}

MetersPanel::~MetersPanel() = default;

void MetersPanel::resized() {}
