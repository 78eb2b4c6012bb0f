#pragma once

#include "analysis/BandFilterBank.h"
#include "analysis/EarlierMix.h"
#include "analysis/LiveSpectrum.h"
#include "analysis/Measurement.h"
#include "analysis/MixRecording.h"
#include "analysis/Reading.h"
#include "analysis/RecentMix.h"
#include "analysis/SongRecords.h"
#include "analysis/StereoCorrelation.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace vandle
{
/** The per-play analysis, replaced whole by every restart. */
struct SongAnalysis
{
    explicit SongAnalysis (double rateHz);

    double rate;
    int tenthLength;   // frames in a tenth of a second
    int tenthFill = 0; // frames of the current tenth measured so far
    Measurement measurement;
    RecentMix recent;
    Summary songSummary = Summary::empty(), recentSummary = Summary::empty();
    SongMap map;
    SongLoudness loudness;
    SongSpectrum spectrum;
    SongLoudness::Figures figures;   // of the heard song, after the last tenth
    SongSpectrum::Spectra spectra;

    // The tenth being measured.
    int64_t tenthStart = -1; // song frame of its first frame; -1 unknown or not contiguous
    int64_t closedStart = -1; // the start of the tenth closed last
    std::array<double, 2> tenthPeak {}, tenthVuMax {}, tenthSquares {}, tenthSum {};
    int tenthClips = 0;
    int64_t tenthFrames = 0;
    bool heardMix = true;
    bool hasCorrelation = false;
    std::array<double, 5> tenthCorrelation; // full band, then the four bands
    std::array<double, 240> tenthLiveMax;

    // The play.
    bool playedBefore = false, continuous = false;
    int64_t expectedPosition = -1;
    int followingTenths = 0;     // tenths closed so far that each began where the last ended
    int64_t lastClosedEnd = -1;  // song frame just after the last closed tenth
    bool averageValid = false;   // the last tenth's average spectrum holds measured frames
    std::array<double, 240> average;

    // Since the restart.
    std::array<double, 2> peakSince {}, vuMaxSince {};
    int clipsSince = 0;
    double highestTenthPeak = 0.0;
    int highestSide = -1;
    double highestAt = -1.0;
    std::array<double, 240> toneBandSum; // per display band
    int64_t spectrumFrames = 0;
    std::array<double, 5> correlationSince;
    int64_t correlationWarmUp; // frames of sound still to pass before correlations count
    std::array<double, 30> lastPeaks {}; // the last tenths' true peaks, a ring
    int lastPeakCount = 0, lastPeakNext = 0;
};
} // namespace vandle

/** Measures the untouched mix and what the user hears without ever blocking the audio thread.
    The audio thread writes four channels into a ring (the mix, then what is heard) and, when
    the transport changes, a record into a small record ring; one low-priority thread shared by
    every instance drains both every 8 ms in pieces of at most a tenth of a second and
    publishes a Reading. */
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

    juce::CriticalSection songLock, recordingLock, readingLock;
    std::unique_ptr<vandle::SongAnalysis> songAnalysis; // guarded by songLock
    MixRecording recording;                              // guarded by recordingLock
    std::shared_ptr<const EarlierMix> earlier;           // measured side by side; recordingLock

    /** How long the offline wait gives an analysis that makes no progress before it drops. */
    static constexpr double offlineStallMs = 2000.0;

    /** Test hook: called at the start of each piece on the analysis thread. */
    std::function<void()> beforePiece;

private:
    void restart (double newRate);
    void detach();
    void measure (const float* left, const float* right, int count, Place place);
    void closeTenth (vandle::SongAnalysis& song);
    void publishTenth (vandle::SongAnalysis& song);
    void analyse (float* const* channels, int total);
    bool waitForRoom (int numFrames, bool needRecord) noexcept; // audio thread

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
    Reading reading; // guarded by readingLock

    double recordingRate = 0.0;

    // loudnessChangeDb's copy of the recent spectrum and its K-weighting per bin, made on the
    // message thread; changeLock keeps two callers from sharing them.
    mutable std::mutex changeLock;
    mutable std::vector<double> changeSpectrum, changeWeights;
    mutable double weightsRate = 0.0, weightsSize = 0.0;

    // The remembered mix measured beside the live mix at the same song positions.
    struct SideBySide
    {
        SideBySide (std::shared_ptr<const EarlierMix> forMix, double rateHz);
        std::shared_ptr<const EarlierMix> mix;
        Measurement live, remembered;
        RecentMix liveMemory, rememberedMemory;
    };
    std::unique_ptr<SideBySide> sideBySide;
    std::vector<float> sideBuffer; // two channels of a tenth, left then right
    bool sideCovered = false;

    // Live state of what is heard, replaced by every restart.
    // The stereo correlation of what is heard, for the whole band and the four bands.
    struct BandCorrelation final : vandle::BandTap
    {
        explicit BandCorrelation (double rateHz);
        // While what is heard has been, sample for sample, what the song's band meter measured
        // since the restart, that meter's filter outputs serve here as they are. From the first
        // piece that differs, `filters` (a copy of that meter's filters at that moment) runs.
        bool shared = true;
        vandle::BandFilterBank filters;
        vandle::BandFilterBank::Chunk chunk;
        vandle::StereoCorrelation correlation;

        // The piece being correlated.
        vandle::SongAnalysis* song = nullptr;
        bool measuring = false; // its worst values count

        void take (const vandle::BandFilterBank::Chunk& filtered, int frames) noexcept override;
    };
    struct Onset
    {
        double rate = 0.0, coefficient = 0.0;
        int64_t frames = 0;
        double firstSound = -1.0, power = 0.0;
    };
    std::unique_ptr<vandle::LiveSpectrum> liveSpectrum;
    std::unique_ptr<BandCorrelation> bandCorrelation;
    std::unique_ptr<Onset> onset;
    std::array<double, 240> liveMax;

    // VU, RMS and peak hold run all the time, also while the host is stopped.
    struct VuChannel { double s1 = 0.0, s2 = 0.0, low = 0.0; };
    double vuA1 = 0.0, vuA2 = 0.0, vuA3 = 0.0, vuGain = 0.0;
    std::array<VuChannel, 2> vu {};
    std::array<double, 2> meanSquare {}, peakHold {};
};
