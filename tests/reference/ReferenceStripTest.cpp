#include "reference/ReferenceStrip.h"
#include "support/ProcessorAccess.h"
#include "support/Published.h"

#include "analysis/EarlierMix.h"
#include "core/PluginProcessor.h"
#include "uikit/Drawing.h"
#include "uikit/Palette.h"
#include "uikit/UiTest.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double rate = 1000.0; // a small rate keeps the test songs small; only frames / rate counts
constexpr int width = 1028;     // the picture is exactly 1000 units wide, from 14 to 1014

struct Gui
{
    Gui() { uitest::needGui(); }
};

ReferenceParts twoSections (int active)
{
    ReferenceParts p;
    p.sections = { { "VERSE", 0.1, 0.3, 0.0 }, { "CHORUS", 0.5, 0.7, 0.0 } };
    p.active = active;
    return p;
}

// A processor whose slot 0 holds a measured song of `seconds` with these parts, and a strip on it.
struct Rig : Gui
{
    VandleProcessor processor;
    ReferenceStrip strip { processor };

    explicit Rig (double seconds = 100.0, ReferenceParts parts = twoSections (0), std::vector<float> overview = {})
    {
        auto song = std::make_shared<ReferenceSong>();
        song->file = juce::File ("/songs/Night Drive.wav");
        song->audio.setSize (2, (int) (seconds * rate));
        song->audio.clear();
        song->overview = overview.empty() ? std::vector<float> (ReferenceSong::overviewColumns, 1.0f) : std::move (overview);
        song->serial = 7;
        processor.analyser.hostRate = rate;
        processor.bank.rate = rate;
        processor.bank.wanted[0] = ReferenceBank::Wanted { song->file, std::move (parts) };
        processor.bank.references[0] = std::make_shared<Reference> (song, 0, juce::Range<int> (0, song->audio.getNumSamples()), Summary {});
        ProcessorTestAccess::lastBlockMs (processor) = juce::Time::getMillisecondCounterHiRes(); // the host runs
        strip.setSize (width, 113);
        strip.update();
    }

    const ReferenceParts& bankParts() const { return processor.bank.wanted[0]->parts; }

    // The fraction of the song the last cursor request asked for.
    double cursor() const
    {
        const auto& request = processor.cursorHandoff.published();
        return request == nullptr ? -1.0 : (double) request->cursor / (double) (100.0 * rate);
    }

    juce::MouseEvent event (juce::Point<float> at, juce::Point<float> pressedAt)
    {
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &strip, &strip, juce::Time(), pressedAt, juce::Time(), 1, false);
    }
    juce::Point<float> pressed;
    void press (float x, float y) { pressed = { x, y }; strip.mouseDown (event (pressed, pressed)); }
    void dragTo (float x, float y) { strip.mouseDrag (event ({ x, y }, pressed)); }
    void release (float x, float y) { strip.mouseUp (event ({ x, y }, pressed)); }
};

void expectSpan (const ReferenceParts::Section& s, double a, double b)
{
    EXPECT_NEAR (s.start, a, 1e-9) << s.name;
    EXPECT_NEAR (s.end, b, 1e-9) << s.name;
}

bool near (juce::Colour c, juce::Colour expected, int tolerance = 12)
{
    return std::abs (c.getRed() - expected.getRed()) <= tolerance && std::abs (c.getGreen() - expected.getGreen()) <= tolerance
           && std::abs (c.getBlue() - expected.getBlue()) <= tolerance;
}
} // namespace

