#include "analysis/MixAnalyser.h"

#include "analysis/LowestCorrelation.h"
#include "dsp/VectorLanes.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#if defined(__SSE2__)
    #include <emmintrin.h>
#endif

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
// Equal rates: both finite and within a relative epsilon (or the smallest normal double).
bool sameRate (double a, double b) noexcept
{
    if (! std::isfinite (a) || ! std::isfinite (b))
        return a == b;
    return std::abs (a - b) <= std::max (DBL_MIN, DBL_EPSILON * std::max (std::abs (a), std::abs (b)));
}

bool samePlace (const MixAnalyser::Place& a, const MixAnalyser::Place& b) noexcept
{
    return a.position == b.position && a.playing == b.playing && a.hearingMix == b.hearingMix && a.offline == b.offline;
}

constexpr double noValue = -std::numeric_limits<double>::infinity();

// Two lanes, left and right, and the all-ones or all-zeros lanes that comparing them gives.
using Pair = vandle::BandFilterBank::Pair;
using Mask = long long __attribute__ ((vector_size (16)));

Pair splat (double v) noexcept { return Pair { v, v }; }
Pair absOf (Pair x) noexcept { return (Pair) ((Mask) x & Mask { 0x7fffffffffffffffLL, 0x7fffffffffffffffLL }); }
// std::max lane by lane: b where a < b, else a. maxpd (x, y) gives x > y ? x : y, which with
// the operands swapped is the same choice, NaN and signed zeros included, in one instruction.
Pair maxOf (Pair a, Pair b) noexcept
{
#if defined(__SSE2__)
    return _mm_max_pd (b, a);
#else
    const auto less = (Mask) (a < b);
    return (Pair) (((Mask) b & less) | ((Mask) a & ~less));
#endif
}

// Whether any lane of a comparison is set.
bool anySet (Mask m) noexcept
{
#if defined(__SSE2__)
    return _mm_movemask_pd ((__m128d) m) != 0;
#else
    return (m[0] | m[1]) != 0;
#endif
}

double decibels (double amplitude) noexcept { return amplitude > 0.0 ? 20.0 * std::log10 (amplitude) : noValue; }
double powerDecibels (double power) noexcept { return power > 0.0 ? 10.0 * std::log10 (power) : noValue; }

using vandle::correlationOf;
} // namespace

vandle::SongAnalysis::SongAnalysis (double rateHz)
    : rate (rateHz),
      tenthLength (std::max (1, (int) std::nearbyint (0.1 * rateHz))),
      measurement (rateHz),
      correlationWarmUp ((int64_t) std::nearbyint (rateHz))
{
    tenthCorrelation.fill (1.0);
    tenthLiveMax.fill (noValue);
    correlationSince.fill (1.0);
    toneBandSum.fill (0.0);
}

MixAnalyser::BandCorrelation::BandCorrelation (double rateHz)
    : filters (rateHz), correlation (rateHz)
{
}

void MixAnalyser::BandCorrelation::take (const vandle::BandFilterBank::Chunk& filtered, int frames) noexcept
{
    // The worst values start from the tenth's: only frames lower than those change anything,
    // and the worst since the restart is never above the tenth's.
    auto worst = song->tenthCorrelation;
    if (correlation.take (filtered, frames, measuring, song->correlationWarmUp, worst))
    {
        for (size_t k = 0; k < worst.size(); ++k)
        {
            song->tenthCorrelation[k] = worst[k];
            song->correlationSince[k] = std::min (song->correlationSince[k], worst[k]);
        }
        song->hasCorrelation = true;
    }
}


//==============================================================================
std::atomic<int> MixAnalyser::Thread::running { 0 };

MixAnalyser::Thread::Thread() : juce::TimeSliceThread ("Tavrin analysis")
{
    ++running;
    startThread();
}

MixAnalyser::Thread::~Thread()
{
    // Every wait inside the loop is a few milliseconds, so the thread notices the request soon;
    // it is waited for without a limit, as the framework kills a thread that misses one.
    stopThread (-1);
    --running;
}

void MixAnalyser::Thread::run()
{
    // Thread priorities are ignored on Linux: lower this one's niceness so the analysis never
    // competes with the host's audio or interface threads.
    setpriority (PRIO_PROCESS, (id_t) syscall (SYS_gettid), 19);
    juce::TimeSliceThread::run();
}

//==============================================================================
MixAnalyser::MixAnalyser()
{
    thread->addTimeSliceClient (this);
    attached = true;
}

MixAnalyser::~MixAnalyser()
{
    detach();
}

