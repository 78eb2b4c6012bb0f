/*
 * Turns each control of the editor window into one fixed tooltip sentence, and turns cell numbers
 * of the tab, field and device rows into controls. The editor pairs its components with controls,
 * numbering row cells through tab, field and device, and then asks text for the sentence of each
 * pair when tooltips are on. Nothing here keeps state, so the functions can be called in any
 * order.
 */
#include "editor/Tooltips.h"

#include <algorithm>

namespace vandle::tooltips
{
juce::String text (Control c)
{
    // Each enumerator has its own case and there is no default, so a compiler that warns about
    // unhandled enum values will point at a control added without a text.
    switch (c)
    {
        case Control::earlierSlot: return "Your mix as it was when you pressed REMEMBER";
        case Control::remember: return "Keep what has been heard of your mix, to compare with it after you change something";
        // The full window's cell and the small window's cell fall through to one sentence, so the
        // two windows cannot drift apart in wording.
        case Control::referenceYou:
        case Control::miniYou: return "Your mix, untouched";
        case Control::referenceTry:
        case Control::miniTry: return "Your mix with the tone of what you compare it with, at the same loudness. Never printed";
        case Control::quieter: return "What you compare with plays 0.5 dB quieter";
        case Control::louder: return "What you compare with plays 0.5 dB louder";
        case Control::loadSong: return "Choose a song from disk";
        case Control::startAtSection: return "Each play starts the reference at the beginning of its section";
        case Control::startWhereStopped: return "Each play picks the reference up where it stopped";
        case Control::loop:
            return "On, the reference repeats its section and follows your DAW's cycle. Off, it plays on to the end of the song";
        case Control::stripRemove: return "Remove";
        case Control::stripPlay:
            return "Listen from the cursor while your DAW is stopped: with LOOP it repeats the section, without it plays to the end";
        case Control::stripLocate: return "Find the song on your computer. Its sections and MATCH stay as they were";
        case Control::stripWholeSong: return "Compare with the whole song";
        case Control::stripAddSection: return "Mark another part of the song: up to four";
        case Control::releaseMaster: return "Your master, as it is";
        case Control::releaseStream: return "Your song as this platform plays it: its encoding and its volume. Never printed";
        case Control::releaseLoss: return "What the encoding takes away from your master. Never printed";
        case Control::releaseSave: return "Save what RELEASE and CHECK found as a one-page PDF";
        case Control::reset:
            return "Clears every measure and starts again. Without it, a part you play again replaces its old measure";
        case Control::miniReset: return "Measure again from now";
        case Control::off: return "Stop listening: the mix as it is";
        case Control::mini: return "Small window";
        case Control::full: return "Full window";
        case Control::tabMeters: return "The numbers of the mix: loudness, levels, stereo and spectrum";
        case Control::tabCheck: return "What may be wrong in the song, and where";
        case Control::tabReference: return "Your mix next to a song you like";
        case Control::tabRelease: return "How each platform plays it, and what to fix before you export";
        case Control::stereo: return "Hear the mix as it is";
        case Control::mono: return "Hear the sum of both sides";
        case Control::side: return "Hear only the difference between both sides";
        case Control::left: return "Hear only the left speaker";
        case Control::right: return "Hear only the right speaker";
        case Control::myRoom:
            return "Your own monitors or headphones: the mix as it leaves the DAW, nothing modeled. PHONE, DESK and CAR "
                   "come back here when you stop";
        case Control::phone: return "A phone speaker: no bass, all middle";
        case Control::desk: return "The small studio monitor with the white woofer: little bass, forward mids";
        case Control::car: return "A car: the cabin lifts the bass and the top falls away";
    }
    // Reached only by a value that is no enumerator. An empty tooltip shows no tip.
    return {};
}

namespace
{
// Picks entry n, with n held inside the list: of four controls, n = 7 gives the last and n = -1
// the first. The list must not be empty, as the upper bound would then be -1, below the lower one.
Control nth (std::initializer_list<Control> controls, int n)
{
    return *(controls.begin() + std::clamp (n, 0, (int) controls.size() - 1));
}
} // namespace

// The order is that of the names the editor gives its tab row: METERS, CHECK, REFERENCE, RELEASE.
// Reordering one without the other puts the wrong tip on a tab.
Control tab (int n)
{
    return nth ({ Control::tabMeters, Control::tabCheck, Control::tabReference, Control::tabRelease }, n);
}

// Follows the cells of the editor's field row from left to right, STEREO to RIGHT.
Control field (int n)
{
    return nth ({ Control::stereo, Control::mono, Control::side, Control::left, Control::right }, n);
}

// Serves both device rows, whose cells come from the same deviceChoices list and so share one
// order.
Control device (int n)
{
    return nth ({ Control::myRoom, Control::phone, Control::desk, Control::car }, n);
}
} // namespace vandle::tooltips
