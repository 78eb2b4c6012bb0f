#pragma once

#include "core/PluginProcessor.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace host
{
/** The editor kept open on the message thread while a song plays in real time, with METERS
    shown in the full window. With a display (DISPLAY set, e.g. under xvfb-run) it is a real
    window that paints; without one it stays off screen and only its 60 Hz tick runs. It also
    measures what the process and the message thread spend from opening to `figures`. */
class OpenWindow
{
public:
    explicit OpenWindow (VandleProcessor&);
    ~OpenWindow();

    /** One line: the process's CPU time over the wall time since opening, as a share of one
        core (audio, analysis and window together), the message thread's share alone, and the
        editor's ticks. */
    juce::String figures() const;

private:
    struct Opened;
    std::unique_ptr<Opened> opened;
};
} // namespace host