// The tick calls update 60 times a second: it repaints only when what is shown changed, and
// moves + SECTION only when the head's text changed.
TEST (ReferenceStrip, UpdateRepaintsOnlyWhatChanged)
{
    Rig rig;
    auto& strip = rig.strip;
    const int first = strip.repaints;
    EXPECT_GE (first, 1);
    EXPECT_TRUE (strip.addSection.isVisible() && strip.wholeSong.isVisible() && strip.play.isVisible());
    EXPECT_FALSE (strip.locate.isVisible());
    const auto addAt = strip.addSection.getBounds();

    strip.update();
    EXPECT_EQ (strip.repaints, first) << "nothing changed";

    testing_support::publishHeard (rig.processor, true, false, 2);
    rig.processor.listeningState().publish ({}, {}, {}, 0.25f);
    strip.update();
    EXPECT_EQ (strip.repaints, first + 1) << "the cursor moved";
    EXPECT_FLOAT_EQ (strip.shown.cursor, 0.25f);
    EXPECT_EQ (strip.addSection.getBounds(), addAt);

    auto parts = rig.bankParts();
    parts.active = -1;
    rig.processor.bank.setParts (0, parts);
    strip.update();
    EXPECT_EQ (strip.repaints, first + 2);
    EXPECT_NE (strip.addSection.getBounds(), addAt) << "the head's times changed";
    EXPECT_TRUE (strip.wholeSong.getToggleState());

    ProcessorTestAccess::lastBlockMs (rig.processor) = juce::Time::getMillisecondCounterHiRes() - 600.0;
    strip.update();
    EXPECT_TRUE (strip.shown.paused);
    EXPECT_EQ (strip.repaints, first + 3);
    strip.update();
    EXPECT_EQ (strip.repaints, first + 3);

    // Four sections disable + SECTION; one fewer enables it again.
    parts.sections = { { "VERSE", 0.0, 0.1 }, { "CHORUS", 0.2, 0.3 }, { "BRIDGE", 0.4, 0.5 }, { "DROP", 0.6, 0.7 } };
    rig.processor.bank.setParts (0, parts);
    strip.update();
    EXPECT_FALSE (strip.addSection.isEnabled());
    parts.sections.pop_back();
    rig.processor.bank.setParts (0, parts);
    strip.update();
    EXPECT_TRUE (strip.addSection.isEnabled());
}

// A place of the song check or a release preview publishes its own progress: the strip's
// cursor hides instead of jumping to that place's spot in the reference.
TEST (ReferenceStrip, CursorHidesWhileAPlaceOrPreviewIsHeard)
{
    Rig rig;
    testing_support::publishHeard (rig.processor, true, true, 2);
    rig.processor.listeningState().publish ({}, {}, {}, 0.4f);
    rig.strip.update();
    EXPECT_FLOAT_EQ (rig.strip.shown.cursor, 0.4f);

    rig.processor.listeningState().askPlace (1, rig.processor.generation());
    rig.strip.update();
    EXPECT_EQ (rig.strip.shown.cursor, -1.0f);

    rig.processor.listeningState().dropPlace();
    rig.strip.update();
    EXPECT_FLOAT_EQ (rig.strip.shown.cursor, 0.4f);

    // The earlier mix shows a cursor only while it is heard.
    auto mix = std::make_shared<EarlierMix>();
    mix->samplesPerSecond = 1000;
    mix->first = 0;
    mix->end = 4 * 3600 * 1000LL; // an earlier mix can span hours
    mix->overview.assign (EarlierMix::overviewColumns, 0.5f);
    rig.processor.earlier = mix;
    rig.processor.againstEarlier = true;
    testing_support::publishHeard (rig.processor, true, true, 0);
    rig.strip.update();
    EXPECT_EQ (rig.strip.shown.cursor, -1.0f);
    EXPECT_TRUE (rig.strip.remove.isVisible());
    EXPECT_FALSE (rig.strip.wholeSong.isVisible() || rig.strip.addSection.isVisible() || rig.strip.play.isVisible());
    testing_support::publishHeard (rig.processor, true, true, 2);
    rig.strip.update();
    EXPECT_GE (rig.strip.shown.cursor, 0.0f);
    uitest::savePng (uitest::snapshot (rig.strip), "reference-strip-earlier");
}

