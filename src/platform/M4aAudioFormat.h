#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace platform
{
/** Reads AAC (and Apple Lossless) in an MP4/m4a container, and raw ADTS AAC, as float at the
    file's rate, mono or stereo (the first two channels of more). Reading only. A file no
    decoder accepts, or whose header gives a rate, channel count or length out of range, gives
    no reader; damage inside the audio fails the read. */
class M4aAudioFormat final : public juce::AudioFormat
{
public:
    M4aAudioFormat();

    juce::Array<int> getPossibleSampleRates() override;
    juce::Array<int> getPossibleBitDepths() override { return { 16, 24, 32 }; }
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return true; }
    bool isCompressed() override { return true; }

    juce::AudioFormatReader* createReaderFor (juce::InputStream* stream, bool deleteStreamIfOpeningFails) override;
    juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int,
                                              const juce::StringPairArray&, int) override { return nullptr; }
};
} // namespace platform
