/*
 * Shows how loud the song is against a target, as five tiles, a history and two bars. Each update
 * boils the reading down to a fingerprint and repaints the whole instrument when that, or the
 * rebuilt song history, differs from what is on screen. Painting then works from the reading
 * stored at that moment, and tiles and history compare their own looks to decide whether a kept
 * picture can be copied. Positions come from loudnessGeometry, so the fixed parts, the moving
 * parts and the help areas agree. The history drawing also hands back its first time and span,
 * which place the play line over the kept picture.
 */
#include "meters/Loudness.h"

#include "core/LoudnessTarget.h"
#include "core/PluginProcessor.h"
#include "uikit/Drawing.h"
#include "uikit/HouseFonts.h"

#include <cmath>

namespace meter
{
namespace
{
// Doubles as a marker: paintTiles compares a tile's colour with it to leave out the glow and to
// write the value in plain ink.
const juce::Colour noValue { 0xff59636f };
// The comparison is strict, so exactly -70, minus infinity and NaN all count as not measured.
bool measured (double lufs) { return lufs > -70.0; }
// The order must match LoudnessGeometry::tiles, because paintFixed pairs them by index.
const char* const captions[] { "INTEGRATED", "SHORT TERM", "MOMENTARY", "RANGE", "TRUE PEAK" };
} // namespace

// Both the number of moments and the last time are compared: a history that stays at one length
// still differs through its newest time.
bool Loudness::Fingerprint::operator== (Fingerprint const& o) const
{
    return moments == o.moments && lastTime == o.lastTime && momentary == o.momentary && compared == o.compared
           && integrated == o.integrated && aim == o.aim && custom == o.custom && stopped == o.stopped
           && span == o.span && label == o.label && nowTenth == o.nowTenth && missed == o.missed;
}

// Button 0 is the last minute and button 1 the song. The callback here and the toggle states in
// update both rely on that order.
Loudness::Loudness (VandleProcessor& p)
    : Instrument (p), targetButton (p), selector ({ "1 MIN", "SONG" }, 10.0f, 11.0f, 0.8f, {})
{
    addAndMakeVisible (targetButton);
    addAndMakeVisible (selector);
    selector.buttons[0]->setTooltip ("The last minute as it sounded, in the order you played it");
    selector.buttons[1]->setTooltip ("The whole song by its place in the session. What this pass has not heard again is darker");
    // Clearing the countdown makes the next update rebuild the song columns at once, instead of
    // showing old ones until the count runs out.
    selector.onChange = [this] (int i)
    {
        processor.view.span = i == 1;
        countdown = 0;
    };
}

// Lays the controls out from the right edge: the target button ends 17 from it, and the selector
// ends 14 before the button. A wider target name therefore pushes the selector left, which is why
// update calls this again when the natural width changes.
void Loudness::resized()
{
    const int w = targetButton.naturalWidth();
    targetButton.setBounds (getWidth() - w - 17, 6, w, 26);
    float total = 2;
    for (auto v : selector.widths)
        total += v;
    const int tw = clampedRound (total);
    selector.setBounds (targetButton.getX() - 14 - tw, 6, tw, 26);
}

// Reads the song under the analyser's callback, keeps only the finished columns, and reports
// whether they differ from the ones held. The version it counts up is part of HistoryLook, so an
// unchanged song lets the kept history picture be reused.
bool Loudness::rebuildSong()
{
    std::vector<vandle::SongLoudness::Moment> fresh;
    processor.analyser.readSong ([&fresh] (const vandle::SongMap&, const vandle::SongLoudness& loudness)
                                 { fresh = meter::songColumns (loudness.tenths(), loudness.pass()); });
    // The comparison has to come before the move, which overwrites the old columns.
    const bool changed = ! sameColumns (fresh, songColumns);
    songColumns = std::move (fresh);
    songVersion += changed ? 1 : 0;
    return changed;
}

// Decides whether anything visible has changed. It also runs the slower song rebuild and keeps the
// controls in step with the processor's view settings.
void Loudness::update (Reading const& r)
{
    const auto c = processor.against (r);
    bool songChanged = false;
    if (processor.view.span)
    {
        // The old value is tested and then lowered. After a reset to 15, the next 14 updates pass
        // by and the 15th rebuilds; a countdown of 0 rebuilds immediately.
        if (countdown-- <= 1)
        {
            countdown = 15;
            songChanged = rebuildSong();
        }
    }
    // Levels are compared in tenths, as they are printed: -14.02 and -13.98 both become -140 and
    // cause no repaint by themselves.
    Fingerprint f;
    f.moments = (int64_t) r.moments.size();
    f.lastTime = r.moments.empty() ? 0.0f : r.moments.back().time;
    f.momentary = tenthsOf (r.momentary);
    f.compared = c.valid ? tenthsOf (c.loudness) : 0;
    f.integrated = tenthsOf (r.song.loudness);
    f.aim = processor.view.aim;
    f.custom = processor.view.custom;
    // This flag puts HELD on the history, so it must be in the fingerprint for the word to come
    // and go.
    f.stopped = processor.live() && ! processor.playing();
    f.span = processor.view.span;
    f.label = c.valid ? (c.earlier ? "BEFORE" : "REF") : "";
    const double songTime = processor.analyser.songTime.load();
    // The song position in whole tenths moves the play line: 12.37 s gives 123. It stays at -1 in
    // the minute view, while stopped, or for a negative position, so no repaint comes from it
    // then.
    f.nowTenth = f.span && processor.playing() && songTime >= 0 ? clampedRound (std::trunc (songTime * 10.0), -1) : -1;
    // The header tile is blank until the song is measured, so a missed count is left out until
    // then.
    f.missed = measured (r.song.loudness) ? r.missed : 0;

    // The buttons follow the view setting rather than their own clicks. Without
    // dontSendNotification, setting them could trigger the selector's callback from inside an
    // update.
    for (int i = 0; i < selector.buttons.size(); ++i)
        selector.buttons[i]->setToggleState (i == (f.span ? 1 : 0), juce::dontSendNotification);
    if (targetButton.getWidth() != targetButton.naturalWidth())
        resized();
    // The song columns are not in the fingerprint, so their change is tested separately. Returning
    // here also leaves the stored reading untouched, which keeps it matched to the fingerprint on
    // screen.
    if (f == shown && ! songChanged)
        return;
    shown = f;
    reading = r;
    repaintArea (getLocalBounds());
}

// Help areas follow the current size through the same geometry as the drawing. The wording of the
// first tile depends on whether the reading has a heard stretch of song.
std::vector<Instrument::Help> Loudness::help() const
{
    const auto g = loudnessGeometry ((float) getWidth(), (float) getHeight());
    std::vector<Help> out;
    // This area lies inside the first tile, over the MISSED header, and is listed ahead of the
    // tile's own help. It uses the same two conditions that make the header appear.
    if (measured (reading.song.loudness) && reading.missed > 0)
        out.push_back ({ { 141, 51, 86, 20 }, "Part of the song was not measured: the computer was too busy. Play that part again to measure it." });
    out.push_back ({ g.tiles[0], reading.heard ? "Loudness of the song: each place counts once, with the last thing heard there. It is what platforms measure"
                                               : "Loudness of everything heard since RESET" });
    out.push_back ({ g.tiles[1], "Loudness of the last three seconds: how loud this part is" });
    out.push_back ({ g.tiles[2], "Loudness of the last 0.4 seconds: the hits" });
    out.push_back ({ g.tiles[3], "RANGE: from the quiet parts to the loud ones. PLR: peak over the loudness of the song. PSR: peak over the loudness of this part. The lower they are, the more it is compressed" });
    out.push_back ({ g.tiles[4], "The highest point of the wave, also between samples. Over the limit of the target, encoders can distort it" });
    out.push_back ({ g.history, "Line: short term. Colour: momentary. Dashed: the target" });
    // One area spans both bars and the gap between them. The 20 added below reaches the letters M
    // and S, whose baseline is 18 under the bars.
    out.push_back ({ juce::Rectangle<float> (g.barM.getX(), 139, g.barS.getRight() - g.barM.getX(), g.barM.getHeight()).expanded (4, 20),
                     "M: momentary, 0.4 s. S: short term, 3 s. The white line is the highest" });
    return out;
}

// Draws what depends on the size alone: plate, screens, captions and scale. Nothing here may read
// the loudness values, which belong to paint.
void Loudness::paintFixed (juce::Graphics& g) const
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const auto geo = loudnessGeometry (w, h);
    face::drawPlate (g, { 0, 0, w, h }, "LOUDNESS", {});
    for (size_t k = 0; k < 5; ++k)
    {
        face::drawScreen (g, geo.tiles[k], 6);
        face::textAt (g, captions[k], geo.tiles[k].getX() + 11, 65, face::dim, oltrane::ui::sansFont (11), juce::Justification::left, 0);
    }
    face::drawScreen (g, geo.history, 6);
    face::drawScreen (g, geo.barM, 5);
    face::drawScreen (g, geo.barS, 5);
    face::textAt (g, "M", geo.barM.getX() + 10, h - 11, face::dim, oltrane::ui::sansFont (11), juce::Justification::centred, 0);
    face::textAt (g, "S", geo.barS.getX() + 10, h - 11, face::dim, oltrane::ui::sansFont (11), juce::Justification::centred, 0);
    // These are the same four levels as the grid lines in drawHistory, so both lists must change
    // together. The extra 4 lowers the baseline so that the figure sits centred on its line.
    for (double v : { -8.0, -14.0, -20.0, -26.0 })
        face::textAt (g, face::number (v, 0), 37, loudnessY (v, geo.history) + 4, face::dim, oltrane::ui::monoFont (11),
                      juce::Justification::right, 0);
}

