#pragma once

#include "support/TempFolder.h"
#include "support/Signals.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>

// Song files on disk for the reference tests, in a folder that is removed afterwards.
namespace song_files
{
/** Writes a buffer as a FLAC file (16 or 24 bits). */
inline bool writeFlac (const juce::File& file, const juce::AudioBuffer<float>& buffer, double rateHz, int bits)
{
    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return false;
    juce::FlacAudioFormat flac;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        flac.createWriterFor (stream.get(), rateHz, (unsigned) buffer.getNumChannels(), bits, {}, 5));
    if (writer == nullptr)
        return false;
    stream.release();
    return writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

/** One channel of a buffer as a mono buffer. */
inline juce::AudioBuffer<float> monoOf (const juce::AudioBuffer<float>& b)
{
    juce::AudioBuffer<float> m (1, b.getNumSamples());
    m.copyFrom (0, 0, b, 0, 0, b.getNumSamples());
    return m;
}

/** Upward zero crossings of a stretch: a sine of f Hz gives f per second. */
inline int upwardCrossings (const float* x, int frames)
{
    int n = 0;
    for (int i = 1; i < frames; ++i)
        n += (x[i - 1] < 0.0f && x[i] >= 0.0f) ? 1 : 0;
    return n;
}

inline double rmsDb (const float* x, int frames)
{
    double sum = 0.0;
    for (int i = 0; i < frames; ++i)
        sum += (double) x[i] * x[i];
    return 10.0 * std::log10 (sum / frames);
}

class TempFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = testing_support::freshTempFolder ("tavrin-songs");
        ASSERT_TRUE (folder.isDirectory());
    }
    void TearDown() override { folder.deleteRecursively(); }

    juce::File wav (const juce::String& name, const juce::AudioBuffer<float>& b, double rate, int bits = 32)
    {
        auto f = folder.getChildFile (name);
        EXPECT_TRUE (testing_support::writeWav (f, b, rate, bits));
        return f;
    }

    juce::File folder;
};
} // namespace song_files
