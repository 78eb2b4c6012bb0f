#pragma once

#include "checkrelease/Report.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vandle
{
/** How SAVE REPORT reaches the desktop: the save chooser, the alert box and the PDF writer.
    Each left empty is the real one; tests put their own in so that no dialog ever opens. */
struct ReportSaving
{
    /** Launches `chooser` for saving and calls `chosen` with its result (an empty file when
        cancelled). */
    using Launch = std::function<void (juce::FileChooser& chooser, std::function<void (const juce::File&)> chosen)>;
    using Alert = std::function<void (const juce::String& title, const juce::String& message)>;

    Launch launch;
    Alert alert;
    ReportWriter write;

    void launchChooser (juce::FileChooser&, std::function<void (const juce::File&)> chosen) const;
    void showAlert (const juce::String& title, const juce::String& message) const;
};
} // namespace vandle
