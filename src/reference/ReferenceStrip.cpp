/*
 * Draws the compared song or earlier mix as a head line, section chips, waveform and times, and
 * turns mouse gestures into section edits and cursor moves. update() collects what the processor
 * holds into a Shown record, sets the buttons and repaints when the record differs from the last
 * one. paint() reads the names, parts and waveform afresh but takes cursor, live and paused from
 * that record. A gesture runs through mouseDown, mouseDrag and mouseUp by way of drag: the bank
 * keeps the old bounds meanwhile, partsWithDrag() lays the moving ones over a copy, and mouseUp
 * commits them.
 */
#include "reference/ReferenceStrip.h"

#include "analysis/EarlierMix.h"
#include "core/PluginProcessor.h"
#include "uikit/Drawing.h"
#include "uikit/HouseFonts.h"
#include "uikit/Palette.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>

namespace strip = vandle::strip;

namespace
{
// One baseline for the head's name and times, which use different fonts but must read as one line.
constexpr float headBaseline = 20.5f;

// Doubles compare equal only as numbers: a NaN never does, so it always repaints.
bool same (double a, double b) noexcept { return a == b; }

// Compares in list order, so the same sections in another order count as a change.
bool sameSections (const ReferenceParts& a, const ReferenceParts& b)
{
    if (a.sections.size() != b.sections.size())
        return false;
    for (size_t k = 0; k < a.sections.size(); ++k)
    {
        const auto& x = a.sections[k];
        const auto& y = b.sections[k];
        if (x.name != y.name || ! same (x.start, y.start) || ! same (x.end, y.end) || ! same (x.trim, y.trim))
            return false;
    }
    return true;
}

// What moves the head's buttons: the name, the times' text or the room they take.
bool headChanged (const ReferenceStrip::Shown& a, const ReferenceStrip::Shown& b)
{
    // reference is compared as a pointer: another loaded object counts as a change even if it
    // holds the same song.
    return ! sameSections (a.parts, b.parts) || a.parts.active != b.parts.active
           || ! same (a.parts.wholeTrim, b.parts.wholeTrim) || a.reference != b.reference
           || ! same (a.parts.seconds, b.parts.seconds) || a.measuring != b.measuring || a.problem != b.problem;
}

// Adds what changes the picture but leaves the head's buttons in place, so a moving cursor
// repaints the strip without placing buttons again.
bool sameShown (const ReferenceStrip::Shown& a, const ReferenceStrip::Shown& b)
{
    return ! headChanged (a, b) && a.earlier == b.earlier && same (a.from, b.from) && same (a.to, b.to)
           && same (a.cursor, b.cursor) && a.live == b.live && a.paused == b.paused;
}

float widthOf (const juce::Font& font, const juce::String& text)
{
    return oltrane::ui::lineWidth (font, text);
}
} // namespace

ReferenceStrip::ReferenceStrip (VandleProcessor& p)
    : processor (p),
      remove (juce::String::charToString (0x00d7), face::Button::Look::plain, 10.0f, 1.3f),
      wholeSong ("WHOLE SONG", face::Button::Look::plain, 10.0f, 1.3f),
      addSection ("+ SECTION", face::Button::Look::plain, 10.0f, 1.3f),
      locate ("LOCATE", face::Button::Look::plain, 11.0f, 1.3f),
      play ({}, face::Button::Look::plain, 10.0f, 1.3f)
{
    // The host is asked once, at construction, and both texts of the pause veil are kept from then
    // on.
    const juce::PluginHostType host;
    pausedTitle = pausedTitleFor ((int) host.type, host.getHostDescription());
    pausedHint = pausedHintFor ((int) host.type);

    // The visible text is a lone multiplication sign, so the component gets a word as its name.
    remove.setName ("Remove");
    wholeSong.outlineWhenOn = true;
    play.icon = face::Button::Icon::play;

    remove.onClick = [this] { removeClicked(); };
    wholeSong.onClick = [this] { wholeSongClicked(); };
    addSection.onClick = [this] { addSectionClicked(); };
    play.onClick = [this] { playClicked(); };
    locate.onClick = [this] {
        if (onLocate)
            onLocate();
    };
    // All start hidden; update() decides which of them show.
    for (auto* b : { &remove, &wholeSong, &addSection, &locate, &play })
        addChildComponent (b);
}

ReferenceStrip::~ReferenceStrip() = default;

