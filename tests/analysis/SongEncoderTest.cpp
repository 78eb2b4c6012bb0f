#include "analysis/SongEncoder.h"

#include "support/Signals.h"

#include <juce_core/juce_core.h>

#include <ebur128.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>

namespace
{
using vandle::EncodedSong;

struct Codec
{
    const char* name;
    int codec;
};
constexpr Codec codecs[] = { { "Ogg Vorbis", EncodedSong::vorbis }, { "AAC", EncodedSong::aac }, { "Opus", EncodedSong::opus } };

// A stretch as the release side hands it over: interleaved, at the codec's rate, faded at its edges.
std::vector<float> fadedSine (double frequencyHz, int rateHz, int frames, double amplitude)
{
    std::vector<float> out (2 * (size_t) frames);
    for (int i = 0; i < frames; ++i)
        out[2 * (size_t) i] = out[2 * (size_t) i + 1]
            = (float) (amplitude * std::sin (2.0 * std::numbers::pi * frequencyHz * i / rateHz))
              * vandle::edgeFade (i, frames, rateHz);
    return out;
}

// Something like a master: a few tones over noise, with peaks between the samples.
std::vector<float> mixLike (int rateHz, int frames)
{
    const auto hiss = testing_support::noise (frames, 0.15f, 7);
    std::vector<float> out (2 * (size_t) frames);
    for (int i = 0; i < frames; ++i)
    {
        const double t = (double) i / rateHz;
        const double tones = 0.3 * std::sin (2 * std::numbers::pi * 110 * t) + 0.2 * std::sin (2 * std::numbers::pi * 1234.5 * t)
                           + 0.25 * std::sin (2 * std::numbers::pi * (rateHz / 4.0 + 7) * t + 0.7);
        const float fade = vandle::edgeFade (i, frames, rateHz);
        out[2 * (size_t) i] = (float) (tones + hiss.getSample (0, i)) * fade;
        out[2 * (size_t) i + 1] = (float) (0.8 * tones - hiss.getSample (1, i)) * fade;
    }
    return out;
}

double truePeakDb (const std::vector<float>& interleaved, int rateHz)
{
    auto* state = ebur128_init (2, (unsigned long) rateHz, EBUR128_MODE_TRUE_PEAK);
    ebur128_add_frames_float (state, interleaved.data(), interleaved.size() / 2);
    double left = 0, right = 0;
    ebur128_true_peak (state, 0, &left);
    ebur128_true_peak (state, 1, &right);
    ebur128_destroy (&state);
    return 20 * std::log10 (std::max (left, right));
}

// What the encoding removes from a stretch, against the stretch, in dB.
double lossDb (const std::vector<float>& original, const std::vector<float>& decoded)
{
    double signal = 0, loss = 0;
    for (size_t i = 0; i < original.size(); ++i)
    {
        signal += (double) original[i] * original[i];
        loss += ((double) original[i] - decoded[i]) * ((double) original[i] - decoded[i]);
    }
    return 10 * std::log10 (loss / signal);
}
} // namespace

TEST (SongEncoder, CleanSineComesBackWholeAndNearlyUntouched)
{
    for (const auto& c : codecs)
    {
        SCOPED_TRACE (c.name);
        const int rate = vandle::codecRateHz (c.codec);
        const int frames = 2 * rate + 123; // not a whole number of codec frames
        const auto pcm = fadedSine (1000.0, rate, frames, 0.5);

        const auto song = vandle::encodeSong (c.codec, pcm, nullptr);
        ASSERT_TRUE (song.has_value());
        EXPECT_EQ (song->codec, c.codec);
        EXPECT_EQ (song->frames, frames);
        const auto decoded = song->decode (nullptr);
        ASSERT_EQ (decoded.size(), pcm.size());

        // A misaligned decode (priming not removed, or removed twice) would leave a loss close
        // to the sine itself; the codecs at these rates keep a clean sine far below -30 dB.
        const double loss = lossDb (pcm, decoded);
        std::printf ("%s: loss %.1f dB below the sine\n", c.name, -loss);
        EXPECT_LT (loss, -30.0);
    }
}

