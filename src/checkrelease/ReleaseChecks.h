#pragma once

#include "analysis/ReleaseEncoder.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace release
{
/** One row of the BEFORE YOU EXPORT list. */
struct Check
{
    static constexpr int fix = 0, notice = 1, fine = 2, waiting = 3;

    int state = waiting;
    juce::String name, value, heading, advice;
};

/** What the release checks judge: the figures the editor copies for the release tab. */
struct Figures
{
    static constexpr double none = -std::numeric_limits<double>::infinity();

    double loudness = none;  // the song's integrated loudness, LUFS
    double truePeak = none;  // the master's true peak, dBTP
    bool bounceValid = false; // an offline render was measured
    double bounceLength = 0;  // seconds of that render
    double firstSound = -1;   // seconds to its first sound, -1 none yet
    double endLevel = none;   // dB at its latest sample
    double rate = 0;          // Hz of the render
    double hostRate = 0;      // Hz the host runs at now
    Encoder::Results results;
    double from = 0, to = 0;  // seconds of the song heard
    // Seconds of the song the encodings measured: the recording keeps at most 600 s, so a
    // longer song is encoded only in part. to <= from when not known.
    double encodedFrom = 0, encodedTo = 0;
    bool playing = false;
};

/** The five rows, always in this order: true peak after encoding, tail cut, silence at start,
    sample rate, loudness. */
std::vector<Check> checks (const Figures&);

/** Count of rows to fix in the low 32 bits; the release state in the high 32 bits:
    1 nothing heard, 2 listening, 3 encoding, 4 no bounce measured, 0 ready. */
std::uint64_t verdict (const Figures&);

/** "Heard m:ss - m:ss", or empty while nothing is heard. */
juce::String heardText (const Figures&);

/** "Encoded m:ss - m:ss" when the song heard reaches past what the encodings measured,
    else empty. */
juce::String encodedText (const Figures&);

/** The verdict in words: "N to fix before you export", or the release state's words. */
juce::String verdictWords (std::uint64_t verdictWord);

/** A rate in kHz: no decimals when it is a whole number of kHz, else one ("44.1 kHz"). */
juce::String rateText (double rateHz);

/** value with one decimal, "+" in front when it is above zero and does not read as zero. */
juce::String signedNumber (double value, int decimals);
} // namespace release