// Gives the versions of one host a common name, so each AbletonLive value listed here yields
// "Ableton Live paused this plugin". A host not listed uses its own description, and an empty name
// falls back to "Your DAW".
juce::String ReferenceStrip::pausedTitleFor (int hostType, juce::String const& description)
{
    using H = juce::PluginHostType;
    juce::String name;
    switch (hostType)
    {
        case H::AbletonLive6: case H::AbletonLive7: case H::AbletonLive8: case H::AbletonLive9:
        case H::AbletonLive10: case H::AbletonLive11: case H::AbletonLiveGeneric: name = "Ableton Live"; break;
        case H::AppleGarageBand: name = "GarageBand"; break;
        case H::AppleLogic: name = "Logic"; break;
        case H::AppleMainStage: name = "MainStage"; break;
        case H::AvidProTools: name = "Pro Tools"; break;
        case H::BitwigStudio: name = "Bitwig Studio"; break;
        case H::DigitalPerformer: name = "Digital Performer"; break;
        case H::FruityLoops: name = "FL Studio"; break;
        case H::Reaper: name = "REAPER"; break;
        case H::SteinbergCubase4: case H::SteinbergCubase5: case H::SteinbergCubase5Bridged:
        case H::SteinbergCubase6: case H::SteinbergCubase7: case H::SteinbergCubase8: case H::SteinbergCubase8_5:
        case H::SteinbergCubase9: case H::SteinbergCubase9_5: case H::SteinbergCubase10:
        case H::SteinbergCubase10_5: case H::SteinbergCubaseGeneric: name = "Cubase"; break;
        case H::SteinbergNuendo3: case H::SteinbergNuendo4: case H::SteinbergNuendo5:
        case H::SteinbergNuendoGeneric: name = "Nuendo"; break;
        case H::StudioOne: name = "Studio One"; break;
        // Leaves the name empty on purpose: an unknown host skips the description and gets the
        // fallback.
        case H::UnknownHost: break;
        default: name = description; break;
    }
    return (name.isEmpty() ? juce::String ("Your DAW") : name) + " paused this plugin";
}

juce::String ReferenceStrip::pausedHintFor (int hostType)
{
    // Both hints share the first sentence. Logic alone gets the advice on input monitoring.
    return juce::String ("It does that while your mix is silent. ")
           + (hostType == juce::PluginHostType::AppleLogic
                  ? "To hear the reference, turn on input monitoring (I) on one audio track"
                  : "Play a part with audio to hear the reference");
}

//==============================================================================
int ReferenceStrip::slot() const noexcept
{
    // A selection outside the slots, such as -1, becomes the nearest valid one, here 0, so callers
    // can index the bank's arrays without a check.
    return std::clamp (processor.bank.selected, 0, ReferenceBank::numSlots - 1);
}

bool ReferenceStrip::comparingEarlier() const noexcept
{
    return processor.againstEarlier.load();
}

std::shared_ptr<Reference> ReferenceStrip::selectedReference() const
{
    // Returned as a shared_ptr, so the song outlives a change of the bank while a caller still
    // uses it. Null while the earlier mix is compared, which is what hides the song's controls and
    // stops the mouse handlers.
    return comparingEarlier() ? nullptr : processor.bank.references[(size_t) slot()];
}

// What the slot should hold, which can be set while selectedReference() is still null: a song
// being loaded or one whose file is lost. The pointer leads into the bank, so it is for immediate
// use.
const ReferenceBank::Wanted* ReferenceStrip::selectedWanted() const
{
    if (comparingEarlier())
        return nullptr;
    const auto& wanted = processor.bank.wanted[(size_t) slot()];
    return wanted.has_value() ? &*wanted : nullptr;
}

double ReferenceStrip::songSeconds() const
{
    const auto reference = selectedReference();
    // No song counts as 0 frames. The length comes from the loaded audio and the host's rate, not
    // from the seconds stored with the parts.
    const int frames = reference != nullptr && reference->song != nullptr ? reference->song->audio.getNumSamples() : 0;
    return strip::songSeconds (frames, processor.analyser.hostRate.load());
}

bool ReferenceStrip::measuring() const
{
    const auto& bank = processor.bank;
    const auto s = (size_t) slot();
    // Busy while the slot has work pending, or while a song is wanted but the bank has no sample
    // rate yet.
    return bank.busy[s] > 0 || (bank.wanted[s].has_value() && bank.rate <= 0.0);
}

// Returns a copy, empty when the slot wants nothing; changing it does not reach the bank.
ReferenceParts ReferenceStrip::parts() const
{
    if (const auto* wanted = selectedWanted())
        return wanted->parts;
    return {};
}

// Lets the picture follow a drag before anything is committed. If section 1 is moved from
// 0.20-0.40 to 0.25-0.45, the copy holds the new bounds and the bank still holds 0.20-0.40. A
// press that has not yet become a drag changes nothing here.
ReferenceParts ReferenceStrip::partsWithDrag() const
{
    auto p = parts();
    if (drag.has_value() && drag->started && drag->part != Part::elsewhere && drag->section >= 0
        && drag->section < (int) p.sections.size())
    {
        p.sections[(size_t) drag->section].start = drag->from;
        p.sections[(size_t) drag->section].end = drag->to;
        p.active = drag->section;
    }
    return p;
}

// Built on the parts with the drag laid over them, so the head times and update()'s from and to
// move along with the pointer.
juce::Range<double> ReferenceStrip::excerpt() const
{
    const auto p = partsWithDrag();
    const auto span = strip::excerptOf (p, -1, 0.0, 0.0);
    return { span.first, span.second };
}

juce::String ReferenceStrip::headTimes() const
{
    const auto span = excerpt();
    return strip::headTimes (span.getStart(), span.getEnd(), songSeconds(), measuring());
}

int ReferenceStrip::addWidth() const
{
    // The text's width plus 20 units of padding. paintHead() reserves the same width, so the name
    // is shortened just enough to leave the button its place.
    return (int) std::lround (face::trackedExtent (oltrane::ui::sansFont (10.0f), addSection.getButtonText(), 1.3f) + 20.0f);
}

int ReferenceStrip::locateWidth() const
{
    return (int) std::lround (face::trackedExtent (oltrane::ui::sansFont (11.0f), locate.getButtonText(), 1.3f) + 20.0f);
}

