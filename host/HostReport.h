#pragma once

#include "SongPlayer.h"

class VandleProcessor;

namespace host
{
/** What the run measured, as one JSON object: the analyser's reading (when the processor is
    our own, not a loaded binary) and a "host" object. Non-finite numbers are written as null. */
std::string reportJson (VandleProcessor* processor, const PlayResult& result);

/** The same, as a few lines for a person. */
std::string reportText (VandleProcessor* processor, const PlayResult& result);
} // namespace host
