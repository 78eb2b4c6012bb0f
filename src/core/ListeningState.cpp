#include "core/ListeningState.h"

#include <algorithm>

namespace vandle
{
bool ListeningState::begin (ListenEngine& e) noexcept
{
    if (resetWord.exchange (false))
        e.reset();
    startMode = refStart.load();
    e.refLoop = refLoop.load();
    placeNow = placeWord.load();
    return placeNow != 0;
}

ListeningState::Play ListeningState::step (ListenEngine& e, const TransportState& t, int n, const ComparisonOffer& offer,
                                           const CursorRequest* cursor) noexcept
{
    const bool rendered = offer.rendered;
    const int64_t available = offer.available;
    const int64_t from = offer.from, to = offer.to;
    const uint64_t serial = offer.serial;
    const int slot = offer.slot;

    // Requests apply only when the previous part was live and in real time; a comparison
    // needs something to play.
    if (const auto v = takeRequest (sourceWord, currentGeneration);
        v && ready && *v >= (int) Source::mix && *v <= (int) Source::comparison && (*v != (int) Source::comparison || available > 0))
        e.source = *v;
    if (isCurrent (placeNow, currentGeneration) && placeNow != takenPlace && available > 0 && ready)
        e.source = (int) Source::comparison;
    if (const auto v = takeRequest (bandWord, currentGeneration); v && ready && *v >= (int) Band::full && *v <= (int) Band::top)
        e.band = *v;
    if (const auto v = takeRequest (fieldWord, currentGeneration); v && ready && *v >= (int) Field::stereo && *v <= (int) Field::right)
        e.field = *v;
    if (const auto v = takeRequest (deviceWord, currentGeneration); v && ready)
    {
        const bool simulated = *v >= (int) Device::phone && *v <= (int) Device::car;
        if (*v == (int) Device::myRoom || (simulated && e.deviceLoaded[deviceIndex ((Device) *v)]))
            e.device = *v;
    }

    if (cursor != nullptr && cursor->sequence > appliedSequence)
        pendingCursor = *cursor;

    // Play the reference while stopped: a stale word is cleared, but one replaced meanwhile
    // counts as on for this part.
    playNow = playWord.load();
    playOn = false;
    if (playNow != 0)
    {
        if (isCurrent (playNow, currentGeneration))
        {
            playOn = true;
        }
        else
        {
            auto expected = playNow;
            if (! playWord.compare_exchange_strong (expected, 0) && expected != 0)
            {
                playOn = true;
                playNow = expected;
            }
        }
    }
    if (playOn && ! refPlayOn && e.transport == 1)
        stoppedStart = true;
    refPlayOn = playOn;

    // Transport: 0 not live or offline, 1 live and stopped, 2 live and playing.
    const int code = (! t.live || t.offline) ? 0 : (t.playing ? 2 : 1);
    const bool realtimePlaying = t.live && t.playing && ! t.offline;
    bool jumpedBack = false, gapRule = false;
    if (realtimePlaying && e.transport == 2)
    {
        jumpedBack = t.position >= 0 && t.position < expectedPosition;
        // After a long pause in the callbacks, a song position that moved on less than half as
        // far as the clock did means the host was paused, not that it kept playing.
        gapRule = t.gapSeconds > 0.0
               && (t.position < 0 || lastPosition < 0 || t.gapSeconds * e.rate > 2.0 * (double) (t.position - lastPosition));
    }
    expectedPosition = realtimePlaying && t.position >= 0 ? t.position + n : -1;
    lastPosition = realtimePlaying ? t.position : -1;

    // Reference cursor: the song's length (a rendered comparison counts as one part long), its
    // section and whether the cursor lies inside it.
    const int64_t length = rendered ? n : available;
    const bool hasPart = to > from;
    const int64_t sectionStart = hasPart ? from : 0;
    const int64_t sectionEnd = hasPart ? std::min (to, length) : length;
    const auto moveCursor = [&e] (int64_t x) {
        if (x != e.cursor)
            e.cursorMoved = true;
        e.cursor = x;
    };
    const auto inside = [&] { return ! (hasPart && from > e.cursor) && e.cursor < sectionEnd; };

    bool objectChanged = false;
    if (offer.object != cursorObject)
    {
        cursorObject = offer.object;
        objectChanged = true;
        if (rendered || serial == 0 || serial != cursorSong)
        {
            // Leaving a slot remembers where its song stood, so the resume mode can return there.
            if (cursorSlot >= 0)
                slotCursors[(size_t) cursorSlot] = { cursorSong, e.cursor };
            e.stoppedPlay = stoppedStart = false;
            const bool resume = slot >= 0 && startMode == 1 && slotCursors[(size_t) slot].serial == serial
                             && slotCursors[(size_t) slot].cursor < length;
            moveCursor (resume ? slotCursors[(size_t) slot].cursor : sectionStart);
            cursorSlot = slot;
            cursorSong = rendered ? 0 : serial;
        }
    }
    if (pendingCursor.sequence > appliedSequence)
    {
        const auto& request = pendingCursor;
        if (rendered || request.song != serial)
        {
            appliedSequence = request.sequence;
        }
        else if (request.from != from || request.to != to)
        {
            // Made for sections this reference does not have yet: wait for the one that has them.
            if (objectChanged)
                appliedSequence = request.sequence;
        }
        else
        {
            moveCursor (std::min (request.cursor, length));
            appliedSequence = request.sequence;
        }
    }

    const bool changed = e.changed || gapRule || code != e.transport;
    e.changed = false;
    if (changed)
    {
        // Any change of transport returns listening to the plain mix and voids every request
        // made before it. Without transport the weights fade back, so the change never clicks.
        if (! t.live && ! t.offline && ! e.plain())
        {
            e.fadingOut = e.transport == 2 || e.stoppedPlay;
            e.source = e.band = e.field = e.device = 0;
            e.stoppedPlay = false;
        }
        else
        {
            e.fadingOut = false;
            e.setPlain();
            e.stoppedPlay = false;
            if (realtimePlaying && ! (startMode == 1 && e.cursor < length && (! e.refLoop || inside())))
                moveCursor (sectionStart);
        }
        ++currentGeneration;
    }
    else if (jumpedBack && e.refLoop)
    {
        moveCursor (sectionStart);
    }

    e.transport = code;
    ready = t.live && ! t.offline;

    const bool startStopped = stoppedStart;
    stoppedStart = false;
    if (startStopped && t.live && ! t.offline && ! t.playing && ! rendered && length > 0)
    {
        e.stoppedPlay = true;
        if (e.cursor >= length)
            moveCursor (sectionStart);
        e.inSection = inside();
    }
    else if (e.stoppedPlay && e.cursorMoved)
    {
        e.inSection = inside();
    }

    // Places and the earlier mix play while the host is stopped; the reference only with it.
    if (e.source != (int) Source::mix && ! realtimePlaying && ! (e.source == (int) Source::comparison && rendered))
        e.source = (int) Source::mix;

    if (rendered)
        e.cursor = 0;
    else if (! e.stoppedPlay && realtimePlaying && e.refLoop && ((hasPart && from > e.cursor) || e.cursor >= sectionEnd))
        moveCursor (sectionStart);

    if (t.offline && ! e.plain())
        e.setPlain(); // a bounce always renders the plain mix

    if (e.plain())
        e.fadingOut = false;
    const bool liveRealtime = t.live && ! t.offline;
    const bool idleChoices = e.source == 0 && ! e.stoppedPlay && e.band == 0 && e.field == 0 && e.device == 0;
    if (! liveRealtime && e.plain())
        return Play::quiet;
    if (! (liveRealtime && idleChoices && e.plain()))
        return Play::full;

    if (code == 2 && ! rendered && length > 0)
    {
        // The reference runs on with the song while it is not heard.
        if (! e.refLoop)
            e.cursor = std::min (e.cursor + n, length);
        else if (sectionEnd != sectionStart)
            e.cursor = sectionStart + ((e.cursor - sectionStart + n) % (sectionEnd - sectionStart) + (sectionEnd - sectionStart)) % (sectionEnd - sectionStart);
    }
    return Play::idle;
}

void ListeningState::publish (const ListenEngine& e, const TransportState& t, const ComparisonOffer& offer, float renderedProgress) noexcept
{
    if (playOn && ! e.stoppedPlay)
    {
        auto expected = playNow;
        playWord.compare_exchange_strong (expected, 0);
    }

    publishedGeneration.exchange (currentGeneration);
    if (placeNow != 0)
    {
        const bool current = isCurrent (placeNow, currentGeneration);
        if (current && e.source == (int) Source::comparison)
            takenPlace = placeNow;
        else if (! (current && placeNow != takenPlace))
        {
            auto expected = placeNow;
            placeWord.compare_exchange_strong (expected, 0);
        }
    }
    source.exchange (e.source);
    band.exchange (e.band);
    field.exchange (e.field);
    device.exchange (e.device);
    progress.exchange (renderedProgress >= 0.0f ? renderedProgress
                                                : (offer.available != 0 ? (float) e.cursor / (float) offer.available : 0.0f));
    hostPlaying.exchange (t.live && t.playing);
    hostLive.exchange (t.live);
}
} // namespace vandle