float ReferenceStrip::nameWidth (juce::String const& name, float room) const
{
    // Measures the name as it will be drawn, already shortened. Font size and tracking must match
    // paintHead(), or the button would drift from the text it follows.
    const auto font = oltrane::ui::sansFont (13.0f);
    return face::trackedExtent (font, face::fitted (name, font, room, 0.2f), 0.2f);
}

// Puts the add button right after the painted name and times, so it has to move whenever either
// changes. Without a loaded song the old bounds stay.
void ReferenceStrip::placeAddButton()
{
    const auto reference = selectedReference();
    if (reference == nullptr || reference->song == nullptr)
        return;
    const float left = 50.0f;
    const float times = widthOf (oltrane::ui::monoFont (13.0f), headTimes());
    const auto name = reference->song->file.getFileNameWithoutExtension();
    // Must come out equal to the room in paintHead(). With WHOLE SONG at x = 753, times 200 wide
    // and the button 80, it is 753 - 50 - 14 - 200 - 14 - 80 - 14 = 381. A name 100 wide then puts
    // the button at 50 + 100 + 14 + 200 + 14 = 378.
    const float room = (float) wholeSong.getX() - left - 14.0f - times - 14.0f - (float) addWidth() - 14.0f;
    const auto x = (int) std::lround (left + nameWidth (name, room) + 14.0f + times + 14.0f);
    addSection.setBounds (x, 6, addWidth(), 20);
}

// Shared by paintLost() and placeLocateButton(), so the message and the button beside it are
// placed by the same sums.
ReferenceStrip::Lost ReferenceStrip::lostLayout (juce::File const& file) const
{
    Lost lost;
    const int problem = processor.bank.problems[(size_t) slot()];
    // Problem 2 reads as a file that is there but unusable; other values are told as a missing
    // file.
    lost.message = file.getFileName() + (problem == 2 && ! comparingEarlier() ? " cannot be read" : " was moved or deleted");
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    // A file below the home folder is shown from "~/" on, which keeps the line short.
    lost.path = file.isAChildOf (home) ? "~/" + file.getRelativePathFrom (home) : file.getFullPathName();

    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto button = (float) locateWidth();
    // The wider of the two lines sets the width, capped so the button keeps its room. In an
    // 800-wide strip with an 80-wide button the cap is 670.
    const float u = std::min (std::max (widthOf (oltrane::ui::sansFont (14.0f), lost.message),
                                        widthOf (oltrane::ui::monoFont (11.0f), lost.path)),
                              w - button - 50.0f);
    // Centres text, a 22-unit gap and button as one block. With w = 800, button 80 and text 300
    // the block is 402 wide, so x = 400 - 201 = 199 and the button starts at 521.
    const float x = (w - 28.0f) * 0.5f + 14.0f - (button + 22.0f + u) * 0.5f;
    // The middle of the area under the 28-unit head: at height 113 it is 42.5 + 28 = 70.5.
    const float m = (h - 28.0f) * 0.5f + 28.0f;
    lost.text = { x, m - 16.5f, u, 33.0f };
    lost.locate = { (int) std::lround (x + u + 22.0f), (int) std::lround (m - 14.0f), locateWidth(), 28 };
    return lost;
}

void ReferenceStrip::placeLocateButton()
{
    const auto* wanted = selectedWanted();
    // Without a problem the button is hidden, so its bounds do not matter.
    if (wanted == nullptr || processor.bank.problems[(size_t) slot()] == 0)
        return;
    locate.setBounds (lostLayout (wanted->file).locate);
}

void ReferenceStrip::resized()
{
    const int w = getWidth();
    // Placed from the right edge inwards. WHOLE SONG depends on the remove button, and
    // placeAddButton() reads WHOLE SONG's x, so this order must hold.
    remove.setBounds (w - 41, 6, 27, 20);
    wholeSong.setBounds (remove.getX() - 106, 6, 98, 20);
    play.setBounds (14, 6, 26, 20);
    placeAddButton();
    placeLocateButton();
}

void ReferenceStrip::repaintStrip()
{
    // Counts requests made through this method; JUCE may merge several of them into one paint.
    ++repaints;
    repaint();
}

