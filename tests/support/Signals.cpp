/*
 * Generates the signals that audio tests feed to the code under test, writes them to WAV files and
 * compares results bit for bit. The generators draw from a seed or from an engine the caller
 * passes in, so a failing run can be repeated.
 */
#include "support/Signals.h"

#include "dsp/Fft.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <random>

namespace testing_support
{
juce::AudioBuffer<float> sine (double frequencyHz, double rateHz, int frames, float amplitude)
{
    juce::AudioBuffer<float> b (2, frames);
    for (int i = 0; i < frames; ++i)
    {
        const auto v = (float) (amplitude * std::sin (juce::MathConstants<double>::twoPi * frequencyHz * i / rateHz));
        b.setSample (0, i, v);
        b.setSample (1, i, v);
    }
    return b;
}

// Channel 0 is filled completely before channel 1, so the two differ, and a new length changes
// channel 1 even with the same seed.
juce::AudioBuffer<float> noise (int frames, float amplitude, juce::int64 seed)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> b (2, frames);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < frames; ++i)
            b.setSample (c, i, amplitude * (random.nextFloat() * 2.0f - 1.0f));
    return b;
}

std::vector<float> pinkNoise (size_t frames, double rate, unsigned seed)
{
    std::mt19937 random (seed);
    std::normal_distribution<double> gauss;
    std::vector<std::complex<double>> x (frames);
    for (size_t k = 1; k < frames / 2; ++k)
    {
        const double f = (double) k * rate / (double) frames;
        // With 4800 frames at 48 kHz the bins are 10 Hz apart, so k = 2 to 2000 is kept and the
        // rest stays zero.
        if (f < 20.0 || f > 20000.0)
            continue;
        // Dividing the amplitude by sqrt(f) makes the power fall as 1/f.
        x[k] = std::complex<double> (gauss (random), gauss (random)) / std::sqrt (f);
        // The mirrored conjugate makes the transform's result real, which is why only real parts
        // are read below.
        x[frames - k] = std::conj (x[k]);
    }
    vandle::Fft (frames).transform (x.data());
    double peak = 0.0;
    for (auto& v : x)
        peak = std::max (peak, std::abs (v.real()));
    std::vector<float> out (frames);
    for (size_t i = 0; i < frames; ++i)
        out[i] = (float) (0.25 * x[i].real() / peak);
    return out;
}

bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& buffer, double rateHz, int bits)
{
    // An output stream on an existing file would append to it, so the old file goes first.
    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return false;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rateHz, (unsigned) buffer.getNumChannels(), bits, {}, 0));
    if (writer == nullptr)
        return false;
    // The writer owns the stream from here on; until it exists, the unique_ptr frees the stream on
    // the early return.
    stream.release();
    return writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}
std::vector<HardSignal> hardSignals (std::mt19937& random, int rarity)
{
    const auto pick = [&random, rarity] { return std::uniform_int_distribution<int> (0, rarity - 1) (random); };
    // A new distribution for each draw keeps no spare value back, so the result depends on the
    // engine's state alone.
    const auto normal = [&random] { return std::normal_distribution<float>() (random); };
    return {
        { "noise", [=] { return 0.3f * normal(); } },
        { "silence", [] { return 0.0f; } },
        { "denormals", [=] { return 1e-40f * normal(); } },
        { "near the float limit", [=] { return pick() < rarity / 2 ? 3e38f : -3e38f; } },
        { "non-finite now and then",
          [=] {
              const int p = pick();
              return p == 0 ? std::numeric_limits<float>::infinity()
                            : p == 1 ? std::numeric_limits<float>::quiet_NaN() : normal();
          } },
    };
}

bool sameBits (double a, double b) noexcept
{
    // memcmp tells 0.0 from -0.0, which == would call equal.
    return (std::isnan (a) && std::isnan (b)) || std::memcmp (&a, &b, sizeof a) == 0;
}

bool sameBits (float a, float b) noexcept
{
    return (std::isnan (a) && std::isnan (b)) || std::memcmp (&a, &b, sizeof a) == 0;
}
} // namespace testing_support
