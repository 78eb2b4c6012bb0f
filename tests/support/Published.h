#pragma once

#include "core/PluginProcessor.h"

namespace testing_support
{
// Publishes what is heard through the processor's listening state, as the audio thread does at
// the end of a part, so window tests can set the transport and the heard source.
inline void publishHeard (VandleProcessor& processor, bool live, bool playing, int source = 0)
{
    vandle::ListenEngine engine;
    engine.source = source;
    vandle::TransportState transport;
    transport.live = live;
    transport.playing = playing;
    processor.listeningState().publish (engine, transport, {}, 0.0f);
}
} // namespace testing_support
