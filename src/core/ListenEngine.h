#pragma once

#include <cstdint>

namespace vandle
{
enum class Source { mix = 0, mixWithTone = 1, comparison = 2 };
enum class Band { full = 0, subBass = 1, lowMid = 2, highMid = 3, top = 4 };
enum class Field { stereo = 0, mono = 1, side = 2, left = 3, right = 4 };
enum class Device { myRoom = 0, phone = 1, desk = 2, car = 3 };

/** What the host's transport says for one part of a block. */
struct TransportState
{
    bool live = false;        // transport information was given and the plug-in is not bypassed
    bool playing = false;
    bool offline = false;     // the host renders offline
    int64_t position = -1;    // song position of the part's first frame, -1 unknown
    double gapSeconds = 0.0;  // time since the previous callback when over 0.5 s; first part only
};

/** The audio thread's listening state: what is chosen, and the transport as the last part saw
    it. Transport codes: 0 not live or offline, 1 live and stopped, 2 live and playing. */
struct ListenEngine
{
    /** Back to the plain mix, and the next part counts as a transport change. */
    void reset() noexcept; // audio thread

    /** Listening is plain: the mix, full band, stereo, my room. */
    bool plain() const noexcept { return source == 0 && band == 0 && field == 0 && device == 0; }

    int transport = 0;
    int source = 0, band = 0, field = 0, device = 0;
    bool ready = false;     // the last part was live and rendered in real time
    double rate = 48000.0;
    float step = 1.0f;      // ramp increment per frame: 5 ms from 0 to 1
    int64_t expectedPosition = -1;
    int64_t lastPosition = -1;
    bool changed = false;   // force a transport change at the next part
    int generation = 0;     // raised at every return to the plain mix
    bool fadingOut = false;
    bool filtersUsed = false;
};
} // namespace vandle