// Tiles and history go through kept pictures, while the bars are drawn afresh on each paint.
void Loudness::paint (juce::Graphics& g)
{
    paintTiles (g);
    paintHistory (g);
    // Until the song is measured or two moments exist, the bars get minus infinity. No segment
    // threshold lies below that, so all of them stay dim.
    const bool any = measured (reading.song.loudness) || reading.moments.size() >= 2;
    const double none = -std::numeric_limits<double>::infinity();
    paintBar (g, 0, any ? reading.momentary : none, reading.momentaryMax);
    paintBar (g, 1, any ? reading.shortTerm : none, reading.shortTermMax);
}

// Works in two steps: first the texts and colours of all tiles are prepared from the stored
// reading, then each tile is compared with its last look and either drawn or copied.
void Loudness::paintTiles (juce::Graphics& out)
{
    // What one tile prints. The extra line is used by the range tile alone, which has PLR and PSR
    // under its value.
    struct Tile
    {
        juce::String value, unit, line, extra;
        juce::Colour colour;
    };
    const auto geo = loudnessGeometry ((float) getWidth(), (float) getHeight());
    const double L = reading.song.loudness, TP = reading.song.truePeak;
    const int aim = processor.view.aim, custom = processor.view.custom;
    const int limit = target::truePeakLimitOf (aim);
    const auto verdict = verdictOf (aim, custom, L);
    const auto valueOf = [] (double v) { return measured (v) ? face::number (v, 1) : juce::String ("-"); };
    const auto colourOf = [] (double v) { return measured (v) ? face::levelColour (v) : noValue; };

    std::array<Tile, 5> tiles;
    tiles[0] = { valueOf (L), measured (L) ? "LUFS" : "", targetSentence (aim, custom, L, TP), {}, colourOf (L) };
    tiles[1] = { valueOf (reading.shortTerm), {}, measured (reading.shortTermMax) ? "MAX " + face::number (reading.shortTermMax, 1) : "", {}, colourOf (reading.shortTerm) };
    tiles[2] = { valueOf (reading.momentary), {}, measured (reading.momentaryMax) ? "MAX " + face::number (reading.momentaryMax, 1) : "", {}, colourOf (reading.momentary) };
    // PLR is the true peak minus the song loudness: a peak of -1 over a song at -14 gives 13.0. It
    // needs a measured song, while PSR needs a measured short term.
    tiles[3] = { reading.hasRange ? face::number (reading.range, 1) : "-", reading.hasRange ? "LU" : "",
                 measured (L) ? "PLR " + face::number (TP - L, 1) : "", measured (reading.shortTerm) ? "PSR " + face::number (reading.psr, 1) : "",
                 measured (L) ? face::cyan : noValue };
    juce::String where;
    // A negative side means that no peak has been placed, and the line stays empty. The time is
    // added only when it is known, that is, zero or later.
    if (reading.truePeakSide >= 0)
    {
        where = reading.truePeakSide == 0 ? "Left" : "Right";
        if (reading.truePeakAt >= 0)
            where += ", " + VandleProcessor::clockOf (reading.truePeakAt);
    }
    // Minus infinity is not over any limit, so a silent song shows a dash in the neutral colour. A
    // finite peak exactly at the limit is still good; only a higher one lights the lamp.
    tiles[4] = { std::isfinite (TP) ? face::signedNumber (TP, 1) : "-", std::isfinite (TP) ? "dBTP" : "", where, {},
                 TP > limit ? face::over : (std::isfinite (TP) ? face::good : noValue) };

    const auto left = juce::Justification::left;
    const bool measuredSong = measured (L);
    // The cases go by urgency: nothing before a measurement, then missed time, then the stretch
    // heard or SINCE RESET. Missed time counts in tenths of a second, so 25 reads as MISSED 2.5 s.
    const auto songText = ! measuredSong ? juce::String()
                          : reading.missed > 0 ? "MISSED " + face::number (reading.missed / 10.0, 1) + " s"
                          : (reading.heard ? "SONG " + VandleProcessor::clockOf (reading.heardFrom) + " - " + VandleProcessor::clockOf (reading.heardTo)
                                           : juce::String ("SINCE RESET"));
    for (size_t k = 0; k < 5; ++k)
    {
        auto const& t = tiles[k];
        const auto r = geo.tiles[k];
        // Everything a tile shows, so a repaint for another tile's value copies this one's picture.
        TileLook fresh { t.value, t.unit, t.line, t.extra, k == 0 ? songText : juce::String(), t.colour.getARGB(),
                        k == 0 ? (int) verdict : 0, k == 0 && reading.missed > 0, k == 4 && TP > limit };
        // The comparison must precede the move below, or a tile would be compared with itself and
        // never redrawn.
        const bool same = fresh == tileLooks[k];
        tileLooks[k] = std::move (fresh);
        tilePictures[k].paint (out, r.getSmallestIntegerContainer(), same, [&, k] (juce::Graphics& g)
        {
            // The header, missed and lamp fields are read from the look just stored, so what is
            // drawn here is also what the next paint compares against.
            auto const& look = tileLooks[k];
            juce::Graphics::ScopedSaveState save (g);
            juce::Path clip;
            clip.addRoundedRectangle (r, 6);
            g.reduceClipRegion (clip);
            // A tile squeezed to zero width is skipped, since the centre and the edge of the round
            // gradient would fall on one point.
            if (t.colour != noValue && r.getWidth() > 0)
            {
                g.setGradientFill (juce::ColourGradient (t.colour.withAlpha ((juce::uint8) 0x21), r.getCentreX(), r.getBottom(),
                                                         t.colour.withAlpha ((juce::uint8) 0), r.getCentreX() + 0.7f * r.getWidth(), r.getBottom(), true));
                g.fillRect (r);
            }
            g.setColour (t.colour);
            g.fillRect (r.getX(), r.getBottom() - 3, r.getWidth(), 3.0f);
            const auto font = oltrane::ui::monoLightFont (k == 0 ? 38.0f : 27.0f);
            const float base = r.getY() + (k == 0 ? 52.0f : (k == 3 ? 42.0f : 45.0f));
            face::textAt (g, t.value, r.getX() + 10, base, t.colour == noValue ? face::ink : t.colour, font, left, -2);
            // The value is set with a spacing of -2, so 2 per character come off its plain width
            // to put the unit right behind it. For -14.0, five characters, that is 10 less.
            face::textAt (g, t.unit, r.getX() + 13 + oltrane::ui::lineWidth (font, t.value) - 2.0f * (float) t.value.length(), base,
                          face::dim, oltrane::ui::monoFont (11), left, 0);
            if (k == 3)
            {
                face::textAt (g, t.line, r.getX() + 11, r.getY() + 59, face::quiet, oltrane::ui::monoFont (11), left, 0);
                face::textAt (g, t.extra, r.getX() + 11, r.getY() + 72, face::quiet, oltrane::ui::monoFont (11), left, 0);
            }
            else
            {
                float x = r.getX() + 11;
                const bool atTarget = k == 0 && verdict == Verdict::atTarget;
                // A triangle pointing up means over the target, one pointing down means under, and
                // a disc means at it. The sentence then starts at 26 instead of 11 to leave room
                // for the marker.
                if (k == 0 && verdict != Verdict::none)
                {
                    g.setColour (atTarget ? face::good : juce::Colours::white);
                    const float cx = r.getX() + 15.5f, cy = r.getY() + 65;
                    juce::Path marker;
                    if (verdict == Verdict::over)
                        marker.addTriangle (r.getX() + 11, r.getY() + 69, r.getX() + 20, r.getY() + 69, cx, r.getY() + 61);
                    else if (verdict == Verdict::under)
                        marker.addTriangle (r.getX() + 11, r.getY() + 61, r.getX() + 20, r.getY() + 61, cx, r.getY() + 69);
                    else
                        marker.addEllipse (cx - 4, cy - 4, 8, 8);
                    g.fillPath (marker);
                    x = r.getX() + 26;
                }
                const auto font11 = oltrane::ui::monoFont (11);
                // The text is cut to the space left before a margin of 6 on the right. The width
                // is held at zero or more for very narrow tiles.
                face::textAt (g, face::fitted (t.line, font11, std::max (r.getRight() - 6 - x, 0.0f), 0), x, r.getY() + 69,
                              atTarget ? face::good : (k == 0 ? face::ink : face::quiet), font11, left, 0);
            }
            if (k == 0 && look.header.isNotEmpty())
                face::textAt (g, look.header, r.getRight() - 11, r.getY() + 18, look.missed ? face::selected : face::dim,
                              oltrane::ui::monoFont (11), juce::Justification::right, 0);
            if (k == 4)
                face::drawLamp (g, { r.getRight() - 13, r.getY() + 14 }, look.lamp, face::over);
        });
    }
}

