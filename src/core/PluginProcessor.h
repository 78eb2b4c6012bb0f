#pragma once

#include "analysis/MixAnalyser.h"
#include "core/AudioHandoff.h"
#include "core/Comparison.h"
#include "core/ListenEngine.h"
#include "core/RequestWord.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <bitset>
#include <cstdint>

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

    MixAnalyser analyser;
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
    std::atomic<uint64_t> refPlay { 0 };
    std::atomic<uint64_t> placeRequest { 0 };
    uint64_t takenPlace = 0; // audio thread: the place word last taken
    std::atomic<int> generation { 0 }; // written by the audio thread every part
    std::atomic<bool> againstEarlier { false };
    std::atomic<float> earlierGain { 1.0f };
    std::atomic<int> refStart { 0 };
    std::atomic<bool> refLoop { true };
    std::atomic<uint64_t> sourceRequest { 0 }, bandRequest { 0 }, fieldRequest { 0 }, deviceRequest { 0 };

    // Flags and the listening state the audio thread publishes.
    std::atomic<bool> tonePending { false };
    std::atomic<bool> resetRequested { false };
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
    vandle::ToneCurve toneMatch {};  // dB, the difference TRY's current filter was designed from
    std::vector<float> toneResponse; // TRY's impulse; written only while tonePending is clear

    // The state hand-over: a restore is kept pending for the timer, a save copies a tree.
    juce::CriticalSection stateLock;
    juce::ValueTree pendingState;
    juce::ValueTree publishedState;

private:
    void takePendingState();
    void publishSnapshot();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VandleProcessor)
};
