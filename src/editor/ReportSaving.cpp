// SAVE REPORT: the editor's report() and saveReport(), kept apart from the window's layout and
// tick. Message thread only.

#include "editor/ReportSaving.h"

#include "checkrelease/ProblemTexts.h"
#include "editor/TabResults.h"
#include "editor/VandleEditor.h"

#include <limits>

namespace vandle
{
void ReportSaving::showAlert (const juce::String& title, const juce::String& message) const
{
    if (alert)
        alert (title, message);
    else
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, message);
}
} // namespace vandle

Report VandleEditor::report() const
{
    ReportInputs in;
    in.now = juce::Time::getCurrentTime();
    in.release = releasePanel.figures();
    in.range = reading.hasRange ? reading.range : std::numeric_limits<double>::quiet_NaN();
    in.shortTermMax = reading.shortTermMax;
    in.momentaryMax = reading.momentaryMax;
    in.truePeakSide = reading.truePeakSide;
    in.truePeakAt = reading.truePeakAt;
    for (const auto& p : checkPanel.problems)
        in.problems.push_back ({ (int) p.kind, VandleProcessor::nameOf (p), problem::valueText (p), problem::placeText (p),
                                 problem::advice (p).why });
    if (const auto compared = proc.against (reading); compared.valid)
    {
        in.comparedName = compared.earlier ? juce::String ("Your earlier mix") : compared.name;
        if (const auto comparison = proc.compare (reading); comparison.valid)
            in.differenceWords = vandle::differenceWords (comparison);
    }
    return buildReport (in);
}

void VandleEditor::saveReport()
{
    // Gathered now, not when the user confirms: the report is what the window showed at the click.
    auto gathered = report();
    // A new chooser replaces any open one, whose callback then never runs.
    chooser = std::make_unique<juce::FileChooser> ("Save the report", proposedReportFile (juce::Time::getCurrentTime()),
                                                  "*.pdf");
    // The editor may be closed while the chooser is open: the callback then does nothing.
    // The chooser's own warning covers overwriting the name as typed.
    constexpr int saveFlags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                        | juce::FileBrowserComponent::warnAboutOverwriting;
    launchChooser (*chooser, saveFlags, [editor = juce::Component::SafePointer<VandleEditor> (this),
                                     gathered = std::move (gathered)] (juce::File chosen)
                          {
                              if (editor == nullptr || chosen.getFullPathName().isEmpty())
                                  return;
                              const auto outcome = ::saveReport (gathered, chosen, editor->saving.write);
                              if (outcome.result != SaveOutcome::saved)
                                  editor->saving.showAlert ("SAVE REPORT", outcome.message);
                          });
}
