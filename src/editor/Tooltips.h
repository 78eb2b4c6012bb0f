#pragma once

#include <juce_core/juce_core.h>

#include <array>

namespace vandle::tooltips
{
/** Every control of the window whose tooltip the editor owns. Cells of a segmented row are
    named by their label; where two controls share a text (the two OFF buttons, both device
    rows) they share an entry. */
enum class Control
{
    earlierSlot, remember, referenceYou, referenceTry, quieter, louder, loadSong, startAtSection,
    startWhereStopped, loop,
    stripRemove, stripPlay, stripLocate, stripWholeSong, stripAddSection,
    releaseMaster, releaseStream, releaseLoss, releaseSave,
    reset, miniReset, off, mini, full,
    tabMeters, tabCheck, tabReference, tabRelease,
    stereo, mono, side, left, right,
    myRoom, phone, desk, car,
    miniYou, miniTry,
};

constexpr int numControls = static_cast<int> (Control::miniTry) + 1;

/** The text a control shows while tooltips are on. */
juce::String text (Control);

/** The control of tab n (0 METERS .. 3 RELEASE), of field cell n (0 STEREO .. 4 RIGHT) and of
    device cell n (0 MY ROOM .. 3 CAR). */
Control tab (int n);
Control field (int n);
Control device (int n);
} // namespace vandle::tooltips
