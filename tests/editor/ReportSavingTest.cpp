#include "editor/VandleEditor.h"

#include "uikit/UiTest.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// SAVE REPORT with the chooser and the alert replaced: the chooser's answer is given by the test
// whenever it likes, as a user would give it, and alerts are collected instead of shown.
struct Saving
{
    explicit Saving (VandleEditor& editor)
    {
        editor.launchChooser = [this] (juce::FileChooser&, int flags, std::function<void (juce::File)> chosen)
        {
            ++launched;
            saving = (flags & juce::FileBrowserComponent::saveMode) != 0;
            answer = std::move (chosen);
        };
        editor.saving.alert = [this] (const juce::String& title, const juce::String& message)
        { alerts.add (title + ": " + message); };
    }

    int launched = 0;
    bool saving = false;
    std::function<void (juce::File)> answer;
    juce::StringArray alerts;
};

juce::File scratch()
{
    auto dir = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("report-saving", "");
    dir.createDirectory();
    return dir;
}
} // namespace

// The button's callback opens the chooser; the chosen name gets ".pdf" and a real PDF.
TEST (ReportSaving, ChosenNameGetsThePdfAndCancelWritesNothing)
{
    uitest::needGui();
    const auto dir = scratch();
    VandleProcessor processor;
    VandleEditor editor (processor);
    Saving saving (editor);

    ASSERT_TRUE ((bool) editor.releasePanel.onSave);
    editor.releasePanel.onSave();
    ASSERT_EQ (saving.launched, 1);
    EXPECT_TRUE (saving.saving); // a chooser for saving, not for opening
    EXPECT_NE (editor.chooser, nullptr);

    saving.answer (juce::File()); // cancelled
    EXPECT_EQ (dir.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);

    saving.answer (dir.getChildFile ("Mix"));
    const auto pdf = dir.getChildFile ("Mix.pdf");
    ASSERT_TRUE (pdf.existsAsFile());
    juce::MemoryBlock head;
    pdf.loadFileAsData (head);
    EXPECT_TRUE (head.toString().startsWith ("%PDF-"));
    EXPECT_TRUE (saving.alerts.isEmpty()) << saving.alerts.joinIntoString ("\n");
    EXPECT_EQ (dir.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1); // no temporary file left
    dir.deleteRecursively();
}

// A write that fails part way leaves the user's old report as it was and says where it failed;
// a ".pdf" added to a typed name never silently replaces a report the chooser did not warn about.
TEST (ReportSaving, FailuresAlertAndLeaveTheOldFile)
{
    uitest::needGui();
    const auto dir = scratch();
    const auto old = dir.getChildFile ("Mix.pdf");
    old.replaceWithText ("the old report");

    VandleProcessor processor;
    VandleEditor editor (processor);
    Saving saving (editor);
    editor.saving.write = [] (const Report&, const juce::File& file)
    {
        file.replaceWithText ("%PDF-1.5 half a file"); // as a full disk leaves it
        return false;
    };

    editor.saveReport();
    saving.answer (old);
    ASSERT_EQ (saving.alerts.size(), 1);
    EXPECT_EQ (saving.alerts[0], "SAVE REPORT: The report could not be saved to " + old.getFullPathName());
    EXPECT_EQ (old.loadFileAsString(), "the old report");
    EXPECT_EQ (dir.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);

    editor.saving.write = {};
    editor.saveReport();
    saving.answer (dir.getChildFile ("Mix"));
    ASSERT_EQ (saving.alerts.size(), 2);
    EXPECT_EQ (saving.alerts[1], "SAVE REPORT: Mix.pdf already exists. Save the report with another name.");
    EXPECT_EQ (old.loadFileAsString(), "the old report");
    dir.deleteRecursively();
}

// The chooser can outlive the window: its answer then writes nothing and shows nothing.
TEST (ReportSaving, AnswerAfterTheEditorClosedDoesNothing)
{
    uitest::needGui();
    const auto dir = scratch();
    VandleProcessor processor;
    int written = 0;
    juce::StringArray alerts;
    std::function<void (juce::File)> answer;
    {
        auto editor = std::make_unique<VandleEditor> (processor);
        editor->launchChooser = [&] (juce::FileChooser&, int, std::function<void (juce::File)> chosen)
        { answer = std::move (chosen); };
        editor->saving.alert = [&] (const juce::String&, const juce::String& message) { alerts.add (message); };
        editor->saving.write = [&] (const Report& r, const juce::File& file)
        {
            ++written;
            return r.writePdf (file);
        };
        editor->saveReport();
    }
    ASSERT_TRUE ((bool) answer);
    answer (dir.getChildFile ("Late.pdf"));
    EXPECT_EQ (written, 0);
    EXPECT_TRUE (alerts.isEmpty());
    EXPECT_FALSE (dir.getChildFile ("Late.pdf").exists());
    dir.deleteRecursively();
}
