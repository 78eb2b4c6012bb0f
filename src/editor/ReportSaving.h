#pragma once

#include "checkrelease/Report.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vandle
{
/** How SAVE REPORT reaches the desktop besides the editor's chooser: the alert box and the PDF
    writer. Each left empty is the real one; tests put their own in so that no dialog ever opens. */
struct ReportSaving
{
    using Alert = std::function<void (const juce::String& title, const juce::String& message)>;

    Alert alert;
    ReportWriter write;

    void showAlert (const juce::String& title, const juce::String& message) const;
};
} // namespace vandle
