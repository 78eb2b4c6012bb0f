#pragma once

#include "analysis/BandFilter.h"
#include "core/Convolver.h"

#include <array>
#include <cstdint>
#include <vector>

namespace vandle
{
enum class Source { mix = 0, mixWithTone = 1, comparison = 2 };
enum class Band { full = 0, subBass = 1, lowMid = 2, highMid = 3, top = 4 };
enum class Field { stereo = 0, mono = 1, side = 2, left = 3, right = 4 };
enum class Device { myRoom = 0, phone = 1, desk = 2, car = 3 };

/** The simulated devices in the order of their responses, filters, convolvers and gains. */
constexpr std::array<Device, 3> simulatedDevices { Device::phone, Device::desk, Device::car };
/** A simulated device's index into those arrays; -1 for my room, which has none. */
constexpr int deviceIndex (Device d) noexcept { return d == Device::myRoom ? -1 : (int) d - (int) Device::phone; }

/** What the host's transport says for one part of a block. */
struct TransportState
{
    bool live = false;        // transport information was given and the plug-in is not bypassed
    bool playing = false;
    bool offline = false;     // the host renders offline
    int64_t position = -1;    // song position of the part's first frame, -1 unknown
    double gapSeconds = 0.0;  // time since the previous callback when over 0.5 s; first part only
};

/** The audio thread's listening state and its sample processing: what is played, the 5 ms
    crossfade weights between choices, the tone and device convolvers, the band solo filters,
    the two limiters and the de-click of the comparison. Transport codes: 0 not live or
    offline, 1 live and stopped, 2 live and playing. */
struct ListenEngine
{
    /** What a full part plays as the comparison. The caller fills it per part: either frames
        already rendered (a place or the earlier mix) or the selected reference song, which the
        engine plays from its own cursor sample by sample. Without any comparison leave it as it
        is built: a reference of no frames, which plays silence. */
    struct ComparisonSource
    {
        bool rendered = false;
        // Rendered: n frames of each channel, and the object they come from (its identity only).
        const float* renderedLeft = nullptr;
        const float* renderedRight = nullptr;
        const void* object = nullptr;
        // Reference: the song's two channels of length frames, its active part (to > from, else
        // the whole song) and its serial.
        const float* songLeft = nullptr;
        const float* songRight = nullptr;
        int64_t length = 0;
        int64_t from = 0, to = 0;
        uint64_t serial = 0;

        float targetGain = 1.0f; // playback gain, smoothed by the engine
        bool limited = false;    // the earlier mix and the reference are held below -1 dBFS when boosted
    };

    /** A peak follower with 25 ms hold and 100 ms release. */
    struct Limiter
    {
        float envelope = 0.0f;
        float release = 0.0f; // per-sample decay
        int countdown = 0;    // samples of hold left
        int hold = 0;

        void prepare (double sampleRateHz) noexcept;
        void follow (float peak) noexcept; // audio thread
        void clear() noexcept { envelope = 0.0f; countdown = 0; }
    };

    /** Sizes everything for a rate and leaves the engine idle (plain mix, no ramps, no
        filter state, neutral tone filter, no device loaded). Allocates: not on the audio thread. */
    void prepare (double sampleRateHz);

    /** Loads a simulated device's impulse into its convolver after prepare; an impulse of the
        wrong length, or my room, leaves nothing loaded. Returns whether the device is loaded. */
    bool loadDevice (Device which, const std::vector<float>& impulse) noexcept;

    /** Forgets every filter history, the limiters and the de-click, and makes the next part a
        transport change. Choices and weights stay until that change is handled. */
    void reset() noexcept; // audio thread

    /** Back to the plain mix at once: choices 0, weights plain, device gains at their targets,
        band-filter states cleared. For a hard return and for offline rendering. */
    void setPlain() noexcept; // audio thread

