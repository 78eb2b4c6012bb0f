#pragma once

#include "analysis/EarlierMix.h"
#include "analysis/MixSecond.h"

#include <cstdint>
#include <memory>
#include <vector>

/** The untouched mix recorded by song second while it is measured, so that it can be
    remembered, heard again and encoded like the streaming platforms. At most maxHeld seconds
    are held: a new second beyond that drops the one committed longest ago.

    Not thread-safe by itself: every call, on the analysis thread (write, keep, reset) or the
    message thread (remember, the readers), is made under the analyser's recording lock. */
class MixRecording
{
public:
    static constexpr int maxHeld = 600;
    static constexpr int64_t lastSecond = 14399; // frames of later song seconds are not recorded

    MixRecording() = default;
    MixRecording (const MixRecording&) = delete;
    MixRecording& operator= (const MixRecording&) = delete;

    /** Forgets everything and starts again at a new rate (rounded to the nearest whole frame
        count). Allocates the buffer of one second. A rate that is not finite or rounds below
        1 leaves a recording that records nothing until the next reset. */
    void reset (double rateHz);

    /** Records numFrames frames of the mix at song frames songFrame.. songFrame + numFrames - 1.
        A new second or a jump commits what was pending first; a filled second is committed at
        once. Frames before song frame 0 or after second lastSecond are not recorded. Allocates
        only when it commits a second (one MixSecond each). */
    void write (const float* left, const float* right, int numFrames, int64_t songFrame);

    /** Commits the pending second, if any, merging it with an earlier version of the same
        second when the two ranges overlap or touch. */
    void keep();

    /** Commits the pending second, then snapshots every held second (shared, not copied) with
        an overview. Null when no second is held. */
    std::shared_ptr<EarlierMix> remember();

    /** A second is held or pending, so remember would give a mix. */
    bool canRemember() const noexcept { return held > 0 || hasPending(); }

    /** The generation that a mix remembered now would carry. */
    uint64_t generationNow() const noexcept { return stamp + (hasPending() ? 1u : 0u); }

    bool hasPending() const noexcept { return first != end; }
    int heldSeconds() const noexcept { return held; }
    int rate() const noexcept { return samplesPerSecond; }
    uint64_t writeCount() const noexcept { return stamp; }
    const std::vector<std::shared_ptr<MixSecond const>>& recorded() const noexcept { return seconds; }
    const std::vector<uint64_t>& commitStamps() const noexcept { return stamps; }

private:
    std::vector<std::shared_ptr<MixSecond const>> seconds; // index = song second; null = not recorded
    std::vector<uint64_t> stamps;                          // per second: stamp when last committed
    std::vector<float> buffer;                             // the second being filled, interleaved stereo
    int second = -1;                                       // song second pending in buffer, -1 none
    int first = 0;                                         // first frame written for it
    int end = 0;                                           // end of the frames written (first == end: none)
    int samplesPerSecond = 48000;
    int held = 0;
    uint64_t stamp = 0; // +1 per committed second and per reset
};