// Brings the kept picture of the history up to date, then draws the play line on top. The line's
// movement is therefore not part of HistoryLook.
void Loudness::paintHistory (juce::Graphics& out)
{
    const auto c = processor.against (reading);
    HistoryLook fresh { (int64_t) reading.moments.size(), reading.moments.empty() ? 0.0f : reading.moments.back().time,
                        songVersion, processor.view.span, processor.view.aim, processor.view.custom,
                        c.valid, c.earlier, c.loudness, c.truePeak, shown.stopped };
    // Anything new that drawHistory shows has to be added to HistoryLook too, or the kept picture
    // would go on showing the old state.
    const bool same = fresh == historyLook;
    historyLook = fresh;
    const auto geo = loudnessGeometry ((float) getWidth(), (float) getHeight());
    const auto hist = geo.history;
    // The labels under the screen belong to the picture too; the bars to its right do not.
    const auto area = juce::Rectangle<float> (30, 139, std::max (hist.getRight() - 30 + 1, 0.0f), std::max ((float) getHeight() - 139, 0.0f))
                          .getSmallestIntegerContainer();
    // playheadSpan is written only when the picture is really drawn. Being a member, it keeps
    // describing the kept picture through the paints that merely copy it.
    historyPicture.paint (out, area, same, [this] (juce::Graphics& g) { drawHistory (g, &playheadSpan); });

    // The play line moves between pictures, so it is drawn over the kept one.
    const double s = processor.analyser.songTime.load();
    const auto [t0, span] = playheadSpan;
    // A span of zero means there is no song history to point into, and it also guards the division
    // below. Positions outside the drawn stretch get no line.
    if (processor.view.span && processor.playing() && span > 0 && s >= t0 && s <= t0 + span && hist.getWidth() > 0)
    {
        juce::Graphics::ScopedSaveState save (out);
        juce::Path clip;
        clip.addRoundedRectangle (hist, 6);
        out.reduceClipRegion (clip);
        out.setColour (juce::Colours::white);
        // With a first time of 10 s, a span of 60 s and a width of 600, a position of 40 s falls
        // 300 to the right of the screen's left edge.
        out.fillRect (45 + (float) ((s - t0) * hist.getWidth() / span), 139.0f, 1.0f, hist.getHeight());
    }
}

