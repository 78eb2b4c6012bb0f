#include "analysis/MixAnalyser.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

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
} // namespace

vandle::SongAnalysis::SongAnalysis (double rateHz)
    : rate (rateHz), tenthLength (std::max (1, (int) std::nearbyint (0.1 * rateHz)))
{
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
    // Every wait inside the loop is a few milliseconds, so the thread notices the request long
    // before this limit; the framework's forced kill at the limit is never relied on.
    stopThread (2000);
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

void MixAnalyser::analyse (float* const* channels, int count)
{
    int done = 0;
    while (done < count)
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
        int64_t n = std::min<int64_t> (song.tenthLength - song.tenthFill, count - done);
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
        {
            float* x = channels[c] + done;
            for (int64_t i = 0; i < n; ++i)
                if (! std::isfinite (x[i]))
                    x[i] = 0.0f;
        }

        consumed += n;
        song.tenthFill = (int) ((song.tenthFill + n) % song.tenthLength);
        done += (int) n;
    }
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
