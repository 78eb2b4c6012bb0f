#pragma once

namespace vandle
{
/** What the editor's tick has done since the editor was made, one counter per step. The tick's
    cadences are counted in ticks, so a test checks them by counting, never by timing. */
struct TickCounts
{
    int ticks = 0;             // state check, reading, comparison, listening rows and power
    int scans = 0;             // problem scans with the check panel's model update
    int miniRepaints = 0;      // whole small-canvas repaints
    int tabResults = 0;        // the four tab results written
    int checkLive = 0;         // the check tab's lit problems, HEAR IT and play line
    int instrumentUpdates = 0; // the meters' four instruments updated
    int referenceUpkeeps = 0;
    int handOffsDue = 0;       // the release hand-off looked at the recording
    int handOvers = 0;         // ... and gave the encoder a new one
    int releaseFeeds = 0;
    int pillLayouts = 0;       // the listening row's text changed and the row was laid out again
    int layerPreDraws = 0;     // a hidden tab's cached background drawn ahead of its paint

    bool operator== (const TickCounts&) const = default;
};
} // namespace vandle
