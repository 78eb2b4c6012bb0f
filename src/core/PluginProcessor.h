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
#include "core/ListeningState.h"
#include "core/PlaceResponse.h"
#include "core/PlaceToHear.h"
#include "core/ViewSettings.h"
#include "dsp/RequestWord.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace vandle
{
struct Problem; // a finding of the song check; the window's side defines it and this name
}

/** The plug-in object: one per instance. It owns the engine, the listening state, the hand-offs,
    the saved settings and the plug-in state. The editor and the panels hold a reference to it:
    they ask for listening through its functions, read what the audio thread publishes through
    its accessors and keep their own settings in `view`; it never calls the editor. */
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
    static constexpr auto viewIds = ViewSettings::viewIds;
    static constexpr auto hiddenNames = ViewSettings::hiddenNames;

    /** One part of a host block, at most the prepared size: takes the hand-offs, steps the
        listening state, lets the engine play, writes the analysis ring and publishes. */
    void processPart (float* left, float* right, int numFrames, vandle::TransportState transport, bool bypassed) noexcept; // audio thread

    // Listening control (message thread). The audio thread decides when a request takes effect
    // and publishes what it plays; the interface shows that, not the click.

    /** Asks to hear the mix (0), the mix with the comparison's tone (1) or the comparison (2). */
    void listenTo (vandle::Source source);
    /** Asks to hear one band, one field or through one device; the audio thread decides. */
    void listenTo (vandle::Band band) noexcept { listening.ask (band); }
    void listenTo (vandle::Field field) noexcept { listening.ask (field); }
    void listenTo (vandle::Device device) noexcept { listening.ask (device); }
    /** Turns listening off: no place or preview, and the plain mix, full band and stereo. */
    void stopListening();
    /** Asks to play the reference while the host is stopped, or stops asking. */
    void playReference (bool on) noexcept { listening.playReference (on); }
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
    /** The same for given choices (a device is not named), with the current comparison. */
    juce::String listeningNameOf (int source, int band, int field) const;

    // What the audio thread last published: the choices as vandle::Source, Band, Field and
    // Device values, the comparison's progress 0..1, and the host's transport.
    int heardSource() const noexcept { return listening.heardSource(); }
    int heardBand() const noexcept { return listening.heardBand(); }
    int heardField() const noexcept { return listening.heardField(); }
    int heardDevice() const noexcept { return listening.heardDevice(); }
    float heardProgress() const noexcept { return listening.heardProgress(); }
    bool playing() const noexcept { return listening.playing(); }
    bool live() const noexcept { return listening.live(); }
    /** The listening generation the audio thread last published. */
    int generation() const noexcept { return listening.generation(); }
    /** The request words and the reference start mode and loop, for callers that post their
        own words; the audio thread takes them at its next part. Any thread. */
    vandle::ListeningState& listeningState() noexcept { return listening; }
    const vandle::ListeningState& listeningState() const noexcept { return listening; }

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

    // Settings (message thread): the editor's, saved with the state, and two that are not saved.
    ViewSettings view;
    double earlierTrim = 0.0;
    int stateRevision = 0; // restored states applied so far

    /** The audio thread's listening engine, for reading; only the audio thread changes it. */
    const vandle::ListenEngine& listenEngine() const noexcept { return engine; }

    // Comparison and places.
    std::shared_ptr<EarlierMix const> earlier; // the remembered earlier mix (message thread)
    AudioHandoff<EarlierMix const> earlierHandoff;
    AudioHandoff<vandle::CursorRequest const> cursorHandoff;
    uint64_t cursorSerial = 0;
    AudioHandoff<PlaceToHear const> placeHandoff;
    juce::String placeName; // the place or preview last asked for
    // A platform preview asked for and the one playing; emptied whenever listening moves on.
    std::optional<release::Encoder::Wish> releaseWanted, releaseHeard;
    std::atomic<bool> againstEarlier { false };
    std::atomic<float> earlierGain { 1.0f };

    // Devices (PHONE, DESK, CAR): responses parsed at construction, filters and curves at the
    // current rate under deviceLock.
    std::array<std::optional<vandle::PlaceResponse>, 3> deviceResponses;
    std::array<std::optional<vandle::PlaceResponse::Filter>, 3> deviceFilters;
    std::array<vandle::PlaceResponse::Curve, 3> deviceCurves {};
    juce::CriticalSection deviceLock;
    std::array<std::atomic<float>, 3> deviceGains { 1.0f, 1.0f, 1.0f }; // loudness compensation

    std::array<double, vandle::displayBands> toneMatch {}; // dB, what the tone filter was designed from
    /** When the audio thread last ran a block (the millisecond counter); the processor's start
        before the first. */
    double lastBlockAt() const noexcept { return lastBlockMs.load(); }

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

private:
    friend struct ProcessorTestAccess; // tests set the audio side's state through it

    vandle::ListenEngine engine;       // audio thread
    std::atomic<double> lastBlockMs;       // written by the audio thread

    void takePendingState();
    void publishSnapshot();
    void rereadAfterRateChange (double rate);
    void setPlaybackGains();
    float referenceGainFor (int slot, const Summary& summary, double mixLoudness) const;
    void renderPlace (const PlaceToHear& place, int64_t playPosition, int n, float& progress) noexcept; // audio thread
    /** Takes the comparison hand-offs of a part and renders a place or the earlier mix into
        sourceBuffer; fills what the engine reads and the progress of a rendered one. */
    vandle::ComparisonOffer takeComparison (bool placeAsked, int64_t playPosition, int n,
                                            vandle::ListenEngine::ComparisonSource& c, float& progress) noexcept; // audio thread

    vandle::ListeningState listening;
    // Scratch storage of the audio path, sized in prepareToPlay only.
    juce::AudioBuffer<float> mixCopy { 2, 0 }, heardBuffer { 2, 0 }, sourceBuffer { 2, 0 };
    EarlierReader earlierReader; // audio thread
    EarlierReader placeReader;   // audio thread
    const PlaceToHear* lastPlace = nullptr; // audio thread: the place of the previous part
    int placeSerial = 0;         // message thread
    int releaseGeneration = 0;   // message thread: the generation a preview was wished in
    // The tone filter's hand-over.
    std::atomic<bool> tonePending { false };
    std::vector<float> toneResponse; // written only while tonePending is clear

    // The state hand-over: a restore is kept pending for the timer, a save copies a tree.
    juce::CriticalSection stateLock;
    juce::ValueTree pendingState;
    juce::ValueTree publishedState;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VandleProcessor)
};

/** The sections, active part and trims saved in a "Reference" child of the plug-in state, with
    overlapping, empty and surplus sections dropped and every number kept in range. */
ReferenceParts partsFrom (const juce::ValueTree& child);
