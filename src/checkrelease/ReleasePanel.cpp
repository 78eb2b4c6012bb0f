/*
 * Draws the release panel: a row of platform cards, a plate with the song's level lane and, when
 * there is one, the reference's, and a plate of export checks with advice. Geometry turns the
 * panel's size into areas that drawing and mouse clicks share. figures() copies the members and
 * processor values that the checks, the verdict and the card texts are judged from. show()
 * compares a coarse summary of the state with the last one and asks for a repaint only when it
 * differs. paint() keeps two pictures, the bare surfaces and the surfaces with content on them,
 * and redraws the second only when contentKey() changes.
 */
#include "checkrelease/ReleasePanel.h"

#include "core/LoudnessTarget.h"
#include "core/PluginProcessor.h"
#include "uikit/Drawing.h"
#include "uikit/HouseFonts.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace
{
constexpr float cardH = 96.0f, gap = 12.0f, rowH = 36.0f, rowTop = 153.0f, laneTop = 155.0f;
const juce::Colour selectedRowFill { 0xff20262c };
const juce::Colour dashColour { 0xff59636f };
const juce::Colour curveColour { 0xd96fe3a0 }; // the "different" green, slightly see-through

using J = juce::Justification;

// Under the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
float evenRound (float v) { return (float) std::nearbyint (v); }

std::int32_t tenths (double v)
{
    // Non-finite figures (nothing measured) get one fixed code of their own.
    if (! std::isfinite (v))
        return std::numeric_limits<std::int32_t>::min();
    // Clamping before the cast keeps huge values inside the 32-bit range, and also clear of the
    // code for non-finite figures. -14.04 becomes -140 and -14.06 becomes -141.
    return (std::int32_t) std::clamp (std::round (v * 10.0), -2.0e9, 2.0e9);
}

std::int32_t wholeSeconds (double v)
{
    // Cuts towards zero, so 59.9 stays 59 until the full second is reached. A non-finite time
    // counts as 0, since casting it to an integer would be undefined.
    return std::isfinite (v) ? (std::int32_t) std::clamp (std::trunc (v), -2.0e9, 2.0e9) : 0;
}

bool encodedPlatform (std::size_t i) { return ! release::platforms[i].lossless; }

// Copies the areas of `from` into `to`, which keeps its pixels when it has from's size and is
// made anew otherwise: a new image of this size costs more than the copy itself. `to` may be
// ARGB like from, or RGB for areas where from is opaque.
void copyPixels (const juce::Image& from, juce::Image& to, const std::vector<juce::Rectangle<int>>& areas,
                 juce::Image::PixelFormat format)
{
    // A new image is not cleared, so only the pixels inside the areas hold anything meaningful
    // afterwards. Callers must draw from those areas alone.
    if (to.isNull() || to.getBounds() != from.getBounds() || to.getFormat() != format)
        to = juce::Image (format, from.getWidth(), from.getHeight(), false);
    const juce::Image::BitmapData src (from, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData dst (to, juce::Image::BitmapData::writeOnly);
    for (auto area : areas)
    {
        // Clipping to the source keeps the row copies inside both images, which have equal bounds
        // by now. An area wholly outside becomes empty and copies nothing.
        area = area.getIntersection (from.getBounds());
        for (int y = area.getY(); y < area.getBottom(); ++y)
        {
            if (format == from.getFormat())
            {
                // Copied row by row because the two images may pad their lines differently; only
                // the pixels within a row are certain to be adjacent.
                std::memcpy (dst.getPixelPointer (area.getX(), y), src.getPixelPointer (area.getX(), y),
                             (size_t) area.getWidth() * (size_t) src.pixelStride);
                continue;
            }
            // From ARGB to RGB the colour bytes are taken over and alpha is dropped without
            // blending. That gives the right colour only where the source is opaque.
            auto* d = dst.getPixelPointer (area.getX(), y);
            const auto* p = src.getPixelPointer (area.getX(), y);
            for (int x = 0; x < area.getWidth(); ++x, d += dst.pixelStride, p += src.pixelStride)
                reinterpret_cast<juce::PixelRGB*> (d)->set (*reinterpret_cast<const juce::PixelARGB*> (p));
        }
    }
}

// Dashes 4 long with gaps 4, starting with a dash at the left end.
void dashedLine (juce::Graphics& g, float x, float y, float width)
{
    if (width < 0.1f)
        return;
    // The last dash is cut at the right end: a width of 18 gives dashes at 0, 8 and 16, the last
    // one 2 long.
    for (float at = 0.0f; at < width; at += 8.0f)
        g.fillRect (x + at, y - 0.5f, std::min (4.0f, width - at), 1.0f);
}
} // namespace

// ---- Geometry --------------------------------------------------------------------------------

ReleasePanel::Geometry ReleasePanel::geometryFor (float w, float h) noexcept
{
    // Sizes are in unscaled panel units. At 1000 by 600 this gives cards 241 wide, a left plate
    // 651 wide, a list 337 wide, plates 492 high, a footer at 550 and 412 units for the lanes. The
    // max calls stop a small window from producing negative sizes; below 349 units the left plate
    // has no width and the list takes what there is.
    Geometry g {};
    g.cardW = (w - 36.0f) / 4.0f;
    g.listW = std::min (w, 337.0f);
    g.plateW = std::max (w - 349.0f, 0.0f);
    g.plateH = std::max (h - 108.0f, 0.0f);
    g.innerX = w - g.listW + 1.0f;
    g.innerW = std::max (g.listW - 2.0f, 0.0f);
    g.innerH = std::max (g.plateH - 2.0f, 0.0f);
    g.rowX = g.innerX + 16.0f;
    g.rowW = std::max (g.innerW - 32.0f, 0.0f);
    g.footH = std::min (g.innerH, 49.0f);
    g.footerY = 109.0f + g.innerH - g.footH;
    g.laneW = std::max (std::max (g.plateW - 2.0f, 0.0f) - 32.0f, 0.0f);
    const float a = std::max (std::max (std::max (g.plateH - 2.0f, 0.0f) - 36.0f, 0.0f) - 20.0f, 0.0f);
    g.laneRegion = a - std::min (a, 22.0f); // 22 units stay below the lanes for the time labels
    return g;
}

juce::Rectangle<float> ReleasePanel::Geometry::cardArea (std::size_t index) const noexcept
{
    // cardW goes negative when the panel is narrower than the three gaps, hence the clamp on the
    // width here.
    return { (float) index * (cardW + gap), 0.0f, std::max (cardW, 0.0f), cardH };
}

juce::Rectangle<float> ReleasePanel::Geometry::asPlayed() const noexcept { return { 0.0f, 108.0f, plateW, plateH }; }

juce::Rectangle<float> ReleasePanel::Geometry::checkPlate() const noexcept
{
    return { innerX - 1.0f, 108.0f, listW, plateH };
}

juce::Rectangle<float> ReleasePanel::Geometry::row (std::size_t index) const noexcept
{
    // Rows touch each other: the first covers 153 to 189 and the second starts at 189.
    return { rowX, rowTop + rowH * (float) index, rowW, rowH };
}

juce::Rectangle<float> ReleasePanel::Geometry::lane (int k, int n) const noexcept
{
    // The lanes share laneRegion equally. With 412 units and two lanes each is 206 high, and the
    // second starts at 155 + 206 = 361. Treating n below 1 as 1 avoids a division by zero.
    const float laneH = std::max (laneRegion / (float) std::max (n, 1), 0.0f);
    return { 17.0f, laneTop + (float) k * laneH, laneW, laneH };
}

juce::Rectangle<float> ReleasePanel::Geometry::screenOf (juce::Rectangle<float> lane) noexcept
{
    // Takes 20 units off the top for the label and 10 off the bottom, and 64 off the left for the
    // "0 dBFS" text. A lane 206 high leaves a screen of 176. A lane too low for that gives a
    // screen of height 0, not a negative one.
    const float headH = std::min (lane.getHeight(), 20.0f);
    const float rest = lane.getHeight() - headH;
    return { lane.getX() + 64.0f, lane.getY() + headH, std::max (lane.getWidth() - 64.0f, 0.0f), rest - std::min (rest, 10.0f) };
}

// ---- Construction and layout -----------------------------------------------------------------

ReleasePanel::ReleasePanel (VandleProcessor& p)
    : processor (p),
      hear ({ "MASTER", "STREAM", "LOSS" }, 15.0f, 13.0f, 1.5f, {}),
      saveButton ("SAVE REPORT", face::Button::Look::plain, 11.0f, 1.3f)
{
    // The switch only asks; its toggles follow what the processor reports (showHearing).
    hear.onChange = [this] (int cell) { processor.hearRelease (card, (release::Hear) cell); };
    saveButton.onClick = [this]
    {
        // onSave is looked up at the click, so the owner may set it after construction or leave it
        // empty.
        if (onSave)
            onSave();
    };
    addAndMakeVisible (hear);
    addAndMakeVisible (saveButton);
}

ReleasePanel::~ReleasePanel() = default;

void ReleasePanel::visibilityChanged()
{
    // A hidden panel keeps no pictures; the next paint draws both again.
    if (! isVisible())
    {
        // Empty images fail the validity tests in buildSurfaces() and paint(), and that is what
        // makes both of them draw afresh.
        surfaces = {};
        content = {};
    }
}

void ReleasePanel::resized()
{
    // The switch is placed from its right edge, 17 units inside the left plate. With cell widths
    // adding up to 200 it is 202 wide, so on a plate 651 wide it starts at 651 - 17 - 202 = 432.
    // paintContent() hangs the "HEAR" label on this position.
    const auto g = geometry();
    float hearW = 2.0f;
    for (const auto w : hear.widths)
        hearW += w;
    hear.setBounds ((int) evenRound (g.plateW - 17.0f - hearW), 111, (int) evenRound (hearW), 32);

    // The font and letter spacing must match those given to saveButton in the constructor, or the
    // 13 units of margin on each side of the text come out wrong.
    const float textW = face::trackedExtent (oltrane::ui::sansFont (11.0f), "SAVE REPORT", 1.3f);
    const float buttonW = textW + 26.0f;
    saveButton.setBounds ((int) evenRound (g.innerX + g.innerW - 16.0f - buttonW), (int) evenRound (g.footerY + 11.0f),
                          (int) evenRound (buttonW), 28);
}

// ---- What the panel judges -------------------------------------------------------------------

release::Figures ReleasePanel::figures() const
{
    // A fresh copy on each call. A figure added here that changes what paintContent() draws must
    // also go into contentKey(), or the kept picture goes stale.
    release::Figures f;
    f.loudness = song.loudness;
    f.truePeak = song.truePeak;
    f.bounceValid = bounce.valid;
    f.bounceLength = bounce.length;
    f.firstSound = bounce.firstSound;
    f.endLevel = bounce.endLevel;
    f.rate = rate;
    f.hostRate = processor.analyser.hostRate.load();
    f.results = results;
    f.from = from;
    f.to = to;
    f.encodedFrom = encodedFrom;
    f.encodedTo = encodedTo;
    f.playing = processor.playing();
    return f;
}

// The rows are worked out anew on each call, so a click and a paint each judge the figures of
// their own moment.
std::vector<ReleasePanel::Check> ReleasePanel::checks() const { return release::checks (figures()); }

std::uint64_t ReleasePanel::verdict() const { return release::verdict (figures()); }

juce::String ReleasePanel::heardText() const { return release::heardText (figures()); }

// ---- Repaint on change -----------------------------------------------------------------------

ReleasePanel::Shown ReleasePanel::shownNow() const
{
    // Holds what show() compares, rounded as coarsely as the panel displays it: a loudness moving
    // from -14.01 to -14.02 stays at -140 and causes no repaint.
    Shown s;
    const bool playing = processor.playing();
    s.generation = results.generation;
    for (std::size_t i = 0; i < 3; ++i)
    {
        const int state = results.platforms[i].state;
        // Playing hides the encoding states behind code 0, so their changes do not count as a
        // difference meanwhile. Otherwise 1 is not yet, 3 is done and 2 is any other state.
        s.codes[i] = playing ? 0 : state == release::Encoded::notYet ? 1 : state == release::Encoded::done ? 3 : 2;
    }
    // The fourth code is fixed at the value for done, whatever that platform's own state says.
    s.codes[3] = 3;
    s.loudness = tenths (song.loudness);
    s.truePeak = tenths (song.truePeak);
    s.bounceValid = bounce.valid;
    s.bounceLength = tenths (bounce.length);
    // The slot is compared as it stands, while the copy used as an index is clamped so that an
    // out-of-range selection cannot read past the array.
    s.slot = processor.bank.selected;
    const auto slot = (std::size_t) std::clamp (processor.bank.selected, 0, ReferenceBank::numSlots - 1);
    s.hasReference = processor.bank.references[slot] != nullptr;
    s.card = card;
    s.selectedCheck = selectedCheck;
    s.playing = playing;
    s.from = wholeSeconds (from);
    s.to = wholeSeconds (to);
    return s;
}

bool ReleasePanel::show()
{
    // Returns whether a repaint was asked for. Comparing first makes it cheap to call again with
    // nothing changed.
    const auto now = shownNow();
    if (now == shown)
        return false;
    shown = now;
    repaint();
    return true;
}

// ---- Hearing and clicks ----------------------------------------------------------------------

std::optional<release::Hear> ReleasePanel::hearingOfCard() const
{
    // A wanted preview for the selected card wins over the one being heard. A preview that belongs
    // to another card does not count, so the answer depends on the current value of card.
    if (processor.releaseWanted && processor.releaseWanted->platform == card)
        return processor.releaseWanted->hear;
    if (processor.releaseHeard && processor.listeningState().placeAsked() && processor.releaseHeard->platform == card)
        return processor.releaseHeard->hear;
    return std::nullopt;
}

void ReleasePanel::showHearing()
{
    // With no preview on this card the switch shows MASTER. Cell numbers and Hear values are the
    // same numbers, both here and in the switch's onChange.
    const auto h = (int) hearingOfCard().value_or (release::Hear::master);
    // The toggles are set without notification, so that showing a state is not taken for a click
    // and does not send a new request to the processor.
    for (int j = 0; j < hear.buttons.size(); ++j)
        hear.buttons[j]->setToggleState (j == h, juce::dontSendNotification);

    const bool canPreview = processor.live() && results.generation != 0;
    const auto platform = std::min (card, release::platformCount - 1);
    const bool encodedDone = encodedPlatform (platform) && results.platforms[platform].state == release::Encoded::done;
    if (hear.buttons.size() == 3)
    {
        hear.buttons[0]->setEnabled (true);
        // A lossless platform can be streamed as soon as there are results, as it has no encoding
        // to wait for. Others need their own encoding done.
        hear.buttons[1]->setEnabled (canPreview && (! encodedPlatform (platform) || encodedDone));
        // encodedDone is false for a lossless platform, so LOSS stays disabled there.
        hear.buttons[2]->setEnabled (canPreview && encodedDone);
    }
}

void ReleasePanel::clickCard (std::size_t index)
{
    // Must be read before card changes, because hearingOfCard() answers for the selected card.
    const auto h = hearingOfCard();
    card = index;
    if (h == release::Hear::stream || h == release::Hear::loss)
    {
        // Carry the preview over to the new platform, unless it cannot be heard there.
        auto mode = *h;
        const bool lossless = release::platforms[card].lossless;
        // Falls back to the master when the processor is not live, when there are no results, when
        // LOSS is asked of a lossless platform, or when a lossy platform's encoding is not done.
        // Moving from a lossy card on LOSS to a lossless one therefore plays the master.
        if (! processor.live() || results.generation == 0 || (mode == release::Hear::loss && lossless)
            || (! lossless && results.platforms[card].state != release::Encoded::done))
            mode = release::Hear::master;
        // Sent even after falling back to the master, so the request always names the newly
        // selected card. When no stream or loss preview was on, nothing is sent.
        processor.hearRelease (card, mode);
    }
    showHearing();
    show();
}

void ReleasePanel::mouseUp (const juce::MouseEvent& e)
{
    const auto g = geometry();
    const float x = e.position.x, y = e.position.y;
    // Cards are tested first, over their full height and including the gaps, so a click in this
    // band never reaches the check rows.
    if (y >= 0.0f && y < cardH)
    {
        for (std::size_t i = 0; i < release::platformCount; ++i)
        {
            const float left = (float) i * (g.cardW + gap);
            // The left edge belongs to the card and the right edge does not. In a panel 1000 wide
            // the second card takes x from 253 up to, but not including, 494.
            if (x >= left && x < left + g.cardW)
            {
                clickCard (i);
                return;
            }
        }
        return; // the gaps between cards select nothing
    }
    // Row areas come from the same Geometry as the drawing. The selected row's fill reaches 6
    // units further out on both sides than the part that takes clicks.
    const auto rows = checks();
    for (std::size_t i = 0; i < rows.size(); ++i)
    {
        if (g.row (i).contains (x, y))
        {
            selectedCheck = i;
            show();
            return;
        }
    }
}

// ---- Drawing ---------------------------------------------------------------------------------

void ReleasePanel::paintCard (juce::Graphics& g, std::size_t index) const
{
    if (index >= release::platformCount)
        return;
    // Draws screen, outline and text in one go. paint() gets the same three from buildSurfaces()
    // and paintCardText(), so a change to a card's look has to hold for both ways.
    face::drawScreen (g, geometry().cardArea (index), 8.0f);
    if (index == card)
        drawSelection (g, geometry().cardArea (index));
    paintCardText (g, index);
}

// The selected card's outline lies on the card's rounded edge, over the screen.
void ReleasePanel::drawSelection (juce::Graphics& g, juce::Rectangle<float> cardArea)
{
    // The half-unit inset keeps the 1 unit stroke wholly inside the card: height 95 in a card of
    // 96, and radius 7.5 against the screen's 8.
    g.setColour (face::selected);
    g.drawRoundedRectangle (cardArea.getX() + 0.5f, 0.5f, std::max (cardArea.getWidth() - 1.0f, 0.0f), 95.0f, 7.5f, 1.0f);
}

void ReleasePanel::paintCardText (juce::Graphics& g, std::size_t index) const
{
    if (index >= release::platformCount)
        return;
    const auto geo = geometry();
    const auto area = geo.cardArea (index);
    const float x = area.getX(), cardW = area.getWidth();
    const float right = x + 16.0f + std::max (cardW - 32.0f, 0.0f);
    const auto& platform = release::platforms[index];
    // The words and the flags for unit, limit and dot come from the release figures; only their
    // places and colours are decided here.
    const auto text = release::cardText (index, figures());

    face::textAt (g, platform.name, x + 16.0f, 24.5f, face::ink, oltrane::ui::sansFont (12.0f), J::left, 1.6f);

    const auto big = oltrane::ui::monoLightFont (30.0f);
    face::textAt (g, text.gain, x + 16.0f, 62.0f, face::ink, big, J::left, -2.0f);
    // The unit follows the number's measured width. The measurement must use the same font and the
    // same -2 spacing as the number, or the gap of 8 changes with the digits.
    if (text.showUnit)
        face::textAt (g, "dB", x + 16.0f + face::trackedExtent (big, text.gain, -2.0f) + 8.0f, 62.0f, face::dim,
                      oltrane::ui::monoFont (12.0f), J::left, 0.0f);

    const auto mono12 = oltrane::ui::monoFont (12.0f);
    face::textAt (g, text.label, x + 16.0f, 80.5f, face::dim, mono12, J::left, 0.0f);
    if (text.truePeak.isNotEmpty())
        face::textAt (g, text.truePeak, right, 80.5f, text.over ? face::over : face::dim, mono12, J::right, 0.0f);
    if (text.listeningDot)
    {
        // The dot is placed by the width of the word "listening" set against the right margin. It
        // is 6 wide and starts 13 to the left of the word, which leaves a gap of 7.
        const float dotX = right - oltrane::ui::lineWidth (mono12, "listening") - 13.0f;
        g.setColour (face::selected);
        g.fillEllipse (dotX, 73.0f, 6.0f, 6.0f);
    }
}

void ReleasePanel::paintLane (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& label,
                              const std::vector<float>& columns, double peakDb, const release::Play& play, bool measured,
                              std::optional<release::Encoded> encoded) const
{
    // The surface has to come first, since it would cover the curve and the marker.
    drawLaneSurface (g, area);
    paintLaneContent (g, area, label, columns, peakDb, play, measured, encoded);
}

// The level screen with its two 0 dBFS lines: the curve is mirrored about their middle.
void ReleasePanel::drawLaneSurface (juce::Graphics& g, juce::Rectangle<float> area)
{
    // The lines sit 8 units in from the screen's top and bottom. paintLaneContent() uses the same
    // 8 as the limits for its bars, so the two must change together.
    const auto screen = Geometry::screenOf (area);
    face::drawScreen (g, screen, 6.0f);
    g.setColour (dashColour);
    dashedLine (g, screen.getX(), screen.getY() + 8.0f, screen.getWidth());
    dashedLine (g, screen.getX(), screen.getBottom() - 8.0f, screen.getWidth());
}

void ReleasePanel::paintLaneContent (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& label,
                                     const std::vector<float>& columns, double peakDb, const release::Play& play,
                                     bool measured, std::optional<release::Encoded> encoded) const
{
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    const auto mono12 = oltrane::ui::monoFont (12.0f), mono11 = oltrane::ui::monoFont (11.0f);
    const auto sans11 = oltrane::ui::sansFont (11.0f);

    // The play text is measured first because the label gets what it leaves. In a lane 617 wide
    // with a play text of 120, the label is fitted into 617 - 64 - 120 - 16 = 417 units.
    const auto playText = release::playText (play, measured);
    const float textW = playText.isEmpty() ? 0.0f : oltrane::ui::lineWidth (mono12, playText);
    const float headH = std::min (h, 20.0f);
    face::textAt (g, face::fitted (label, sans11, (w - 64.0f) - textW - 16.0f, 0.4f), x + 64.0f, y + headH / 2.0f + 4.0f,
                  face::ink, sans11, J::left, 0.4f);
    if (playText.isNotEmpty())
        face::textAt (g, playText, x + w, y + headH / 2.0f + 4.5f, face::dim, mono12, J::right, 0.0f);
    face::textAt (g, "0 dBFS", x + 56.0f, y + headH + 13.0f, face::dim, mono11, J::right, 0.0f);

    const auto screen = Geometry::screenOf (area);
    const float top = screen.getY() + 8.0f, bottom = screen.getBottom() - 8.0f;

    // Without a measurement the lane still shows its label and scale text, but no curve and no
    // marker.
    if (! measured || columns.empty())
        return;
    for (const auto& bar : release::laneBars (columns, peakDb, screen.getX(), screen.getWidth(), top, bottom))
    {
        g.setColour (bar.over ? face::over : curveColour);
        g.fillRect (bar.x, bar.y, bar.width, bar.height);
    }

    if (! encoded)
        return;
    // The marker is placed by its time within the stretch of song heard. When markerX() gives no
    // position, its text is left out too.
    const auto xm = release::markerX (encoded->truePeakAt, from, to, screen.getX(), screen.getWidth());
    if (! xm)
        return;
    // The limit is that of the selected platform's target. A true peak exactly at the limit does
    // not count as over.
    const double limit = target::all[release::platforms[std::min (card, release::platformCount - 1)].target].truePeakLimit;
    const bool over = encoded->truePeak > limit;
    g.setColour (over ? face::over : face::dim);
    g.fillRect (*xm - 1.0f, screen.getY(), 2.0f, screen.getHeight());
    const auto text = release::signedNumber (encoded->truePeak, 1) + " dBTP encoded, " + VandleProcessor::clockOf (encoded->truePeakAt);
    // Near the right end the text flips to the marker's left so it stays on the screen.
    const bool fitsRight = *xm + 8.0f + oltrane::ui::lineWidth (mono11, text) < screen.getRight() - 6.0f;
    // With the screen ending at 634, a marker at 500 and a text 200 wide would reach 708, past the
    // allowed 628. The text then ends at 492 instead, to the left of the marker.
    face::textAt (g, text, fitsRight ? *xm + 8.0f : *xm - 8.0f, screen.getY() + 16.0f, over ? face::over : face::ink,
                  mono11, fitsRight ? J::left : J::right, 0.0f);
}

void ReleasePanel::buildSurfaces (float scale, int lanes)
{
    const int w = getWidth(), h = getHeight();
    auto& s = surfaces;
    // Everything the surfaces depend on is compared here. The card is part of it because the
    // selection outline and the plate's title follow it. The tolerance of 0.01 ignores tiny
    // differences in scale.
    if (s.image.isValid() && std::abs (s.scale - scale) <= 0.01f && s.width == w && s.height == h && s.lanes == lanes
        && s.card == card)
        return;
    // Dropping the old pictures before the new one is made avoids holding both at once. It also
    // empties the lists of solid areas, which are appended to below.
    s = {};
    // At least one pixel each way, and cleared to transparent so that the space between cards and
    // plates shows what lies behind the panel.
    s.image = juce::Image (juce::Image::ARGB, std::max (1, juce::roundToInt ((float) w * scale)),
                           std::max (1, juce::roundToInt ((float) h * scale)), true);
    s.scale = scale;
    s.width = w;
    s.height = h;
    s.lanes = lanes;
    s.card = card;
    const auto geo = geometry();
    {
        juce::Graphics gi (s.image);
        gi.addTransform (juce::AffineTransform::scale (scale));
        for (std::size_t i = 0; i < release::platformCount; ++i)
            face::drawScreen (gi, geo.cardArea (i), 8.0f);
        if (card < release::platformCount)
            drawSelection (gi, geo.cardArea (card));
        face::drawPlate (gi, geo.asPlayed(), "AS PLAYED", release::platforms[std::min (card, release::platformCount - 1)].name);
        for (int k = 0; k < lanes; ++k)
            drawLaneSurface (gi, geo.lane (k, lanes));
        face::drawPlate (gi, geo.checkPlate(), "BEFORE YOU EXPORT", {});
        // The footer's line reaches into the plate's rim, outside the solid insides below.
        gi.setColour (face::groove);
        gi.fillRect (geo.innerX, geo.footerY, geo.innerW, 1.0f);
    }
    // Blending a see-through image costs several times a plain copy, so the insides of the
    // cards and plates, clear of their rounded corners, are drawn from an opaque copy.
    std::vector<juce::Rectangle<float>> insides { geo.asPlayed(), geo.checkPlate() };
    for (std::size_t i = 0; i < release::platformCount; ++i)
        insides.push_back (geo.cardArea (i));
    const juce::Image::BitmapData bits (s.image, juce::Image::BitmapData::readOnly);
    for (const auto& r : insides)
    {
        // Reducing by 8 clears the corners, and the further 1 makes up for the container rounding
        // outwards. At 1000 wide the second card's inside is x 262 to 485 and y 9 to 87. At scale
        // 1.5 its pixels are x 393 to 728 and y 13 to 131.
        const auto inside = r.reduced (8.0f).getSmallestIntegerContainer().reduced (1);
        const auto px = (inside.toFloat() * scale).getSmallestIntegerContainer().getIntersection (s.image.getBounds());
        if (inside.isEmpty() || px.isEmpty())
            continue;
        // One pixel that is not fully opaque rules out the whole rectangle, because the RGB copy
        // cannot hold alpha. Such an area stays with the blended part of the surfaces.
        bool opaque = true;
        for (int y = px.getY(); y < px.getBottom() && opaque; y += 1)
            for (int x = px.getX(); x < px.getRight() && opaque; x += 1)
                opaque = bits.getPixelColour (x, y).getAlpha() == 0xff;
        if (opaque)
        {
            // The two lists run in parallel: the same area in panel units, for clipping in
            // paint(), and in image pixels, for copyPixels().
            s.solid.push_back (inside);
            s.solidPx.push_back (px);
        }
    }
    // The opaque copy serves only as the ground for the kept content, so it is not made when the
    // content is drawn directly.
    if (keepsContent (scale))
        copyPixels (s.image, s.opaque, s.solidPx, juce::Image::RGB);
}

bool ReleasePanel::keepsContent (float scale) const noexcept
{
    // Counts 3 bytes a pixel for one RGB picture. 1000 by 600 at scale 2 is 7.2 million bytes and
    // is kept; 1600 by 1000 at scale 2.5 is 30 million and is not.
    constexpr double limitBytes = 24.0e6;
    const double w = (double) getWidth() * (double) scale, h = (double) getHeight() * (double) scale;
    return w * h * 3.0 <= limitBytes;
}

std::shared_ptr<const Reference> ReleasePanel::shownReference() const
{
    // Returns null for a slot out of range, an empty slot, a reference without a song, or one that
    // is not measured. The negated comparison also turns away NaN and minus infinity.
    std::shared_ptr<const Reference> reference;
    const auto slot = processor.bank.selected;
    if (slot >= 0 && slot < ReferenceBank::numSlots)
        reference = processor.bank.references[(std::size_t) slot];
    if (reference != nullptr && (reference->song == nullptr || ! (reference->summary.loudness > -70.0)))
        reference = nullptr;
    return reference;
}

std::vector<std::uint64_t> ReleasePanel::contentKey (float scale, int lanes, const Reference* reference) const
{
    // Bits, not values: a NaN equals itself here, and -0 differs from 0 as its text may.
    std::vector<std::uint64_t> key;
    key.reserve (64 + levels.size());
    auto add = [&key] (double v) { key.push_back (std::bit_cast<std::uint64_t> (v)); };
    const auto f = figures();
    // The key must hold each value that paintContent() draws from; one left out would leave an old
    // picture on screen. The switch's x is here because the "HEAR" label is drawn beside it.
    for (const double v : { (double) scale, (double) getWidth(), (double) getHeight(), (double) lanes, (double) card,
                            (double) selectedCheck, (double) hear.getX(), f.loudness, f.truePeak, peakMax[0], peakMax[1],
                            f.bounceValid ? 1.0 : 0.0, f.bounceLength, f.firstSound, f.endLevel, f.rate, f.hostRate,
                            f.from, f.to, f.encodedFrom, f.encodedTo, f.playing ? 1.0 : 0.0 })
        add (v);
    key.push_back (results.generation);
    for (const auto& r : results.platforms)
    {
        add ((double) r.state);
        add (r.truePeak);
        add (r.truePeakAt);
    }
    // A measured reference never changes; a new measurement is a new object.
    key.push_back ((std::uint64_t) reinterpret_cast<std::uintptr_t> (reference));
    // The levels go in one by one, so a change in a single column is enough to redraw the content.
    key.push_back (levels.size());
    for (const float v : levels)
        key.push_back (std::bit_cast<std::uint32_t> (v));
    return key;
}

void ReleasePanel::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    if (w <= 0 || h <= 0)
        return; // a zero-sized image asserts
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // Held for the whole paint, so the reference stays alive while raw pointers to it are passed
    // on.
    const auto reference = shownReference();
    // The number of lane screens in the surfaces must agree with the lanes paintContent() fills.
    // Both follow from whether there is a reference.
    const int lanes = reference != nullptr ? 2 : 1;

    // On a large window on a dense display (over 24 MB of pixels) the content is drawn
    // straight over the surfaces each paint: a kept copy would push the editor past its memory.
    if (! keepsContent (scale))
    {
        // Frees the kept pictures left from a smaller size or scale, which this way of drawing
        // does not use.
        content = {};
        surfaces.opaque = {};
        buildSurfaces (scale, lanes);
        const auto& image = surfaces.image;
        juce::Graphics::ScopedSaveState quality (g);
        g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
        g.drawImageTransformed (image, juce::AffineTransform::scale ((float) w / (float) image.getWidth(),
                                                                    (float) h / (float) image.getHeight()));
        paintContent (g, reference.get());
        paintTimeLabels (g);
        return;
    }

    auto key = contentKey (scale, lanes, reference.get());
    // The key covers size, scale, lanes and card, so an unchanged key means the surfaces are still
    // right as well and both pictures can be reused.
    if (content.image.isNull() || key != content.key)
    {
        // Needed before the copy, as it fills both the opaque picture and the list of pixel areas.
        // The copy then wipes the previous text, since the content is drawn over it.
        buildSurfaces (scale, lanes);
        // Only the solid insides are drawn from this picture: everything the content draws lies
        // inside them, and the rims around them are the surfaces' own.
        copyPixels (surfaces.opaque, content.image, surfaces.solidPx, juce::Image::RGB);
        {
            juce::Graphics gi (content.image);
            gi.addTransform (juce::AffineTransform::scale (scale));
            paintContent (gi, reference.get());
        }
        content.key = std::move (key);
        // Keeping the reference alive stops its address from being given to a new object, which
        // would make a different reference match the old key.
        content.reference = reference;
    }

    // Back through the inverse scale, so the pixels land one to one; at a fractional position
    // the copy snaps to whole pixels rather than blurring the text.
    const auto& image = surfaces.image;
    // Uses the image's real size, not 1 / scale, because the pixel size was rounded. A width of
    // 667 at scale 1.25 is 834 pixels, so the factor is 667 / 834, slightly under 0.8.
    const auto back = juce::AffineTransform::scale ((float) w / (float) image.getWidth(), (float) h / (float) image.getHeight());
    juce::Graphics::ScopedSaveState quality (g);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    {
        // First pass: the surfaces everywhere but in the solid insides. The second pass fills
        // exactly those, so the costly blending is kept to the rims and the space between.
        juce::Graphics::ScopedSaveState state (g);
        for (const auto& r : surfaces.solid)
            g.excludeClipRegion (r);
        g.drawImageTransformed (image, back);
    }
    for (const auto& r : surfaces.solid)
    {
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (r);
        g.drawImageTransformed (content.image, back);
    }
    paintTimeLabels (g);
}

