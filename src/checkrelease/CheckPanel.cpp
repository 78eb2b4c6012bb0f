/*
 * Draws the song plate and the problems plate and turns mouse input into a selection, a scroll
 * position or a request to play. The handlers and the painting work out the layout afresh from the
 * current size and problem count, so what is drawn is also what is hit. mouseMove sets hoverX and
 * selected; mouseDown, hearItClicked and the paint methods act on them. The song picture is cached
 * in overview, dropped when the panel is hidden or resized, and built again by paintSong when
 * needed.
 */
#include "checkrelease/CheckPanel.h"

#include "core/PluginProcessor.h"
#include "editor/ProblemScan.h"
#include "uikit/Drawing.h"
#include "uikit/HouseFonts.h"

#include <algorithm>
#include <cmath>

namespace
{
using vandle::ProblemKind;

// The first byte is alpha: this veil covers about 42 % and the one for older passes about 62 %, so
// the picture stays visible under both.
const juce::Colour veil { 0x6b06080b };
const juce::Colour olderVeil { 0x9e0b0d10 };
const juce::Colour faint { 0xff59636f };

juce::Colour accentOf (const vandle::Problem& p)
{
    // Balance is not a fault in itself, so it is marked in white rather than red.
    return p.kind == ProblemKind::sideHeavy ? juce::Colours::white : face::over;
}

juce::Font sans (float h) { return oltrane::ui::sansFont (h); }
juce::Font mono (float h) { return oltrane::ui::monoFont (h); }

const juce::Justification left = juce::Justification::left;
const juce::Justification right = juce::Justification::right;
const juce::Justification centred = juce::Justification::horizontallyCentred;
} // namespace

CheckPanel::CheckPanel (VandleProcessor& p)
    : processor (p), hearIt ("HEAR IT", face::Button::Look::listen, 11.0f, 1.0f)
{
    hearIt.setTooltip ("Hear this place of the song, as it was when it was heard");
    hearIt.onClick = [this] { hearItClicked(); };
    // addChildComponent leaves the button hidden until something makes it visible. The callback
    // captures this, which holds because the button is a member and goes with the panel.
    addChildComponent (hearIt);
}

CheckPanel::~CheckPanel() = default;

check::Layout CheckPanel::layout() const noexcept
{
    return check::layoutFor ((float) getWidth(), (float) getHeight(), (int) problems.size());
}

juce::Rectangle<float> CheckPanel::screenFor (float w, float h, int problemCount) noexcept
{
    return check::layoutFor (w, h, problemCount).screen;
}

juce::Rectangle<float> CheckPanel::screen() const noexcept
{
    return layout().screen;
}

// The list's height depends on the panel's height alone, so width and count can be passed as 0.
float CheckPanel::listHeight (float h) noexcept
{
    return check::layoutFor (0.0f, h, 0).listHeight;
}

// The inverse of check::secondAtX: with a width of 800 and seconds 10 to 110, t = 22.5 gives x =
// 261. Nothing is clamped, so a time outside the range lands outside the screen.
float CheckPanel::xOfTime (double t, float screenWidth, int first, int end) noexcept
{
    const double span = std::max (end - first, 1);
    return (float) (161.0 + screenWidth * (t - first) / span);
}

// adviceScroll is the scroll of the card list; the advice text itself does not scroll.
int CheckPanel::problemAt (juce::Point<float> p) const noexcept
{
    return check::problemAt (layout(), p, adviceScroll);
}

void CheckPanel::visibilityChanged()
{
    // Frees the picture while the panel is hidden; the next paint finds it null and builds it
    // again.
    if (! isVisible())
        overview = {};
}

void CheckPanel::resized()
{
    // paintSong compares only the pixel scale, not the size, so without this a resized panel would
    // show the old picture stretched.
    overview = {};
    // The button's place depends on the panel's size but not on the number of problems, so setting
    // it here is enough.
    hearIt.setBounds (layout().hearItBounds());
}