//==============================================================================
void ReferenceStrip::update()
{
    auto& bank = processor.bank;
    const auto s = (size_t) slot();
    const bool earlierCompared = comparingEarlier();
    const auto earlierMix = processor.earlier;
    const auto reference = selectedReference();
    const bool wanted = selectedWanted() != nullptr;
    // The flag can be set while no earlier mix exists, so both are needed before there is
    // something to remove.
    const bool showsEarlier = earlierCompared && earlierMix != nullptr;
    const bool hostPlaying = processor.playing();
    const bool playAsked = processor.listeningState().referencePlayAsked();

    // A wanted song is enough, so one that is still loading or whose file is lost can also be
    // taken out.
    remove.setVisible (reference != nullptr || wanted || showsEarlier);
    wholeSong.setVisible (reference != nullptr);
    addSection.setVisible (reference != nullptr);
    play.setVisible (reference != nullptr);
    // The strip's own play button is for a stopped host; while the host plays it is disabled.
    play.setEnabled (! hostPlaying);
    play.setToggleState (playAsked, juce::dontSendNotification);
    const auto icon = playAsked ? face::Button::Icon::stop : face::Button::Icon::play;
    // Sets and repaints the icon only when it differs, so calling update() often costs no extra
    // painting.
    if (play.icon != icon)
    {
        play.icon = icon;
        play.repaint();
    }
    locate.setVisible (! earlierCompared && bank.problems[s] != 0);

    Shown now;
    now.parts = parts();
    // An active index of -1 stands for the whole song.
    wholeSong.setToggleState (now.parts.active == -1, juce::dontSendNotification);
    addSection.setEnabled ((int) now.parts.sections.size() < strip::maxSections);

    // Kept as a bare address for comparing with the next update; the shared_ptr above does the
    // owning.
    now.reference = reference.get();
    now.earlier = earlierCompared ? earlierMix.get() : nullptr;
    const auto span = excerpt();
    now.from = span.getStart();
    now.to = span.getEnd();
    now.measuring = measuring();
    // A place of the song check or a release preview reports its own progress: the cursor
    // hides rather than jump to a spot of a song that is not playing.
    const bool placeHeard = processor.listeningState().placeAsked();
    const bool showsCursor = reference != nullptr || processor.heardSource() == (int) vandle::Source::comparison;
    // -1 hides the cursor: paint() draws it only from 0 upwards.
    now.cursor = showsCursor && ! placeHeard ? processor.heardProgress() : -1.0f;
    // Picks the cursor's colour for a song: ink while the host plays or the strip's play is asked
    // for, the waiting colour otherwise.
    now.live = hostPlaying || playAsked;
    // Problems belong to the slots, so the earlier mix reports none.
    now.problem = earlierCompared ? 0 : bank.problems[s];
    // With a song loaded, more than 500 ms since the last audio block counts as the host having
    // paused the plugin, and paint() adds the veil.
    now.paused = reference != nullptr && juce::Time::getMillisecondCounterHiRes() - processor.lastBlockAt() > 500.0;

    // The button states above are already set by now and show themselves; this return only spares
    // the strip's own picture.
    if (sameShown (now, shown))
        return;
    // Has to be worked out before shown is overwritten, since now is moved from on the next line.
    const bool moveHead = headChanged (now, shown);
    shown = std::move (now);
    if (moveHead)
    {
        placeAddButton();
        placeLocateButton();
    }
    repaintStrip();
}

//==============================================================================
void ReferenceStrip::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const bool earlierCompared = comparingEarlier();
    const auto earlierMix = processor.earlier;

    // The cases are tried in order: earlier mix, loaded song, loading, lost file. If none holds,
    // the strip paints nothing of its own.
    if (earlierCompared && earlierMix != nullptr)
    {
        // At least 1, so the divisions below stay finite. With 100 per second, first 1200, end
        // 4200 and held 3000, the head tells 12 s to 42 s and 30 s held.
        const double r = std::max (earlierMix->samplesPerSecond, 1);
        const double a = (double) earlierMix->first / r;
        const double b = std::max ((double) earlierMix->end / r, a);
        const auto at = juce::Time (earlierMix->rememberedAt).formatted ("%H:%M");
        const auto times = clock (a) + " - " + clock (b) + "  (" + juce::String ((long long) std::llround ((double) earlierMix->held / r)) + " s)";
        paintHead (g, "Your mix at " + at, times);
        // The span 0 to 1 with no parts draws the whole mix in the excerpt's colour, without
        // section marks.
        paintWave (g, earlierMix->overview, { 0.0, 1.0 }, {});
        paintTimes (g, { a, b });
        if (shown.cursor >= 0.0f)
        {
            g.setColour (face::selected);
            g.fillRect ((float) strip::xOf (shown.cursor, w) - 1.0f, strip::waveTop, 2.0f, strip::waveHeight);
        }
        return;
    }

    if (const auto reference = selectedReference(); reference != nullptr && reference->song != nullptr)
    {
        const auto p = partsWithDrag();
        const auto span = strip::excerptOf (p, -1, 0.0, 0.0);
        paintHead (g, reference->song->file.getFileNameWithoutExtension(), headTimes());
        paintChips (g, p);
        paintWave (g, reference->song->overview, { span.first, span.second }, p);
        paintTimes (g, { 0.0, songSeconds() });
        // Cursor, handles and veil go over the wave in this order, so the handles cover the cursor
        // and the veil dims both.
        if (shown.cursor >= 0.0f)
        {
            g.setColour (shown.live ? face::ink : waiting);
            g.fillRect ((float) strip::xOf (shown.cursor, w) - 1.0f, strip::waveTop, 2.0f, strip::waveHeight);
        }
        // Handles need an active section; with the whole song chosen there is no edge to drag.
        if (p.active >= 0 && p.active < (int) p.sections.size())
            paintHandles (g, { span.first, span.second });
        if (shown.paused)
            paintVeil (g);
        return;
    }

    // Tested before the lost file, so a slot that is at work again shows as loading even if a
    // problem is still noted.
    if (measuring())
    {
        face::textAt (g, "Loading", w * 0.5f, h * 0.5f + 5.5f, face::ink, oltrane::ui::sansFont (14.0f),
                      juce::Justification::centred, 0.0f);
        return;
    }

    if (const auto* wanted = selectedWanted(); wanted != nullptr && processor.bank.problems[(size_t) slot()] != 0)
        paintLost (g, wanted->file);
}