// A master above full scale must reach the encoder unclipped: a clipped sine would come back
// near 0 dBTP, far below what a listener's player would reconstruct from an unclipped upload.
// (The AAC encoder distorts near and beyond full scale, so a loud stretch is encoded scaled down and
// its level restored after decoding.)
TEST (SongEncoder, MixAboveFullScaleIsNotClipped)
{
    for (const auto& c : codecs)
    {
        SCOPED_TRACE (c.name);
        const int rate = vandle::codecRateHz (c.codec);
        const double amplitude = 1.5; // +3.5 dBFS
        const auto pcm = fadedSine (997.0, rate, rate, amplitude);

        const auto song = vandle::encodeSong (c.codec, pcm, nullptr);
        ASSERT_TRUE (song.has_value());
        const auto decoded = song->decode (nullptr);
        ASSERT_EQ (decoded.size(), pcm.size());
        // The codecs keep a clean tone within a few tenths of a dB at these rates.
        EXPECT_NEAR (truePeakDb (decoded, rate), 20 * std::log10 (amplitude), 0.5);
        EXPECT_LT (lossDb (pcm, decoded), -30.0);
    }
}

TEST (SongEncoder, OpusPadsToWholeFramesPastTheLookahead)
{
    const auto song = vandle::encodeOpus (fadedSine (440.0, 48000, 960, 0.5), nullptr);
    ASSERT_TRUE (song.has_value());
    ASSERT_GT (song->priming, 0);
    EXPECT_EQ ((std::int64_t) song->packets.size(), (960 + song->priming) / 960 + 1);
    std::int64_t offset = 0;
    for (const auto& p : song->packets)
    {
        EXPECT_EQ (p.offset, offset);
        EXPECT_EQ (p.frames, 960u);
        offset += p.bytes;
    }
    EXPECT_EQ (offset, (std::int64_t) song->bytes.size());
}

TEST (SongEncoder, TinyOrMissingStretches)
{
    const std::vector<float> nothing, oneFrame { 0.5f, -0.5f };
    for (const auto& c : codecs)
    {
        SCOPED_TRACE (c.name);
        EXPECT_FALSE (vandle::encodeSong (c.codec, nothing, nullptr).has_value());

        const auto song = vandle::encodeSong (c.codec, oneFrame, nullptr);
        ASSERT_TRUE (song.has_value());
        EXPECT_EQ (song->decode (nullptr).size(), 2u);
    }
    EXPECT_FALSE (vandle::encodeSong (3, oneFrame, nullptr).has_value());
    EXPECT_FALSE (vandle::encodeSong (-1, oneFrame, nullptr).has_value());
}

TEST (SongEncoder, CancelGivesNoSong)
{
    // Four seconds: several blocks for every codec, even AAC's requests of 64 packets.
    const auto pcm = fadedSine (1000.0, 48000, 4 * 48000, 0.5);
    for (const auto& c : codecs)
    {
        for (const int cancelAt : { 1, 2, 3 })
        {
            SCOPED_TRACE (std::string (c.name) + ", cancelled at poll " + std::to_string (cancelAt));
            int polls = 0;
            EXPECT_FALSE (vandle::encodeSong (c.codec, pcm, [&] { return ++polls == cancelAt; }).has_value());
            EXPECT_EQ (polls, cancelAt);
        }
    }
}

