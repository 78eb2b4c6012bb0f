#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace platform
{
/** Reads Ogg Opus files (".opus") as 48 kHz float, mono or stereo (more channels are mixed down
    to two). Reading only: createWriterFor gives nothing. A file that is damaged before its
    audio gives no reader; damage inside the audio fails the read. */
class OpusAudioFormat final : public juce::AudioFormat
{
public:
    OpusAudioFormat();

    juce::Array<int> getPossibleSampleRates() override { return { 48000 }; }
    juce::Array<int> getPossibleBitDepths() override { return { 32 }; }
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return true; }
    bool isCompressed() override { return true; }

    juce::AudioFormatReader* createReaderFor (juce::InputStream* stream, bool deleteStreamIfOpeningFails) override;
    juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int,
                                              const juce::StringPairArray&, int) override { return nullptr; }
};
} // namespace platform
