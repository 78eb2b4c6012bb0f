/*
 * Lays the four instruments on the panel's grid and runs the target menu: the target button opens
 * it over a full-size veil, and a click on the veil goes through the menu's own close callback, so
 * both hide together.
 */
#include "meters/MetersPanel.h"

#include "meters/MeterMaths.h"

MetersPanel::MetersPanel (VandleProcessor& p)
    : loudness (p), stereo (p), levels (p), spectrum (p), targetMenu (p), processor (p)
{
    for (auto* instrument : instruments)
        addAndMakeVisible (*instrument);
    // The menu lies above the veil, and both above the instruments.
    addChildComponent (shade);
    addChildComponent (targetMenu);
    loudness.targetButton.onClick = [this] { openMenu(); };
    targetMenu.onChange = [this]
    {
        // The button's width follows the target's name.
        loudness.resized();
        loudness.repaint();
    };
    targetMenu.onClose = [this]
    {
        targetMenu.setVisible (false);
        shade.setVisible (false);
    };
    shade.onClick = [this]
    {
        if (targetMenu.onClose)
            targetMenu.onClose();
    };
}

MetersPanel::~MetersPanel() = default;

void MetersPanel::resized()
{
    const auto grid = meter::panelGrid (getWidth(), getHeight());
    loudness.setBounds (grid.loudness);
    stereo.setBounds (grid.stereo);
    levels.setBounds (grid.levels);
    spectrum.setBounds (grid.spectrum);
}

void MetersPanel::openMenu()
{
    // The button's bounds are relative to the loudness instrument, while menuPosition() works in
    // panel coordinates.
    const auto button = getLocalArea (&loudness, loudness.targetButton.getBounds());
    targetMenu.setTopLeftPosition (meter::menuPosition (button));
    shade.setBounds (getLocalBounds());
    shade.setVisible (true);
    targetMenu.setVisible (true);
    // The veil goes to the front first and the menu after it; the other way round the veil would
    // cover the menu and take its clicks.
    shade.toFront (false);
    targetMenu.toFront (false);
}