TEST (SongEncoder, EdgeFadeWeights)
{
    struct Case { const char* name; std::int64_t frame, frames; int rate; float expected; };
    const Case cases[] = {
        { "a one-frame stretch is silenced", 0, 1, 48000, 0.0f },
        { "first frame of a long stretch", 0, 48000, 48000, 0.0f },
        { "halfway through a 10 ms fade in", 240, 48000, 48000, 0.5f },
        { "halfway through a 10 ms fade out", 48000 - 1 - 240, 48000, 48000, 0.5f },
        { "after the fade", 480, 48000, 48000, 1.0f },
        { "fade length at 44.1 kHz is 441 frames", 441, 48000, 44100, 1.0f },
        { "a 100-frame stretch fades over 50 frames", 25, 100, 48000, 0.5f },
        { "and never reaches full weight", 49, 100, 48000, 0.5f - 0.5f * std::cos (std::numbers::pi_v<float> * 49 / 50) },
        { "two frames: b = 1, first frame silenced", 0, 2, 48000, 0.0f },
        { "three frames: middle kept", 1, 3, 48000, 1.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_NEAR (vandle::edgeFade (c.frame, c.frames, c.rate), c.expected, 1e-6f);
    }
}

//==============================================================================
namespace
{
juce::String runProgram (const juce::StringArray& arguments, int& exitCode)
{
    juce::ChildProcess process;
    if (! process.start (arguments, juce::ChildProcess::wantStdErr | juce::ChildProcess::wantStdOut))
    {
        exitCode = -1;
        return "could not start " + arguments[0];
    }
    auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (120000);
    exitCode = (int) process.getExitCode();
    return output;
}

std::vector<float> readRawFloats (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    std::vector<float> out (block.getSize() / sizeof (float));
    std::memcpy (out.data(), block.getData(), out.size() * sizeof (float));
    return out;
}
} // namespace

// FFmpeg with the same libraries and settings (its libopus and libvorbis wrappers, its own AAC
// encoder) and libebur128 measuring both decodes give an independent figure for the true peak
// after encoding.
TEST (SongEncoderVersusFfmpegSlow, TruePeakAfterEncodingAgrees)
{
    int exitCode = 0;
    runProgram ({ "ffmpeg", "-version" }, exitCode);
    ASSERT_EQ (exitCode, 0) << "the ffmpeg program is needed (scripts/install-deps installs it)";

    const juce::TemporaryFile folderName;
    const auto folder = folderName.getFile();
    ASSERT_TRUE (folder.createDirectory());

    struct Case { Codec codec; const char* extension; juce::StringArray encoderArguments; };
    const Case cases[] = {
        { codecs[0], "ogg", { "-c:a", "libvorbis", "-q:a", "9" } }, // FFmpeg passes q / 10 to libvorbis
        { codecs[1], "m4a", { "-c:a", "aac", "-b:a", "256k", "-aac_coder", "twoloop" } },
        { codecs[2], "opus", { "-c:a", "libopus", "-b:a", "160k", "-vbr", "on", "-compression_level", "10", "-application", "audio" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.codec.name);
        const int rate = vandle::codecRateHz (c.codec.codec);
        const auto pcm = mixLike (rate, 6 * rate);

        const auto song = vandle::encodeSong (c.codec.codec, pcm, nullptr);
        ASSERT_TRUE (song.has_value());
        const auto ours = song->decode (nullptr);
        ASSERT_EQ (ours.size(), pcm.size());

        juce::AudioBuffer<float> buffer (2, (int) pcm.size() / 2);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            for (int ch = 0; ch < 2; ++ch)
                buffer.setSample (ch, i, pcm[2 * (size_t) i + (size_t) ch]);
        const auto wav = folder.getChildFile ("in.wav");
        const auto encoded = folder.getChildFile (juce::String ("out.") + c.extension);
        const auto raw = folder.getChildFile ("decoded.f32");
        ASSERT_TRUE (testing_support::writeWav (wav, buffer, rate, 32));

        juce::StringArray encode { "ffmpeg", "-y", "-v", "error", "-i", wav.getFullPathName() };
        encode.addArray (c.encoderArguments);
        encode.add (encoded.getFullPathName());
        auto output = runProgram (encode, exitCode);
        ASSERT_EQ (exitCode, 0) << output;
        output = runProgram ({ "ffmpeg", "-y", "-v", "error", "-i", encoded.getFullPathName(), "-f", "f32le", "-ac", "2",
                               "-ar", juce::String (rate), raw.getFullPathName() },
                             exitCode);
        ASSERT_EQ (exitCode, 0) << output;
        const auto theirs = readRawFloats (raw);
        ASSERT_GE (theirs.size(), pcm.size() - 2 * 2048); // containers may trim or pad the very end

        const double ourPeak = truePeakDb (ours, rate), theirPeak = truePeakDb (theirs, rate);
        std::printf ("%s: true peak of the source %.2f dBTP, after our encoding %.2f dBTP, after FFmpeg's %.2f dBTP "
                     "(difference %.2f dB)\n",
                     c.codec.name, truePeakDb (pcm, rate), ourPeak, theirPeak, ourPeak - theirPeak);
        EXPECT_NEAR (ourPeak, theirPeak, 0.5);
    }
    folder.deleteRecursively();
}
