#pragma once

#include "analysis/SongLoudness.h"
#include "analysis/SongMap.h"
#include "editor/Problem.h"

#include <vector>

namespace vandle
{
/** What one problem scan works on: a copy of the song map taken under the analyser's song
    lock, so the findings are computed after the lock is released. A local of the scan. */
struct ScannedSong
{
    std::vector<SongSecond> seconds; // index = song second; the copies share the pictures
    std::vector<Problem> problems;
    std::vector<bool> olderPass; // per second: mostly heard in an earlier pass than the current one
};

/** Fills song from the song records, reusing its storage; problems are cleared. The caller
    holds the analyser's song lock; this only copies. */
void copySong (ScannedSong& song, const SongMap& map, const SongLoudness& loudness);

/** One flag per started second of tenths: set when more than half of the second's heard
    tenths were last heard in a pass other than `currentPass`. */
void olderPassOf (const std::vector<SongLoudness::Tenth>& tenths, int currentPass, std::vector<bool>& flags);
} // namespace vandle
