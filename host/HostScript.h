#pragma once

#include "core/PluginProcessor.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <utility>
#include <vector>

namespace host
{
/** The listening actions of a scripted session: what to hear, when to remember the mix and
    which stretch of the recording to loop. They are taken on the message thread, as the
    editor takes them, while the song plays. */
class Script
{
public:
    /** True for --listen, --remember-at and --hear-place. */
    static bool handles (const juce::String& flag);
    /** Takes one of those flags with its value; false, with error set, for a wrong value. */
    bool take (const juce::String& flag, const std::optional<juce::String>& value, juce::String& error);
    bool empty() const { return listens.empty() && ! rememberAt && ! place; }

    /** One turn of the message loop: played frames of a song of lengthFrames at rate Hz. */
    void step (VandleProcessor& processor, juce::int64 playedFrames, juce::int64 lengthFrames, double rate);
    /** What was asked for and did not happen; empty when everything did. */
    juce::String unfinished() const;

private:
    enum class Kind { source, band, field, device };
    struct Listen
    {
        Kind kind;
        int value;
        const char* name; // as given to --listen
    };
    /** Asks for it; false when it cannot be asked for yet. */
    bool listen (VandleProcessor& processor, const Listen& what);

    std::vector<Listen> listens;
    std::optional<double> rememberAt;
    std::optional<std::pair<double, double>> place;
    size_t listened = 0; // how many of listens have been asked for
    bool remembered = false, placed = false;
    bool wasLive = false;  // the processor played live at some turn: it could take requests
    bool bypassed = false; // it was bypassed at some turn, which keeps it from playing live
    juce::StringArray faults;
};
} // namespace host