    /** Listening is plain when the weights of the mix, the full band, stereo and my room are
        all exactly 1. */
    bool plain() const noexcept
    {
        return sourceWeights[0] == 1.0f && bandWeights[0] == 1.0f && fieldWeights[0] == 1.0f && deviceWeights[0] == 1.0f;
    }

    /** Feeds the tone and loaded device convolvers without computing output, so their
        histories are current when listening starts (idle parts). */
    void advanceFilters (const float* left, const float* right, int n) noexcept; // audio thread

    /** One full part: plays the chosen source, band, field and device into left and right (in
        place; the input is the mix) and writes what the meters should hear into heardLeft and
        heardRight. The comparison's frames are read from c. */
    void process (float* left, float* right, int n, const ComparisonSource& c, float* heardLeft, float* heardRight) noexcept; // audio thread

    // Transport and choices (the listening state sets them).
    int transport = 0;
    int source = 0, band = 0, field = 0, device = 0;
    double rate = 48000.0;
    float step = 1.0f;      // ramp increment per frame: 5 ms from 0 to 1

    // The comparison as played.
    float gain = 1.0f;                  // smoothed playback gain
    float offset[2] {}, last[2] {};     // de-click: offset decays, last is the last frame played
    const void* playedObject = nullptr; // rendered comparison of the last full part

    // Crossfade weights; each set sums to 1.
    float sourceWeights[3] { 1.0f, 0.0f, 0.0f };
    float bandWeights[5] { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f };
    float fieldWeights[5] { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f };
    float deviceWeights[4] { 1.0f, 0.0f, 0.0f, 0.0f };
    float deviceGains[3] { 1.0f, 1.0f, 1.0f };   // smoothed loudness compensation
    float deviceTargets[3] { 1.0f, 1.0f, 1.0f }; // the processor's device gains, read per part

    std::array<Convolver, 3> devices; // PHONE, DESK, CAR
    Limiter outputLimiter, comparisonLimiter;
    bool deviceLoaded[3] {};
    std::array<BandFilter, 4> bands;
    Convolver toneConvolver;

    // Reference playback (the listening state moves the cursor between parts).
    int64_t cursor = 0;
    bool refLoop = true;
    uint64_t playedSong = 0; // reference serial of the last full part
    bool cursorMoved = false;
    bool stoppedPlay = false;
    bool inSection = false;
    bool fadingOut = false;
    bool filtersUsed = false;
    bool changed = false;   // force a transport change at the next part

private:
    void referenceFrame (const ComparisonSource& c, float& left, float& right) noexcept;
    void processChunk (float* left, float* right, int n, const ComparisonSource& c, int first, bool declick,
                       float* heardLeft, float* heardRight) noexcept;

    // A part runs in chunks of at most this many frames, each in stages: the tone convolver
    // over the chunk, the per-frame mixing up to the device input, the device convolvers over
    // the chunk, then the per-frame device mix and limiter. The convolvers then take whole
    // blocks instead of single frames. Per-frame values the later stages need wait here.
    static constexpr int chunkFrames = 256;
    struct Chunk
    {
        std::array<float, chunkFrames> inLeft, inRight;    // the mix, non-finite samples zeroed
        std::array<float, chunkFrames> toneLeft, toneRight; // the mix through the tone convolver
        std::array<float, chunkFrames> fieldLeft, fieldRight; // what the devices take
        std::array<float, chunkFrames> plainWeight;         // deviceWeights[0]
        std::array<float, chunkFrames> side, sideWeight;    // the field's side and fieldWeights[2]
        std::array<std::array<float, chunkFrames>, 3> deviceWeight;         // weight times gain
        std::array<std::array<bool, chunkFrames>, 3> deviceHeard;           // deviceWeights[k + 1] != 0
        std::array<std::array<float, chunkFrames>, 3> deviceLeft, deviceRight; // device outputs
    };
    Chunk chunk; // audio thread only
};
} // namespace vandle