void ReferenceStrip::paintHead (juce::Graphics& g, juce::String const& name, juce::String const& times) const
{
    const bool withReference = selectedReference() != nullptr;
    // The play button ends at x = 40, so with a song the text starts at 50. Without one it moves
    // left to the margin.
    const float left = withReference ? 50.0f : 14.0f;
    const auto mono = oltrane::ui::monoFont (13.0f);
    const auto sans = oltrane::ui::sansFont (13.0f);
    const float t = times.isEmpty() ? 0.0f : widthOf (mono, times);
    const float a = withReference ? (float) addWidth() + 14.0f : 0.0f;
    // Must match the room in placeAddButton(), which places the button from the same sums. Without
    // a song there is no add button and a is 0.
    const float room = (float) wholeSong.getX() - 14.0f - left - t - 14.0f - a;
    const auto shortName = face::fitted (name, sans, room, 0.2f);
    face::textAt (g, shortName, left, headBaseline, face::ink, sans, juce::Justification::left, 0.2f);
    if (times.isNotEmpty())
        face::textAt (g, times, left + face::trackedExtent (sans, shortName, 0.2f) + 14.0f, headBaseline, face::ink, mono,
                      juce::Justification::left, 0.0f);
}

void ReferenceStrip::paintChips (juce::Graphics& g, ReferenceParts const& p) const
{
    const auto w = (double) getWidth();
    const int n = (int) p.sections.size();
    const auto font = oltrane::ui::sansFont (10.0f);
    // With four chips and number 1 active, k runs 2, 3, 0, 1. With none active it runs 0 to 3.
    for (int i = 0; i < n; ++i)
    {
        // The active chip goes last, on top of any neighbour it overlaps while dragged.
        const int k = p.active < 0 ? i : (i + p.active + 1) % n;
        const auto& section = p.sections[(size_t) k];
        const bool active = k == p.active;
        const auto chip = strip::chipOf (section, w);
        const auto left = (float) chip.left, right = (float) chip.right, m = (float) chip.corner;
        const float c = right - left;
        const auto colour = face::sectionColour (section.name);
        const auto fill = active ? colour : chipGround.interpolatedWith (colour, 0.22f);
        const auto text = active ? oltrane::display : face::ink;

        g.setColour (fill);
        g.fillRoundedRectangle ({ left, strip::chipTop, c, strip::chipHeight }, 5.0f);
        // The name keeps 8 units free on both sides within the part left of the corner. On a very
        // narrow chip the room is 0 rather than negative.
        const auto name = face::fitted (section.name, font, std::max (m - left - 16.0f, 0.0f), 1.1f);
        face::textAt (g, name, left + 8.0f, 41.5f, text, font, juce::Justification::left, 1.1f);
        g.setColour (active ? juce::Colour (0x55101317) : colour);
        g.fillRect (m, 30.0f, 1.0f, 16.0f);
        // Centres the chevron between the divider and the right edge: with m = 100 and right = 118
        // it is 101 + 8.5 = 109.5.
        const float cx = m + 1.0f + std::max (right - m - 1.0f, 0.0f) * 0.5f;
        juce::Path chevron;
        chevron.startNewSubPath (cx - 3.0f, 36.5f);
        chevron.lineTo (cx, 39.5f);
        chevron.lineTo (cx + 3.0f, 36.5f);
        g.setColour (text);
        g.strokePath (chevron, juce::PathStrokeType (1.4f));
        g.setColour (colour);
        // The half-unit inset lets a stroke of width 1 fall inside the chip's edge. The white ring
        // of the active chip below is set half a unit outside instead.
        g.drawRoundedRectangle ({ left + 0.5f, 29.5f, std::max (c - 1.0f, 0.0f), 17.0f }, 4.5f, 1.0f);
        if (active)
        {
            g.setColour (juce::Colours::white);
            g.drawRoundedRectangle ({ left - 0.5f, 28.5f, std::max (c + 1.0f, 0.0f), 19.0f }, 5.5f, 1.0f);
        }
    }
}

