#pragma once

#include "analysis/EarlierMix.h"
#include "analysis/HeardScope.h"
#include "analysis/LevelBallistics.h"
#include "analysis/MixRecording.h"
#include "analysis/PublishedReading.h"
#include "analysis/Reading.h"
#include "analysis/SideBySide.h"
#include "analysis/SongAnalysis.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

/** Measures the untouched mix and what the user hears without ever blocking the audio thread.
    The audio thread writes four channels into a ring (the mix, then what is heard) and, when
    the transport changes, a record into a small record ring; one low-priority thread shared by
    every instance drains both every 8 ms in pieces of at most a tenth of a second and
    publishes a Reading.

    The parts it runs each piece through: the level ballistics, the song analysis (the tenth
    being measured and the records each closed tenth leaves), the remembered mix side by side,
    the scope of what is heard (spectrum, correlations, goniometer) and the published reading.
    Other threads never lock any of them: they call read() or one of the copying calls below. */
class MixAnalyser : private juce::TimeSliceClient
{
public:
    /** Where a piece lies in the host's song. */
    struct Place
    {
        int64_t position = -1;  // song frame of the first frame, -1 stopped or unknown
        bool playing = true;    // also true when the host reports no transport
        bool hearingMix = true; // ring channels 2 and 3 carry the mix itself
        bool offline = false;
    };

    /** A transport record: applies from the ring frame whose count equals its stamp. */
    struct Mark
    {
        int64_t stamp = 0;
        Place place;
        int restarts = 0;
    };

    /** The one analysis thread of the process, shared by every instance. */
    class Thread : public juce::TimeSliceThread
    {
    public:
        Thread();
        ~Thread() override;
        void run() override;

        static std::atomic<int> running; // threads alive in the process
    };

    MixAnalyser();
    ~MixAnalyser() override;

    /** Sizes the ring for a host rate: ceil(8 x rate) + 1 frames. Taken off the thread while it
        does so; what waited in a ring of another size is counted as lost. Message thread,
        never while audio runs. */
    void prepare (double hostRateHz);

    /** Offers one part to the ring: channels 0 and 1 the mix, 2 and 3 what is heard. In real
        time a part that does not fit is dropped and counted; offline the audio thread waits for
        room while the analysis makes progress. Audio thread. */
    void write (const float* const* mix, const float* const* heard, int numFrames, Place place, bool offlineRender) noexcept; // audio thread

    /** A copy of the published reading, with the missed time of this play. Any thread. */
    Reading read() const;

    /** The recorded mix as a remembered mix; null when nothing is held. Message thread. */
    std::shared_ptr<EarlierMix> snapshot();

    /** Keeps the recorded mix as the remembered mix, with the heard song's loudness (LUFS) and
        true peak (dBTP), and measures it side by side from the next piece on. Null, and nothing
        changed, when nothing is recorded. Message thread. */
    std::shared_ptr<const EarlierMix> rememberMix (double loudness, double truePeak);

    /** Stops measuring a remembered mix side by side. Message thread. */
    void forgetEarlier();

    /** A copy of the song map's seconds (the copies share the pictures); empty before the first
        restart. Any thread. */
    std::vector<vandle::SongSecond> songSeconds() const;

    /** A copy of the song loudness's tenths; empty before the first restart. Any thread. */
    std::vector<vandle::SongLoudness::Tenth> songLoudnessTenths() const;

    /** Calls read with the song map and the song loudness under the song lock, which the
        analysis takes for every piece: read should only copy what it needs. Not called before
        the first restart. Any thread. */
    void readSong (const std::function<void (const vandle::SongMap&, const vandle::SongLoudness&)>& read) const;

    /** The change of the recent mix's loudness, in dB, that a power gain per frequency (Hz)
        would cause on its K-weighted spectrum; 0 while there is no recent spectrum. */
    double loudnessChangeDb (const std::function<double (double)>& gain) const;

    /** Runs one slice on the calling thread (for tests and for draining without the thread). */
    int useTimeSlice() override;

