/*
 * Copies the song records into a scan's own storage and reduces the loudness tenths to one flag
 * per second, judged against the loudness's current pass.
 */
#include "editor/ScannedSong.h"

#include <algorithm>

namespace vandle
{
void copySong (ScannedSong& song, const SongMap& map, const SongLoudness& loudness)
{
    song.seconds = map.seconds(); // copy-assignment keeps the vector's capacity across scans
    song.problems.clear();
    olderPassOf (loudness.tenths(), loudness.pass(), song.olderPass);
}

void olderPassOf (const std::vector<SongLoudness::Tenth>& tenths, int currentPass, std::vector<bool>& flags)
{
    const auto count = tenths.size();
    // Rounds up: 25 tenths give 3 flags, the last covering 5 tenths.
    flags.assign ((count + 9) / 10, false);
    for (size_t s = 0; s < flags.size(); ++s)
    {
        int heard = 0, older = 0;
        for (size_t t = 10 * s; t < std::min (count, 10 * s + 10); ++t)
        {
            if (tenths[t].pass > 0)
            {
                ++heard;
                older += tenths[t].pass != currentPass ? 1 : 0;
            }
        }
        // A tie stays unset, as with 3 older of 6 heard, and so does an unheard second, where 0 >
        // 0 fails.
        flags[s] = 2 * older > heard;
    }
}
} // namespace vandle