// Span and sections are fractions of the song, 0 to 1, mapped onto the width between the 14-unit
// margins. Bars are drawn first and the other sections' tints over them.
void ReferenceStrip::paintWave (juce::Graphics& g, std::vector<float> const& overview, juce::Range<double> span,
                                ReferenceParts const& p) const
{
    const auto w = (float) getWidth();
    const float W = w - 28.0f;
    const auto a = span.getStart(), b = span.getEnd();
    if (W > 0.0f)
    {
        g.setColour (juce::Colour (0xFF0A0C0F));
        g.fillRoundedRectangle ({ 14.0f, strip::waveTop, W, strip::waveHeight }, 4.0f);
        g.setColour (juce::Colour (0x1A6FE3A0));
        g.fillRect ((float) a * W + 14.0f, strip::waveTop, (float) (b - a) * W, strip::waveHeight);
    }

    const auto N = (int) overview.size();
    // From 29 units on, W is at least 1, so the divisions by W stay small. N above 0 keeps i + 1
    // <= N, which std::clamp needs.
    if (w >= 29.0f && N > 0)
    {
        const juce::Colour inExcerpt (0xFF6FE3A0), outside (0x8C3C9A66);
        const auto inOther = [&] (double t) {
            for (int k = 0; k < (int) p.sections.size(); ++k)
                if (k != p.active && p.sections[(size_t) k].start <= t && t <= p.sections[(size_t) k].end)
                    return true;
            return false;
        };
        for (int o = 0; (float) o < W; o += 2)
        {
            const double t = (double) o / W;
            const int i = std::min ((int) (t * N), N - 1);
            // Takes the values up to the next bar, at least one. With W = 800 and o = 100, t is
            // 0.125: 4000 values give 500 to 509, so no peak between bars is lost, while 200
            // values give just number 25.
            const int e = std::clamp ((int) (std::min (t + 2.0 / W, 1.0) * N), i + 1, N);
            // A silent stretch keeps a sliver of a bar, so the picture never looks cut off.
            float v = 0.03f;
            for (int j = i; j < e; ++j)
                v = std::max (v, overview[(size_t) j]);
            // Peaks above 1 are cut so a bar stays within the picture. A full bar is 0.96 * 46 =
            // 44.16 high, centred on y = 74.
            v = std::min (v, 1.0f);
            // The excerpt's colour wins where sections overlap; other sections come next, then the
            // plain wave.
            g.setColour (a <= t && t <= b ? inExcerpt : inOther (t) ? otherWave : outside);
            g.fillRect (14.0f + (float) o, 74.0f - 0.48f * 46.0f * v, 1.4f, 0.96f * 46.0f * v);
        }
    }

    for (int k = 0; k < (int) p.sections.size(); ++k)
    {
        // The active section is already marked by the excerpt's tint and its handles.
        if (k == p.active)
            continue;
        const auto& section = p.sections[(size_t) k];
        const auto colour = face::sectionColour (section.name);
        const auto x0 = (float) section.start * W + 14.0f;
        const auto x1 = (float) section.end * W + 14.0f;
        g.setColour (colour.withAlpha ((juce::uint8) 0x24));
        g.fillRect (x0, strip::waveTop, x1 - x0, strip::waveHeight);
        g.setColour (colour);
        g.fillRect (x0, strip::waveTop, 1.0f, strip::waveHeight);
        g.fillRect (x1 - 1.0f, strip::waveTop, 1.0f, strip::waveHeight);
    }
}

void ReferenceStrip::paintTimes (juce::Graphics& g, juce::Range<double> seconds) const
{
    const auto font = oltrane::ui::monoFont (11.0f);
    // The labels are measured with the font they are drawn in, so the widths used to place them
    // are the real ones.
    const auto labels = strip::timeLabels (seconds.getStart(), seconds.getEnd(), getWidth(),
                                           [&font] (juce::String const& text) { return widthOf (font, text); });
    for (const auto& label : labels)
        face::textAt (g, label.text, label.x, 110.0f, face::dim, font, label.justification, 0.0f);
}

void ReferenceStrip::paintHandles (juce::Graphics& g, juce::Range<double> span) const
{
    const auto w = (float) getWidth();
    for (double fraction : { span.getStart(), span.getEnd() })
    {
        auto x = (float) strip::xOf (fraction, w);
        // The grip stays inside the picture at the song's ends.
        x = x < 15.0f ? 15.0f : std::min (x, w - 15.0f);
        g.setColour (juce::Colours::white);
        g.fillRect (x - 1.0f, strip::waveTop, 2.0f, strip::waveHeight);
        g.fillRoundedRectangle ({ x - 6.0f, 61.0f, 12.0f, 26.0f }, 4.0f);
        g.setColour (face::onSelected);
        // Two ridges on the grip, from 1 to 2.5 units on either side of its centre line.
        g.fillRect (x - 2.5f, 68.0f, 1.5f, 12.0f);
        g.fillRect (x + 1.0f, 68.0f, 1.5f, 12.0f);
    }
}

void ReferenceStrip::paintVeil (juce::Graphics& g) const
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    // The veil starts at y = 50, leaving the head and the chips in view. At height 113 it covers
    // 63 units.
    const float below = std::max (h - 50.0f, 0.0f);
    g.setColour (pauseVeil);
    g.fillRect (0.0f, 50.0f, w, below);
    const auto title = oltrane::ui::sansFont (14.0f);
    const auto hint = oltrane::ui::monoFont (11.0f);
    // Centres the title, a 6-unit gap and the hint as one block. The ascents added below turn the
    // top of a line into the baseline that textAt() is given.
    const float top = below * 0.5f + 50.0f - (6.0f + title.getHeight() + hint.getHeight()) * 0.5f;
    face::textAt (g, face::fitted (pausedTitle, title, w - 28.0f, 0.0f), w * 0.5f, top + title.getAscent(), face::ink,
                  title, juce::Justification::centred, 0.0f);
    face::textAt (g, face::fitted (pausedHint, hint, w - 28.0f, 0.0f), w * 0.5f,
                  top + title.getHeight() + 6.0f + hint.getAscent(), face::dim, hint, juce::Justification::centred, 0.0f);
}

void ReferenceStrip::paintLost (juce::Graphics& g, juce::File const& file) const
{
    paintHead (g, file.getFileNameWithoutExtension(), {});
    const auto lost = lostLayout (file);
    const auto sans = oltrane::ui::sansFont (14.0f);
    const auto mono = oltrane::ui::monoFont (11.0f);
    // Both lines are shortened to the width lostLayout() allowed, so neither runs under the LOCATE
    // button.
    const auto width = lost.text.getWidth();
    face::textAt (g, face::fitted (lost.message, sans, width, 0.0f), lost.text.getX(), lost.text.getY() + 14.0f,
                  face::ink, sans, juce::Justification::left, 0.0f);
    face::textAt (g, face::fitted (lost.path, mono, width, 0.0f), lost.text.getX(), lost.text.getBottom() - 2.0f,
                  face::dim, mono, juce::Justification::left, 0.0f);
}