// Draws everything inside the history screen and the time labels under it. Both views are first
// turned into one list of points, so the drawing after that is shared.
void Loudness::drawHistory (juce::Graphics& g, std::pair<double, double>* playhead)
{
    // Cleared first, so that leaving early with too few points also removes the play line.
    if (playhead != nullptr)
        *playhead = { 0.0, 0.0 };
    // One horizontal step of the graph. The flag for older passes is set in the song view alone.
    struct Point
    {
        float x, momentary, shortTerm, time;
        bool older;
    };
    const auto geo = loudnessGeometry ((float) getWidth(), (float) getHeight());
    const auto hist = geo.history;
    const float hw = hist.getWidth(), hh = hist.getHeight(), bottom = hist.getBottom();
    const bool songView = processor.view.span;
    std::vector<Point> pts;
    double t0 = 0, span = 0;
    if (songView)
    {
        if (! songColumns.empty())
        {
            t0 = songColumns.front().time;
            // The span is at least a minute, so a short song does not stretch over the whole
            // screen: columns covering 20 s fill about a third of it.
            span = std::max ((double) songColumns.back().time - t0, 60.0);
        }
        for (auto const& c : songColumns)
            pts.push_back ({ 45 + (float) ((c.time - t0) * hw / span), c.momentary, c.shortTerm, c.time, c.older });
    }
    else
    {
        // The minute view takes the newest 600 moments, spaced so that 600 of them fill the width.
        // With fewer, the graph starts at the left and ends partway: 300 reach about the middle.
        const size_t n = std::min<size_t> (600, reading.moments.size());
        const size_t start = reading.moments.size() - n;
        for (size_t j = 0; j < n; ++j)
        {
            auto const& m = reading.moments[start + j];
            pts.push_back ({ 45 + (float) j * hw / 599, m.momentary, m.shortTerm, m.time, false });
        }
    }
    const auto y = [&] (double v) { return loudnessY (v, hist); };
    const auto T = target::loudnessOf (processor.view.aim, processor.view.custom);
    const auto c = processor.against (reading);
    {
        // The clip to the rounded screen ends with this block, because the time labels further
        // down lie outside it.
        juce::Graphics::ScopedSaveState save (g);
        juce::Path clip;
        clip.addRoundedRectangle (hist, 6);
        g.reduceClipRegion (clip);
        if (pts.size() >= 2)
        {
            // The pale band covers 1 LU on either side of the target, the same tolerance that
            // verdictOf calls at target.
            if (T)
            {
                g.setColour (juce::Colour (0x12ffffff));
                g.fillRect (45.0f, y (*T + 1), hw, y (*T - 1) - y (*T + 1));
            }
            juce::ColourGradient grad (face::levelColour (-4).withAlpha ((juce::uint8) 0x9e), 0, 139,
                                       face::levelColour (-30).withAlpha ((juce::uint8) 0x9e), 0, bottom, false);
            // The gradient gets a stop for every 2 dB between -4 and -30, so the fill has the
            // level colour of its height. Stop 5 is -14, at 5/13 of the way down, just where
            // loudnessY puts it.
            for (int k = 1; k < 13; ++k)
                grad.addColour (k / 13.0, face::levelColour (-4.0 - 2.0 * k).withAlpha ((juce::uint8) 0x9e));
            juce::Path area, line;
            // Each unbroken run of finite values becomes a closed shape of its own standing on the
            // bottom edge. Joining runs would draw loudness over stretches that have none.
            for (size_t i = 0; i < pts.size();)
            {
                if (! std::isfinite (pts[i].momentary)) { ++i; continue; }
                const size_t first = i;
                area.startNewSubPath (pts[i].x, bottom);
                for (; i < pts.size() && std::isfinite (pts[i].momentary); ++i)
                    area.lineTo (pts[i].x, y (pts[i].momentary));
                area.lineTo (pts[i - 1].x, bottom);
                area.closeSubPath();
                juce::ignoreUnused (first);
            }
            g.setGradientFill (grad);
            g.fillPath (area);
            bool open = false;
            for (auto const& p : pts)
            {
                // A missing value lifts the pen, and the next finite one starts a new part of the
                // line.
                if (! std::isfinite (p.shortTerm)) { open = false; continue; }
                if (open) line.lineTo (p.x, y (p.shortTerm));
                else line.startNewSubPath (p.x, y (p.shortTerm));
                open = true;
            }
            g.setColour (juce::Colours::white);
            g.strokePath (line, juce::PathStrokeType (2, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
            // The points stand in the middle of their columns, so the shade reaches half a step
            // beyond both ends of a run. With points 2 apart, a run from 100 to 110 is shaded from
            // 99 to 111.
            const float half = (pts[1].x - pts[0].x) / 2;
            g.setColour (juce::Colour (0x9e0b0d10));
            // The shade goes over the finished area and line, which is what makes older passes
            // look darker. Neighbouring columns are joined into one rectangle, so no seams show
            // between them.
            for (size_t i = 0; i < pts.size();)
            {
                if (! pts[i].older) { ++i; continue; }
                const float x0 = pts[i].x - half;
                while (i < pts.size() && pts[i].older) ++i;
                g.fillRect (x0, 139.0f, pts[i - 1].x + half - x0, hh);
            }
        }
        g.setColour (juce::Colour (0x0fffffff));
        for (double v : { -8.0, -14.0, -20.0, -26.0 })
            g.fillRect (45.0f, y (v), hw, 1.0f);
        if (pts.size() >= 2)
        {
            const float dashes[] { 4, 4 };
            // The dashed stroke comes back as an outline, so it is filled rather than stroked
            // again.
            const auto dashed = [&] (float ly, juce::Colour col)
            {
                juce::Path p, d;
                p.startNewSubPath (45, ly);
                p.lineTo (45 + hw, ly);
                juce::PathStrokeType (1).createDashedStroke (d, p, dashes, 2);
                g.setColour (col);
                g.fillPath (d);
            };
            if (T)
                dashed (y (*T), juce::Colour (0xbfffffff));
            // A comparison at or below -30 would be clamped onto the bottom edge, so it gets
            // neither line nor label.
            if (c.valid && c.loudness > -30)
            {
                const float ly = y (c.loudness);
                dashed (ly, face::cyan);
                // The label normally sits above its line. It moves below when the line is less
                // than 16 from the top of the screen, or when the target line would run through
                // the text.
                const bool below = ly - 139 < 16 || (T && std::abs (y (*T) - (ly - 8)) < 9);
                face::textAt (g, juce::String (c.earlier ? "BEFORE" : "REF") + " " + face::number (c.loudness, 1) + "   TP " + face::signedNumber (c.truePeak, 1),
                              45 + hw - 8, below ? ly + 13 : ly - 5, face::cyan, oltrane::ui::sansFont (11), juce::Justification::right, 0);
            }
            if (playhead != nullptr && songView)
                *playhead = { t0, span };
        }
    }
    // One point makes no line, so an invitation takes the place of the graph, the time labels and
    // the legend.
    if (pts.size() < 2)
    {
        face::textAt (g, "Press play", 45 + hw / 2, 139 + hh / 2 + 5.5f, face::ink, oltrane::ui::sansFont (15), juce::Justification::centred, 0);
        return;
    }
    // The minute view passes a span of zero, which yields the smallest step, 10 s.
    const double step = historyStep (hw, songView ? span : 0.0);
    float lastX = -100;
    for (size_t i = 1; i < pts.size(); ++i)
    {
        const auto& p = pts[i];
        const auto& q = pts[i - 1];
        // A label goes where the time enters another multiple of the step: with a step of 10,
        // going from 19.9 to 20.1 marks 20. Jumping back from 83 to 12 marks 10, since the minute
        // view follows playing order. Negative times get no label.
        if (p.time < 0 || q.time < 0 || std::floor (p.time / step) == std::floor (q.time / step))
            continue;
        // Labels keep 44 apart and stay 18 inside both edges, so that centred text neither
        // overlaps nor sticks out. The starting value of -100 lets the first one through.
        if (p.x - lastX < 44 || p.x < 63 || p.x > 45 + hw - 18)
            continue;
        face::textAt (g, VandleProcessor::clockOf (std::floor (p.time / step) * step), p.x, bottom + 18, face::dim,
                      oltrane::ui::monoFont (11), juce::Justification::centred, 0);
        lastX = p.x;
    }
    g.setColour (juce::Colours::white);
    g.fillRect (55.0f, bottom - 15, 14.0f, 2.0f);
    face::textAt (g, "SHORT TERM", 75, bottom - 10, juce::Colours::white, oltrane::ui::sansFont (11), juce::Justification::left, 0);
    g.setGradientFill (juce::ColourGradient (face::levelColour (-20), 161, 0, face::levelColour (-8), 175, 0, false));
    g.fillRect (161.0f, bottom - 18, 14.0f, 9.0f);
    face::textAt (g, "MOMENTARY", 181, bottom - 10, juce::Colours::white, oltrane::ui::sansFont (11), juce::Justification::left, 0);
    if (shown.stopped)
        face::textAt (g, "HELD", 45 + hw - 10, 155, juce::Colours::white, oltrane::ui::sansFont (11), juce::Justification::right, 0);
}

// Draws one bar of 44 segments, 0.6 dB each, from -30 upwards, with a white mark for the maximum.
void Loudness::paintBar (juce::Graphics& g, int index, double value, double maximum) const
{
    const auto geo = loudnessGeometry ((float) getWidth(), (float) getHeight());
    const auto bar = index == 0 ? geo.barM : geo.barS;
    const float hh = bar.getHeight(), x = bar.getX();
    const float seg = hh * 0.6f / 26;
    for (int k = 0; k < 44; ++k)
    {
        const double v = -30.0 + 0.6 * k;
        const auto colour = face::levelColour (v);
        // A segment lights when the value is above its lower end: -14 lights 27 of them.
        // litSegments counts by the same thresholds, so the two must stay alike.
        g.setColour (value > v ? colour : colour.withAlpha ((juce::uint8) 26));
        g.fillRect (x + 4, 139 + hh - (float) ((v + 30) / 26) * hh - seg + 0.7f, 12.0f, std::max (seg - 1.2f, 0.0f));
    }
    if (maximum > -30)
    {
        g.setColour (juce::Colours::white);
        // A maximum above -4 is held at the top edge; one at or below -30 gets no mark.
        g.fillRect (x + 2, 139 + hh * (float) std::clamp ((-4 - maximum) / 26, 0.0, 1.0), 16.0f, 2.0f);
    }
}
} // namespace meter