// Known pixels: the active chip's white outline, the excerpt's grips, the sliver of a silent
// column, and the paused veil over the picture but not over the chips.
TEST (ReferenceStrip, DrawsChipsHandlesSilentBarsAndThePausedVeil)
{
    // Loud everywhere except a silent stretch around 40 % of the song.
    std::vector<float> overview (ReferenceSong::overviewColumns, 1.0f);
    for (size_t i = (size_t) (0.35 * 4096); i < (size_t) (0.45 * 4096); ++i)
        overview[i] = 0.0f;
    Rig rig (100.0, twoSections (0), overview);
    const auto image = uitest::snapshot (rig.strip);
    uitest::savePng (image, "reference-strip");

    // VERSE 114..314 is active: white outline along y 28; CHORUS 514..714 has none.
    EXPECT_TRUE (near (image.getPixelAt (214, 28), juce::Colours::white));
    EXPECT_FALSE (near (image.getPixelAt (614, 28), juce::Colours::white));
    EXPECT_TRUE (near (image.getPixelAt (614, 38).withAlpha (1.0f), juce::Colour (0xFF15191E).interpolatedWith (face::sectionColour ("CHORUS"), 0.22f), 16));

    // Grips at both ends of the excerpt (x 114 and 314): white with dark ridges.
    for (int x : { 114, 314 })
    {
        SCOPED_TRACE (x);
        EXPECT_TRUE (near (image.getPixelAt (x - 5, 64), juce::Colours::white));
        EXPECT_TRUE (near (image.getPixelAt (x - 2, 74), juce::Colour (0xff14171b)));
        EXPECT_TRUE (near (image.getPixelAt (x, 55), juce::Colours::white)); // the edge line
    }

    // Silent column at 40 %: a sliver around y 74 over the well, nothing 4 units above it.
    const auto well = juce::Colour (0xFF0A0C0F);
    EXPECT_FALSE (near (image.getPixelAt (414, 74), well, 4));
    EXPECT_TRUE (near (image.getPixelAt (414, 70), well, 2));
    // A loud column of the excerpt reaches near the top of the picture.
    EXPECT_TRUE (near (image.getPixelAt (214, 54), juce::Colour (0xFF6FE3A0), 4));

    ProcessorTestAccess::lastBlockMs (rig.processor) = juce::Time::getMillisecondCounterHiRes() - 1000.0;
    rig.strip.update();
    const auto paused = uitest::snapshot (rig.strip);
    uitest::savePng (paused, "reference-strip-paused");
    EXPECT_LT (paused.getPixelAt (214, 54).getGreen(), 0x30) << "the veil covers the picture";
    EXPECT_EQ (paused.getPixelAt (614, 38), image.getPixelAt (614, 38)) << "the chips stay clear";
    EXPECT_EQ (paused.getPixelAt (214, 28), image.getPixelAt (214, 28));
}

TEST (ReferenceStrip, MissingFileShowsItsMessageWithLocate)
{
    Gui gui;
    VandleProcessor processor;
    ReferenceStrip strip (processor);
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto file = home.getChildFile ("Music/Gone Song.wav");
    processor.bank.rate = rate;
    processor.bank.wanted[0] = ReferenceBank::Wanted { file, {} };
    processor.bank.problems[0] = ReferenceBank::missing;
    strip.setSize (width, 113);
    strip.update();

    const auto lost = strip.lostLayout (file);
    EXPECT_EQ (lost.message, "Gone Song.wav was moved or deleted");
    EXPECT_EQ (lost.path, "~/Music/Gone Song.wav");
    EXPECT_TRUE (strip.locate.isVisible());
    EXPECT_TRUE (strip.remove.isVisible());
    EXPECT_FALSE (strip.addSection.isVisible());
    EXPECT_EQ (strip.locate.getBounds(), lost.locate);

    const auto image = uitest::snapshot (strip);
    uitest::savePng (image, "reference-strip-lost");
    EXPECT_GT (uitest::inkedPixels (image, lost.text.getSmallestIntegerContainer()), 50);
    EXPECT_EQ (uitest::inkedPixels (image, { 0, 28, (int) lost.text.getX() - 2, 85 }), 0);

    // A message too long for the strip is cut to what leaves LOCATE room beside it.
    processor.bank.problems[0] = ReferenceBank::unreadable;
    const auto longFile = juce::File ("/mnt/" + juce::String::repeatedString ("very long folder/", 40) + "x.wav");
    const auto cut = strip.lostLayout (longFile);
    EXPECT_TRUE (cut.message.endsWith (" cannot be read"));
    EXPECT_FLOAT_EQ (cut.text.getWidth(), (float) (width - strip.locateWidth() - 50));
    EXPECT_LE (cut.locate.getRight(), width - 14 + 1);
}

