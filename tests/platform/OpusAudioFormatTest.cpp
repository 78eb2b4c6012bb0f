#include "platform/OpusAudioFormat.h"
#include "ReaderFiles.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace
{
using namespace reader_files;

// Recomputes every Ogg page's checksum (CRC-32, polynomial 0x04c11db7, unreflected, over the
// page with its checksum field zeroed), so that a mutated page is passed on to the decoder
// instead of being dropped by the container.
void resealOggPages (juce::MemoryBlock& bytes)
{
    auto* d = static_cast<uint8_t*> (bytes.getData());
    const size_t size = bytes.getSize();
    for (size_t at = 0; at + 27 <= size;)
    {
        if (std::memcmp (d + at, "OggS", 4) != 0)
        {
            ++at;
            continue;
        }
        const size_t segments = d[at + 26];
        if (at + 27 + segments > size)
            return;
        size_t length = 27 + segments;
        for (size_t s = 0; s < segments; ++s)
            length += d[at + 27 + s];
        if (at + length > size)
            return;
        std::memset (d + at + 22, 0, 4);
        uint32_t crc = 0;
        for (size_t i = 0; i < length; ++i)
        {
            crc ^= (uint32_t) d[at + i] << 24;
            for (int b = 0; b < 8; ++b)
                crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04c11db7u : crc << 1;
        }
        for (int k = 0; k < 4; ++k)
            d[at + 22 + (size_t) k] = (uint8_t) (crc >> (8 * k));
        at += length;
    }
}

class OpusAudioFormatSlow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = testing_support::freshTempFolder ("tavrin-opus");
        ASSERT_TRUE (folder.isDirectory());
    }
    void TearDown() override { folder.deleteRecursively(); }

    // Left a 1 kHz sine at amplitude 0.5, right one at 0.25 (so swapped channels show).
    juce::MemoryBlock opusOf (double rateHz, double seconds, int channels)
    {
        auto audio = testing_support::sine (1000.0, rateHz, (int) (rateHz * seconds), 0.5f);
        audio.applyGain (1, 0, audio.getNumSamples(), 0.5f);
        juce::AudioBuffer<float> used (channels, audio.getNumSamples());
        for (int c = 0; c < channels; ++c)
            used.copyFrom (c, 0, audio, c, 0, audio.getNumSamples());
        const auto file = folder.getChildFile ("song.opus");
        juce::MemoryBlock bytes;
        EXPECT_TRUE (encode (used, rateHz, { "-c:a", "libopus", "-b:a", "160k" }, file));
        file.loadFileAsData (bytes);
        return bytes;
    }

    juce::File folder;
    platform::OpusAudioFormat format;
};

TEST_F (OpusAudioFormatSlow, ReadsLengthRateAndLevelAt48kHz)
{
    struct Case { const char* name; double rateHz; int channels; };
    for (const auto& c : { Case { "stereo 48 kHz", 48000.0, 2 }, Case { "stereo 44.1 kHz", 44100.0, 2 }, Case { "mono", 48000.0, 1 } })
    {
        SCOPED_TRACE (c.name);
        auto reader = readerOf (format, opusOf (c.rateHz, 2.0, c.channels));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->sampleRate, 48000.0); // Opus always decodes at 48 kHz
        EXPECT_EQ ((int) reader->numChannels, c.channels);
        // The stream's end trimming gives back the encoded length, up to the resampling of 44.1 kHz.
        EXPECT_NEAR ((double) reader->lengthInSamples, 96000.0, c.rateHz == 48000.0 ? 0.0 : 48.0);

        const auto audio = readAll (*reader);
        // The middle second, away from the encoder's start-up; a 1 kHz sine at 160 kb/s keeps
        // its level well within 0.3 dB.
        const float* left = audio.getReadPointer (0, 48000 / 2);
        const float* right = audio.getReadPointer (1, 48000 / 2);
        const double sineDb = 20.0 * std::log10 (0.5 / std::sqrt (2.0));
        EXPECT_NEAR (rmsDb (left, 48000), sineDb, 0.3);
        EXPECT_NEAR (rmsDb (right, 48000), c.channels == 1 ? sineDb : sineDb - 6.02, 0.3);
    }
}

TEST_F (OpusAudioFormatSlow, ReadingFromAnywhereGivesTheSameSamples)
{
    auto reader = readerOf (format, opusOf (48000.0, 1.0, 2));
    ASSERT_NE (reader, nullptr);
    const auto whole = readAll (*reader);
    // Later, then earlier than where the last read ended: both need a seek in the stream. The
    // decoder restarts a little before the target, so it comes close to, not exactly into, the
    // state of a decoding from the start. Once settled, the samples match the whole read at the
    // same frame far better than one frame to either side: the seek lands on the frame.
    for (int start : { 30000, 1000 })
    {
        SCOPED_TRACE (start);
        juce::AudioBuffer<float> part (2, 4000);
        ASSERT_TRUE (reader->read (&part, 0, 4000, start, true, true));
        auto differenceDb = [&] (int lag) {
            juce::AudioBuffer<float> d (1, 2000);
            d.copyFrom (0, 0, part, 0, 2000, 2000);
            d.addFrom (0, 0, whole, 0, start + 2000 + lag, 2000, -1.0f);
            return rmsDb (d.getReadPointer (0), 2000);
        };
        EXPECT_LT (differenceDb (0), std::min (differenceDb (-1), differenceDb (1)) - 10.0);
        EXPECT_LT (differenceDb (0), -40.0); // against a -9 dB sine
    }
}

TEST_F (OpusAudioFormatSlow, DamagedFilesGiveNoReaderOrAFailedReadNeverACrash)
{
    const auto seed = opusOf (48000.0, 0.5, 2);
    juce::MemoryBlock wav;
    ASSERT_TRUE (testing_support::writeWav (folder.getChildFile ("x.wav"), testing_support::sine (440.0, 48000.0, 4800), 48000.0, 16));
    folder.getChildFile ("x.wav").loadFileAsData (wav);
    EXPECT_EQ (readerOf (format, juce::MemoryBlock()), nullptr);
    EXPECT_EQ (readerOf (format, wav), nullptr); // a WAV named .opus

    // A file cut inside its last page has lost the page that states the length: no reader.
    EXPECT_EQ (readerOf (format, juce::MemoryBlock (seed.getData(), seed.getSize() - 200)), nullptr);
    mutateAndRead (format, seed, 400, 0x0b05, folder.getSiblingFile ("tavrin-opus-crash.opus"), resealOggPages);
}
} // namespace
