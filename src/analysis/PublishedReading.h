#pragma once

#include "analysis/Reading.h"
#include "analysis/SongAnalysis.h"

#include <juce_core/juce_core.h>

namespace vandle
{
/** The reading the analysis publishes and every consumer copies. The analysis thread changes it
    under its lock in short steps (copies and small sums, never a transform); readers take a
    whole copy, so neither waits longer than a copy. */
class PublishedReading
{
public:
    /** A copy of the whole reading. Any thread. */
    Reading copy() const;

    /** Runs change on the reading under the lock. Analysis thread; keep it short. */
    template <typename Change>
    void change (Change&& changeReading)
    {
        const juce::ScopedLock lock (guard);
        changeReading (reading);
    }

    /** What a restart gives: nothing heard, nothing measured. */
    void reset();

    /** Publishes the figures of a closed tenth: the song's and the recent mix's summaries, the
        side-by-side summaries, the song's maxima (of the heard song once it has been heard,
        since the restart before), and the tenth's loudness moment. */
    void publishTenth (SongAnalysis& song, const Summary& sideMix, const Summary& sideEarlier);

private:
    juce::CriticalSection guard;
    Reading reading; // guarded by guard
};
} // namespace vandle
