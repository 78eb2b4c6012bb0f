#pragma once

#include "analysis/DisplayBands.h"
#include "analysis/EarlierMix.h"
#include "analysis/Reading.h"
#include "analysis/ReferenceBank.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <functional>
#include <limits>
#include <vector>

namespace vandle
{
using ToneCurve = std::array<double, vandle::displayBands>; // dB per display band

/** What the mix is compared with: the remembered earlier mix or the selected reference and
    its active part. */
struct Compared
{
    bool valid = false;
    bool earlier = false;
    juce::String name; // song file name without extension, or "your earlier mix"
    juce::String part; // section name or "WHOLE SONG"; empty for the earlier mix
    Summary summary = Summary::empty();
    double loudness = -std::numeric_limits<double>::infinity(); // LUFS shown for it
    double truePeak = -std::numeric_limits<double>::infinity(); // dBTP shown for it
};

/** The mix minus what it is compared with, the loudness difference taken out of the tone and
    the band levels, so a quieter reference with the same balance shows no difference. */
struct Comparison
{
    bool valid = false; // a tone comparison exists
    ToneCurve tone {};  // dB, smoothed over 31 display bands; 0 where not known
    std::array<Summary::Band, 4> bands {
        { { -std::numeric_limits<double>::infinity(), 0.0, 0.0 },
          { -std::numeric_limits<double>::infinity(), 0.0, 0.0 },
          { -std::numeric_limits<double>::infinity(), 0.0, 0.0 },
          { -std::numeric_limits<double>::infinity(), 0.0, 0.0 } }
    };
};

/** The comparison in effect: the earlier mix while againstEarlier is set (its loudness and
    true peak as remembered), else the selected slot's measured reference with its wanted parts
    (null when the slot is not wanted), else nothing. */
Compared comparedWith (const Reading& reading, bool againstEarlier, const EarlierMix* earlier,
                       const Reference* reference, const ReferenceParts* parts);

/** How the mix differs from `compared`: the recent mix against a reference, the mix measured
    side by side against the earlier mix. Not valid without tone curves or finite loudness on
    both sides. */
Comparison compare (const Compared& compared, const Reading& reading);

/** Display-band position of a frequency, 0..239. Held at 25 Hz below it and at 18 kHz above
    it, where the tone figures are least reliable. */
double bandPosition (double hz) noexcept;

/** A display-band curve at a frequency, linear between bands at bandPosition (hz). */
double curveAt (const ToneCurve& curve, double hz) noexcept;

/** The power gain of TRY's correction at a frequency: the inverse of the difference, limited
    to +-6 dB. */
double toneMatchPowerGain (const ToneCurve& tone, double hz) noexcept;

/** Measures how much a power gain (a function of Hz) changes the mix's K-weighted loudness,
    in dB; the analyser answers it from the recent mix's spectrum. */
using LoudnessChange = std::function<double (const std::function<double (double)>& powerGain)>;

/** The level in dB that keeps the mix's loudness through TRY's correction; 0 when the change
    cannot be measured. */
double toneMatchLevel (const ToneCurve& tone, const LoudnessChange& loudnessChangeDb);

struct ToneMatch
{
    /** n minimum-phase taps at rate fs of level - clamp (curve at f, -6, +6) dB: the mix takes
        the compared tone. Non-finite curve values and levels count as 0 dB. Message thread. */
    static std::vector<float> design (const ToneCurve& curve, double levelDb, double sampleRateHz, size_t length);
};

/** Designs TRY's filter for a comparison at the host rate and hands it over: toneMatch gets
    the tone it was designed from, response the impulse, then pending is set for the audio
    thread. Does nothing and returns false when the comparison is not valid or the previous
    response has not been taken yet. Message thread. */
bool offerToneMatch (const Comparison& comparison, double hostRateHz, const LoudnessChange& loudnessChangeDb,
                     std::atomic<bool>& pending, ToneCurve& toneMatch, std::vector<float>& response);

/** The trim of the active part: the active section's, else the whole song's. An index that
    names no section counts as the whole song, as everywhere else. */
double activeTrim (const ReferenceParts& parts) noexcept;

/** The user's level trim, moved by step and held within +-12 dB. */
double nudgedTrim (double trimDb, double stepDb) noexcept;

/** Moves the MATCH trim of what the mix is compared with: earlierTrim while againstEarlier is
    set, else the active part's trim of the selected slot when it is wanted. */
void nudgeMatch (double stepDb, bool againstEarlier, double& earlierTrim, ReferenceBank& bank);

/** The playback gain that brings something measured at comparedLoudness to mixLoudness, plus
    the trim: linear, 0 at or below -100 dB. A loudness difference that is not finite counts as
    0, so the song plays at its own level plus the trim. */
float playbackGain (double mixLoudness, double comparedLoudness, double trimDb) noexcept;
} // namespace vandle