void MixAnalyser::detach()
{
    // Taking the analyser off the thread waits for a slice in progress; that slice stops after
    // the piece it is measuring rather than working through seconds of ring first.
    attached = false;
    detaching = true;
    thread->removeTimeSliceClient (this);
    detaching = false;
}

void MixAnalyser::prepare (double hostRateHz)
{
    const int frames = (int) std::ceil (8.0 * hostRateHz) + 1;
    if (frames != fifo.getTotalSize())
    {
        detach();
        samplesLost += fifo.getNumReady();
        fifo.setTotalSize (frames);
        ring.resize (4 * (size_t) frames);
        markFifo.reset();
        sentPlace.valid = false;
        consumed = stamp; // record stamps keep lining up with the emptied ring
        thread->addTimeSliceClient (this);
        attached = true;
    }
    hostRate.exchange (hostRateHz);
}

//==============================================================================
bool MixAnalyser::waitForRoom (int numFrames, bool needRecord) noexcept
{
    // An offline render may wait for the analysis: it is sample-complete by design. But a
    // consumer that has stopped making progress (or was taken off its thread) would hang the
    // host's render for ever, so after a while without progress the part is dropped instead.
    auto roomNow = [&] { return fifo.getFreeSpace() >= numFrames && (! needRecord || markFifo.getFreeSpace() >= 1); };
    int lastReady = fifo.getNumReady();
    double lastProgressMs = juce::Time::getMillisecondCounterHiRes();

    while (! roomNow())
    {
        if (! attached.load())
            return false;
        thread->notify();
        juce::Thread::sleep (1);

        const int ready = fifo.getNumReady();
        const double now = juce::Time::getMillisecondCounterHiRes();
        if (ready < lastReady)
            lastProgressMs = now;
        else if (now - lastProgressMs > offlineStallMs)
            return false;
        lastReady = ready;
    }
    return true;
}

void MixAnalyser::write (const float* const* mix, const float* const* heard, int n, Place place, bool offlineRender) noexcept
{
    if (n <= 0)
        return;
    const int restartsNow = restarts.load();
    const bool needRecord = ! sentPlace.valid || ! samePlace (sentPlace.place, place) || sentPlace.restarts != restartsNow;
    const bool fits = n < fifo.getTotalSize();

    if (offlineRender && fits)
        waitForRoom (n, needRecord);

    samplesOffered += n;
    if (! fits || fifo.getFreeSpace() < n || (needRecord && markFifo.getFreeSpace() < 1))
    {
        samplesLost += n;
        if (place.playing)
            samplesLostPlaying += n;
        sentPlace.valid = false;
        return;
    }

    if (needRecord)
    {
        int start1, size1, start2, size2;
        markFifo.prepareToWrite (1, start1, size1, start2, size2);
        marks[(size_t) start1] = { stamp, place, restartsNow };
        markFifo.finishedWrite (1);
        sentPlace = { place, true, restartsNow };
    }
    if (sentPlace.place.position >= 0)
        sentPlace.place.position += n;
    stamp += n;

    int start1, size1, start2, size2;
    fifo.prepareToWrite (n, start1, size1, start2, size2);
    const float* sources[4] = { mix[0], mix[1], heard[0], heard[1] };
    for (int c = 0; c < 4; ++c)
    {
        std::copy_n (sources[c], size1, ringChannel (c) + start1);
        if (size2 > 0)
            std::copy_n (sources[c] + size1, size2, ringChannel (c) + start2);
    }
    fifo.finishedWrite (n);
}

//==============================================================================
int MixAnalyser::useTimeSlice()
{
    const juce::ScopedNoDenormals noDenormals;
    const double started = juce::Time::getMillisecondCounterHiRes();

    const double hr = hostRate.load();
    if (hr > 0.0 && ! sameRate (hr, rate))
        restart (hr);

    if (rate > 0.0 && fifo.getNumReady() == 0 && restarts.load() - restartsSeen >= 1)
    {
        restartsSeen = restarts.load();
        restart (rate);
    }

    while (fifo.getNumReady() > 0 && ! detaching.load() && ! juce::Thread::currentThreadShouldExit())
    {
        int piece = fifo.getNumReady();
        if (rate > 0.0 && songAnalysis != nullptr)
            piece = std::min (piece, songAnalysis->tenthLength);

        int start1, size1, start2, size2;
        fifo.prepareToRead (piece, start1, size1, start2, size2);
        if (rate <= 0.0)
            samplesLost += piece; // no host rate yet: nothing to measure it against
        else
        {
            // A failure inside one piece loses that piece, never the thread that every
            // instance of the process shares.
            const int64_t consumedBefore = consumed;
            try
            {
                if (beforePiece)
                    beforePiece();
                for (auto [start, size] : { std::pair { start1, size1 }, std::pair { start2, size2 } })
                {
                    if (size <= 0)
                        continue;
                    float* channels[4];
                    for (int c = 0; c < 4; ++c)
                        channels[c] = ringChannel (c) + start;
                    analyse (channels, size);
                }
            }
            catch (...)
            {
                ++piecesLost;
                consumed = consumedBefore + piece; // record stamps stay in line with the ring
            }
        }
        fifo.finishedRead (piece);
    }

    const double elapsed = juce::Time::getMillisecondCounterHiRes() - started;
    return std::max (0, 8 - (int) elapsed);
}