// Moves the hover line to x, where a negative x means no line. Both the old and the new strip are
// repainted, the first to erase and the second to draw, which spares a repaint of the whole panel
// on each mouse move.
void CheckPanel::hover (float x)
{
    if (x == hoverX)
        return;
    const int songHeight = std::min (getHeight(), (int) std::lround (std::max ((float) getHeight() - 274.0f, 0.0f)));
    for (const float at : { hoverX, x })
        if (at >= 0.0f)
        {
            // Wide enough for the line and the time label drawn to its right.
            const int from = std::max ((int) std::lround (at - 2.0f), 0);
            const int to = std::min (getWidth(), (int) std::lround (at - 2.0f) + 60);
            repaint (from, 0, std::max (to - from, 0), songHeight);
        }
    hoverX = x;
}

// Pointing is enough to select a problem. Leaving its card or lane keeps the selection, so the
// advice stays while the mouse travels to the button.
void CheckPanel::mouseMove (const juce::MouseEvent& e)
{
    const auto l = layout();
    const auto p = e.position;
    // The part of the overview past the end of the held seconds is not clickable, even when the
    // shown range goes on.
    const bool clickable = endSecond > 0 && l.screen.contains (p)
                           && p.x < check::clickableEnd (l, heard.size(), firstSecond, endSecond);
    setMouseCursor (clickable ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    hover (clickable ? p.x : -1.0f);

    const int i = problemAt (p);
    if (i >= 0 && i != selected)
    {
        selected = i;
        // The selection shows in the lanes, the veils, the cards and the advice, so the whole
        // panel is repainted.
        repaint();
    }
}

void CheckPanel::mouseExit (const juce::MouseEvent&)
{
    hover (-1.0f);
}

void CheckPanel::mouseDown (const juce::MouseEvent& e)
{
    // hoverX is only set over the clickable part of the overview, so it serves as the test for a
    // click on the song.
    if (hoverX >= 0.0f)
    {
        const int t = check::secondAtX (hoverX, layout(), firstSecond, endSecond);
        // With this off, the next click on the button asks for the selected problem instead of
        // stopping the sound.
        hearing = false;
        // Refused when nothing is recorded there: then nothing changes.
        processor.hearPlace (t, t + 8.0, "THE SONG AT " + VandleProcessor::clockOf (t));
        return;
    }
    const int i = problemAt (e.position);
    if (i >= 0 && i != selected)
    {
        selected = i;
        repaint();
    }
}

void CheckPanel::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const auto l = layout();
    const auto window = l.listWindow();
    const auto p = e.position;
    // Outside the list window the wheel does nothing. The edges are half open, as in
    // check::problemAt.
    if (! (p.x >= window.getX() && p.x < window.getRight() && p.y >= window.getY() && p.y < window.getBottom()))
        return;
    // The result is already clamped, so turning the wheel further at either end gives the same
    // value and causes no repaint. A deltaY of -0.5 moves the list on by 60 pixels.
    const float next = check::scrolled (adviceScroll, wheel.deltaY, (int) problems.size(), l.listHeight);
    if (next != adviceScroll)
    {
        adviceScroll = next;
        const int top = (int) std::lround (l.problemsTop);
        repaint (0, top, getWidth(), getHeight() - top);
    }
}

// Works as a toggle: it stops when a place was asked for, releaseHeard is empty and hearing is
// set, and otherwise asks for the selected problem.
void CheckPanel::hearItClicked()
{
    if (processor.listeningState().placeAsked() && ! processor.releaseHeard.has_value() && hearing)
    {
        // Back to the plain stereo mix with the full band; the device stays as chosen.
        processor.stopListening();
        hearing = false;
        return;
    }
    // The selection can be negative or lie past the end of the list, so it is checked before it is
    // used as an index.
    if (selected < 0 || (size_t) selected >= problems.size())
        return;
    const auto& p = problems[(size_t) selected];
    const auto stretch = check::hearStretch (p, firstSecond);
    const auto name = (VandleProcessor::nameOf (p) + " at " + VandleProcessor::clockOf (stretch.from)).toUpperCase();
    // hearing and hearingKind change only when the processor accepts the place, so a refusal
    // leaves them as they were.
    if (processor.hearPlace (stretch.start, stretch.end, name))
    {
        hearingKind = (int) p.kind;
        hearing = true;
    }
}

