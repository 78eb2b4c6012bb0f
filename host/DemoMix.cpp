#include "DemoMix.h"
#include "HostFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace host
{
bool writeDemoMix (const juce::File& file)
{
    constexpr double rate = 48000.0;
    constexpr int seconds = 30;
    const int frames = (int) rate * seconds;
    juce::AudioBuffer<float> mix (2, frames);
    mix.clear();

    juce::Random random (1234);
    const double twoPi = juce::MathConstants<double>::twoPi;
    const double beat = 60.0 / 120.0;
    const double roots[] = { 55.0, 43.65, 49.0, 41.2 }; // A, F, G, E: one bar each

    for (int i = 0; i < frames; ++i)
    {
        const double t = i / rate;
        const double inBeat = std::fmod (t, beat);
        const double root = roots[(int) (t / (4 * beat)) % 4];

        // Kick: a falling sine with a fast decay on every beat.
        const double kick = 0.6 * std::exp (-inBeat * 18.0) * std::sin (twoPi * (50.0 * inBeat + 60.0 * (1.0 - std::exp (-inBeat * 30.0)) / 30.0));
        const double bass = 0.25 * std::sin (twoPi * root * t) * (0.6 + 0.4 * std::exp (-inBeat * 4.0));
        // Pad: three detuned voices per side make the stereo image wide.
        double padL = 0.0, padR = 0.0;
        for (double ratio : { 4.0, 5.04, 6.0 })
        {
            padL += 0.05 * std::sin (twoPi * root * ratio * 1.002 * t);
            padR += 0.05 * std::sin (twoPi * root * ratio * 0.998 * t + 0.7);
        }
        // Hats on the off-beats, leaning right.
        const double off = std::fmod (t + beat / 2, beat);
        const double hat = 0.08 * std::exp (-off * 60.0) * (random.nextDouble() * 2.0 - 1.0);
        // The last eight seconds are pushed louder, as a chorus would be.
        const double lift = t > 22.0 ? 1.6 : 1.0;

        mix.setSample (0, i, (float) (lift * (kick + bass + padL + 0.6 * hat)));
        mix.setSample (1, i, (float) (lift * (kick + bass + padR + 1.0 * hat)));
    }

    WholeFile whole (file);
    {
        auto stream = whole.file().createOutputStream();
        if (stream == nullptr)
            return false;
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 2, 24, {}, 0));
        if (writer == nullptr)
            return false;
        stream.release();
        if (! writer->writeFromAudioSampleBuffer (mix, 0, frames))
            return false;
    }
    return wavHolds (whole.file(), frames) && whole.keep();
}
} // namespace host