TAVRIN_AVX_CLONES void MixAnalyser::analyse (float* const* channels, int total)
{
    int done = 0;
    while (done < total)
    {
        // Records due by now apply in order; the last one due wins.
        while (markFifo.getNumReady() > 0)
        {
            int start1, size1, start2, size2;
            markFifo.prepareToRead (1, start1, size1, start2, size2);
            if (marks[(size_t) start1].stamp > consumed)
                break;
            current = marks[(size_t) start1];
            markFifo.finishedRead (1);
        }

        const int64_t p = current.place.position >= 0 ? current.place.position + (consumed - current.stamp) : -1;
        const bool offline = current.place.offline;

        if (current.restarts - restartsSeen > 0)
        {
            restartsSeen = current.restarts;
            restart (rate);
        }

        // A bounce measures one pass of the song: its start, or a jump within it, begins anew.
        const bool before = wasOffline;
        wasOffline = offline;
        if (offline && ! before)
            restart (rate);
        else if (offline && p >= 0 && p != bounceNext)
            restart (rate);

        auto& song = *songAnalysis;
        int64_t n = std::min<int64_t> (song.tenthLength - song.tenthFill, total - done);
        if (markFifo.getNumReady() > 0)
        {
            int start1, size1, start2, size2;
            markFifo.prepareToRead (1, start1, size1, start2, size2);
            n = std::min (n, std::max<int64_t> (1, marks[(size_t) start1].stamp - consumed));
        }

        if (offline && p >= 0)
            bounceNext = p + n;
        songTime = p >= 0 ? (double) p / rate : -1.0;

        // Non-finite samples are measured as silence, in all four channels.
        for (int c = 0; c < 4; ++c)
            vandle::copyFinite (channels[c] + done, channels[c] + done, (size_t) n);

        const int count = (int) n;
        {
            const juce::ScopedLock lock (recordingLock);
            if (p >= 0)
                recording.write (channels[0] + done, channels[1] + done, count, p);
            if (earlier == nullptr)
                sideBySide.reset();
            else if (sideBySide == nullptr || sideBySide->mix != earlier)
            {
                sideBySide = std::make_unique<SideBySide> (earlier, rate);
                sideCovered = false;
            }
        }

        if (sideBySide != nullptr && current.place.playing)
        {
            // The remembered mix at the same song positions, silence where it has none.
            if (song.tenthFill == 0)
                sideCovered = true;
            sideBuffer.assign (2 * (size_t) song.tenthLength, 0.0f);
            float* sideLeft = sideBuffer.data();
            float* sideRight = sideLeft + song.tenthLength;
            if (p < 0)
                sideCovered = false;
            else if (! sideBySide->mix->read (p, count, sideLeft, sideRight))
                sideCovered = false;
            sideBySide->live.process (channels[0] + done, channels[1] + done, count);
            sideBySide->remembered.process (sideLeft, sideRight, count);
        }

        consumed += n;
        const float* heardLeft = channels[2] + done;
        const float* heardRight = channels[3] + done;
        const bool measuringPlay = current.place.playing && current.place.hearingMix;

        // Stereo correlation of what is heard, per band and for the whole band.
        auto& bc = *bandCorrelation;
        bc.song = &song;
        bc.measuring = measuringPlay;
        const auto bytes = (size_t) count * sizeof (float);
        const bool heardIsMeasured = current.place.playing && std::memcmp (heardLeft, channels[0] + done, bytes) == 0
                                     && std::memcmp (heardRight, channels[1] + done, bytes) == 0;
        if (bc.shared && ! heardIsMeasured)
        {
            bc.filters = song.measurement.bands.filterBank();
            bc.shared = false;
        }
        if (! bc.shared)
            bc.filters.process (heardLeft, heardRight, count, bc.chunk, [&bc] (const vandle::BandFilterBank::Chunk& filtered, int frames) {
                bc.take (filtered, frames);
            });

        {
            // The band meter hands its filtered chunks over inside measure, before the tenth closes.
            struct Tap
            {
                vandle::BandMeter& meter;
                ~Tap() { meter.setTap (nullptr); }
            } tap { song.measurement.bands };
            if (bc.shared)
                tap.meter.setTap (&bc);
            measure (channels[0] + done, channels[1] + done, count, { p, current.place.playing, current.place.hearingMix, offline });
        }

        // The spectrum now, of what is heard. While that has been what the song's tone analyser
        // measured since the restart, the two share the transforms they both make.
        const bool completed = liveSpectrum->process (heardLeft, heardRight, count, bc.shared ? &song.measurement.tone : nullptr);
        std::array<double, 240> heldDb;
        if (completed)
        {
            const auto& held = liveSpectrum->held();
            for (size_t i = 0; i < heldDb.size(); ++i)
                heldDb[i] = powerDecibels (held[i]);
            if (measuringPlay)
            {
                // A restart may have replaced the song analysis inside measure.
                auto& now = *songAnalysis;
                for (size_t i = 0; i < heldDb.size(); ++i)
                {
                    liveMax[i] = std::max (liveMax[i], heldDb[i]);
                    now.tenthLiveMax[i] = std::max (now.tenthLiveMax[i], heldDb[i]);
                }
            }
        }

        {
            const juce::ScopedLock lock (readingLock);
            if (completed)
            {
                reading.spectrumNow = heldDb;
                if (! reading.heard)
                    reading.spectrumMax = liveMax;
            }
            const auto correlationOfProducts = [] (const vandle::StereoCorrelation::Products& products) {
                return correlationOf (products.squares[0], products.squares[1], products.lr);
            };
            for (size_t band = 0; band < 4; ++band)
                reading.bandCorrelation[band] = correlationOfProducts (bc.correlation.products[band + 1]);
            reading.correlation = correlationOfProducts (bc.correlation.products[0]);
            const double ll = bc.correlation.products[0].squares[0], rr = bc.correlation.products[0].squares[1];
            const double sum = ll + rr;
            reading.balance = sum > 1e-12 ? (rr - ll) / sum : 0.0;
            if (! reading.heard)
            {
                reading.worstCorrelation = song.correlationSince[0];
                for (size_t band = 0; band < 4; ++band)
                    reading.worstBandCorrelation[band] = song.correlationSince[band + 1];
            }

            // The goniometer keeps the last 2048 frames of what is heard.
            auto& points = reading.points;
            const int keep = std::min (count, 2048);
            const int drop = std::max (0, (int) points.size() + keep - 2048);
            points.erase (points.begin(), points.begin() + drop);
            for (int i = count - keep; i < count; ++i)
                points.push_back ({ (heardRight[i] - heardLeft[i]) * 0.5f, (heardLeft[i] + heardRight[i]) * 0.5f });
        }
        done += count;
    }
}

