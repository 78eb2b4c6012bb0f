#pragma once

#include "core/PluginProcessor.h"

// The audio side's state that tests set by hand to reach a case (a device that failed to load,
// a cursor mid-section, a host that paused) without playing their way to it.
struct ProcessorTestAccess
{
    static vandle::ListenEngine& engine (VandleProcessor& p) { return p.engine; }
    static std::atomic<double>& lastBlockMs (VandleProcessor& p) { return p.lastBlockMs; }
};