void CheckPanel::paint (juce::Graphics& g)
{
    const auto l = layout();
    // A hover repaint touches only a strip of the song plate, and the clip test then skips the
    // problems plate entirely.
    const auto clip = g.getClipBounds().toFloat();
    // Play state, song time and clock are read once and handed to both plates, so a problem's lane
    // and its card light up in the same frame.
    const bool playingNow = processor.playing();
    const double songTime = processor.analyser.songTime.load();
    const uint32_t nowMs = juce::Time::getMillisecondCounter();

    if (l.h > 274.0f && clip.intersects (juce::Rectangle<float> (0.0f, 0.0f, l.w, l.songHeight)))
        paintSong (g, l, playingNow, songTime, nowMs);
    if (clip.intersects (juce::Rectangle<float> (0.0f, l.problemsTop, l.w, l.h - l.problemsTop)))
        paintProblems (g, l, playingNow, songTime, nowMs);
}

void CheckPanel::paintSong (juce::Graphics& g, const check::Layout& l, bool playingNow, double songTime, uint32_t nowMs)
{
    const auto screenArea = l.screen;
    const float sw = screenArea.getWidth(), sh = screenArea.getHeight();
    // Nothing has been heard yet, so a hint takes the place of the picture. A negative song time
    // during playback is taken to mean that the host reports no position.
    if (endSecond <= 0)
    {
        const bool noPosition = playingNow && songTime < 0.0;
        face::textAt (g, noPosition ? "This host does not report the song position" : "Press play: the song draws itself here",
                      161.0f + sw / 2.0f, 49.0f + sh / 2.0f + 4.0f, face::dim, sans (11.0f), centred, 0.0f);
        return;
    }
    const int first = firstSecond, end = std::max (endSecond, firstSecond);
    auto x = [&] (double t) { return xOfTime (t, sw, first, end); };
    const int held = (int) std::min<size_t> (heard.size(), (size_t) INT32_MAX);

    {
        // The rounded clip ends with this block, because the labels and lanes further down lie
        // outside the screen.
        juce::Graphics::ScopedSaveState saved (g);
        juce::Path rounded;
        rounded.addRoundedRectangle (screenArea, 6.0f);
        g.reduceClipRegion (rounded);

        if (sw >= 1.0f && sh >= 1.0f)
        {
            const float scale = std::max (g.getInternalContext().getPhysicalPixelScaleFactor(), 1.0f);
            // The picture is built in physical pixels to stay sharp, e.g. 1644 wide for a screen
            // of 822 at scale 2. A changed scale rebuilds it, while the tolerance ignores rounding
            // noise.
            if (overview.isNull() || std::abs (scale - overviewScale) > 0.01f)
            {
                overview = check::buildOverview (seconds, heard, first, end, (int) std::lround (sw * scale),
                                                 (int) std::lround (sh * scale));
                overviewScale = scale;
            }
            g.setOpacity (1.0f);
            // Scales the picture back to the screen's logical size. Its sides are at least one
            // pixel, so the divisions hold.
            g.drawImageTransformed (overview, juce::AffineTransform::scale (sw / (float) overview.getWidth(), sh / (float) overview.getHeight())
                                                  .translated (161.0f, 49.0f));
        }

        g.setColour (olderVeil);
        for (const auto& [s, t] : check::olderRuns (older, heard, first, end))
            g.fillRect (juce::Rectangle<float>::leftTopRightBottom (x (s), 49.0f, x (t), 49.0f + sh));

        if (selected >= 0 && (size_t) selected < problems.size())
        {
            const auto& p = problems[(size_t) selected];
            double total = 0.0;
            for (const auto& r : p.regions)
                total += r.to - r.from;
            // A problem over half the song or more is everywhere: veiling the rest says nothing.
            if (! p.regions.empty() && total > 0.0 && total < (held - first) / 2.0)
            {
                // c is the right end of what is already covered: each pass veils the gap before a
                // region, and the rest is veiled after the loop. This counts on the regions being
                // in time order.
                float c = 161.0f;
                for (const auto& r : p.regions)
                {
                    const float x0 = x (r.from), x1 = x (r.to);
                    // A region is shown at least 8 pixels wide. One second of 200 on an 800 wide
                    // screen would be only 4.
                    const float e = std::max (x1, x0 + 8.0f);
                    g.setColour (veil);
                    g.fillRect (juce::Rectangle<float> (c, 49.0f, std::max (x0 - c, 0.0f), sh));
                    g.setColour (accentOf (p));
                    g.fillRect (juce::Rectangle<float> (x0 - 1.0f, 49.0f, 2.0f, sh));
                    g.fillRect (juce::Rectangle<float> (e - 1.0f, 49.0f, 2.0f, sh));
                    c = e;
                }
                g.setColour (veil);
                g.fillRect (juce::Rectangle<float> (c, 49.0f, std::max (161.0f + sw - c, 0.0f), sh));
            }
        }
    }

    // The text is left out where the gap is too narrow to hold it.
    for (const auto& [s, t] : check::unheardRuns (heard, first, end))
        if (x (t) - x (s) > 110.0f)
            face::textAt (g, "NOT HEARD YET", (x (s) + x (t)) / 2.0f, 49.0f + sh / 2.0f + 4.0f, faint, sans (11.0f), centred, 0.0f);

    const int step = check::labelStep (end - first);
    // Rounds up to the first multiple of the step, so labels fall on even times: first = 13 with a
    // step of 10 starts at 20.
    for (int t = ((first + step - 1) / step) * step; t <= end; t += step)
    {
        const float xt = x (t);
        // Labels within 14 pixels of either end are aligned inwards so that they do not run past
        // the screen.
        const auto just = xt < 175.0f ? left : xt > 161.0f + sw - 14.0f ? right : centred;
        face::textAt (g, VandleProcessor::clockOf (t), xt, 49.0f + sh + 17.0f, face::dim, mono (11.0f), just, 0.0f);
    }

    for (size_t i = 0; i < problems.size(); ++i)
    {
        const auto& p = problems[i];
        const bool isSelected = (int) i == selected;
        const auto lane = l.lane ((int) i);
        g.setColour (juce::Colour (isSelected ? 0xff171c21 : 0xff0f1215));
        g.fillRoundedRectangle (lane, 4.0f);
        face::textAt (g, VandleProcessor::nameOf (p), 151.0f, lane.getY() + 14.0f, isSelected ? face::ink : face::quiet,
                      sans (11.0f), right, 0.0f);

        const bool isOn = vandle::isLit (p, changedAt, playingNow, songTime, nowMs);
        // A lit mark grows from 10 to 16 high and stays centred in the 20 high lane.
        const float markTop = lane.getY() + (isOn ? 2.0f : 5.0f), markHeight = isOn ? 16.0f : 10.0f;
        g.setColour (accentOf (p));
        auto mark = [&] (float x0, float x1) { g.fillRoundedRectangle (x0, markTop, std::max (x1 - x0, 0.0f), markHeight, 3.0f); };
        // A problem without regions concerns the whole song, so its mark runs over everything
        // held.
        if (p.regions.empty())
            mark (161.0f, x (held));
        for (const auto& r : p.regions)
        {
            // Of the true peak regions only the one with the worst second gets a full mark; the
            // others shrink to small ticks.
            if (p.kind == ProblemKind::truePeakOver && ! (r.from <= p.at && p.at < r.to))
                g.fillRect (juce::Rectangle<float> (x (r.from) - 1.0f, lane.getY() + 8.0f, 2.0f, 4.0f));
            else
                mark (x (r.from), std::max (x (r.to), x (r.from) + 8.0f));
        }
    }

    if (hoverX >= 0.0f)
    {
        g.setColour (juce::Colour (0x73ffffff));
        g.fillRect (juce::Rectangle<float> (hoverX, 49.0f, 1.0f, sh));
        face::textAt (g, VandleProcessor::clockOf (check::secondAtX (hoverX, l, first, end)), hoverX + 6.0f, 63.0f,
                      juce::Colours::white, mono (11.0f), left, 0.0f);
    }

    if (playingNow && first <= songTime && songTime <= end)
    {
        const float xp = x (songTime);
        // The play line runs from just above the screen through the last lane, or ends just below
        // the screen when there are no lanes.
        const float bottom = problems.empty() ? 49.0f + sh + 1.0f : l.lane ((int) problems.size() - 1).getBottom() + 1.0f;
        if (xp >= 0.0f)
        {
            g.setColour (juce::Colours::white);
            g.fillRect (juce::Rectangle<float> (xp, 46.0f, 1.0f, bottom - 46.0f));
        }
    }

    // The text ends at w - 17, in line with the right edge of the screen.
    face::textAt (g, "HEARD " + VandleProcessor::clockOf (first) + " - " + VandleProcessor::clockOf (held),
                  std::max (std::max (l.w - 2.0f, 0.0f) - 32.0f, 0.0f) + 17.0f, 22.5f, face::dim, sans (11.0f), right, 1.4f);
}