//==============================================================================
juce::String ReferenceStrip::getTooltip()
{
    return tooltipAt (getMouseXYRelative());
}

juce::String ReferenceStrip::tooltipAt (juce::Point<int> at) const
{
    if (! tooltips || selectedReference() == nullptr)
        return {};
    const auto p = parts();
    const double w = getWidth();
    const int k = strip::sectionAt (p, at.x, at.y, w);
    if (k < 0)
        return {};
    // The corner is part of the chip, so it is tested before the chip's general text is given.
    if (strip::chipOf (p.sections[(size_t) k], w).inCorner (at.x, at.y))
        return "Name or remove this section";
    return "Compare against this part of the song. Drag it to move the part";
}

ReferenceStrip::Part ReferenceStrip::partAt (juce::MouseEvent const& e) const
{
    const auto p = parts();
    // Edges can be moved only for a wanted song with a valid active section; strip::partAt() is
    // told so through this flag.
    const bool editable = selectedWanted() != nullptr && p.active >= 0 && p.active < (int) p.sections.size();
    const auto span = excerpt();
    return strip::partAt (e.position.x, e.position.y, getWidth(), { span.getStart(), span.getEnd() }, editable);
}

void ReferenceStrip::openSectionMenu (int section)
{
    const auto p = parts();
    // An index outside the current sections, or no handler set, makes this do nothing.
    if (! onSectionMenu || section < 0 || section >= (int) p.sections.size())
        return;
    onSectionMenu (section, strip::cornerRect (strip::chipOf (p.sections[(size_t) section], getWidth())));
}

void ReferenceStrip::setParts (ReferenceParts p)
{
    processor.bank.setParts (slot(), std::move (p));
}

void ReferenceStrip::moveCursorToActiveStart()
{
    // Reads the parts afresh, so it must follow the change whose start it should jump to.
    processor.moveReferenceCursor (parts().activeSpan().first);
}

void ReferenceStrip::mouseMove (juce::MouseEvent const& e)
{
    auto shape = juce::MouseCursor::NormalCursor;
    if (selectedReference() != nullptr)
    {
        const auto p = parts();
        const double w = getWidth();
        // Chips are tested before the wave, the same order as in mouseDown(), so the pointer's
        // shape tells what a press there would do.
        const int k = strip::sectionAt (p, e.position.x, e.position.y, w);
        if (k >= 0)
            shape = strip::chipOf (p.sections[(size_t) k], w).inCorner (e.position.x, e.position.y)
                         ? juce::MouseCursor::PointingHandCursor
                         : juce::MouseCursor::DraggingHandCursor;
        else
            switch (partAt (e))
            {
                case Part::startEdge:
                case Part::endEdge: shape = juce::MouseCursor::LeftRightResizeCursor; break;
                case Part::inside: shape = juce::MouseCursor::DraggingHandCursor; break;
                case Part::elsewhere: shape = juce::MouseCursor::PointingHandCursor; break;
                case Part::none:
                case Part::chip: break;
            }
    }
    setMouseCursor (shape);
}

void ReferenceStrip::mouseDown (juce::MouseEvent const& e)
{
    // A gesture that never got its mouseUp is dropped here before a new one can begin.
    drag.reset();
    if (selectedReference() == nullptr)
        return;
    const auto p = parts();
    const double w = getWidth();
    const double t = strip::fractionAt (e.position.x, w);
    const int k = strip::sectionAt (p, e.position.x, e.position.y, w);
    if (k >= 0)
    {
        if (strip::chipOf (p.sections[(size_t) k], w).inCorner (e.position.x, e.position.y))
        {
            // Opening the menu leaves drag empty, so the mouseDrag() and mouseUp() that follow do
            // nothing.
            openSectionMenu (k);
            return;
        }
        const auto& section = p.sections[(size_t) k];
        // The grab is the pointer's distance from the section's start: pressing 0.20-0.40 at 0.27
        // stores 0.07. The gesture is not started yet, so a short press can still count as a
        // click.
        drag = Drag { Part::chip, k, section.start, section.end, t - section.start, false };
        return;
    }
    const auto part = partAt (e);
    if (part == Part::none)
        return;
    // The cursor moves on the press itself, not on release; mouseDrag() goes on moving it.
    if (part == Part::elsewhere)
        processor.moveReferenceCursor (t);
    const auto span = p.activeSpan();
    const bool hasSection = p.active >= 0 && p.active < (int) p.sections.size();
    // An edge counts as started at once, so it follows the pointer without the threshold that
    // chips and the inside must pass first.
    drag = Drag { part, hasSection ? p.active : -1, span.first, span.second, t - span.first,
                  part == Part::startEdge || part == Part::endEdge };
}