TAVRIN_AVX_CLONES void MixAnalyser::measure (const float* left, const float* right, int count, Place place)
{
    auto& song = *songAnalysis;

    // One pass over the piece, both channels side by side: the VU (whether or not the host
    // plays), peaks, clips and sums, the RMS follower, and a bounce's onset. Each figure gets the
    // same arithmetic in the same order as one channel at a time would; the independent
    // recursions overlap instead of each waiting out its own.
    const Pair a1 = splat (vuA1), a2 = splat (vuA2), a3 = splat (vuA3), gain = splat (vuGain);
    const Pair zero {}, one = splat (1.0), two = splat (2.0), tiny = splat (1e-20);
    const double msA = std::exp (-1.0 / (0.3 * rate));
    const Pair msNew = splat (1.0 - msA), msOld = splat (msA);
    Pair s1 { vu[0].s1, vu[1].s1 }, s2 { vu[0].s2, vu[1].s2 }, low { vu[0].low, vu[1].low };
    Pair vuPiece {}, peak {};
    Pair squares { song.tenthSquares[0], song.tenthSquares[1] }, sum { song.tenthSum[0], song.tenthSum[1] };
    Pair ms { meanSquare[0], meanSquare[1] };
    Mask clips {};
    auto* o = onset.get(); // used only in a bounce

    auto pass = [&] (auto withOnset) {
        // The onset's figures in locals, so its recursion stays in a register.
        double firstSound = o != nullptr ? o->firstSound : 0.0, power = o != nullptr ? o->power : 0.0;
        for (int i = 0; i < count; ++i)
        {
            const Pair x { (double) left[i], (double) right[i] };
            const Pair magnitude = absOf (x);

            const Pair d = magnitude - s2;
            const Pair band = a1 * s1 + a2 * d;
            low = s2 + a2 * s1 + a3 * d;
            s1 = two * band - s1;
            s2 = two * low - s2;
            // Tiny states are flushed to zero. The test only decides a branch, so the VU's
            // recursion does not wait for it.
            const Mask small1 = (Mask) (absOf (s1) < tiny), small2 = (Mask) (absOf (s2) < tiny);
            const Mask small = small1 | small2;
            if (anySet (small))
            {
                s1 = (Pair) ((Mask) s1 & ~small1);
                s2 = (Pair) ((Mask) s2 & ~small2);
            }
            vuPiece = maxOf (vuPiece, maxOf (zero, gain * low));

            peak = maxOf (peak, magnitude);
            clips -= (Mask) (magnitude >= one);
            squares += x * x;
            sum += x;
            ms = msNew * x * x + msOld * ms;

            if constexpr (decltype (withOnset)::value)
            {
                const double l = x[0], r = x[1];
                if (firstSound < 0.0 && std::max (std::abs (l), std::abs (r)) >= 0.001)
                    firstSound = (double) (o->frames + i) / o->rate;
                power = (1.0 - o->coefficient) * 0.5 * (l * l + r * r) + o->coefficient * power;
            }
        }
        if constexpr (decltype (withOnset)::value)
        {
            o->firstSound = firstSound;
            o->power = power;
        }
    };
    if (wasOffline)
        pass (std::true_type {});
    else
        pass (std::false_type {});

    for (size_t c = 0; c < 2; ++c)
    {
        vu[c] = { s1[c], s2[c], low[c] };
        meanSquare[c] = ms[c];
        peakHold[c] = std::max (peakHold[c], peak[c]);
    }

    if (place.playing)
    {
        bool closed = false;
        {
            const juce::ScopedLock lock (songLock);
            if (song.tenthFill == 0)
                song.tenthStart = place.position;
            else if (song.tenthStart >= 0 && place.position != song.tenthStart + song.tenthFill)
                song.tenthStart = -1;

            // After a stop or a jump the true-peak filter holds the old signal: its first
            // outputs are not part of the song.
            if (song.playedBefore)
            {
                if (place.position < 0 || song.expectedPosition < 0)
                {
                    if (! song.continuous)
                        song.measurement.truePeak.startWarmUp (11);
                }
                else if (place.position != song.expectedPosition)
                    song.measurement.truePeak.startWarmUp (11);
            }
            song.playedBefore = true;
            song.expectedPosition = place.position >= 0 ? place.position + count : -1;
            song.heardMix = song.heardMix && place.hearingMix;

            song.measurement.process (left, right, count);

            const int clipCount = (int) (clips[0] + clips[1]);
            song.tenthClips += clipCount;
            song.clipsSince += clipCount;
            for (size_t c = 0; c < 2; ++c)
            {
                song.tenthPeak[c] = std::max (song.tenthPeak[c], peak[c]);
                song.peakSince[c] = std::max (song.peakSince[c], peak[c]);
                song.tenthSquares[c] = squares[c];
                song.tenthSum[c] = sum[c];
                song.tenthVuMax[c] = std::max (song.tenthVuMax[c], vuPiece[c]);
                song.vuMaxSince[c] = std::max (song.vuMaxSince[c], vuPiece[c]);
            }
            song.tenthFrames += count;
            song.tenthFill += count;
            song.continuous = true;

            if (song.tenthFill >= song.tenthLength)
            {
                closeTenth (song);
                closed = true;
            }
        }
        if (closed)
            publishTenth (song);
    }
    else
        song.continuous = false;

    if (wasOffline)
    {
        o->frames += count;
        const juce::ScopedLock lock (readingLock);
        reading.bounce = { true, (double) o->frames / o->rate, o->firstSound, powerDecibels (o->power) };
        reading.rate = rate;
    }

    const juce::ScopedLock lock (readingLock);
    reading.momentary = song.measurement.loudness.momentary();
    const double holdDecay = std::exp (-(double) count / (0.3 * rate));
    for (size_t c = 0; c < 2; ++c)
    {
        reading.vu[c] = 20.0 * std::log10 (std::max (1e-10, std::max (0.0, vuGain * vu[c].low)));
        reading.rms[c] = powerDecibels (2.0 * meanSquare[c]);
        reading.peak[c] = decibels (peakHold[c]);
        peakHold[c] *= holdDecay;
        if (! reading.heard)
            reading.vuMax[c] = decibels (song.vuMaxSince[c]);
    }
}

