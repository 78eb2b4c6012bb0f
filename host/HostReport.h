#pragma once

#include "SongPlayer.h"

#include "checkrelease/Report.h"

#include <optional>

class VandleProcessor;

namespace host
{
/** What the run measured, as one JSON object: the analyser's reading (when the processor is
    our own, not a loaded binary), the platforms' results after encoding when asked for
    ("release": one object per platform), the first `referenceSlots` reference slots
    ("references") and a "host" object. Non-finite numbers are written as null. */
std::string reportJson (VandleProcessor* processor, const PlayResult& result,
                        const std::optional<release::Encoder::Results>& release = {}, int referenceSlots = 0);

/** The same, as a few lines for a person. */
std::string reportText (VandleProcessor* processor, const PlayResult& result,
                        const std::optional<release::Encoder::Results>& release = {}, int referenceSlots = 0);

/** What a reference slot holds, in the words the report uses: "measured", "moved or deleted",
    "cannot be read", or "empty" (nothing wanted, or not measured yet). */
const char* referenceState (const ReferenceBank& bank, int slot);

/** The release report of a finished run, as SAVE REPORT makes it: the song's figures, the
    problems the song check finds in the analyser's records, the platforms' results and what
    the mix was compared with. `mix` is the recording the encodings measured, at rateHz. */
Report releaseReport (VandleProcessor& processor, const release::Encoder::Results& results,
                      const EarlierMix& mix, double rateHz, juce::Time now);
} // namespace host
