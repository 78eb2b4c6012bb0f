#pragma once

#include "analysis/MixAnalyser.h"
#include "analysis/ReferenceBank.h"
#include "analysis/ReleaseEncoder.h"
#include "analysis/SongSource.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <optional>

namespace host
{
/** How the host plays a song through a processor. */
struct PlayOptions
{
    int blockSize = 512;
    double rate = 0.0;      // 0: the song's own rate
    bool realtime = false;  // false: an offline bounce, as fast as it goes
    bool bypass = false;
};

struct PlayResult
{
    juce::int64 frames = 0;     // frames played: where the song's audio ended
    bool endedEarly = false;    // the audio ended before the length the file states
    int blocks = 0;
    double wallSeconds = 0.0;
};

/** Opens a song for playing with the checks and decoders of the reference songs, so a file is
    played only as far as it truly decodes: a reader that reads it from the start to the end,
    once, and whose read fails (after the frames it had) where the audio ends early. Null, with
    the reason in `error`, when the file cannot be read as a song. */
std::unique_ptr<juce::AudioFormatReader> openSong (const juce::File& file, juce::String& error);

/** Whether the song file stores floating-point samples (a reader from openSong hands out float
    whatever the file holds). */
bool storesFloatingPoint (const juce::AudioFormatReader& reader);

/** A play head that reports what the host is doing: playing or stopped, the song position of
    the block, and no tempo. */
class HostPlayHead final : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override;

    bool isPlaying = false;
    juce::int64 positionSamples = 0;
    double rate = 44100.0;
};

/** Plays every frame of the reader (up to where a reader from openSong says its audio ended) through the processor in host-sized blocks on a thread of
    its own, as a host's audio thread would, while the calling (message) thread keeps its
    message loop running. After the song one stopped block of silence tells the processor the
    transport stopped. Each output block goes to the sink when one is given. While the song
    plays, the message thread calls onMessageThread (when given) after each turn of its loop
    with the song position the audio thread has played up to, in frames. */
PlayResult play (juce::AudioProcessor& processor, juce::AudioFormatReader& reader, const PlayOptions& options,
                 const std::function<void (const juce::AudioBuffer<float>&, int numFrames)>& sink,
                 const std::function<void (juce::int64 playedFrames)>& onMessageThread = {});

/** Waits until the analyser has measured everything the processor gave it (at most 60 s). */
void drain (MixAnalyser& analyser);

/** Waits (at most 10 minutes), running the message loop, until the bank knows its rate and every
    wanted slot is measured or has failed; false when it did not get there. */
bool waitForReferences (ReferenceBank& bank);

/** Waits (at most 10 minutes) until the encoder has published every platform's result for the
    mix of this generation; nothing when it did not. */
std::optional<release::Encoder::Results> waitForRelease (release::Encoder& encoder, uint64_t generation);

/** Asks for a preview and waits (at most 10 minutes) until it is made or cannot be. */
release::Hearing waitForPreview (release::Encoder& encoder, release::Encoder::Wish wish);

/** Sets the processor's bypass parameter (its own, else one named "Bypass"); false when it has none. */
bool setBypass (juce::AudioProcessor& processor, bool on);

/** Loads a built plug-in (an .lv2 bundle or a .vst3) through the framework's hosting. */
std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const juce::File& path, double rate, int blockSize,
                                                       juce::String& error);
} // namespace host
