#include "analysis/ReleaseEncoder.h"

#include "analysis/Resampler.h"
#include "analysis/SongEncoder.h"
#include "analysis/TruePeakMeter.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace release
{
vandle::FrameReader reader (const EarlierMix& mix, Stretch stretch, int rateHz)
{
    return [&mix, stretch, rateHz] (std::uint64_t start, std::uint64_t count, float* out)
    {
        // EarlierMix::read counts frames in an int; a long stretch read in one call is cut into runs.
        constexpr std::uint64_t run = 1u << 20;
        for (std::uint64_t done = 0; done < count; done += run)
        {
            const auto frames = (int) std::min (run, count - done);
            float* at = out + 2 * done;
            mix.read (stretch.from + (std::int64_t) (start + done), frames, at, at + 1, 2);
        }
        const auto n = stretch.length();
        for (std::uint64_t i = 0; i < count; ++i)
        {
            const float weight = vandle::edgeFade ((std::int64_t) (start + i), n, rateHz);
            out[2 * i] *= weight;
            out[2 * i + 1] *= weight;
        }
    };
}

std::optional<StretchPeak> measureTruePeak (const vandle::EncodedSong& song, const vandle::CancelTest& cancelled)
{
    const int block = vandle::codecRateHz (song.codec) / 10;
    vandle::TruePeakMeter meter;
    StretchPeak result;
    std::int64_t measured = 0; // frames fed to the meter
    // Read the meter at the end of each block of `block` frames counted from the stretch's
    // start, wherever the decoder's own blocks happen to end.
    auto read = [&] (std::int64_t blockStart)
    {
        const double peak = std::max (meter.take (0), meter.take (1));
        if (peak > result.peak)
        {
            result.peak = peak;
            result.blockStart = blockStart;
        }
    };
    const bool decoded = song.decodeTo (
        [&] (const float* frames, int count)
        {
            while (count > 0)
            {
                const auto n = (int) std::min<std::int64_t> (count, block - measured % block);
                meter.processInterleaved (frames, n);
                frames += 2 * n;
                count -= n;
                measured += n;
                if (measured % block == 0)
                    read (measured - block);
            }
        },
        cancelled);
    if (! decoded)
        return std::nullopt;
    if (measured % block != 0)
        read (measured - measured % block); // the last block, shorter
    return result;
}

namespace
{
bool cannotBeMade (const Encoder::Wish& wish)
{
    return wish.platform >= platformCount || wish.hear == Hear::master
        || (wish.hear == Hear::loss && platforms[wish.platform].encoded == 0);
}
} // namespace

//==============================================================================
Encoder::Encoder (SongCodec songCodec)
    : juce::Thread ("Tavrin release"),
      codec (songCodec ? std::move (songCodec) : SongCodec (&vandle::encodeSong))
{
}

Encoder::~Encoder()
{
    // The work polls its cancel test every block or packet, so the thread ends soon; it is waited
    // for without a limit because the framework kills a thread that misses one, and on a loaded
    // machine a low-priority thread can miss any limit.
    signalThreadShouldExit();
    notify();
    stopThread (-1);
}

bool Encoder::handOver (std::shared_ptr<EarlierMix const> mix, double hostRateHz)
{
    // A rate outside int would make the rounding below undefined.
    if (mix == nullptr || ! (hostRateHz > 0.0) || hostRateHz > (double) std::numeric_limits<int>::max())
        return false;

    // What is replaced is released after the lock, so the lock is never held while a mix is freed.
    std::shared_ptr<EarlierMix const> replaced;
    Hearing dropped;
    {
        const juce::ScopedLock sl (lock);
        if (mix->generation == pendingGeneration)
            return false;
        pendingGeneration = mix->generation;
        results = {};
        results.generation = pendingGeneration;
        made.reset();
        dropped = std::exchange (hearing, {});
        replaced = std::exchange (pending, std::move (mix));
        pendingRate = (int) std::nearbyint (hostRateHz);
    }
    wake();
    return true;
}

void Encoder::ask (Wish wish)
{
    Hearing dropped;
    {
        const juce::ScopedLock sl (lock);
        if (made == wish)
            return;
        made.reset();
        dropped = std::exchange (hearing, {});
        if (cannotBeMade (wish))
        {
            // No mix can give it, so it is answered now rather than after a running encoding.
            wanted.reset();
            made = wish;
            hearing = { Hearing::impossible, nullptr };
            return;
        }
        wanted = wish;
    }
    wake();
}

Hearing Encoder::collect (Wish wish) const
{
    const juce::ScopedLock sl (lock);
    return made == wish ? hearing : Hearing {};
}

Encoder::Results Encoder::read() const
{
    const juce::ScopedLock sl (lock);
    return results;
}

void Encoder::wake()
{
    if (! isThreadRunning())
        startThread (juce::Thread::Priority::low);
    notify();
}

bool Encoder::cancelled() const
{
    if (threadShouldExit())
        return true;
    const juce::ScopedLock sl (lock);
    return pending != nullptr;
}

//==============================================================================
void Encoder::run()
{
    // Thread priorities are ignored on Linux: lower this thread's niceness so encoding never
    // competes with the host's audio or interface threads.
    setpriority (PRIO_PROCESS, (id_t) syscall (SYS_gettid), 10);

    while (! threadShouldExit())
    {
        std::shared_ptr<EarlierMix const> mix;
        int rateHz = 0;
        {
            const juce::ScopedLock sl (lock);
            mix = std::exchange (pending, nullptr);
            rateHz = pendingRate;
        }
        if (mix != nullptr)
        {
            encode (std::move (mix), rateHz);
            continue;
        }
        if (makeWanted())
            continue;
        wait (-1); // a wake that came while busy is kept by the event until this wait
    }
}

bool Encoder::makeWanted()
{
    Wish wish;
    std::shared_ptr<EarlierMix const> mix;
    std::vector<Piece> used;
    int rateHz = 0;
    bool impossible = false;
    {
        const juce::ScopedLock sl (lock);
        if (! wanted.has_value())
            return false;
        // Some wishes can never be made, whatever mix is encoded: answer them at once.
        impossible = cannotBeMade (*wanted);
        if (! impossible && (encodedMix == nullptr || encodedMix->generation != pendingGeneration))
            return false; // made once the current mix is encoded
        wish = *std::exchange (wanted, std::nullopt);
        if (! impossible)
        {
            mix = encodedMix;
            used = pieces[wish.platform];
            rateHz = pendingRate;
        }
    }

    Hearing heard { Hearing::impossible, nullptr };
    if (! impossible)
    {
        try
        {
            heard = makeHearing (wish, mix, used, rateHz);
        }
        catch (const std::bad_alloc&)
        {
            heard = { Hearing::impossible, nullptr };
        }
    }

    Hearing dropped;
    {
        const juce::ScopedLock sl (lock);
        if (wanted.has_value())
            dropped = std::move (heard); // a newer wish came meanwhile; it is made next
        else if (! impossible && (threadShouldExit() || pending != nullptr || encodedMix != mix))
            wanted = wish; // made again once the newer mix is encoded
        else
        {
            made = wish;
            dropped = std::exchange (hearing, std::move (heard));
        }
    }
    return true;
}

Hearing Encoder::makeHearing (Wish wish, const std::shared_ptr<EarlierMix const>& mix, const std::vector<Piece>& used,
                              int rateHz) const
{
    const Hearing none { Hearing::impossible, nullptr };
    if (wish.platform >= platformCount || mix == nullptr || wish.hear == Hear::master)
        return none;
    if (platforms[wish.platform].encoded == 0)
        return wish.hear == Hear::stream ? Hearing { Hearing::ready, mix } : none;
    if (used.empty())
        return none; // nothing was recorded, or the encoding failed

    const vandle::CancelTest cancelTest = [this] { return cancelled(); };
    // The seconds are shared with the mix; replace swaps in new ones only in this copy.
    auto copy = std::make_shared<EarlierMix> (*mix);
    std::vector<float> unencoded;
    for (const auto& piece : used)
    {
        const auto frames = piece.stretch.length();
        auto stream = streamOf (piece.song, (std::uint64_t) frames, rateHz, cancelTest);
        if (stream.empty())
            return none;
        if (wish.hear == Hear::loss)
        {
            // The same faded frames the encoder was given, so only what the codec changed remains.
            unencoded.resize (stream.size());
            reader (*mix, piece.stretch, rateHz) (0, (std::uint64_t) frames, unencoded.data());
            for (size_t i = 0; i < stream.size(); ++i)
                stream[i] = unencoded[i] - stream[i];
        }
        copy->replace (piece.stretch.from, piece.stretch.to, stream.data());
    }
    return { Hearing::ready, std::move (copy) };
}

//==============================================================================
void Encoder::encode (std::shared_ptr<EarlierMix const> mix, int rateHz)
{
    if (mix == nullptr)
        return;

    // A held second whose recorded range is empty gives a stretch of no frames: there is nothing
    // in it to encode, and handing it to a codec would only fail the platform.
    std::vector<Stretch> stretches;
    for (const auto& s : mix->stretches())
        if (s.length() > 0)
            stretches.push_back (s);

    Results local;
    local.generation = mix->generation;
    std::array<std::vector<Piece>, platformCount> localPieces;
    const vandle::CancelTest cancelTest = [this] { return cancelled(); };

    std::array<double, platformCount> best {}, at {};
    at.fill (-1.0);
    for (size_t p = 0; p < platformCount; ++p)
        if (platforms[p].encoded != 0)
            local.platforms[p].state = Encoded::done;
    auto fail = [&local] (size_t p) { local.platforms[p].state = Encoded::failed; };
    auto goingOn = [&local] (size_t p) { return local.platforms[p].state == Encoded::done; };

    // Stretch by stretch, and within a stretch by codec rate: the platforms that share a rate
    // (Ogg Vorbis and AAC) are encoded from one resampling. The resampled frames are dropped
    // before decoding, so no more is held at once than when each platform resampled its own.
    for (const auto& stretch : stretches)
    {
        for (size_t first = 0; first < platformCount; ++first)
        {
            const int codecRate = vandle::codecRateHz (platforms[first].codec);
            bool rateSeenBefore = false;
            for (size_t q = 0; q < first; ++q)
                rateSeenBefore = rateSeenBefore || (platforms[q].encoded != 0 && vandle::codecRateHz (platforms[q].codec) == codecRate);
            if (platforms[first].encoded == 0 || rateSeenBefore)
                continue;
            auto inGroup = [&] (size_t p)
            { return p >= first && goingOn (p) && vandle::codecRateHz (platforms[p].codec) == codecRate; };

            std::array<std::optional<vandle::EncodedSong>, platformCount> songs;
            try
            {
                bool anyWanted = false;
                for (size_t p = first; p < platformCount; ++p)
                    anyWanted = anyWanted || inGroup (p);
                if (! anyWanted)
                    continue;
                const auto pcm = rateHz >= 1 ? vandle::resample ((std::uint64_t) stretch.length(),
                                                                 reader (*mix, stretch, rateHz), rateHz, codecRate,
                                                                 cancelTest)
                                             : std::vector<float> {};
                for (size_t p = first; p < platformCount; ++p)
                {
                    if (! inGroup (p))
                        continue;
                    try
                    {
                        if (! pcm.empty())
                            songs[p] = codec (platforms[p].codec, pcm, cancelTest);
                    }
                    catch (const std::exception&)
                    {
                        // A codec library throwing, or out of memory: this platform fails, the others go on.
                        fail (p);
                        continue;
                    }
                    if (cancelled())
                        return; // a newer mix or the thread's end: publish nothing
                    if (! songs[p].has_value())
                        fail (p);
                }
            }
            catch (const std::exception&)
            {
                // Out of memory resampling a long stretch: every platform that needed it fails.
                for (size_t p = first; p < platformCount; ++p)
                    if (inGroup (p))
                        fail (p);
            }

            for (size_t p = first; p < platformCount; ++p)
            {
                if (! inGroup (p) || ! songs[p].has_value())
                    continue;
                try
                {
                    // Measured as it is decoded; decoding polls the cancel test often enough
                    // that a stop is answered quickly even for minutes of audio.
                    const auto measured = measureTruePeak (*songs[p], cancelTest);
                    if (cancelled())
                        return;
                    if (! measured.has_value())
                    {
                        fail (p);
                        continue;
                    }
                    if (measured->peak > best[p])
                    {
                        best[p] = measured->peak;
                        at[p] = (double) stretch.from / rateHz + (double) measured->blockStart / codecRate;
                    }
                    localPieces[p].push_back ({ stretch, std::move (*songs[p]) });
                }
                catch (const std::exception&)
                {
                    fail (p);
                }
            }
        }
    }

    for (size_t p = 0; p < platformCount; ++p)
    {
        auto& result = local.platforms[p];
        if (result.state == Encoded::failed)
        {
            // A failed platform reports no peak at all, not the peak of the stretches before the failure.
            localPieces[p].clear();
            result.truePeak = -std::numeric_limits<double>::infinity();
            result.truePeakAt = -1.0;
        }
        else if (result.state == Encoded::done)
        {
            result.truePeak = best[p] > 0.0 ? 20.0 * std::log10 (best[p]) : -std::numeric_limits<double>::infinity();
            result.truePeakAt = at[p];
        }
    }

    // Swapped out under the lock, freed after it.
    std::shared_ptr<EarlierMix const> oldMix = std::move (mix);
    {
        const juce::ScopedLock sl (lock);
        if (oldMix->generation != pendingGeneration)
            return;
        results = local;
        std::swap (pieces, localPieces);
        std::swap (encodedMix, oldMix);
    }
}
} // namespace release
