#include "analysis/MixAnalyser.h"

#include "analysis/Decibels.h"
#include "dsp/VectorLanes.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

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

using vandle::decibels;
} // namespace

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
        framesTaken += fifo.getNumReady();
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
    framesPut.fetch_add (n, std::memory_order_release);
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
        framesTaken.fetch_add (piece, std::memory_order_release);
    }
    ++slicesDone;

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
            else if (sideBySide == nullptr || sideBySide->mix() != earlier)
                sideBySide = std::make_unique<vandle::SideBySide> (earlier, rate);
        }

        if (sideBySide != nullptr && current.place.playing)
            sideBySide->measure (channels[0] + done, channels[1] + done, count, p, song.tenthFill == 0, song.tenthLength);

        consumed += n;
        const float* heardLeft = channels[2] + done;
        const float* heardRight = channels[3] + done;
        const bool measuringPlay = current.place.playing && current.place.hearingMix;

        // Stereo correlation of what is heard, per band and for the whole band.
        const auto bytes = (size_t) count * sizeof (float);
        const bool heardIsMeasured = current.place.playing && std::memcmp (heardLeft, channels[0] + done, bytes) == 0
                                     && std::memcmp (heardRight, channels[1] + done, bytes) == 0;
        auto* sharedTap = heardScope->beginPiece (song, measuringPlay, heardIsMeasured, heardLeft, heardRight, count);

        {
            // The band meter hands its filtered chunks over inside measure, before the tenth closes.
            struct Tap
            {
                vandle::BandMeter& meter;
                ~Tap() { meter.setTap (nullptr); }
            } tap { song.measurement.bands };
            if (sharedTap != nullptr)
                tap.meter.setTap (sharedTap);
            measure (channels[0] + done, channels[1] + done, count, { p, current.place.playing, current.place.hearingMix, offline });
        }

        // The spectrum now, of what is heard. A restart may have replaced the song analysis
        // inside measure: the maxima go to the one now.
        const bool completed = heardScope->spectrum (heardLeft, heardRight, count, song, *songAnalysis, measuringPlay);
        reading.change ([&] (Reading& r) { heardScope->publish (r, completed, song, heardLeft, heardRight, count); });
        done += count;
    }
}

void MixAnalyser::measure (const float* left, const float* right, int count, Place place)
{
    auto& song = *songAnalysis;
    const auto piece = levels.process (left, right, count, song.tenthSquares, song.tenthSum, wasOffline);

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

            song.tenthClips += piece.clips;
            song.clipsSince += piece.clips;
            for (size_t c = 0; c < 2; ++c)
            {
                song.tenthPeak[c] = std::max (song.tenthPeak[c], piece.peak[c]);
                song.peakSince[c] = std::max (song.peakSince[c], piece.peak[c]);
                song.tenthSquares[c] = piece.squares[c];
                song.tenthSum[c] = piece.sum[c];
                song.tenthVuMax[c] = std::max (song.tenthVuMax[c], piece.vuMax[c]);
                song.vuMaxSince[c] = std::max (song.vuMaxSince[c], piece.vuMax[c]);
            }
            song.tenthFrames += count;
            song.tenthFill += count;
            song.continuous = true;

            if (song.tenthFill >= song.tenthLength)
            {
                song.closeTenth();
                closed = true;
            }
        }
        if (closed)
        {
            // Side by side: the live and the remembered mix over the same, fully covered positions.
            Summary sideMix = Summary::empty(), sideEarlier = Summary::empty();
            if (sideBySide != nullptr)
                sideBySide->closeTenth (song.closedStart >= 0, sideMix, sideEarlier);
            reading.publishTenth (song, sideMix, sideEarlier);
        }
    }
    else
        song.continuous = false;

    if (wasOffline)
    {
        const auto bounce = levels.bounce (count);
        reading.change ([&] (Reading& r) {
            r.bounce = bounce;
            r.rate = rate;
        });
    }

    reading.change ([&] (Reading& r) {
        r.momentary = song.measurement.loudness.momentary();
        levels.publish (r, count);
        if (! r.heard)
            for (size_t c = 0; c < 2; ++c)
                r.vuMax[c] = decibels (song.vuMaxSince[c]);
    });
}

std::shared_ptr<EarlierMix> MixAnalyser::snapshot()
{
    const juce::ScopedLock lock (recordingLock);
    return recording.remember();
}

uint64_t MixAnalyser::recordingGeneration() const
{
    const juce::ScopedLock lock (recordingLock);
    return recording.generationNow();
}

bool MixAnalyser::canRemember() const
{
    const juce::ScopedLock lock (recordingLock);
    return recording.canRemember();
}

std::shared_ptr<const EarlierMix> MixAnalyser::rememberMix (double loudness, double truePeak)
{
    // Kept and put beside the live mix under one lock, so a restart at another rate cannot
    // come between and leave a mix of the old rate measured at the new one.
    const juce::ScopedLock lock (recordingLock);
    auto mix = recording.remember();
    if (mix == nullptr)
        return nullptr;
    mix->loudness = loudness;
    mix->truePeak = truePeak;
    earlier = mix;
    return mix;
}

void MixAnalyser::forgetEarlier()
{
    const juce::ScopedLock lock (recordingLock);
    earlier.reset();
}

std::vector<vandle::SongSecond> MixAnalyser::songSeconds() const
{
    const juce::ScopedLock lock (songLock);
    if (songAnalysis == nullptr)
        return {};
    return songAnalysis->map.seconds();
}

std::vector<vandle::SongLoudness::Tenth> MixAnalyser::songLoudnessTenths() const
{
    const juce::ScopedLock lock (songLock);
    if (songAnalysis == nullptr)
        return {};
    return songAnalysis->loudness.tenths();
}

void MixAnalyser::readSong (const std::function<void (const vandle::SongMap&, const vandle::SongLoudness&)>& read) const
{
    const juce::ScopedLock lock (songLock);
    if (songAnalysis != nullptr)
        read (songAnalysis->map, songAnalysis->loudness);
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

    heardScope = std::make_unique<vandle::HeardScope> (newRate);
    levels.reset (newRate);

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

    reading.reset();
}

Reading MixAnalyser::read() const
{
    Reading copy = reading.copy();
    const auto tenth = (int64_t) std::nearbyint (0.1 * hostRate.load());
    const int64_t lost = samplesLostPlaying.load() - lostAtRestart.load();
    if (tenth > 0)
        copy.missed = (int) ((std::max<int64_t> (0, lost) + tenth - 1) / tenth);
    return copy;
}
