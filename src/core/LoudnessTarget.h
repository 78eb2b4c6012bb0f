#pragma once

#include <array>
#include <optional>

namespace target
{
// One place a song will be played: a streaming platform, a broadcast standard or a level.
struct LoudnessTarget
{
    int group;          // menu group: 0 streaming, 1 broadcast, 2 other
    const char* key;    // the word saved in the plug-in state
    const char* name;
    const char* shortName; // empty for standards and levels
    int lufs;           // 0: the user's own loudness (VandleProcessor::custom)
    int truePeakLimit;  // dBTP
    bool raisesQuiet;   // also turns quiet songs up, as far as the true-peak limit allows
};

inline constexpr std::array<LoudnessTarget, 10> all { {
    { 0, "spotify",      "Spotify",      "Spotify",     -14, -1, true },
    { 0, "apple-music",  "Apple Music",  "Apple Music", -16, -1, false },
    { 0, "youtube",      "YouTube",      "YouTube",     -14, -1, false },
    { 0, "tidal",        "Tidal",        "Tidal",       -14, -1, false },
    { 0, "amazon-music", "Amazon Music", "Amazon",      -14, -2, false },
    { 0, "deezer",       "Deezer",       "Deezer",      -15, -1, false },
    { 1, "ebu-r128",     "EBU R128",     "",            -23, -1, false },
    { 1, "atsc-a85",     "ATSC A/85",    "",            -24, -2, false },
    { 2, "podcast",      "Podcast",      "",            -16, -1, false },
    { 2, "custom",       "Custom",       "",              0, -1, false },
} };

/** Row index of a saved key; -1 for "off"; any other text gives row 0. */
int indexOfKey (const char* key) noexcept;

/** The loudness (LUFS) a chosen row aims at: its own, or `custom` for the custom row. No value
    for -1 (no target) or a row outside the table, so a bad saved value never indexes it. */
std::optional<int> loudnessOf (int aim, int custom) noexcept;

/** The highest true peak (dBTP) the chosen row allows; -1 with no target or a row outside the table. */
int truePeakLimitOf (int aim) noexcept;

/** The chosen row with the custom loudness in place of its 0, or nothing without a target. */
std::optional<LoudnessTarget> rowOf (int aim, int custom) noexcept;
} // namespace target

/** The gain in dB a platform applies to a song of this loudness (LUFS) and true peak (dBTP):
    loud songs are turned down in full; quiet ones are raised only by a target that raises
    quiet songs, and never past its true-peak limit. An unmeasured song gets 0. */
double platformGain (const target::LoudnessTarget& row, double loudness, double truePeak) noexcept;
