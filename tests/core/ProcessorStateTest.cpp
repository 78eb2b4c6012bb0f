/*
 * Checks how the processor saves and restores its state as a ValueTree of type Vandle, from the
 * bytes a host hands over to the settings, listening requests and reference slots that result. A
 * restore takes one of two routes: setStateInformation leaves a tree pending until a timerCallback
 * after prepareToPlay applies it, while applyState acts at once and needs no preparation. Saves
 * come back through getStateInformation or stateNow and are compared as trees. Songs are read in
 * the background, so tests that wait for one call handleAsyncUpdate by hand between short sleeps.
 */
#include "core/PluginProcessor.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

#if ! JUCE_WINDOWS
 #include <sys/stat.h>
#endif

namespace
{
juce::MemoryBlock bytesOf (const juce::ValueTree& tree)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    tree.writeToStream (out);
    return block;
}

// Takes the host's route through serialised bytes, so apart from bypass nothing changes until a
// timerCallback on a prepared processor.
void restore (VandleProcessor& p, const juce::ValueTree& tree)
{
    const auto bytes = bytesOf (tree);
    p.setStateInformation (bytes.getData(), (int) bytes.getSize());
}

// Parses with the framework's own reader. Bytes it cannot read give an invalid tree, on which
// property lookups return empty values, so the comparisons in the tests fail instead of crashing.
juce::ValueTree saved (VandleProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return juce::ValueTree::readFromData (block.getData(), block.getSize());
}

// An empty list gives a bare tree of the right type, which is how the tests ask for the defaults.
juce::ValueTree stateWith (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    juce::ValueTree tree ("Vandle");
    for (const auto& [key, value] : properties)
        tree.setProperty (key, value, nullptr);
    return tree;
}

// The parameter keeps only a pointer to its listener, so a test must remove this one before it
// goes out of scope.
struct CountingListener : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float) override { ++changes; }
    void parameterGestureChanged (int, bool) override {}
    int changes = 0;
};
} // namespace

TEST (ProcessorState, RestoreStaysPendingUntilPreparedAndSavesReturnIt)
{
    VandleProcessor p;
    const auto tree = stateWith ({ { "bypass", false }, { "room", "release" }, { "aim", "tidal" }, { "custom", -12 } });
    restore (p, tree);

    // A save right after a restore returns the restored tree, not the settings in force.
    EXPECT_TRUE (saved (p).isEquivalentTo (tree));
    p.timerCallback(); // not prepared yet: the tree waits
    EXPECT_EQ (p.view.room, 0);
    EXPECT_EQ (p.stateRevision, 0);

    // Preparing makes the waiting tree eligible, and the tick after it does the applying. The
    // words become indices: "release" is room 3 and "tidal" is aim 3, while -12 lies within -30 to
    // -5 and is taken as it is.
    p.prepareToPlay (48000.0, 512);
    p.timerCallback();
    EXPECT_EQ (p.view.room, 3);
    EXPECT_EQ (p.view.aim, 3);
    EXPECT_EQ (p.view.custom, -12);
    EXPECT_EQ (p.stateRevision, 1);

    // Applied: the pending tree is gone and a save now reflects the settings.
    const auto after = saved (p);
    EXPECT_EQ (after["room"].toString(), "release");
    EXPECT_EQ (after["aim"].toString(), "tidal");
    // With nothing pending this tick must do nothing. Applying the old tree again would overwrite
    // whatever the user had changed since.
    p.timerCallback();
    EXPECT_EQ (p.stateRevision, 1) << "a tree is applied once";
}