void CheckPanel::paintProblems (juce::Graphics& g, const check::Layout& l, bool playingNow, double songTime, uint32_t nowMs)
{
    if (problems.empty())
    {
        paintAdvice (g);
        return;
    }

    {
        juce::Graphics::ScopedSaveState saved (g);
        const auto window = l.listWindow();
        // The clip is 2 pixels taller than the list window at the top and at the bottom.
        g.reduceClipRegion (juce::Rectangle<float> (9.0f, window.getY() - 2.0f, 355.0f, l.listHeight + 4.0f).toNearestInt());
        // Taken after the clip was reduced, so cards that are scrolled away or outside the
        // repainted area are both skipped.
        const auto visible = g.getClipBounds().toFloat();
        for (size_t i = 0; i < problems.size(); ++i)
        {
            const auto card = l.card ((int) i, adviceScroll);
            if (! card.intersects (visible))
                continue;
            const auto& p = problems[i];
            const auto accent = accentOf (p);
            const bool isOn = vandle::isLit (p, changedAt, playingNow, songTime, nowMs);
            face::drawScreen (g, card, 6.0f);
            if (isOn)
            {
                g.setColour (accent);
                g.fillRoundedRectangle (card, 6.0f);
            }
            if ((int) i == selected)
            {
                g.setColour (faint);
                // Half a pixel inwards puts the one pixel outline fully inside the card, with the
                // corner radius reduced to match.
                g.drawRoundedRectangle (card.reduced (0.5f), 5.5f, 1.0f);
            }
            g.setColour (isOn ? face::onSelected : accent);
            g.fillEllipse (22.0f, card.getY() + 9.0f, 8.0f, 8.0f);

            const auto value = problem::valueText (p);
            const auto valueFont = mono (13.0f);
            face::textAt (g, value, 351.0f, card.getY() + 17.5f, isOn ? face::onSelected : accent, valueFont, right, 0.0f);
            const auto nameFont = sans (13.0f);
            // Name and value share the 308 pixels between 43 and 351. The name gets what the value
            // leaves, less a gap of 8.
            const auto name = face::fitted (VandleProcessor::nameOf (p), nameFont, 300.0f - face::trackedExtent (valueFont, value, 0.0f), 0.0f);
            face::textAt (g, name, 43.0f, card.getY() + 17.5f, isOn ? face::onSelected : face::ink, nameFont, left, 0.0f);
            const auto placeFont = mono (11.0f);
            face::textAt (g, face::fitted (problem::placeText (p), placeFont, 308.0f, 0.0f), 43.0f, card.getY() + 34.5f,
                          isOn ? face::onSelected : face::dim, placeFont, left, 0.0f);
        }
    }

    // Indexed by the number of the ProblemKind, so the order must follow that enum and there must
    // be a word for each of the vandle::problemKinds kinds.
    static constexpr const char* words[] = { "peaks", "clips", "bass in mono", "mono", "balance", "DC" };
    juce::StringArray clean;
    for (int k = 0; k < vandle::problemKinds; ++k)
        if (std::none_of (problems.begin(), problems.end(), [k] (const vandle::Problem& p) { return (int) p.kind == k; }))
            clean.add (words[k]);
    if (! clean.isEmpty())
    {
        // The middle of the 22 high strip at the foot of the plate: 588 for a panel 600 high,
        // where the plate's inside ends at 599.
        const float yc = l.listTop + 36.0f + std::max (l.inner - 36.0f, 0.0f) - 11.0f;
        g.setColour (face::normal);
        g.fillEllipse (13.0f, yc - 4.0f, 8.0f, 8.0f);
        const auto font = sans (11.0f);
        face::textAt (g, face::fitted ("Clean: " + clean.joinIntoString (", "), font, 331.0f, 0.2f), 30.0f, yc + 4.0f,
                      face::dim, font, left, 0.2f);
    }

    paintAdvice (g);
}

