#include "editor/ReferenceFiles.h"

#include "editor/VandleEditor.h"
#include "support/ScopedConfigHome.h"
#include "uikit/UiTest.h"

#include <gtest/gtest.h>

#include <memory>

namespace files = vandle::files;

namespace
{
ReferenceParts withSections()
{
    ReferenceParts parts;
    parts.sections.push_back ({ "CHORUS", 0.25, 0.5, -1.5 });
    parts.active = 0;
    parts.wholeTrim = 2.0;
    parts.seconds = 180.0;
    return parts;
}

// The editor with the chooser seam answered by the test.
struct ChooserCatcher
{
    explicit ChooserCatcher (VandleEditor& editor)
    {
        editor.launchChooser = [this] (juce::FileChooser&, int flags, std::function<void (juce::File)> done) {
            ++launches;
            lastFlags = flags;
            answer = std::move (done);
        };
    }
    int launches = 0, lastFlags = 0;
    std::function<void (juce::File)> answer;
};

// A folder with song files that exist (the bank is never asked to read them: the processor has
// no rate, so nothing is queued).
struct Songs
{
    Songs()
    {
        folder.getFile().createDirectory();
        for (auto* name : { "a.wav", "b.wav", "moved.wav" })
            folder.getFile().getChildFile (name).replaceWithText ("RIFF");
    }
    juce::File operator[] (const char* name) const { return folder.getFile().getChildFile (name); }
    juce::TemporaryFile folder;
};
} // namespace

TEST (ReferenceFiles, WhichDragsMayDrop)
{
    const struct
    {
        juce::StringArray paths;
        bool accepted;
    } cases[] = {
        { { "/m/song.wav" }, true },   { { "/m/SONG.WAV" }, true },  { { "/m/a.aif" }, true },
        { { "/m/a.AIFF" }, true },     { { "/m/a.flac" }, true },    { { "/m/a.mp3" }, true },
        { { "/m/a.m4a" }, true },      { { "/m/a.ogg" }, false },    { { "/m/a.wav.txt" }, false },
        { { "/m/wav" }, false },       { { "/m/a.wav", "/m/b.wav" }, false }, { {}, false },
    };
    for (auto const& c : cases)
        EXPECT_EQ (files::acceptsDrag (c.paths), c.accepted) << c.paths.joinIntoString (",");

    EXPECT_EQ (files::droppedFile ({ "/m/a.wav", "/m/b.wav" }), juce::File ("/m/a.wav"));
    EXPECT_EQ (files::droppedFile ({}), juce::File());
    EXPECT_EQ (files::droppedFile ({ "relative.wav" }), juce::File());
}

// The slot's own song keeps its parts; another song starts fresh. LOCATE applies only while
// the slot still wants the very file it wanted.
TEST (ReferenceFiles, PartsOnLoadAndWhetherALocateStillApplies)
{
    const juce::File a ("/m/a.wav"), b ("/m/b.wav");
    const std::optional<ReferenceBank::Wanted> wantsA = ReferenceBank::Wanted { a, withSections() };

    EXPECT_EQ (files::partsForLoad (wantsA, a).sections.size(), 1u);
    EXPECT_EQ (files::partsForLoad (wantsA, a).wholeTrim, 2.0);
    EXPECT_TRUE (files::partsForLoad (wantsA, b).sections.empty());
    EXPECT_EQ (files::partsForLoad (wantsA, b).active, -1);
    EXPECT_EQ (files::partsForLoad (wantsA, b).wholeTrim, 0.0);
    EXPECT_TRUE (files::partsForLoad (std::nullopt, a).sections.empty());

    EXPECT_TRUE (files::locateApplies (wantsA, a));
    EXPECT_FALSE (files::locateApplies (wantsA, b));
    EXPECT_FALSE (files::locateApplies (std::nullopt, a));

    EXPECT_EQ (files::locateTitle (a), "Locate a.wav");
    EXPECT_EQ (files::locateStart (a), juce::File ("/m"));
    EXPECT_EQ (files::chooseStart (nullptr), juce::File());
    EXPECT_EQ (ReferenceBank::wildcard(), "*.wav;*.aif;*.aiff;*.flac;*.mp3;*.m4a");
}

// A drop goes to the selected slot with fresh parts, stops a preview and compares with the
// reference again; the slot's own song dropped again keeps its sections and trims.
TEST (ReferenceFiles, DropLoadsTheSelectedSlot)
{
    uitest::needGui();
    testing_support::ScopedConfigHome config;
    Songs songs;
    VandleProcessor p;
    VandleEditor editor (p);
    p.bank.selected = 2;
    p.againstEarlier = true;
    p.listeningState().askPlace (1, p.listeningState().generation());

    EXPECT_TRUE (editor.isInterestedInFileDrag ({ songs["a.wav"].getFullPathName() }));
    editor.filesDropped ({ songs["a.wav"].getFullPathName() }, 10, 10);
    ASSERT_TRUE (p.bank.wanted[2].has_value());
    EXPECT_EQ (p.bank.wanted[2]->file, songs["a.wav"]);
    EXPECT_TRUE (p.bank.wanted[2]->parts.sections.empty());
    EXPECT_FALSE (p.againstEarlier.load());
    EXPECT_FALSE (p.listeningState().placeAsked());
    EXPECT_FALSE (p.bank.wanted[0].has_value());

    p.bank.setParts (2, withSections());
    editor.filesDropped ({ songs["a.wav"].getFullPathName() }, 0, 0);
    EXPECT_EQ (p.bank.wanted[2]->parts.sections.size(), 1u);
    EXPECT_EQ (p.bank.wanted[2]->parts.wholeTrim, 2.0);

    editor.filesDropped ({ songs["b.wav"].getFullPathName() }, 0, 0);
    EXPECT_EQ (p.bank.wanted[2]->file, songs["b.wav"]);
    EXPECT_TRUE (p.bank.wanted[2]->parts.sections.empty());

    // A relative path is never read against the host's folder, and the slot keeps its song.
    editor.filesDropped ({ "b.wav" }, 0, 0);
    EXPECT_EQ (p.bank.wanted[2]->file, songs["b.wav"]);
}