    /** The frames waiting in the ring. */
    int pending() const noexcept { return fifo.getNumReady(); }
    int capacity() const noexcept { return fifo.getTotalSize(); }
    double analysisRate() const noexcept { return rate; }
    const juce::TimeSliceThread* sharedThread() const noexcept { return &thread.get(); }

    std::atomic<int64_t> samplesOffered { 0 }, samplesLost { 0 }, samplesLostPlaying { 0 }, lostAtRestart { 0 };
    std::atomic<double> hostRate { 0.0 };
    std::atomic<double> songTime { -1.0 };
    std::atomic<int> restarts { 0 }; // restart requests: RESET, a restored state
    std::atomic<int64_t> piecesLost { 0 }; // pieces whose analysis failed
    std::atomic<int> restartsDone { 0 };   // restarts of the song analysis so far
    std::atomic<int64_t> slicesDone { 0 }; // slices finished, so a reader can wait for one to end

    /** Frames put into the ring (audio thread) and taken out of it, analysed or dropped
        (analysis thread, and prepare). Once framesTaken reaches a value read from framesPut,
        every part written before that read, with its transport record, has been applied. */
    std::atomic<int64_t> framesPut { 0 }, framesTaken { 0 };

    /** The generation a mix remembered now would carry. Any thread. */
    uint64_t recordingGeneration() const;
    /** A second of the mix is held or pending, so snapshot() would give a mix. Any thread. */
    bool canRemember() const;

    /** How long the offline wait gives an analysis that makes no progress before it drops. */
    static constexpr double offlineStallMs = 2000.0;

    /** Test hook: called at the start of each piece on the analysis thread. */
    std::function<void()> beforePiece;

private:
    void restart (double newRate);
    void detach();
    void measure (const float* left, const float* right, int count, Place place);
    void analyse (float* const* channels, int total);
    bool waitForRoom (int numFrames, bool needRecord) noexcept; // audio thread

    // Each lock guards what readers on other threads copy; none is held longer than a copy or
    // a short step of the analysis.
    mutable juce::CriticalSection songLock, recordingLock;
    std::unique_ptr<vandle::SongAnalysis> songAnalysis; // analysis thread writes; guarded by songLock
    MixRecording recording;                              // guarded by recordingLock
    std::shared_ptr<const EarlierMix> earlier;           // measured side by side; recordingLock

    juce::SharedResourcePointer<Thread> thread;
    std::atomic<bool> attached { false };
    std::atomic<bool> detaching { false }; // a slice in progress stops after its piece

    juce::AbstractFifo fifo { 1 };
    // Plain storage: four channels of capacity frames each. (An AudioBuffer would write its
    // "is clear" flag from both threads.)
    std::vector<float> ring = std::vector<float> (4, 0.0f);
    float* ringChannel (int c) noexcept { return ring.data() + (size_t) c * (size_t) fifo.getTotalSize(); }
    juce::AbstractFifo markFifo { 256 };
    std::array<Mark, 256> marks {};

    // Producer side (audio thread only).
    int64_t stamp = 0;
    struct Sent
    {
        Place place;
        bool valid = false;
        int restarts = 0;
    } sentPlace;

    // Consumer side (analysis thread only).
    double rate = 0.0;
    int restartsSeen = 0;
    bool wasOffline = false;
    int64_t bounceNext = 0;
    int64_t consumed = 0;
    Mark current {};
    vandle::PublishedReading reading;

    double recordingRate = 0.0;

    // loudnessChangeDb's copy of the recent spectrum and its K-weighting per bin, made on the
    // message thread; changeLock keeps two callers from sharing them.
    mutable std::mutex changeLock;
    mutable std::vector<double> changeSpectrum, changeWeights;
    mutable double weightsRate = 0.0, weightsSize = 0.0;

    std::unique_ptr<vandle::SideBySide> sideBySide; // the remembered mix beside the live one
    std::unique_ptr<vandle::HeardScope> heardScope; // replaced by every restart
    vandle::LevelBallistics levels;                  // VU, RMS and peak hold; reset by every restart
};