// Dragging an edge changes only the strip until the release; the release sends the fitted
// span and puts the cursor two seconds before the new end.
TEST (ReferenceStrip, ResizingAnEdgeTellsTheBankOnlyAtTheRelease)
{
    Rig rig;
    const auto before = rig.bankParts();
    rig.press (314.0f, 70.0f); // VERSE's end edge
    ASSERT_TRUE (rig.strip.drag.has_value());
    EXPECT_EQ (rig.strip.drag->part, ReferenceStrip::Part::endEdge);
    rig.dragTo (414.0f, 70.0f);
    EXPECT_NEAR (rig.strip.excerpt().getEnd(), 0.4, 1e-9);
    rig.dragTo (700.0f, 70.0f); // past CHORUS's start: held at it
    EXPECT_NEAR (rig.strip.excerpt().getEnd(), 0.5, 1e-9);
    expectSpan (rig.bankParts().sections[0], before.sections[0].start, before.sections[0].end);
    EXPECT_EQ (rig.processor.cursorHandoff.published(), nullptr) << "no cursor request during the drag";

    rig.release (700.0f, 70.0f);
    EXPECT_FALSE (rig.strip.drag.has_value());
    expectSpan (rig.bankParts().sections[0], 0.1, 0.5);
    EXPECT_NEAR (rig.cursor(), 0.48, 1e-9);

    // The start edge dragged past the end pushes it along, three seconds at least.
    rig.press (114.0f, 70.0f);
    rig.dragTo (614.0f, 70.0f);
    rig.release (614.0f, 70.0f);
    expectSpan (rig.bankParts().sections[0], 0.47, 0.5);
    EXPECT_NEAR (rig.cursor(), 0.47, 1e-9);
}

TEST (ReferenceStrip, MovingAChipMakesItActiveOnceItTravelsAndSnapsAtTheRelease)
{
    Rig rig;
    rig.press (600.0f, 35.0f); // CHORUS's chip, away from its menu corner
    rig.dragTo (603.0f, 35.0f);
    EXPECT_EQ (rig.bankParts().active, 0) << "3 units is not yet a drag";
    rig.dragTo (700.0f, 35.0f);
    EXPECT_EQ (rig.bankParts().active, 1) << "the dragged section becomes active as it starts";
    expectSpan (rig.bankParts().sections[1], 0.5, 0.7);
    EXPECT_NEAR (rig.strip.excerpt().getStart(), 0.6, 1e-9);
    rig.release (700.0f, 35.0f);
    expectSpan (rig.bankParts().sections[1], 0.6, 0.8);
    EXPECT_NEAR (rig.cursor(), 0.6, 1e-9);

    // Dropped on VERSE (0.1..0.3), CHORUS snaps to the nearest free stretch that holds it.
    rig.press (700.0f, 35.0f);
    rig.dragTo (300.0f, 35.0f);
    rig.release (300.0f, 35.0f);
    ASSERT_EQ (rig.bankParts().sections.size(), 2u);
    expectSpan (rig.bankParts().sections[1], 0.3, 0.5);
    EXPECT_EQ (rig.bankParts().sections[1].name, "CHORUS");
    EXPECT_EQ (rig.bankParts().active, 1);

    // A click on a chip without moving makes it active at the release.
    rig.press (150.0f, 35.0f);
    EXPECT_EQ (rig.bankParts().active, 1);
    rig.release (150.0f, 35.0f);
    EXPECT_EQ (rig.bankParts().active, 0);
    EXPECT_NEAR (rig.cursor(), 0.1, 1e-9);
}

