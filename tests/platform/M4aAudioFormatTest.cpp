#include "platform/M4aAudioFormat.h"
#include "ReaderFiles.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace
{
using namespace reader_files;

class M4aAudioFormatSlow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = testing_support::freshTempFolder ("tavrin-m4a");
        ASSERT_TRUE (folder.isDirectory());
    }
    void TearDown() override { folder.deleteRecursively(); }

    // Left a 1 kHz sine at amplitude 0.5, right one at 0.25 (so swapped channels show).
    juce::MemoryBlock aacOf (const char* extension, double rateHz, double seconds, int channels)
    {
        auto audio = testing_support::sine (1000.0, rateHz, (int) (rateHz * seconds), 0.5f);
        audio.applyGain (1, 0, audio.getNumSamples(), 0.5f);
        juce::AudioBuffer<float> used (channels, audio.getNumSamples());
        for (int c = 0; c < channels; ++c)
            used.copyFrom (c, 0, audio, c, 0, audio.getNumSamples());
        const auto file = folder.getChildFile ("song").withFileExtension (extension);
        juce::MemoryBlock bytes;
        // The index goes first, so a cut file keeps its header and loses audio.
        EXPECT_TRUE (encode (used, rateHz, { "-c:a", "aac", "-b:a", "192k", "-movflags", "+faststart" }, file));
        file.loadFileAsData (bytes);
        return bytes;
    }

    juce::File folder;
    platform::M4aAudioFormat format;
};

TEST_F (M4aAudioFormatSlow, ReadsLengthRateAndLevel)
{
    // The MP4 container states the length without the encoder's priming; raw ADTS has no length,
    // so its packets are counted: up to the priming frame plus the last frame's padding more.
    struct Case { const char* extension; double rateHz; int channels; double lengthSlackFrames; };
    for (const auto& c : { Case { ".m4a", 44100.0, 2, 0.0 }, Case { ".m4a", 48000.0, 1, 0.0 },
                           Case { ".aac", 44100.0, 2, 2048.0 } })
    {
        SCOPED_TRACE (juce::String (c.extension) + " " + juce::String (c.rateHz) + " Hz " + juce::String (c.channels));
        auto reader = readerOf (format, aacOf (c.extension, c.rateHz, 2.0, c.channels));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->sampleRate, c.rateHz);
        EXPECT_EQ ((int) reader->numChannels, c.channels);
        EXPECT_GE ((double) reader->lengthInSamples, 2.0 * c.rateHz);
        EXPECT_LE ((double) reader->lengthInSamples, 2.0 * c.rateHz + c.lengthSlackFrames);

        const auto audio = readAll (*reader);
        const int second = (int) c.rateHz;
        const double sineDb = 20.0 * std::log10 (0.5 / std::sqrt (2.0));
        // The middle second; AAC at 192 kb/s keeps a 1 kHz sine's level well within 0.3 dB.
        EXPECT_NEAR (rmsDb (audio.getReadPointer (0, second / 2), second), sineDb, 0.3);
        EXPECT_NEAR (rmsDb (audio.getReadPointer (1, second / 2), second), c.channels == 1 ? sineDb : sineDb - 6.02, 0.3);
    }
}

TEST_F (M4aAudioFormatSlow, ReadingFromAnywhereGivesTheSameSamples)
{
    auto reader = readerOf (format, aacOf (".m4a", 48000.0, 1.0, 2));
    ASSERT_NE (reader, nullptr);
    const auto whole = readAll (*reader);
    for (int start : { 30000, 1000 }) // later, then back to earlier: the decoding starts over
    {
        juce::AudioBuffer<float> part (2, 4000);
        ASSERT_TRUE (reader->read (&part, 0, 4000, start, true, true));
        for (int i = 0; i < 4000; i += 97)
            EXPECT_EQ (part.getSample (1, i), whole.getSample (1, start + i)) << start + i;
    }
}

// Offset of the first occurrence of a four-character box name, or -1.
int boxAt (const juce::MemoryBlock& bytes, const char* name)
{
    const auto* d = static_cast<const char*> (bytes.getData());
    for (size_t i = 0; i + 4 <= bytes.getSize(); ++i)
        if (std::memcmp (d + i, name, 4) == 0)
            return (int) i;
    return -1;
}

void putBigEndian (juce::MemoryBlock& bytes, int at, uint32_t value, int size)
{
    for (int k = 0; k < size; ++k)
        static_cast<uint8_t*> (bytes.getData())[at + k] = (uint8_t) (value >> (8 * (size - 1 - k)));
}

TEST_F (M4aAudioFormatSlow, BadHeadersAndDamageGiveNoReaderOrAFailedReadNeverACrash)
{
    const auto seed = aacOf (".m4a", 44100.0, 0.5, 2);
    juce::MemoryBlock wav;
    ASSERT_TRUE (testing_support::writeWav (folder.getChildFile ("x.wav"), testing_support::sine (440.0, 44100.0, 4410), 44100.0, 16));
    folder.getChildFile ("x.wav").loadFileAsData (wav);
    EXPECT_EQ (readerOf (format, juce::MemoryBlock()), nullptr);
    EXPECT_EQ (readerOf (format, wav), nullptr); // a WAV named .m4a is not ours to read

    // Header fields rewritten in place: the track's time scale and length (mdhd), the sample
    // entry's channel count and rate (mp4a). Each must give no reader or a reader in range.
    const int mdhd = boxAt (seed, "mdhd"), mp4a = boxAt (seed, "mp4a");
    ASSERT_GT (mdhd, 0);
    ASSERT_GT (mp4a, 0);
    struct Patch { const char* name; int at; uint32_t value; int size; };
    for (const auto& p : { Patch { "time scale 0", mdhd + 16, 0, 4 }, Patch { "time scale max", mdhd + 16, 0xffffffffu, 4 },
                           Patch { "length max", mdhd + 20, 0xffffffffu, 4 }, Patch { "length 0", mdhd + 20, 0, 4 },
                           Patch { "channels 0", mp4a + 20, 0, 2 }, Patch { "rate 0", mp4a + 28, 0, 4 },
                           Patch { "rate max", mp4a + 28, 0xffffffffu, 4 } })
    {
        SCOPED_TRACE (p.name);
        juce::MemoryBlock bytes (seed);
        putBigEndian (bytes, p.at, p.value, p.size);
        if (auto reader = readerOf (format, bytes))
        {
            EXPECT_TRUE (reader->sampleRate >= 1000.0 && reader->sampleRate <= 384000.0);
            EXPECT_TRUE (reader->numChannels == 1 || reader->numChannels == 2);
            EXPECT_LE (reader->lengthInSamples, (juce::int64) (reader->sampleRate * 7 * 24 * 3600));
            EXPECT_TRUE (readAsTheBankDoes (*reader));
        }
    }

    // Cut inside the audio: the container still states the whole length, so the read fails.
    if (auto cut = readerOf (format, juce::MemoryBlock (seed.getData(), seed.getSize() * 3 / 4)))
    {
        juce::AudioBuffer<float> all (2, (int) cut->lengthInSamples);
        EXPECT_FALSE (cut->read (&all, 0, all.getNumSamples(), 0, true, true));
    }
    mutateAndRead (format, seed, 400, 0x04a4, folder.getSiblingFile ("tavrin-m4a-crash.m4a"));
    mutateAndRead (format, aacOf (".aac", 44100.0, 0.5, 2), 200, 0x0ad7, folder.getSiblingFile ("tavrin-aac-crash.aac"));
}
} // namespace
