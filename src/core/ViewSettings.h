#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <atomic>
#include <bitset>

/** The editor's own settings, saved with the plug-in state but never read by the audio or
    analysis side. Written on the message thread; width and height are atomics because a host
    may save the state from its own thread while the window is being resized. */
struct ViewSettings
{
    // The four saved tab ids, indexed by room, and the names of the spectrum's hideable curves.
    static constexpr std::array<const char*, 4> viewIds { "meters", "check", "reference", "release" };
    static constexpr std::array<const char*, 5> hiddenNames { "now", "average", "maximum", "device", "against" };

    int room = 0;    // the tab shown
    int aim = 0;     // loudness target row, -1 none
    int custom = -9; // LUFS of the custom target
    bool span = false;
    bool tilt = true;
    std::bitset<5> hidden;
    bool mini = false;
    std::atomic<int> width { 0 }, height { 0 }; // editor size in pixels, 0 = default

    /** Writes the settings as properties of a state tree, in their saved order. */
    void saveTo (juce::ValueTree& tree) const;
    /** Reads them back; a missing, unknown or out-of-range value gives its default or nearest
        allowed value. */
    void restoreFrom (const juce::ValueTree& tree);
};