void CheckPanel::paintAdvice (juce::Graphics& g)
{
    const auto l = layout();
    // A working copy: each block drawn cuts its height off the top, and the next one starts where
    // it ended.
    auto pane = l.advice;

    // Takes a title and a paragraph off the top of the rectangle.
    auto adviceRoutine = [&g] (juce::Rectangle<float>& r, const juce::String& title, const juce::String& text)
    {
        const float taken = std::min (r.getHeight(), 19.0f);
        face::textAt (g, title, r.getX(), r.getY() + taken / 2.0f + 5.5f, face::ink, sans (15.0f), left, 0.2f);
        r.removeFromTop (taken);
        r.removeFromTop (std::min (r.getHeight(), 6.0f));
        // Lines are held to 600 pixels even in a wider pane. The returned value is used as the
        // lower edge of the text, and the next block begins 12 below it.
        const float below = face::paragraph (g, text, r.withWidth (std::min (r.getWidth(), 600.0f)), face::quiet);
        r.setTop (std::min (below + 12.0f, r.getBottom()));
    };

    if (problems.empty())
    {
        if (endSecond > 0)
            adviceRoutine (pane, "Nothing wrong so far",
                           "Checked: true peak, clipped samples, bass in mono, mono, balance and DC offset.");
        else
            adviceRoutine (pane, "Play the song from start to end",
                           "It listens to the whole song. What is wrong shows up here, with its place and what to do.");
        return;
    }

    // With nothing selected, or an index past the end, the advice falls back to the first or last
    // problem. The list is not empty here, so the clamp has a valid range.
    const auto& p = problems[(size_t) std::clamp (selected, 0, (int) problems.size() - 1)];
    const auto name = VandleProcessor::nameOf (p);

    juce::String place;
    if (p.regions.size() >= 2 && p.kind != ProblemKind::truePeakOver)
    {
        juce::StringArray parts;
        // Regions longer than a second are given as a span, shorter ones by their start alone.
        for (const auto& r : p.regions)
            parts.add (VandleProcessor::clockOf (r.from) + (r.to - r.from > 1.0 ? " - " + VandleProcessor::clockOf (r.to) : juce::String()));
        place = parts.joinIntoString (", ");
    }
    else
        place = problem::placeText (p);
    // The place follows the title on the same line, so this must measure with the font and
    // tracking that adviceRoutine draws the title with.
    const float start = face::trackedExtent (sans (15.0f), name, 0.2f) + 14.0f;
    const auto placeFont = mono (12.0f);
    // The button sits at the right end of this line, so its width and a gap of 12 are kept free.
    face::textAt (g, face::fitted (place, placeFont, pane.getWidth() - start - (float) hearIt.getWidth() - 12.0f, 0.0f),
                  pane.getX() + start, pane.getY() + 14.0f, face::dim, placeFont, left, 0.0f);

    const auto advice = problem::advice (p);
    adviceRoutine (pane, name, advice.why);

    for (int i = 0; i < advice.steps.size(); ++i)
    {
        // Each step takes 24 pixels off the pane, or whatever is left of it.
        const auto row = pane.removeFromTop (std::min (pane.getHeight(), 24.0f));
        const float cy = row.getCentreY();
        g.setColour (juce::Colour (0xff333b44));
        g.fillEllipse (pane.getX(), cy - 8.5f, 17.0f, 17.0f);
        face::textAt (g, juce::String (i + 1), pane.getX() + 8.5f, cy + 4.0f, juce::Colours::white, mono (11.0f), centred, 0.0f);
        face::textAt (g, advice.steps[i], pane.getX() + 26.0f, cy + 4.5f, face::ink, sans (13.0f), left, 0.0f);
    }
}