// LOAD SONG: a chosen file loads, a cancelled chooser or a folder changes nothing.
TEST (ReferenceFiles, ChooserLoadsOnlyAChosenFile)
{
    uitest::needGui();
    testing_support::ScopedConfigHome config;
    Songs songs;
    VandleProcessor p;
    VandleEditor editor (p);
    ChooserCatcher chooser (editor);

    editor.referencePanel.onChoose();
    ASSERT_EQ (chooser.launches, 1);
    ASSERT_NE (editor.chooser, nullptr);
    EXPECT_TRUE ((chooser.lastFlags & juce::FileBrowserComponent::openMode) != 0);
    EXPECT_TRUE ((chooser.lastFlags & juce::FileBrowserComponent::canSelectFiles) != 0);
    EXPECT_TRUE ((chooser.lastFlags & juce::FileBrowserComponent::canSelectMultipleItems) == 0);

    chooser.answer ({});
    chooser.answer (songs.folder.getFile());
    EXPECT_FALSE (p.bank.wanted[0].has_value());
    chooser.answer (songs["a.wav"]);
    ASSERT_TRUE (p.bank.wanted[0].has_value());
    EXPECT_EQ (p.bank.wanted[0]->file, songs["a.wav"]);
}

// LOCATE relinks the slot that was selected when it was clicked, keeping its parts, and only
// while that slot still wants the song it wanted.
TEST (ReferenceFiles, LocateRelinksOnlyTheSlotThatStillWantsItsSong)
{
    uitest::needGui();
    testing_support::ScopedConfigHome config;
    Songs songs;
    const auto lost = songs.folder.getFile().getChildFile ("gone").getChildFile ("moved.wav");
    VandleProcessor p;
    VandleEditor editor (p);
    ChooserCatcher chooser (editor);

    // A slot that wants nothing opens no chooser.
    editor.referencePanel.strip.onLocate();
    EXPECT_EQ (chooser.launches, 0);

    p.bank.load (1, lost, withSections());
    p.bank.selected = 1;
    editor.referencePanel.strip.onLocate();
    ASSERT_EQ (chooser.launches, 1);
    p.bank.selected = 3; // another slot selected before choosing
    chooser.answer ({}); // cancelled
    EXPECT_EQ (p.bank.wanted[1]->file, lost);
    chooser.answer (songs["moved.wav"]);
    EXPECT_EQ (p.bank.wanted[1]->file, songs["moved.wav"]);
    EXPECT_EQ (p.bank.wanted[1]->parts.sections.size(), 1u);
    EXPECT_EQ (p.bank.wanted[1]->parts.seconds, 180.0);
    EXPECT_EQ (p.bank.selected, 3);
    EXPECT_FALSE (p.bank.wanted[3].has_value());

    // Another song dropped while the chooser is open is never overwritten.
    p.bank.load (1, lost, withSections());
    p.bank.selected = 1;
    editor.referencePanel.onLocate();
    editor.filesDropped ({ songs["b.wav"].getFullPathName() }, 0, 0);
    chooser.answer (songs["moved.wav"]);
    EXPECT_EQ (p.bank.wanted[1]->file, songs["b.wav"]);

    // A slot emptied meanwhile stays empty.
    p.bank.load (1, lost, withSections());
    editor.referencePanel.onLocate();
    p.bank.remove (1);
    chooser.answer (songs["moved.wav"]);
    EXPECT_FALSE (p.bank.wanted[1].has_value());
}

// A chooser still open when the window closes: its answer finds no editor and changes nothing.
TEST (ReferenceFiles, ChooserAnswerAfterTheWindowClosedDoesNothing)
{
    uitest::needGui();
    testing_support::ScopedConfigHome config;
    Songs songs;
    VandleProcessor p;
    p.bank.load (0, songs["gone.wav"], {});

    for (bool locate : { false, true })
    {
        SCOPED_TRACE (locate ? "LOCATE" : "LOAD SONG");
        auto editor = std::make_unique<VandleEditor> (p);
        ChooserCatcher chooser (*editor);
        locate ? editor->locateReference() : editor->chooseReference();
        ASSERT_TRUE ((bool) chooser.answer);
        editor.reset();
        chooser.answer (songs["a.wav"]);
        EXPECT_EQ (p.bank.wanted[0]->file, songs["gone.wav"]);
    }
}
