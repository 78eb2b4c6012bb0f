#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace testing_support
{
/** A stereo sine of the given frequency and peak amplitude, the same on both channels. */
juce::AudioBuffer<float> sine (double frequencyHz, double rateHz, int frames, float amplitude = 0.5f);

/** Stereo white noise from a fixed seed, uniform in [-amplitude, amplitude]. */
juce::AudioBuffer<float> noise (int frames, float amplitude = 0.5f, juce::int64 seed = 1);

/** Writes a buffer as a WAV file with the given bits per sample (32 writes floats). */
bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& buffer, double rateHz, int bits);
} // namespace testing_support