void ReleasePanel::paintTimeLabels (juce::Graphics& g) const
{
    // Time labels line up with the lanes' level screens, which start 64 units into each lane.
    // They are drawn straight, not kept with the rest: the last one, centred on the screen's
    // right end, reaches into the plate's rim.
    if (! (to > from))
        return;
    const auto geo = geometry();
    const double span = to - from;
    // Spans of 90, 200 and 600 seconds get a label each 20, 60 and 120 seconds.
    const double step = span <= 120.0 ? 20.0 : span <= 360.0 ? 60.0 : 120.0;
    const auto mono11 = oltrane::ui::monoFont (11.0f);
    const float screenW = std::max (geo.laneW - 64.0f, 0.0f);
    // Labels fall on whole multiples of the step, not on the start of the song heard. From 35 to
    // 125 seconds the first is at 40 and the last at 120. The 81 is the lane's left edge of 17
    // plus the 64 before its screen.
    for (double t = std::ceil (from / step) * step; t <= to; t += step)
        face::textAt (g, VandleProcessor::clockOf (t), 81.0f + (float) ((t - from) / span) * screenW,
                      laneTop + geo.laneRegion + 18.0f, face::dim, mono11, J::centred, 0.0f);
}

void ReleasePanel::paintContent (juce::Graphics& g, const Reference* reference) const
{
    // Draws only what lies on top of the surfaces, either into the kept picture or straight to the
    // window. It relies on the caller having the surfaces in place.
    const auto rows = checks();
    const auto geo = geometry();
    const auto platform = std::min (card, release::platformCount - 1);
    const bool playing = processor.playing();
    const int n = reference != nullptr ? 2 : 1;

    for (std::size_t i = 0; i < release::platformCount; ++i)
        paintCardText (g, i);

    face::textAt (g, "HEAR", (float) hear.getX() - 12.0f, 130.5f, face::dim, oltrane::ui::sansFont (11.0f), J::right, 1.4f);

    // The lanes: the song and, when a measured reference is selected, the reference.
    const auto songPlay = release::playOf (platform, song.loudness, song.truePeak);
    // The same threshold as in shownReference(); a loudness of minus infinity, meaning none yet,
    // is not measured.
    const bool measured = song.loudness > -70.0;

    // The marker needs a finished encoding of a lossy platform and a stopped song; otherwise the
    // lane is drawn without it.
    std::optional<release::Encoded> encoded;
    if (encodedPlatform (platform) && ! playing && results.platforms[platform].state == release::Encoded::done)
        encoded = results.platforms[platform];
    // The peak shown is the larger of the two maxima after the platform's gain: -1.0 dB with a
    // gain of -3.0 gives -4.0.
    paintLaneContent (g, geo.lane (0, n), "YOU", levels, std::max (peakMax[0], peakMax[1]) + songPlay.gain, songPlay, measured, encoded);

    if (reference != nullptr)
    {
        // song may be dereferenced here because shownReference() turns away references without
        // one.
        const auto& r = *reference->song;
        const auto refPlay = release::playOf (platform, reference->summary.loudness, reference->summary.truePeak);
        // The reference's peak is linear and is turned into dB: 0.5 is about -6.0, and with a gain
        // of 2 about -4.0. A peak of zero becomes minus infinity.
        const double peakDb = (r.peak > 0.0f ? 20.0 * std::log10 ((double) r.peak) : -std::numeric_limits<double>::infinity())
                              + refPlay.gain;
        paintLaneContent (g, geo.lane (1, 2), r.file.getFileNameWithoutExtension().toUpperCase(), r.overview, peakDb, refPlay,
                   true, std::nullopt);
    }

    // Rows to fix are counted first. READY appears only when there are none and no row is waiting;
    // with rows still waiting the heading stays empty. Notices do not hold it back.
    int toFix = 0, waiting = 0;
    for (const auto& row : rows)
    {
        toFix += row.state == Check::fix ? 1 : 0;
        waiting += row.state == Check::waiting ? 1 : 0;
    }
    const auto sans11 = oltrane::ui::sansFont (11.0f);
    if (toFix > 0)
        face::textAt (g, juce::String (toFix) + " TO FIX", geo.rowX + geo.rowW, 130.5f, face::over, sans11, J::right, 1.4f);
    else if (waiting == 0)
        face::textAt (g, "READY", geo.rowX + geo.rowW, 130.5f, face::good, sans11, J::right, 1.4f);

    // With no rows, size() - 1 would wrap round to a huge unsigned number, hence the separate
    // case. A selection past the end falls on the last row.
    const auto selectedRow = rows.empty() ? 0 : std::min (selectedCheck, rows.size() - 1);
    const auto sans13 = oltrane::ui::sansFont (13.0f);
    const auto mono12 = oltrane::ui::monoFont (12.0f);
    for (std::size_t i = 0; i < rows.size(); ++i)
    {
        const auto& row = rows[i];
        const float rx = geo.rowX, ry = rowTop + rowH * (float) i;
        // The fill is drawn before the lamp and the texts so that it lies beneath them.
        if (i == selectedRow)
        {
            g.setColour (selectedRowFill);
            g.fillRoundedRectangle (rx - 6.0f, ry, std::max (geo.rowW + 12.0f, 0.0f), rowH, 4.0f);
        }
        const juce::Colour lamp = row.state == Check::fix      ? face::over
                                  : row.state == Check::notice ? juce::Colours::white
                                  : row.state == Check::fine   ? face::good
                                                               : face::dim;
        g.setColour (lamp);
        g.fillEllipse (rx, ry + 14.0f, 8.0f, 8.0f);
        face::textAt (g, row.name, rx + 18.0f, ry + 22.5f, face::ink, sans13, J::left, 0.0f);
        face::textAt (g, row.value, rx + geo.rowW, ry + 22.5f, row.state == Check::fix ? face::over : face::quiet, mono12,
                      J::right, 0.0f);
        g.setColour (face::rule);
        // The rule takes the last of the row's 36 units, so the next row's fill does not cover it.
        g.fillRect (rx, ry + 35.0f, geo.rowW, 1.0f);
    }

    face::textAt (g, heardText(), geo.innerX + 16.0f, geo.footerY + 1.0f + std::max (geo.footH - 1.0f, 0.0f) / 2.0f + 4.0f,
                  face::dim, oltrane::ui::monoFont (11.0f), J::left, 0.0f);

    if (rows.empty())
        return;
    const auto& advised = rows[selectedRow];
    const float ty = rowTop + rowH * (float) rows.size() + 18.0f;
    // The height left between the start of the advice and the footer. With five rows ty is 153 +
    // 180 + 18 = 351; in a panel 600 high the footer is at 550, which leaves 199. A low panel
    // gives 0.
    const float avail = std::max (std::max (std::max (geo.innerH - 36.0f, 0.0f) - 49.0f, 0.0f) + 145.0f - ty, 0.0f);
    const float headH = std::min (avail, 20.0f);
    face::textAt (g, advised.heading, geo.innerX + 16.0f, ty + headH / 2.0f + 5.5f, face::ink, oltrane::ui::sansFont (15.0f),
                  J::left, 0.2f);
    // Of those 199 units the heading takes 20 and the gap 6, leaving 173 for the paragraph. Each
    // part takes at most what is left, so no height goes negative.
    const float rest = avail - headH;
    face::paragraph (g, advised.advice,
                     { geo.innerX + 16.0f, ty + headH + std::min (rest, 6.0f), std::max (geo.innerW - 32.0f, 0.0f),
                       rest - std::min (rest, 6.0f) },
                     face::quiet);
}