void MixAnalyser::closeTenth (vandle::SongAnalysis& song)
{
    auto& m = song.measurement;
    song.tenthFill = 0;

    // Only a tenth with sound counts for the memories and the average spectrum.
    const double momentary = m.loudness.momentary();
    const bool skipped = ! (momentary > -70.0);
    const double momentaryPower = skipped ? 0.0 : std::pow (10.0, (momentary + 0.691) / 10.0);
    RecentMix::Tenth recentTenth;
    m.bands.takeInto (recentTenth.bands);
    const auto& bandSums = recentTenth.bands;
    auto tone = m.tone.take();

    // Band powers are linear in the bin powers: the song's average adds the tenths' bands
    // instead of going through every bin again.
    std::array<double, 240> toneBands, bandPowers;
    m.tone.octaveMap().bandPowers (tone.sums.data(), tone.sums.size(), toneBands.data());
    vandle::tenthBandPowers (toneBands.data(), tone.frames, bandPowers.data());
    if (! skipped && tone.frames > 0)
    {
        for (size_t i = 0; i < toneBands.size(); ++i)
            song.toneBandSum[i] += toneBands[i];
        song.spectrumFrames += tone.frames;
    }

    vandle::SongTenth record;
    record.bassMid = bandSums.bands[0].midSquares;
    record.bassSide = bandSums.bands[0].sideSquares;
    record.mid = bandSums.midSquares;
    record.side = bandSums.sideSquares;

    recentTenth.power = momentaryPower;
    recentTenth.spectrum = std::move (tone.sums);
    recentTenth.frames = (uint64_t) tone.frames;
    recentTenth.skip = skipped;
    recentTenth.hasToneBands = true;
    recentTenth.toneBands = toneBands;
    song.recent.add (recentTenth);
    song.recentSummary = song.recent.summary (m);

    const double peakLeft = m.truePeak.take (0), peakRight = m.truePeak.take (1);
    const double at = song.tenthStart >= 0 ? (double) song.tenthStart / song.rate : -1.0;
    if (peakLeft > song.highestTenthPeak)
    {
        song.highestTenthPeak = peakLeft;
        song.highestSide = 0;
        song.highestAt = at;
    }
    if (peakRight > song.highestTenthPeak)
    {
        song.highestTenthPeak = peakRight;
        song.highestSide = 1;
        song.highestAt = at;
    }

    // The momentary maximum of a place counts only when the 400 ms before it were played in
    // one stretch; otherwise its window holds audio from somewhere else in the song.
    song.followingTenths = song.tenthStart >= 0 && song.tenthStart == song.lastClosedEnd ? song.followingTenths + 1 : 0;
    song.lastClosedEnd = song.tenthStart >= 0 ? song.tenthStart + song.tenthLength : -1;
    const double tenthMomentaryPeak = m.loudness.takeTenthPeak();

    if (song.tenthStart >= 0)
    {
        record.start = song.tenthStart;
        record.rate = song.rate;
        record.tenthLength = song.tenthLength;
        auto& t = record.loudness;
        t.power = m.loudness.lastBlockPower();
        t.momentaryPower = song.followingTenths >= 4 ? tenthMomentaryPeak : -1.0;
        for (size_t c = 0; c < 2; ++c)
        {
            t.truePeak[c] = (float) (c == 0 ? peakLeft : peakRight);
            t.peak[c] = (float) song.tenthPeak[c];
            t.vu[c] = (float) song.tenthVuMax[c];
        }
        t.hasCorrelation = song.hasCorrelation;
        for (size_t k = 0; k < 5; ++k)
            t.correlation[k] = (float) song.tenthCorrelation[k];
        t.clips = song.tenthClips;
        record.skipped = skipped;
        record.heardMix = song.heardMix;
        record.momentaryPower = momentaryPower;
        record.bandPowers = bandPowers.data();
        record.frames = tone.frames;
        record.liveMaxima = song.tenthLiveMax.data();
        record.energy = song.tenthSquares;
        record.sum = song.tenthSum;
        record.samples = song.tenthFrames;
        vandle::recordSongTenth (song.loudness, song.spectrum, song.map, record);
    }

    song.closedStart = song.tenthStart;
    song.hasCorrelation = false;
    song.tenthPeak = {};
    song.tenthVuMax = {};
    song.tenthSquares = {};
    song.tenthSum = {};
    song.tenthClips = 0;
    song.tenthFrames = 0;
    song.tenthCorrelation.fill (1.0);
    song.tenthLiveMax.fill (noValue);
    song.heardMix = true;

    song.lastPeaks[(size_t) song.lastPeakNext] = std::max (peakLeft, peakRight);
    song.lastPeakNext = (song.lastPeakNext + 1) % (int) song.lastPeaks.size();
    song.lastPeakCount = std::min (song.lastPeakCount + 1, (int) song.lastPeaks.size());

    song.figures = song.loudness.figures();
    song.spectra = song.spectrum.spectra();

    // The average spectrum since the restart, for while no song position has been heard.
    song.averageValid = song.spectrumFrames > 0;
    if (song.averageValid)
    {
        const double frames = song.spectrumFrames < 2 ? 1.0 : (double) song.spectrumFrames;
        for (size_t i = 0; i < song.average.size(); ++i)
            song.average[i] = powerDecibels (song.toneBandSum[i] / frames);
    }

    song.songSummary = Summary::empty();
    const auto& f = song.figures;
    song.songSummary.loudness = f.heard ? f.integrated : m.loudness.integrated();
    song.songSummary.truePeak = f.heard ? std::max (f.truePeakMax[0], f.truePeakMax[1])
                                        : decibels (std::max (m.truePeak.maximum (0), m.truePeak.maximum (1)));
}