TEST (ProcessorState, PropertiesAreReadWithDefaultsAndClamps)
{
    struct Case
    {
        const char* name;
        juce::ValueTree tree;
        // The lambdas below take auto&, which this signature resolves to a const processor, so a
        // check can read settings but not change them.
        std::function<void (const VandleProcessor&)> check;
    };
    // Each row applies one tree and checks only the settings it is about. custom is held to -30 to
    // -5 and falls back to -9 when missing or not a number, so -50 gives -30 and 0 gives -5.
    // refStart is 1 only for exactly 1, so 7 gives 0. refLoop counts only when refStart is there
    // too: alone, a stored false still loops, but with refStart present a missing refLoop means
    // false.
    const Case cases[] = {
        { "custom below range", stateWith ({ { "custom", -50 } }), [] (auto& p) { EXPECT_EQ (p.view.custom, -30); } },
        { "custom above range", stateWith ({ { "custom", 0 } }), [] (auto& p) { EXPECT_EQ (p.view.custom, -5); } },
        { "custom missing", stateWith ({}), [] (auto& p) { EXPECT_EQ (p.view.custom, -9); } },
        { "hidden names", stateWith ({ { "hidden", "now,maximum,sparkle" } }),
          [] (auto& p) { EXPECT_EQ (p.view.hidden.to_ulong(), 0b101ul); } },
        { "no refStart: older state", stateWith ({ { "refLoop", false } }),
          [] (auto& p) { EXPECT_EQ (p.listeningState().referenceStart(), 0); EXPECT_TRUE (p.listeningState().referenceLoop()); } },
        { "refStart without refLoop", stateWith ({ { "refStart", 1 } }),
          [] (auto& p) { EXPECT_EQ (p.listeningState().referenceStart(), 1); EXPECT_FALSE (p.listeningState().referenceLoop()); } },
        { "refStart other than 1", stateWith ({ { "refStart", 7 }, { "refLoop", true } }),
          [] (auto& p) { EXPECT_EQ (p.listeningState().referenceStart(), 0); EXPECT_TRUE (p.listeningState().referenceLoop()); } },
        { "unknown room and aim", stateWith ({ { "room", "CHECK" }, { "aim", "TIDAL" } }),
          [] (auto& p) { EXPECT_EQ (p.view.room, 0); EXPECT_EQ (p.view.aim, 0); } },
        { "aim off", stateWith ({ { "aim", "off" }, { "room", "check" } }),
          [] (auto& p) { EXPECT_EQ (p.view.aim, -1); EXPECT_EQ (p.view.room, 1); } },
        { "missing flags", stateWith ({}),
          [] (auto& p) { EXPECT_FALSE (p.view.span); EXPECT_TRUE (p.view.tilt); EXPECT_FALSE (p.view.mini); EXPECT_EQ (p.view.width.load(), 0); } },
        { "window", stateWith ({ { "mini", true }, { "width", 1300 }, { "height", 900 } }),
          [] (auto& p) { EXPECT_TRUE (p.view.mini); EXPECT_EQ (p.view.width.load(), 1300); EXPECT_EQ (p.view.height.load(), 900); } },
        // Whole numbers stored as doubles that no int can hold: read without undefined casts.
        { "numbers out of int's range", stateWith ({ { "custom", 1.0e300 }, { "width", -1.0e300 }, { "slot", 1.0e300 },
                                                       { "height", std::numeric_limits<double>::infinity() } }),
          [] (auto& p) { EXPECT_EQ (p.view.custom, -5); EXPECT_EQ (p.view.width.load(), 0); EXPECT_EQ (p.view.height.load(), 0);
                         // Too large a slot is clamped to 3, as custom is clamped to its nearer
                         // end. Width and height are not clamped here: out of range they become 0,
                         // the value a missing width also gets.
                         EXPECT_EQ (p.bank.selected, 3); } },
        { "numbers not a number", stateWith ({ { "custom", std::nan ("") }, { "refStart", std::nan ("") } }),
          [] (auto& p) { EXPECT_EQ (p.view.custom, -9); EXPECT_EQ (p.listeningState().referenceStart(), 0); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        VandleProcessor p;
        // Bit 1 is set beforehand so that the hidden names case also proves that a restore
        // replaces the set. "now,maximum,sparkle" must give 0b101: bit 0 for now, bit 2 for
        // maximum, the unknown name ignored and the old bit 1 gone.
        p.view.hidden.set (1);
        p.applyState (c.tree);
        c.check (p);
    }
}

TEST (ProcessorState, SnapshotRoundTripsEverySetting)
{
    // Values such as custom -20, span true and tilt false differ from what a missing property
    // gives (-9, false and true), so a setting that is saved but not restored shows up when the
    // two snapshots are compared.
    VandleProcessor a;
    a.view.room = 2;
    a.view.aim = -1;
    a.view.custom = -20;
    a.view.span = true;
    a.view.tilt = false;
    a.view.hidden.set (0).set (4);
    a.view.mini = true;
    a.view.width = 1200;
    a.view.height = 880;
    a.listeningState().setReferenceStart (1);
    a.listeningState().setReferenceLoop (false);
    const auto tree = a.stateNow();
    // Hidden entries are saved by name, in bit order and joined by commas: bits 0 and 4 become
    // "now" and "against".
    EXPECT_EQ (tree["hidden"].toString(), "now,against");

    VandleProcessor b;
    b.applyState (tree);
    // Comparing whole snapshots covers each property stateNow writes without listing them here.
    EXPECT_TRUE (b.stateNow().isEquivalentTo (tree));
    EXPECT_EQ (VandleProcessor().stateNow()["hidden"].toString(), "") << "an empty set is saved as empty text";
}

TEST (ProcessorState, ApplyingAStateReturnsListeningToThePlainMix)
{
    VandleProcessor p;
    using Word = vandle::ListeningState::Word;
    // Read before the restore, because the words expected afterwards are built with this same
    // generation.
    const int g = p.generation();
    // A place request and the flag are set first, so that their clearing below is a real change
    // and not just the starting state.
    p.listeningState().post (Word::place, vandle::requestWord (g, 3));
    p.againstEarlier = true;
    p.applyState (stateWith ({}));
    // These four words go back to choice 0 under the generation read above, while place is cleared
    // to a bare 0 with no generation in it.
    for (auto word : { Word::source, Word::band, Word::field, Word::device })
        EXPECT_EQ (p.listeningState().word (word), vandle::requestWord (g, 0));
    EXPECT_EQ (p.listeningState().word (vandle::ListeningState::Word::place), 0u);
    EXPECT_FALSE (p.againstEarlier.load());
}

// There is no prepareToPlay and no tick in this test, so whatever bypass does here happens inside
// setStateInformation itself. The rest of each tree stays pending.
TEST (ProcessorState, BypassTakesEffectAtOnceAndNotifiesOnlyOnChange)
{
    VandleProcessor p;
    CountingListener listener;
    p.bypass->addListener (&listener);

    restore (p, stateWith ({ { "bypass", false } }));
    EXPECT_EQ (listener.changes, 0) << "same as now: the host is not told";
    restore (p, stateWith ({ { "bypass", true } }));
    EXPECT_EQ (listener.changes, 1);
    EXPECT_TRUE (p.isBypassed());
    // The listener is declared after the processor and so destroyed before it; without this the
    // parameter would be left with a dangling pointer.
    p.bypass->removeListener (&listener);
}

TEST (ProcessorState, DamagedOrForeignBytesChangeNothing)
{
    VandleProcessor p;
    // Well formed, but of another type. Its bypass is true, so a restore that skipped the type
    // check would be caught by the isBypassed check below.
    const auto foreign = bytesOf (juce::ValueTree ("SomethingElse").setProperty ("bypass", true, nullptr));
    auto good = bytesOf (stateWith ({ { "bypass", true }, { "room", "check" } }));
    const juce::MemoryBlock truncated (good.getData(), good.getSize() / 2);
    const char garbage[] = "\x07\xff\xff\xff\x7f garbage";

    for (const auto* block : { &foreign, &truncated })
        p.setStateInformation (block->getData(), (int) block->getSize());
    p.setStateInformation (garbage, (int) sizeof (garbage));
    // A null pointer with size 0 has to be accepted quietly, like the damaged blocks.
    p.setStateInformation (nullptr, 0);

    EXPECT_FALSE (p.isBypassed());
    // While a tree is pending a save returns that tree, so a save equal to the settings in force
    // shows that none is waiting.
    EXPECT_TRUE (saved (p).isEquivalentTo (p.stateNow())) << "nothing became pending";
}

TEST (ProcessorState, SaveOffTheMessageThreadKeepsABypassChangedSinceTheSnapshot)
{
    VandleProcessor p;
    p.bypass->setValueNotifyingHost (1.0f); // no timer tick since: the snapshot says not bypassed
    juce::ValueTree fromHostThread;
    // The save has to run on a thread other than the one that built the processor, since the
    // snapshot is what such a save falls back on. Joining before the checks orders the write to
    // fromHostThread ahead of the reads.
    std::thread host ([&] { fromHostThread = saved (p); });
    host.join();
    // The snapshot alone would give false here, so the live bypass value must be put on top of it.
    // The other settings come out unchanged: "meters" is the name for room 0.
    EXPECT_TRUE ((bool) fromHostThread["bypass"]);
    EXPECT_EQ (fromHostThread["room"].toString(), "meters");
}

// Saved reference slots come back as the bank's wanted songs, with their sections cleaned up;
// a song that is no longer there is still asked for and reported missing.
TEST (ProcessorState, ReferenceSlotsRoundTripAndAMissingSongIsReportedMissing)
{
    VandleProcessor p;
    // applyState is called directly, so the bank's rate is set by hand in place of prepareToPlay
    // and a tick.
    p.bank.rate = 48000.0;

    juce::ValueTree tree ("Vandle");
    // On the root, slot is the selected slot; on a Reference child it is the slot the song belongs
    // to. Here 7 is out of range and ends as 3, while the child goes to slot 2.
    tree.setProperty ("slot", 7, nullptr);
    juce::ValueTree child ("Reference");
    child.setProperty ("slot", 2, nullptr);
    child.setProperty ("file", "/nowhere/gone song.wav", nullptr);
    child.setProperty ("active", 5, nullptr);
    child.setProperty ("wholeTrim", 40.0, nullptr);
    child.setProperty ("seconds", 180.0, nullptr);
    // Given out of order and partly unusable. Sorted by start, VERSE (0.1 to 0.3) comes first,
    // "overlaps" starts at 0.2 inside it and is dropped, "empty" has no length and is dropped, and
    // CHORUS (0.6 to 0.9) is second.
    const struct { const char* name; double start, end, trim; } sections[] = {
        { "CHORUS", 0.6, 0.9, -20.0 }, { "VERSE", 0.1, 0.3, 1.5 }, { "overlaps", 0.2, 0.4, 0.0 }, { "empty", 0.5, 0.5, 0.0 },
    };
    for (const auto& s : sections)
    {
        juce::ValueTree section ("Section");
        section.setProperty ("name", s.name, nullptr);
        section.setProperty ("start", s.start, nullptr);
        section.setProperty ("end", s.end, nullptr);
        section.setProperty ("trim", s.trim, nullptr);
        child.appendChild (section, nullptr);
    }
    tree.appendChild (child, nullptr);

    p.applyState (tree);
    EXPECT_EQ (p.bank.selected, 3);
    for (int slot : { 0, 1, 3 })
        EXPECT_FALSE (p.bank.wanted[(size_t) slot].has_value()) << slot;
    ASSERT_TRUE (p.bank.wanted[2].has_value());
    const auto& parts = p.bank.wanted[2]->parts;
    EXPECT_EQ (p.bank.wanted[2]->file.getFullPathName(), "/nowhere/gone song.wav");
    ASSERT_EQ (parts.sections.size(), 2u);
    EXPECT_EQ (parts.sections[0].name, "VERSE");
    // CHORUS, whose trim of -20 is held to the -12 to 12 range. The active index 5 likewise
    // becomes 1, the last of the two sections left, and the whole trim of 40 becomes 12.
    EXPECT_EQ (parts.sections[1].trim, -12.0);
    EXPECT_EQ (parts.active, 1);
    EXPECT_EQ (parts.wholeTrim, 12.0);

    // The pool reads (and fails to find) the song.
    for (int i = 0; i < 500 && p.bank.problems[2] == ReferenceBank::none; ++i)
    {
        // The read happens on another thread and its outcome arrives through handleAsyncUpdate.
        // The loop ends as soon as a problem is set and gives up after 500 rounds of 10 ms, about
        // five seconds.
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
        p.bank.handleAsyncUpdate();
    }
    EXPECT_EQ (p.bank.problems[2], ReferenceBank::missing);

    // The song was never loaded, yet its slot is saved from the wanted entry, so a project keeps
    // its reference while the file is away. The values written are the cleaned ones, not those
    // restored.
    const auto saved = p.stateNow();
    EXPECT_EQ ((int) saved.getProperty ("slot"), 3);
    const auto savedChild = saved.getChildWithName ("Reference");
    ASSERT_TRUE (savedChild.isValid());
    EXPECT_EQ ((int) savedChild.getProperty ("slot"), 2);
    EXPECT_EQ ((int) savedChild.getProperty ("active"), 1);
    EXPECT_EQ (savedChild.getNumChildren(), 2);

    // Saved and restored again it is the same tree.
    VandleProcessor q;
    q.applyState (saved);
    EXPECT_TRUE (q.stateNow().isEquivalentTo (saved));

    // A state without references empties the slots.
    q.applyState (juce::ValueTree ("Vandle"));
    EXPECT_FALSE (q.bank.wanted[2].has_value());
    EXPECT_EQ (q.stateNow().getNumChildren(), 0);
}

TEST (ProcessorState, PartsKeepAtMostFourSections)
{
    juce::ValueTree child ("Reference");
    for (int i = 0; i < 6; ++i)
    {
        juce::ValueTree section ("Section");
        section.setProperty ("start", 0.1 * i, nullptr);
        section.setProperty ("end", 0.1 * i + 0.05, nullptr);
        child.appendChild (section, nullptr);
        // These children are ignored and must not use up the limit: counting children instead of
        // sections would leave only two sections among the first four.
        child.appendChild (juce::ValueTree ("Other"), nullptr);
    }
    const auto parts = partsFrom (child);
    EXPECT_EQ (parts.sections.size(), 4u);
    // With no active property, -1 means that no section is active.
    EXPECT_EQ (parts.active, -1);
    // The first four sections are the ones kept, so the last starts at 0.1 * 3. That product is
    // not exactly 0.3 in binary, hence the tolerant comparison.
    EXPECT_DOUBLE_EQ (parts.sections[3].start, 0.3);
}

// Sections only ever carry the menu's names: a foreign or huge restored name takes the first
// new-section name no other section has, so it can neither stall painting nor show garbage.
TEST (ProcessorState, RestoredSectionNamesAreHeldToTheNamesSectionsCanHave)
{
    // The rows depend on one another, because a replacement name is one that no other section has.
    // Reordering them changes the expected names.
    const struct
    {
        const char* restored;
        const char* expected;
    } names[] = {
        { "CHORUS", "CHORUS" },    // a name sections have stays
        { "chorus", "VERSE" },     // names are exact: another case is foreign
        { "", "BRIDGE" },          // VERSE and CHORUS are taken by now
        { nullptr, "PRE-CHORUS" }, // a megabyte-long name
    };
    juce::ValueTree child ("Reference");
    for (int i = 0; i < 4; ++i)
    {
        juce::ValueTree section ("Section");
        // The spans 0.0 to 0.1, 0.2 to 0.3 and so on leave gaps, so no section is dropped for
        // overlapping and all four names can be compared.
        section.setProperty ("start", 0.2 * i, nullptr);
        section.setProperty ("end", 0.2 * i + 0.1, nullptr);
        section.setProperty ("name", names[i].restored != nullptr ? juce::String (names[i].restored)
                                                                   : juce::String::repeatedString ("X", 1 << 20),
                             nullptr);
        child.appendChild (section, nullptr);
    }
    const auto parts = partsFrom (child);
    ASSERT_EQ (parts.sections.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ (parts.sections[i].name, names[i].expected) << i;
}

// A new host rate re-reads every wanted song and drops an earlier mix recorded at another rate.
TEST (ProcessorState, RateChangeRereadsSongsAndForgetsTheEarlierMix)
{
    VandleProcessor p;
    p.prepareToPlay (44100.0, 256);
    // The tick is what carries the prepared rate over to the bank.
    p.timerCallback();
    ASSERT_EQ (p.bank.rate, 44100.0);
    p.bank.load (1, juce::File ("/nowhere/a.wav"), {});
    auto mix = std::make_shared<EarlierMix>();
    // Equal to the current rate, so the first tick below has no reason to drop the mix.
    mix->samplesPerSecond = 44100;
    // The mix is set in both places, here and in the hand-off below, so the test can see that a
    // rate change clears each of them.
    p.earlier = mix;
    p.againstEarlier = true;
    p.earlierHandoff.publish (mix);
    p.timerCallback();
    EXPECT_NE (p.earlier, nullptr) << "same rate: kept";

    // A slot's generation rises when its song is read again, so a larger number after the rate
    // change proves a new read without waiting for its result.
    const int generationBefore = p.bank.generations[1];
    p.prepareToPlay (48000.0, 256);
    p.timerCallback();
    EXPECT_EQ (p.bank.rate, 48000.0);
    EXPECT_GT (p.bank.generations[1], generationBefore) << "read again";
    EXPECT_EQ (p.earlier, nullptr);
    EXPECT_FALSE (p.againstEarlier.load());
    EXPECT_EQ (p.earlierHandoff.published(), nullptr);
    // Nothing measured yet: the earlier mix plays at unity gain.
    EXPECT_EQ (p.earlierGain.load(), 1.0f);
}

// A restored path is a file to read, nothing else: a relative path, a folder or a pipe is
// reported as moved or deleted. A held song is kept only for the very same file; on a file
// system that tells letter case apart, another case is another file and is read again.
TEST (ProcessorState, RestoredPathsAreRegularFilesComparedAsTheFileSystemDoes)
{
    const auto folder = testing_support::freshTempFolder ("tavrin-paths");
    ASSERT_TRUE (folder.isDirectory());
    const auto song = folder.getChildFile ("Song.wav");
    // A regular file that exists but holds no audio must be reported as unreadable, which keeps it
    // apart from the paths reported as missing.
    ASSERT_TRUE (song.replaceWithText ("not audio"));
#if ! JUCE_WINDOWS
    const auto pipe = folder.getChildFile ("pipe.wav");
    // Opening a pipe for reading normally blocks until something writes to it, and nothing here
    // does. The reader has to reject it by its kind, or it would hang.
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
#endif

    struct Case
    {
        const char* name;
        juce::String path;
        int problem;
    };
    const Case cases[] = {
        { "relative", "songs/Song.wav", ReferenceBank::missing },
        { "folder", folder.getFullPathName(), ReferenceBank::missing },
#if ! JUCE_WINDOWS
        { "pipe", pipe.getFullPathName(), ReferenceBank::missing },
#endif
        { "regular file, not audio", song.getFullPathName(), ReferenceBank::unreadable },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        VandleProcessor p;
        p.bank.rate = 48000.0;
        juce::ValueTree tree ("Vandle");
        juce::ValueTree child ("Reference");
        child.setProperty ("slot", 0, nullptr);
        child.setProperty ("file", c.path, nullptr);
        tree.appendChild (child, nullptr);
        p.applyState (tree);
        // Waits at most about five seconds; a problem still at none by then fails the check below.
        for (int i = 0; i < 500 && p.bank.problems[0] == ReferenceBank::none; ++i)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
            p.bank.handleAsyncUpdate();
        }
        EXPECT_EQ (p.bank.problems[0], c.problem);
    }

    // A measured song held for Song.wav: the same path keeps it, another case reads again.
    auto held = std::make_shared<ReferenceSong>();
    held->file = song;
    // The 100 samples match the range given to the Reference below.
    held->audio.setSize (2, 100);
    // Where case does not matter, "song.wav" and "Song.wav" are the same file, so the second row
    // then expects the held song to be kept.
    const bool caseMatters = juce::File::areFileNamesCaseSensitive();
    for (const auto& [path, kept] : { std::pair { song.getFullPathName(), true },
                                      std::pair { folder.getChildFile ("song.wav").getFullPathName(), ! caseMatters } })
    {
        SCOPED_TRACE (path);
        VandleProcessor p;
        // Reference and wanted entry are both set by hand, so the slot looks as if Song.wav had
        // already been read and measured.
        p.bank.references[0] = std::make_shared<Reference> (held, 0, juce::Range<int> { 0, 100 }, Summary::empty());
        p.bank.wanted[0] = ReferenceBank::Wanted { song, {} };
        const int generation = p.bank.generations[0];
        juce::ValueTree tree ("Vandle");
        juce::ValueTree child ("Reference");
        child.setProperty ("slot", 0, nullptr);
        child.setProperty ("file", path, nullptr);
        tree.appendChild (child, nullptr);
        p.applyState (tree);
        // An unchanged generation means the held song was kept, a changed one that the file is
        // being read again.
        EXPECT_EQ (p.bank.generations[0] == generation, kept);
        // A kept song also keeps its first spelling: restoring "song.wav" where case does not
        // matter leaves "Song.wav" in the slot.
        EXPECT_EQ (p.bank.wanted[0]->file.getFullPathName(), kept ? song.getFullPathName() : path);
    }
    folder.deleteRecursively();
}