void ReferenceStrip::mouseDrag (juce::MouseEvent const& e)
{
    if (selectedReference() == nullptr || ! drag.has_value())
        return;
    const double w = getWidth();
    const double t = strip::fractionAt (e.position.x, w);
    if (drag->part == Part::elsewhere)
    {
        processor.moveReferenceCursor (t);
        return;
    }
    if (! drag->started)
    {
        // Under the threshold the press stays a click, and mouseUp() treats it as one.
        if (e.getDistanceFromDragStart() < strip::dragThreshold)
            return;
        drag->started = true;
        // Dragging another section's chip makes it the one compared as soon as it moves.
        if (drag->section != parts().active)
        {
            const int k = drag->section;
            // The choice of section goes to the bank now; its new bounds wait for mouseUp().
            change ([k] (ReferenceParts& p) { p.active = k; });
        }
    }

    const auto p = parts();
    const int k = drag->section;
    // The section can be -1 with the whole song chosen, or gone from the list since the press;
    // then nothing moves.
    if (k < 0 || k >= (int) p.sections.size())
        return;
    // Taken from the bank, which keeps the bounds from before the drag, so the opposite edge and
    // the length do not drift as events add up.
    const auto a = p.sections[(size_t) k].start, b = p.sections[(size_t) k].end;
    switch (drag->part)
    {
        case Part::startEdge:
        case Part::endEdge:
        {
            const bool start = drag->part == Part::startEdge;
            // Keeps the pair in order before fitEdge() sees it. On 0.20-0.40, the start dragged to
            // 0.45 is passed as 0.45 and 0.45, and the end dragged to 0.10 as 0.10 and 0.10.
            const auto fit = strip::fitEdge (p, k, start ? t : std::min (t, a), start ? std::max (b, t) : t, songSeconds());
            drag->from = fit.first;
            drag->to = fit.second;
            break;
        }
        case Part::inside:
        case Part::chip:
        {
            // The old length is passed along with the grab, so the section moves as a whole from
            // the spot where it was held.
            const auto span = strip::dragSpan (t, drag->grab, b - a);
            drag->from = span.first;
            drag->to = span.second;
            break;
        }
        case Part::none:
        case Part::elsewhere: break;
    }
    // Repaints directly: the moving bounds live in drag, and the picture reads them through
    // partsWithDrag().
    repaintStrip();
}

void ReferenceStrip::mouseUp (juce::MouseEvent const& e)
{
    // The gesture is copied and drag cleared before an edit, so from here on partsWithDrag() shows
    // what the bank holds.
    const auto gesture = drag;
    drag.reset();
    if (! gesture.has_value() || selectedReference() == nullptr || gesture->part == Part::elsewhere)
        return;
    const double s = songSeconds();
    const int k = gesture->section;

    if (gesture->part == Part::startEdge || gesture->part == Part::endEdge)
    {
        change ([&] (ReferenceParts& p) {
            if (k >= 0 && k < (int) p.sections.size())
            {
                // Fitted again against the parts as they are at release, which may differ from
                // those of the last mouseDrag().
                const auto fit = strip::fitEdge (p, k, gesture->from, gesture->to, s);
                p.sections[(size_t) k].start = fit.first;
                p.sections[(size_t) k].end = fit.second;
            }
        });
        // Read back after the change, since fitting may have altered the bounds. In a 200-second
        // song two seconds are 0.01, so an end at 0.40 starts the cursor at 0.39, or at the
        // section's start if that is later.
        const auto span = parts().activeSpan();
        // From the end edge, play the last two seconds, so the user hears where it now ends.
        processor.moveReferenceCursor (gesture->part == Part::startEdge ? span.first
                                                                        : std::max (span.second - 2.0 / s, span.first));
        return;
    }
    if (gesture->started)
    {
        change ([&] (ReferenceParts& p) {
            if (k >= 0 && k < (int) p.sections.size())
            {
                // The old bounds are copied before dropSection() gets the parts to change, because
                // it needs both where the section was and where it was let go.
                const std::pair<double, double> before { p.sections[(size_t) k].start, p.sections[(size_t) k].end };
                strip::dropSection (p, k, gesture->from, gesture->to, before, s);
            }
        });
        moveCursorToActiveStart();
        return;
    }
    // A chip pressed and released without a drag becomes the active section, and the cursor goes
    // to its start.
    if (gesture->part == Part::chip)
    {
        change ([k] (ReferenceParts& p) { p.active = k; });
        moveCursorToActiveStart();
        return;
    }
    // What is left is a click inside the excerpt: it moves the cursor to the release point and
    // leaves the sections as they are.
    processor.moveReferenceCursor (strip::fractionAt (e.position.x, getWidth()));
}

//==============================================================================
void ReferenceStrip::removeClicked()
{
    // If something other than the mix is heard, listening returns to the mix first, so the
    // comparison is not taken away while it is being heard. A song check place and a release
    // preview are dropped for the same reason.
    if (processor.heardSource() != (int) vandle::Source::mix)
    {
        processor.listeningState().dropPlace();
        processor.releaseWanted.reset();
        processor.releaseHeard.reset();
        processor.listeningState().ask (vandle::Source::mix);
    }
    // The same button clears whichever is compared: the earlier mix or the selected slot.
    if (comparingEarlier())
        processor.forgetEarlier();
    else
        processor.bank.remove (slot());
}

void ReferenceStrip::wholeSongClicked()
{
    // Changes only the choice; the sections stay in the list and can be picked again by their
    // chips.
    change ([] (ReferenceParts& p) { p.active = -1; });
}

void ReferenceStrip::addSectionClicked()
{
    if (selectedReference() == nullptr)
        return;
    // The length is taken before the edit and captured by value, so the lambda needs nothing else
    // from the strip.
    const double s = songSeconds();
    change ([s] (ReferenceParts& p) { strip::addSection (p, s); });
    moveCursorToActiveStart();
}

void ReferenceStrip::playClicked()
{
    // Asks for the opposite of what is asked now. The icon and toggle follow in update(), which
    // reads the same flag.
    processor.playReference (! processor.listeningState().referencePlayAsked());
}