void MixAnalyser::publishTenth (vandle::SongAnalysis& song)
{
    auto& m = song.measurement;

    // Side by side: the live and the remembered mix over the same, fully covered positions.
    Summary sideMix = Summary::empty(), sideEarlier = Summary::empty();
    if (sideBySide != nullptr)
    {
        auto tenthOf = [] (Measurement& measurement) {
            RecentMix::Tenth t;
            const double momentary = measurement.loudness.momentary();
            t.skip = ! (momentary > -70.0);
            t.power = t.skip ? 0.0 : std::pow (10.0, (momentary + 0.691) / 10.0);
            measurement.bands.takeInto (t.bands);
            auto tone = measurement.tone.take();
            t.spectrum = std::move (tone.sums);
            t.frames = (uint64_t) tone.frames;
            return t;
        };
        auto live = tenthOf (sideBySide->live);
        auto remembered = tenthOf (sideBySide->remembered);
        if (sideCovered && song.closedStart >= 0 && ! live.skip && ! remembered.skip)
        {
            sideBySide->liveMemory.add (live);
            sideBySide->rememberedMemory.add (remembered);
        }
        sideMix = sideBySide->liveMemory.summary (sideBySide->live);
        sideEarlier = sideBySide->rememberedMemory.summary (sideBySide->remembered);
    }

    double lastPeak = 0.0;
    for (int i = 0; i < song.lastPeakCount; ++i)
        lastPeak = std::max (lastPeak, song.lastPeaks[(size_t) i]);

    const auto& f = song.figures;
    const juce::ScopedLock lock (readingLock);
    reading.song = song.songSummary;
    reading.recent = song.recentSummary;
    reading.sideMix = sideMix;
    reading.sideEarlier = sideEarlier;
    reading.heard = f.heard;
    reading.heardFrom = f.heardFrom;
    reading.heardTo = f.heardTo;

    if (f.heard)
    {
        reading.truePeakSide = f.truePeakSide;
        reading.truePeakAt = f.truePeakAt;
        reading.peakMax = f.peakMax;
        reading.truePeakMax = f.truePeakMax;
        reading.clips = f.clips;
        reading.vuMax = f.vuMax;
        reading.worstCorrelation = f.worstCorrelation[0];
        for (size_t band = 0; band < 4; ++band)
            reading.worstBandCorrelation[band] = f.worstCorrelation[band + 1];
        reading.spectrumMax = song.spectra.maxima;
        if (song.spectra.valid)
            reading.spectrumAverage = song.spectra.average;
        reading.hasAverage = song.spectra.valid;
        reading.momentaryMax = f.momentaryMax;
        reading.shortTermMax = f.shortTermMax;
        reading.range = f.range;
        reading.hasRange = f.hasRange;
    }
    else
    {
        reading.truePeakSide = song.highestSide;
        reading.truePeakAt = song.highestAt;
        for (size_t c = 0; c < 2; ++c)
        {
            reading.peakMax[c] = decibels (song.peakSince[c]);
            reading.truePeakMax[c] = decibels (m.truePeak.maximum ((int) c));
        }
        reading.clips = song.clipsSince;
        if (song.averageValid)
            reading.spectrumAverage = song.average;
        reading.hasAverage = reading.hasAverage || song.averageValid;
        reading.momentaryMax = m.loudness.momentaryMax();
        reading.shortTermMax = m.loudness.shortTermMax();
        const auto range = m.loudness.range();
        reading.range = range.valid ? range.lu : 0.0;
        reading.hasRange = range.valid;
    }
    reading.shortTerm = m.loudness.shortTerm();

    // The peak-to-short-term ratio has no value while either side has none.
    const double psr = decibels (lastPeak) - reading.shortTerm;
    reading.psr = std::isfinite (psr) ? psr : noValue;

    const double momentary = m.loudness.momentary();
    if (momentary > -70.0)
    {
        if (reading.moments.size() >= 1800)
            reading.moments.erase (reading.moments.begin());
        const double time = song.closedStart >= 0 ? (double) song.closedStart / song.rate : -1.0;
        reading.moments.push_back ({ (float) momentary, (float) reading.shortTerm, (float) time });
    }
}

