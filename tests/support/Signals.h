#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>
#include <random>
#include <vector>

namespace testing_support
{
/** A stereo sine of the given frequency and peak amplitude, the same on both channels. */
juce::AudioBuffer<float> sine (double frequencyHz, double rateHz, int frames, float amplitude = 0.5f);

/** Stereo white noise from a fixed seed, uniform in [-amplitude, amplitude]. */
juce::AudioBuffer<float> noise (int frames, float amplitude = 0.5f, juce::int64 seed = 1);

/** Pink noise with its density falling as 1/f from 20 Hz to 20 kHz and nothing outside, peaking
    at 0.25; periodic, so a second pass through a filter is its steady state. */
std::vector<float> pinkNoise (size_t frames, double rateHz, unsigned seed);

/** A sample source that finds the corners of a float kernel. */
struct HardSignal
{
    const char* name;
    std::function<float()> next;
};

/** Noise, silence, denormals, values near the float limit of either sign, and noise with one
    sample in `rarity` infinite and one NaN; all drawn from `random`, which must outlive them. */
std::vector<HardSignal> hardSignals (std::mt19937& random, int rarity);

/** Equal bit for bit, except that any NaN equals any NaN: the sign of a NaN may differ between
    two computations that round alike, as the compiler may swap a product's operands. */
bool sameBits (double a, double b) noexcept;
bool sameBits (float a, float b) noexcept;

/** Writes a buffer as a WAV file with the given bits per sample (32 writes floats). */
bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& buffer, double rateHz, int bits);
} // namespace testing_support
