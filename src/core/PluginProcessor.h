#pragma once

#include "analysis/EarlierMix.h"
#include "analysis/MixAnalyser.h"
#include "analysis/ReferenceBank.h"
#include "analysis/ReleaseEncoder.h"
#include "dsp/AudioHandoff.h"
#include "core/Comparison.h"
#include "core/CursorRequest.h"
#include "core/EarlierReader.h"
#include "core/ListenEngine.h"
#include "core/PlaceResponse.h"
#include "core/PlaceToHear.h"
#include "dsp/RequestWord.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <bitset>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace vandle
{
struct Problem; // a finding of the song check; the window's side defines it and this name
}

/** The plug-in object: one per instance. It owns the engine, the hand-offs and request words,
    the saved settings and the plug-in state. The editor and the panels hold a reference to it
    and read or write its members; it never calls the editor. */
class VandleProcessor : public juce::AudioProcessor, private juce::Timer
{
public:
    VandleProcessor();
    ~VandleProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override; // audio thread
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    void reset() override;
    juce::AudioProcessorParameter* getBypassParameter() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int) override;
    const juce::String getProgramName (int) override;
    void changeProgramName (int, const juce::String&) override;
    void getStateInformation (juce::MemoryBlock& destData) override;   // any thread
    void setStateInformation (const void* data, int sizeInBytes) override; // any thread
    bool isBusesLayoutSupported (const BusesLayout&) const override;

    /** A tree of the current settings. Message thread. */
    juce::ValueTree stateNow() const;
    /** Puts a restored tree into effect. Message thread (the timer). */
    void applyState (const juce::ValueTree& tree);
    /** The 10 Hz upkeep; public so tests without a message loop can drive it. */
    void timerCallback() override;

    bool isBypassed() const noexcept { return bypass != nullptr && bypass->get(); }
    /** Frames per part of the audio path, 0 before preparation. */
    int partSize() const noexcept { return mixCopy.getNumSamples(); }

    // The four saved tab ids, indexed by room.
    static constexpr std::array<const char*, 4> viewIds { "meters", "check", "reference", "release" };
    static constexpr std::array<const char*, 5> hiddenNames { "now", "average", "maximum", "device", "against" };

    /** One part of a host block, at most the prepared size: copies the mix, follows the
        transport, feeds the analysis ring and publishes what is heard. */
    void processPart (float* left, float* right, int numFrames, vandle::TransportState transport, bool bypassed) noexcept; // audio thread

    // Listening control (message thread). The audio thread decides when a request takes effect
    // and publishes what it plays; the interface shows that, not the click.

    /** Asks to hear the mix (0), the mix with the comparison's tone (1) or the comparison (2). */
    void listenTo (vandle::Source source);
    /** Asks to hear a platform's preview: the stream as it plays it, or what its encoding
        removes; master, or a platform past the table, stops any preview. */
    void hearRelease (size_t platform, release::Hear hear);
    /** Turns a prepared preview into a place to hear. Also called by the timer. */
    void collectRelease();
    /** Hears song seconds from..to of the recorded mix in a loop; false when there is no
        transport, no recording, no rate yet or the stretch holds nothing. */
    bool hearPlace (double fromSeconds, double toSeconds, juce::String name);
    /** As hearPlace, from a given recorded mix at a given rate. */
    bool hearPlaceIn (std::shared_ptr<EarlierMix const> mix, double rateHz, double fromSeconds, double toSeconds, juce::String name);
    /** Drops the remembered earlier mix; the comparison goes back to the reference slots. */
    void forgetEarlier();
    /** Moves the reference playback to a fraction 0..1 of the selected song. */
    void moveReferenceCursor (double fraction);
    /** Hands a tone-match impulse to the audio thread; false while the previous one waits. */
    bool offerToneResponse (std::vector<float> impulse);

    /** What is heard now, in capitals, as the audio thread last published it: the source, band
        and field joined by ", "; empty for the plain mix, full band, stereo. Message thread. */
    juce::String listeningName() const;
    /** Does what REMEMBER does: keeps the recorded mix, with the song's loudness and true peak,
        as the earlier mix and compares with it; false when nothing is recorded. Message thread. */
    bool rememberMix();

    /** Seconds as minutes, a colon and two-digit seconds: 754.2 gives "12:34". */
    static juce::String clockOf (double seconds);
    /** The display name of a problem of a kind, with its side for a side-heavy one. */
    static juce::String nameOf (int problemKind, int side);
    /** The display name of a problem found by the song check (its kind and side only). */
    static juce::String nameOf (const vandle::Problem& problem);

    MixAnalyser analyser;
    ReferenceBank bank;
    release::Encoder encoder; // the release thread, started when first needed
    juce::AudioParameterBool* bypass = nullptr; // owned by the parameter list

    // Settings (message thread); all but earlierTrim and stateRevision are saved.
    double earlierTrim = 0.0;
    std::atomic<int> width { 0 }, height { 0 }; // editor size in pixels, 0 = default
    int room = 0;   // the tab shown
    int aim = 0;    // loudness target row, -1 none
    int custom = -9; // LUFS of the custom target
    bool span = false;
    bool tilt = true;
    std::bitset<5> hidden;
    bool mini = false;
    int stateRevision = 0; // restored states applied so far

    vandle::ListenEngine engine; // audio thread
    // Scratch storage of the audio path, sized in prepareToPlay only.
    juce::AudioBuffer<float> mixCopy { 2, 0 }, heardBuffer { 2, 0 }, sourceBuffer { 2, 0 };

    // Request words, (generation << 32) | (value + 1), 0 empty.
    // Comparison, places and request words.
    std::shared_ptr<EarlierMix const> earlier; // the remembered earlier mix (message thread)
    AudioHandoff<EarlierMix const> earlierHandoff;
    AudioHandoff<vandle::CursorRequest const> cursorHandoff;
    uint64_t cursorSerial = 0;
    std::atomic<uint64_t> refPlay { 0 };
    EarlierReader earlierReader; // audio thread
    AudioHandoff<PlaceToHear const> placeHandoff;
    EarlierReader placeReader;   // audio thread
    std::atomic<uint64_t> placeRequest { 0 };
    int placeSerial = 0;
    uint64_t takenPlace = 0; // audio thread: the place word last taken
    const PlaceToHear* lastPlace = nullptr; // audio thread: the place of the previous part
    std::atomic<int> generation { 0 }; // written by the audio thread every part
    int releaseGeneration = 0;
    juce::String placeName; // the place or preview last asked for
    // A platform preview asked for and the one playing; emptied whenever listening moves on.
    std::optional<release::Encoder::Wish> releaseWanted, releaseHeard;
    std::atomic<bool> againstEarlier { false };
    std::atomic<float> earlierGain { 1.0f };
    std::atomic<int> refStart { 0 };
    std::atomic<bool> refLoop { true };
    std::atomic<uint64_t> sourceRequest { 0 }, bandRequest { 0 }, fieldRequest { 0 }, deviceRequest { 0 };

    // Devices (PHONE, DESK, CAR): responses parsed at construction, filters and curves at the
    // current rate under deviceLock.
    std::array<std::optional<vandle::PlaceResponse>, 3> deviceResponses;
    std::array<std::optional<vandle::PlaceResponse::Filter>, 3> deviceFilters;
    std::array<vandle::PlaceResponse::Curve, 3> deviceCurves {};
    juce::CriticalSection deviceLock;
    std::array<std::atomic<float>, 3> deviceGains { 1.0f, 1.0f, 1.0f }; // loudness compensation

    // Flags and the listening state the audio thread publishes.
    std::atomic<bool> tonePending { false };
    std::atomic<bool> resetRequested { false };
    std::vector<float> toneResponse; // written only while tonePending is clear
    std::array<double, 240> toneMatch {}; // dB, what the tone filter was designed from
    std::atomic<int> heardSource { 0 }, heardBand { 0 }, heardField { 0 }, heardDevice { 0 };
    std::atomic<float> heardProgress { 0.0f };
    std::atomic<bool> playing { false };
    std::atomic<bool> live { false };
    std::atomic<double> lastBlockMs;

    // Comparison with the selected reference or the earlier mix, and TRY's filter. Message thread.
    using Compared = vandle::Compared;
    using Comparison = vandle::Comparison;
    /** What the mix is compared with now. */
    Compared against (const Reading& reading) const;
    /** How the mix differs from it; calls against with the same reading. */
    Comparison compare (const Reading& reading) const;
    /** Moves the MATCH trim of the comparison by stepDb, within +-12 dB. */
    void nudgeMatch (double stepDb);
    /** The reference bank's gain rule: a slot's song at the recent mix's loudness plus its trim. */
    float referenceGain (int slot, const Summary& summary) const;
    /** Sets the devices' loudness compensation from how the recent mix's loudness changes
        through each device's response. Message thread (the timer). */
    void followMixThroughDevices();

    // The state hand-over: a restore is kept pending for the timer, a save copies a tree.
    juce::CriticalSection stateLock;
    juce::ValueTree pendingState;
    juce::ValueTree publishedState;

private:
    void takePendingState();
    void publishSnapshot();
    void rereadAfterRateChange (double rate);
    void setPlaybackGains();
    float referenceGainFor (int slot, const Summary& summary, double mixLoudness) const;
    void renderPlace (const PlaceToHear& place, int64_t playPosition, int n, float& progress) noexcept; // audio thread

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VandleProcessor)
};

/** The sections, active part and trims saved in a "Reference" child of the plug-in state, with
    overlapping, empty and surplus sections dropped and every number kept in range. */
ReferenceParts partsFrom (const juce::ValueTree& child);