std::shared_ptr<EarlierMix> MixAnalyser::snapshot()
{
    const juce::ScopedLock lock (recordingLock);
    return recording.remember();
}

double MixAnalyser::loudnessChangeDb (const std::function<double (double)>& gain) const
{
    // Only the copy is made under the song lock, which the analysis takes for every piece: the
    // weighing, three device curves ten times a second, would keep it waiting.
    const std::scoped_lock hold (changeLock);
    double fs = 0.0, n = 0.0;
    {
        const juce::ScopedLock lock (songLock);
        if (songAnalysis == nullptr)
            return 0.0;
        const auto& spectrum = songAnalysis->recent.spectrum();
        if (spectrum.size() < 2)
            return 0.0;
        fs = songAnalysis->rate;
        n = (double) songAnalysis->measurement.tone.size();
        changeSpectrum.assign (spectrum.begin(), spectrum.end());
    }

    // The K-weighting per bin stays the same while the rate and the transform do.
    if (weightsRate != fs || weightsSize != n || changeWeights.size() != changeSpectrum.size())
    {
        const auto shelf = vandle::kWeightingShelf (fs);
        const auto highPass = vandle::kWeightingHighPass (fs);
        changeWeights.assign (changeSpectrum.size(), 0.0);
        for (size_t i = 1; i < changeWeights.size(); ++i)
        {
            const double f = (double) i * fs / n;
            changeWeights[i] = shelf.magnitudeSquared (f, fs) * highPass.magnitudeSquared (f, fs);
        }
        weightsRate = fs;
        weightsSize = n;
    }

    double withGain = 0.0, without = 0.0;
    for (size_t i = 1; i < changeSpectrum.size(); ++i)
    {
        const double f = (double) i * fs / n;
        const double w = changeWeights[i];
        withGain += w * changeSpectrum[i] * gain (f);
        without += w * changeSpectrum[i];
    }
    if (! (without > 0.0))
        return 0.0;
    return 10.0 * std::log10 (withGain / without);
}

