#pragma once

#include "analysis/EarlierMix.h"
#include "analysis/EncodedSong.h"
#include "analysis/Stretch.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace release
{
/** What is heard of a platform's preview: nothing (the master), the mix as the platform streams
    it, or what its encoding removes. */
enum class Hear : int { master = 0, stream = 1, loss = 2 };

/** A streaming platform as the release tab shows it. */
struct ReleasePlatform
{
    const char* name;
    std::size_t target;   // row of the platform's loudness target in target::all
    int codec;            // vandle::EncodedSong::vorbis, aac or opus
    std::int32_t encoded; // non-zero: the platform re-encodes uploads, so its encoding is simulated
    const char* label;
    bool lossless;        // streams the master unchanged
};

inline constexpr std::size_t platformCount = 4;

/** Index = platform throughout the system. */
inline constexpr std::array<ReleasePlatform, platformCount> platforms { {
    { "SPOTIFY", 0, vandle::EncodedSong::vorbis, 1, "Ogg 320", false },
    { "APPLE MUSIC", 1, vandle::EncodedSong::aac, 1, "AAC 256", false },
    { "YOUTUBE", 2, vandle::EncodedSong::opus, 1, "Opus", false },
    { "TIDAL", 3, vandle::EncodedSong::vorbis, 0, "Lossless", true },
} };

/** One platform's result. */
struct Encoded
{
    static constexpr int notYet = 0, done = 1, failed = 2;

    int state = notYet;
    double truePeak = -std::numeric_limits<double>::infinity(); // dBTP after encoding and decoding
    double truePeakAt = -1.0;                                   // song seconds of that peak; -1 none
};

/** A prepared preview: kind 0 not ready, 1 ready (`mix` holds it), 2 none can be made. */
struct Hearing
{
    static constexpr int notReady = 0, ready = 1, impossible = 2;

    int kind = notReady;
    std::shared_ptr<EarlierMix const> mix;
};

/** The frames of one recorded stretch as the encoder is fed them: stored samples times their
    second's scale (0 where nothing is recorded), faded in and out over 10 ms at rateHz so the
    cut adds no click. Writes `count` interleaved frames from stretch frame `start`. */
vandle::FrameReader reader (const EarlierMix& mix, Stretch stretch, int rateHz);

/** A stretch's true peak after encoding: the highest reading (linear) and the first frame, at
    the codec's rate, of the tenth of a second it was read in. */
struct StretchPeak
{
    double peak = 0.0;
    std::int64_t blockStart = -1; // -1 when nothing rose above silence
};

/** Decodes `song` and measures it with a fresh true-peak meter read every tenth of a second of
    the codec's rate, as the decoder hands the frames over, so the decoded stretch is never held
    whole. Nothing when decoding fails or is cancelled. */
std::optional<StretchPeak> measureTruePeak (const vandle::EncodedSong& song, const vandle::CancelTest& cancelled);

/** The release thread ("Tavrin release"): encodes a remembered mix like each platform that
    re-encodes uploads, decodes it, measures its true peak after encoding and keeps the encoded
    stretches to build previews. Created idle; the first hand-over or preview request starts it.

    Every member below `lock` is guarded by it. The message thread hands over mixes and wishes
    (handOver, ask) and reads results and hearings (read, collect); the release thread works on
    copies and publishes under the lock, which it never holds while encoding. */
class Encoder : private juce::Thread
{
public:
    struct Results
    {
        std::uint64_t generation = 0; // EarlierMix::generation the results belong to
        std::array<Encoded, platformCount> platforms {};
    };

    /** One stretch encoded for one platform. */
    struct Piece
    {
        Stretch stretch; // frames of the mix at the host rate
        vandle::EncodedSong song;
    };

    struct Wish
    {
        std::size_t platform = 0; // row of release::platforms
        Hear hear = Hear::stream;
        bool operator== (const Wish&) const = default;
    };

    /** The codec call, replaceable so that tests can make an encoder fail. */
    using SongCodec = std::function<std::optional<vandle::EncodedSong> (int codec, const std::vector<float>& pcm,
                                                                         const vandle::CancelTest& cancelled)>;

    explicit Encoder (SongCodec codec = {});

    /** Asks the thread to exit, wakes it and waits for it to end; the work polls its cancel test
        every block or packet, so that is soon. */
    ~Encoder() override;

    //==============================================================================
    // Message thread.

    /** Hands over a remembered mix at the host rate unless it is the one last handed over:
        resets the results to "not encoded yet", drops the prepared preview, replaces any mix
        still pending, then starts the thread if needed and wakes it. Returns whether it did. */
    bool handOver (std::shared_ptr<EarlierMix const> mix, double hostRateHz);

    /** Asks for a preview. Asking for the one already prepared changes nothing; otherwise the
        prepared one is dropped and the thread is started if needed and woken. */
    void ask (Wish wish);

    /** The prepared preview when it belongs to this wish; kind 0 otherwise. */
    Hearing collect (Wish wish) const;

    /** A copy of the published results. */
    Results read() const;

    /** Starts the thread at low priority when it is not running, then wakes it. Call it
        without holding `lock`. */
    void wake();

    /** Whether the thread has been started (and not yet stopped). */
    bool isRunning() const { return isThreadRunning(); }

    //==============================================================================
    // Release thread (or a caller that owns the encoder while its thread is not started).

    /** Encodes every recorded stretch of `mix` (frames at rateHz) for each encoded platform and
        publishes results, pieces and the mix under `lock`, provided the mix is still the latest
        handed over; publishes nothing when abandoned for a newer mix or the thread's end. */
    void encode (std::shared_ptr<EarlierMix const> mix, int rateHz);

    /** The preview of a wish from a mix and the platform's pieces at rateHz: kind 1 with the
        stream or the loss, or kind 2 when none can be made (or the work was cancelled). */
    Hearing makeHearing (Wish wish, const std::shared_ptr<EarlierMix const>& mix, const std::vector<Piece>& pieces,
                         int rateHz) const;

    /** True when the thread was asked to exit or a newer mix is waiting. */
    bool cancelled() const;

    //==============================================================================
    juce::CriticalSection lock;
    std::shared_ptr<EarlierMix const> pending;    // the next mix to encode; null when none
    std::shared_ptr<EarlierMix const> encodedMix; // the mix `pieces` and `results` belong to
    std::uint64_t pendingGeneration = 0;          // generation of the last mix handed over
    int pendingRate = 0;                          // Hz, the rate of the pending mix's frames
    Results results;
    std::array<std::vector<Piece>, platformCount> pieces; // per platform, in stretch order
    std::optional<Wish> wanted;                   // the preview asked for, not yet prepared
    std::optional<Wish> made;                     // the wish `hearing` belongs to
    Hearing hearing;

private:
    void run() override;
    bool makeWanted();

    SongCodec codec;
};
} // namespace release
