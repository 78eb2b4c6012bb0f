#pragma once

#include "support/Signals.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>

// Compressed song files made by the ffmpeg program, and the checks every platform reader shares.
namespace reader_files
{
/** Encodes a buffer with ffmpeg (arguments between input and output, e.g. -c:a libopus). */
inline bool encode (const juce::AudioBuffer<float>& audio, double rateHz, const juce::StringArray& codec,
                    const juce::File& out)
{
    const auto wav = out.withFileExtension ("source.wav");
    if (! testing_support::writeWav (wav, audio, rateHz, 24))
        return false;
    juce::StringArray args { "ffmpeg", "-y", "-v", "error", "-i", wav.getFullPathName() };
    args.addArray (codec);
    args.add (out.getFullPathName());
    juce::ChildProcess child;
    if (! child.start (args, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return false;
    const auto log = child.readAllProcessOutput();
    child.waitForProcessToFinish (60000);
    wav.deleteFile();
    return child.getExitCode() == 0 && out.existsAsFile();
}

inline std::unique_ptr<juce::AudioFormatReader> readerOf (juce::AudioFormat& format, const juce::MemoryBlock& bytes)
{
    return std::unique_ptr<juce::AudioFormatReader> (
        format.createReaderFor (new juce::MemoryInputStream (bytes, true), true));
}

inline double rmsDb (const float* x, int frames)
{
    double sum = 0.0;
    for (int i = 0; i < frames; ++i)
        sum += (double) x[i] * x[i];
    return 10.0 * std::log10 (sum / frames);
}

/** Reads a reader's stated length as the bank would (at most 600 s, in blocks) and stops at the
    first failed read; returns false if a sample came out non-finite. (Damaged audio may decode
    loud, far past full scale: that is what the file holds, not a fault of the reader.) */
inline bool readAsTheBankDoes (juce::AudioFormatReader& reader)
{
    const auto frames = std::min<juce::int64> (reader.lengthInSamples, (juce::int64) (reader.sampleRate * 600.0));
    juce::AudioBuffer<float> block (2, 8192);
    for (juce::int64 at = 0; at < frames; at += block.getNumSamples())
    {
        const int n = (int) std::min<juce::int64> (block.getNumSamples(), frames - at);
        if (! reader.read (&block, 0, n, at, true, true))
            return true;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                if (! std::isfinite (block.getSample (c, i)))
                    return false;
    }
    return true;
}

/** A deterministic stand-in for a fuzzer: mutations of a small seed file (truncations, flipped
    bits, overwritten runs, bytes repeated), each opened and read through the format. A crash
    ends the test binary, so the failing input is written to `keep` first and deleted after it
    passed: a file left there after a crash is the regression case to add to the corpus. Reads
    must stay finite and each input must finish within a few seconds (no hang). `reseal` mends a
    container's checksums after the mutation, so that the damage reaches the decoder. */
inline void mutateAndRead (juce::AudioFormat& format, const juce::MemoryBlock& seed, int mutations,
                           juce::int64 randomSeed, const juce::File& keep,
                           const std::function<void (juce::MemoryBlock&)>& reseal = {})
{
    juce::Random random (randomSeed);
    int readers = 0;
    for (int m = 0; m < mutations; ++m)
    {
        juce::MemoryBlock bytes (seed);
        auto* data = static_cast<uint8_t*> (bytes.getData());
        const int size = (int) bytes.getSize();
        switch (m % 4)
        {
            case 0: bytes.setSize ((size_t) random.nextInt (size)); break;
            case 1:
                for (int k = 1 + random.nextInt (8); k > 0; --k)
                    data[random.nextInt (size)] ^= (uint8_t) (1 << random.nextInt (8));
                break;
            case 2:
            {
                const int at = random.nextInt (size), run = std::min (size - at, 1 + random.nextInt (16));
                const uint8_t value = (uint8_t) (random.nextBool() ? 0xff : random.nextInt (256));
                std::memset (data + at, value, (size_t) run);
                break;
            }
            default:
            {
                const int at = random.nextInt (size), run = std::min (size - at, 1 + random.nextInt (64));
                juce::MemoryBlock longer (data, (size_t) at + (size_t) run);
                longer.append (data + at, (size_t) (size - at));
                bytes = longer;
                break;
            }
        }
        if (reseal)
            reseal (bytes);
        keep.replaceWithData (bytes.getData(), bytes.getSize());
        SCOPED_TRACE ("mutation " + std::to_string (m));
        const auto started = std::chrono::steady_clock::now();
        if (auto reader = readerOf (format, bytes))
        {
            ++readers;
            EXPECT_TRUE (std::isfinite (reader->sampleRate) && reader->sampleRate >= 1000.0 && reader->sampleRate <= 384000.0);
            EXPECT_TRUE (reader->numChannels == 1 || reader->numChannels == 2);
            EXPECT_TRUE (readAsTheBankDoes (*reader));
        }
        EXPECT_LT (std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count(), 5.0);
    }
    keep.deleteFile();
    // Most mutations leave a readable file: the loop really exercised the decoding, not just the header.
    EXPECT_GT (readers, mutations / 4);
}

/** Reads a whole file through a format into a two-channel buffer. */
inline juce::AudioBuffer<float> readAll (juce::AudioFormatReader& reader)
{
    juce::AudioBuffer<float> out (2, (int) reader.lengthInSamples);
    EXPECT_TRUE (reader.read (&out, 0, out.getNumSamples(), 0, true, true));
    return out;
}
} // namespace reader_files