MixAnalyser::SideBySide::SideBySide (std::shared_ptr<const EarlierMix> forMix, double rateHz)
    : mix (std::move (forMix)), live (rateHz), remembered (rateHz)
{
}

void MixAnalyser::restart (double newRate)
{
    rate = newRate;
    lostAtRestart.exchange (samplesLostPlaying.load());
    ++restartsDone;

    auto fresh = std::make_unique<vandle::SongAnalysis> (newRate);
    {
        const juce::ScopedLock lock (songLock);
        std::swap (songAnalysis, fresh);
    }
    fresh.reset(); // the old analysis is freed outside the lock

    liveSpectrum = std::make_unique<vandle::LiveSpectrum> (newRate);
    bandCorrelation = std::make_unique<BandCorrelation> (newRate);
    onset = std::make_unique<Onset>();
    onset->rate = newRate;
    onset->coefficient = std::exp (-1.0 / (0.003 * newRate));
    liveMax.fill (noValue);

    // The VU ballistics: a critically damped low-pass near 2.15 Hz on the rectified signal,
    // scaled so that a sine peaking at -18 dBFS reads 0 dB.
    const double g = std::tan (6.756181487315903 / newRate);
    const double k = 1.625433972857355;
    vuA1 = 1.0 / (1.0 + g * (g + k));
    vuA2 = g * vuA1;
    vuA3 = g * vuA2;
    vuGain = 12.477278733743757;
    vu = {};
    meanSquare = {};
    peakHold = {};

    {
        const juce::ScopedLock lock (recordingLock);
        if (! sameRate (newRate, recordingRate))
        {
            // A recording at another rate cannot be played or compared at this one.
            recording.reset (newRate);
            earlier.reset();
        }
        recordingRate = newRate;
    }
    sideBySide.reset();

    const juce::ScopedLock lock (readingLock);
    reading.reset();
}

Reading MixAnalyser::read() const
{
    Reading copy;
    {
        const juce::ScopedLock lock (readingLock);
        copy = reading;
    }
    const auto tenth = (int64_t) std::nearbyint (0.1 * hostRate.load());
    const int64_t lost = samplesLostPlaying.load() - lostAtRestart.load();
    if (tenth > 0)
        copy.missed = (int) ((std::max<int64_t> (0, lost) + tenth - 1) / tenth);
    return copy;
}