TEST (ReferenceStrip, ClicksMoveTheCursorAndTheCornerOpensTheMenu)
{
    Rig rig;
    rig.press (914.0f, 70.0f); // elsewhere: the cursor moves at the press
    EXPECT_NEAR (rig.cursor(), 0.9, 1e-9);
    rig.dragTo (814.0f, 70.0f); // and follows while dragged
    EXPECT_NEAR (rig.cursor(), 0.8, 1e-9);
    rig.release (814.0f, 70.0f);
    EXPECT_EQ (rig.bankParts().active, 0);

    rig.press (200.0f, 70.0f); // inside the excerpt, released without moving
    rig.release (200.0f, 70.0f);
    EXPECT_NEAR (rig.cursor(), 0.186, 1e-9);

    int opened = -1;
    juce::Rectangle<int> corner;
    rig.strip.onSectionMenu = [&] (int k, juce::Rectangle<int> r) { opened = k; corner = r; };
    rig.press (705.0f, 40.0f); // CHORUS's corner: 693..714
    EXPECT_EQ (opened, 1);
    EXPECT_EQ (corner, juce::Rectangle<int> (693, 29, 21, 18));
    EXPECT_FALSE (rig.strip.drag.has_value());
}

TEST (ReferenceStrip, ButtonsAddSectionsPlayAndRemove)
{
    ReferenceParts none;
    Rig rig (100.0, none);
    rig.strip.addSection.onClick();
    ASSERT_EQ (rig.bankParts().sections.size(), 1u);
    EXPECT_EQ (rig.bankParts().sections[0].name, "VERSE");
    expectSpan (rig.bankParts().sections[0], 0.35, 0.65);
    EXPECT_NEAR (rig.cursor(), 0.35, 1e-9);

    rig.strip.wholeSong.onClick();
    EXPECT_EQ (rig.bankParts().active, -1);

    const int generation = rig.processor.generation();
    rig.strip.play.onClick();
    EXPECT_EQ (rig.processor.listeningState().word (vandle::ListeningState::Word::refPlay),
               ((uint64_t) (uint32_t) generation << 32) | 2u);
    rig.strip.update();
    EXPECT_EQ (rig.strip.play.icon, face::Button::Icon::stop);
    EXPECT_TRUE (rig.strip.play.getToggleState());
    rig.strip.play.onClick();
    EXPECT_EQ (rig.processor.listeningState().word (vandle::ListeningState::Word::refPlay), 0u);

    // × while the reference is heard goes back to the plain mix before the song goes.
    testing_support::publishHeard (rig.processor, true, true, 2);
    rig.strip.remove.onClick();
    EXPECT_EQ (rig.processor.listeningState().word (vandle::ListeningState::Word::source),
               ((uint64_t) (uint32_t) rig.processor.generation() << 32) | 1u);
    EXPECT_FALSE (rig.processor.bank.wanted[0].has_value());
}

// A strip narrower than its margins maps every pointer to 0: no NaN reaches the bank.
TEST (ReferenceStrip, NarrowStripSendsNoNaN)
{
    Rig rig;
    rig.strip.setSize (28, 113); // a picture 0 units wide
    rig.strip.update();
    rig.press (14.0f, 70.0f);
    rig.dragTo (20.0f, 70.0f);
    rig.release (20.0f, 70.0f);
    for (const auto& s : rig.bankParts().sections)
        EXPECT_TRUE (std::isfinite (s.start) && std::isfinite (s.end)) << s.name;
    (void) uitest::snapshot (rig.strip);
}

TEST (ReferenceStrip, TooltipsNameTheChipsAndFollowTheSwitch)
{
    Rig rig;
    const auto corner = "Name or remove this section";
    const auto chip = "Compare against this part of the song. Drag it to move the part";
    const struct
    {
        bool on;
        juce::Point<int> at;
        juce::String expected;
    } cases[] = {
        { true, { 700, 35 }, corner }, { true, { 600, 35 }, chip }, { true, { 600, 70 }, {} },
        { true, { 400, 35 }, {} },      { false, { 700, 35 }, {} },
    };
    for (const auto& c : cases)
    {
        rig.strip.tooltips = c.on;
        EXPECT_EQ (rig.strip.tooltipAt (c.at), c.expected) << c.at.toString();
    }
}
