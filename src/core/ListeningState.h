#pragma once

#include "core/CursorRequest.h"
#include "core/ListenEngine.h"
#include "dsp/RequestWord.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace vandle
{
/** What the comparison of one part can play, as the audio path found it. */
struct ComparisonOffer
{
    const void* object = nullptr; // a place, the earlier mix or a reference (identity only); null for none
    bool rendered = false;        // a place or the earlier mix, rendered for this part
    int64_t available = 0;        // frames: the part length when rendered, else the song's length
    int64_t from = 0, to = 0;     // the reference's active section; to <= from for the whole song
    uint64_t serial = 0;          // the reference song's serial, 0 when rendered
    int slot = -1;                // the reference's slot 0..3, -1 when rendered or unknown
};

/** The listening state machine: the message thread's request words, the audio thread's
    transport following, reference cursor and request handling, and what it publishes back.
    The sample work is the ListenEngine's; this class decides what the engine plays.

    A part runs begin, step, (the engine's processing), publish, all on the audio thread. The
    message thread writes words with the generation it read; any transport change raises the
    generation, so a word made before it can never take effect later. */
class ListeningState
{
public:
    /** How a part is played. */
    enum class Play
    {
        quiet, // no live real-time transport and plain: the filters are left cleared
        idle,  // plain and live: the filters follow the mix so a later choice starts warm
        full   // the engine renders what is chosen
    };

    // Message thread (any thread may read).

    /** The generation the audio thread last published; request words carry it. */
    int generation() const noexcept { return publishedGeneration.load(); }
    /** Posts a choice with the given generation (the current one unless told). */
    void ask (Source value, int atGeneration) noexcept { sourceWord.exchange (requestWord (atGeneration, (int) value)); }
    void ask (Band value, int atGeneration) noexcept { bandWord.exchange (requestWord (atGeneration, (int) value)); }
    void ask (Field value, int atGeneration) noexcept { fieldWord.exchange (requestWord (atGeneration, (int) value)); }
    void ask (Device value, int atGeneration) noexcept { deviceWord.exchange (requestWord (atGeneration, (int) value)); }
    template <typename Choice>
    void ask (Choice value) noexcept { ask (value, generation()); }
    /** Asks to hear the place handed over with the given serial as the comparison. */
    void askPlace (int serial, int atGeneration) noexcept { placeWord.exchange (requestWord (atGeneration, serial)); }
    /** Stops hearing a place or preview. */
    void dropPlace() noexcept { placeWord.exchange (0); }
    /** True while a place or preview is asked for or heard. */
    bool placeAsked() const noexcept { return placeWord.load() != 0; }
    /** Plays the reference while the host is stopped (on), or stops asking (off). */
    void playReference (bool on) noexcept { playWord.exchange (on ? requestWord (generation(), 1) : 0); }
    /** True while the play-while-stopped word is set. */
    bool referencePlayAsked() const noexcept { return playWord.load() != 0; }
    /** The next part forgets every filter history and counts as a transport change. */
    void askReset() noexcept { resetWord.exchange (true); }

    /** The words by name, for callers that build their own (a stale generation, say). */
    enum class Word { source, band, field, device, place, refPlay };
    void post (Word which, uint64_t word) noexcept { wordOf (which).exchange (word); }
    uint64_t word (Word which) const noexcept { return const_cast<ListeningState*> (this)->wordOf (which).load(); }

    /** The reference start mode (0 from its section's start, 1 where it stopped) and loop. */
    void setReferenceStart (int mode) noexcept { refStart.exchange (mode); }
    int referenceStart() const noexcept { return refStart.load(); }
    void setReferenceLoop (bool on) noexcept { refLoop.exchange (on); }
    bool referenceLoop() const noexcept { return refLoop.load(); }

    // What the audio thread last published.
    int heardSource() const noexcept { return source.load(); }
    int heardBand() const noexcept { return band.load(); }
    int heardField() const noexcept { return field.load(); }
    int heardDevice() const noexcept { return device.load(); }
    float heardProgress() const noexcept { return progress.load(); }
    bool playing() const noexcept { return hostPlaying.load(); }
    bool live() const noexcept { return hostLive.load(); }

    // Audio thread.

    /** After the engine was prepared: the next part is not taken as live. */
    void prepare() noexcept { ready = false; } // audio thread (or before it runs)
    /** Starts a part: takes a reset request and the settings, reads the place word. True while
        a place is asked for, so the caller renders it. */
    bool begin (ListenEngine& e) noexcept; // audio thread
    /** Takes the requests, follows the transport and moves the reference cursor for a part of
        n frames; cursor is the newest cursor request handed over, if any. */
    Play step (ListenEngine& e, const TransportState& t, int n, const ComparisonOffer& offer,
               const CursorRequest* cursor) noexcept; // audio thread
    /** Ends a part: clears the words that are done and publishes what is heard; progress of a
        rendered comparison, or below 0 to give the reference cursor's. */
    void publish (const ListenEngine& e, const TransportState& t, const ComparisonOffer& offer, float progress) noexcept; // audio thread

private:
    std::atomic<uint64_t>& wordOf (Word which) noexcept
    {
        switch (which)
        {
            case Word::source: return sourceWord;
            case Word::band: return bandWord;
            case Word::field: return fieldWord;
            case Word::device: return deviceWord;
            case Word::place: return placeWord;
            case Word::refPlay: break;
        }
        return playWord;
    }

    // Written by the message thread, taken by the audio thread: (generation << 32) | (value + 1).
    std::atomic<uint64_t> sourceWord { 0 }, bandWord { 0 }, fieldWord { 0 }, deviceWord { 0 };
    std::atomic<uint64_t> placeWord { 0 }, playWord { 0 };
    std::atomic<bool> resetWord { false };
    std::atomic<int> refStart { 0 };
    std::atomic<bool> refLoop { true };

    // Written by the audio thread every part.
    std::atomic<int> publishedGeneration { 0 };
    std::atomic<int> source { 0 }, band { 0 }, field { 0 }, device { 0 };
    std::atomic<float> progress { 0.0f };
    std::atomic<bool> hostPlaying { false }, hostLive { false };

    // Audio thread only.
    int currentGeneration = 0; // raised at every return to the plain mix
    int startMode = 0;         // refStart as read at the start of the part
    bool ready = false;        // the last part was live and rendered in real time
    uint64_t placeNow = 0;     // the place word read at the start of the part
    uint64_t takenPlace = 0;   // the place word last taken
    uint64_t playNow = 0;      // the play-while-stopped word counted this part
    bool playOn = false;
    bool refPlayOn = false;    // the play word counted as on in the previous part
    bool stoppedStart = false; // stopped play starts in this part
    int64_t expectedPosition = -1;
    int64_t lastPosition = -1;

    struct SlotCursor
    {
        uint64_t serial = 0;
        int64_t cursor = 0;
    };
    std::array<SlotCursor, 4> slotCursors {}; // where each slot's song stopped
    int cursorSlot = -1;                      // slot the cursor belongs to
    uint64_t cursorSong = 0;                  // serial of the song the cursor belongs to
    const void* cursorObject = nullptr;       // the comparison object of the previous part
    CursorRequest pendingCursor;              // newest cursor request taken
    uint64_t appliedSequence = 0;             // last cursor request applied or dropped
};
} // namespace vandle
