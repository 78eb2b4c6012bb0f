#include "analysis/ReferenceSong.h"
#include "analysis/ReferenceBank.h"
#include "analysis/SongFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#if ! JUCE_WINDOWS
 #include <sys/stat.h>
#endif

using namespace song_files;

namespace
{
class ReferenceSongRead : public TempFolder
{
protected:
    vandle::SongRead read (const juce::File& f, double rate, const vandle::CancelTest& cancelled = {})
    {
        return vandle::readReferenceSong (f, bank.formats, rate, serial, cancelled);
    }

    ReferenceBank bank; // only for its list of formats
    std::atomic<uint64_t> serial { 0 };
};
} // namespace

// A sine read from WAV or FLAC at one rate and resampled to another keeps its level and its
// frequency, and the song has trunc(n x bank rate / file rate) frames.
TEST_F (ReferenceSongRead, KeepsLevelAndFrequencyAcrossRates)
{
    struct Case
    {
        const char* name;
        bool flac;
        double fileRate, bankRate;
    };
    const Case cases[] = {
        { "wav 44.1 to 48", false, 44100.0, 48000.0 },
        { "flac 96 to 48", true, 96000.0, 48000.0 },
        { "flac 44.1 to 96", true, 44100.0, 96000.0 },
        { "wav 48 to 44.1", false, 48000.0, 44100.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const int n = (int) (3.0 * c.fileRate);
        const auto source = testing_support::sine (1000.0, c.fileRate, n, 0.5f);
        const auto file = folder.getChildFile (c.flac ? "sine.flac" : "sine.wav");
        ASSERT_TRUE (c.flac ? writeFlac (file, source, c.fileRate, 24) : testing_support::writeWav (file, source, c.fileRate, 32));

        const auto result = read (file, c.bankRate);
        ASSERT_NE (result.song, nullptr);
        const auto& audio = result.song->audio;
        EXPECT_EQ (audio.getNumChannels(), 2);
        EXPECT_EQ (audio.getNumSamples(), (int) std::trunc (n * c.bankRate / c.fileRate));
        EXPECT_DOUBLE_EQ (result.song->seconds, 3.0);

        // The middle second, away from the interpolator's run-in and run-out.
        const int from = (int) c.bankRate, frames = (int) c.bankRate;
        for (int ch = 0; ch < 2; ++ch)
        {
            const float* x = audio.getReadPointer (ch, from);
            EXPECT_NEAR (upwardCrossings (x, frames), 1000, 1);
            // 0.5 peak is -9.03 dB RMS. The sinc's passband loss is taken out; 0.01 dB is its
            // remaining ripple and the counting of whole periods in one second.
            EXPECT_NEAR (rmsDb (x, frames), 20.0 * std::log10 (0.5 / std::sqrt (2.0)), 0.01);
        }
        EXPECT_NEAR (result.song->peak, 0.5f, 0.01f);
    }
}

TEST_F (ReferenceSongRead, AtTheBankRateTheSamplesAreKeptAsRead)
{
    const auto source = testing_support::noise (4801, 0.7f, 3);
    const auto result = read (wav ("same.wav", source, 48000.0), 48000.0);
    ASSERT_NE (result.song, nullptr);
    ASSERT_EQ (result.song->audio.getNumSamples(), 4801);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 4801; ++i)
            ASSERT_EQ (result.song->audio.getSample (ch, i), source.getSample (ch, i));
}

TEST_F (ReferenceSongRead, MonoFileFillsBothChannels)
{
    const auto mono = monoOf (testing_support::noise (9000, 0.5f, 7));
    const auto result = read (wav ("mono.wav", mono, 44100.0), 44100.0);
    ASSERT_NE (result.song, nullptr);
    for (int i = 0; i < 9000; ++i)
    {
        ASSERT_EQ (result.song->audio.getSample (0, i), mono.getSample (0, i));
        ASSERT_EQ (result.song->audio.getSample (1, i), mono.getSample (0, i));
    }
}

TEST_F (ReferenceSongRead, NonFiniteSamplesBecomeSilence)
{
    auto source = testing_support::sine (440.0, 48000.0, 4800, 0.5f);
    const int bad[] = { 0, 17, 2400, 4799 };
    for (int i : bad)
    {
        source.setSample (0, i, std::numeric_limits<float>::quiet_NaN());
        source.setSample (1, i, i % 2 == 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity());
    }
    const auto result = read (wav ("nan.wav", source, 48000.0), 48000.0);
    ASSERT_NE (result.song, nullptr);
    for (int i : bad)
    {
        EXPECT_EQ (result.song->audio.getSample (0, i), 0.0f);
        EXPECT_EQ (result.song->audio.getSample (1, i), 0.0f);
    }
    EXPECT_NEAR (result.song->peak, 0.5f, 1e-3f); // not infinity
}

// 601 seconds at a low rate keep the file small; the first 600 are read.
TEST_F (ReferenceSongRead, LongSongIsCutAt600Seconds)
{
    const double rate = 1000.0;
    const auto mono = monoOf (testing_support::sine (50.0, rate, 601 * 1000, 0.5f));
    const auto result = read (wav ("long.wav", mono, rate, 16), rate);
    ASSERT_NE (result.song, nullptr);
    EXPECT_DOUBLE_EQ (result.song->seconds, 600.0);
    EXPECT_EQ (result.song->audio.getNumSamples(), 600 * 1000);
}

TEST_F (ReferenceSongRead, OverviewHoldsColumnPeaksOverTheSongPeak)
{
    // First half at 0.25, second half at 0.5: the columns read 0.5 then 1 of the peak.
    juce::AudioBuffer<float> b (2, 8192);
    for (int i = 0; i < 8192; ++i)
    {
        b.setSample (0, i, i < 4096 ? 0.25f : -0.5f);
        b.setSample (1, i, 0.0f);
    }
    const auto result = read (wav ("steps.wav", b, 48000.0), 48000.0);
    ASSERT_NE (result.song, nullptr);
    const auto& overview = result.song->overview;
    ASSERT_EQ (overview.size(), 4096u);
    EXPECT_FLOAT_EQ (result.song->peak, 0.5f);
    EXPECT_FLOAT_EQ (overview.front(), 0.5f);
    EXPECT_FLOAT_EQ (overview[2047], 0.5f);
    EXPECT_FLOAT_EQ (overview[2048], 1.0f);
    EXPECT_FLOAT_EQ (overview.back(), 1.0f);
}

TEST_F (ReferenceSongRead, SerialsCountSongsRead)
{
    const auto f = wav ("s.wav", testing_support::noise (100), 48000.0);
    EXPECT_EQ (read (f, 48000.0).song->serial, 1u);
    EXPECT_EQ (read (f, 44100.0).song->serial, 2u);
    EXPECT_EQ (serial.load(), 2u);
}

// Missing: nothing at the path, or a folder. Unreadable: a file no format opens.
TEST_F (ReferenceSongRead, FailuresTellMissingFromUnreadable)
{
    auto text = folder.getChildFile ("notes.wav");
    ASSERT_TRUE (text.replaceWithText ("These are not samples.\n"));
    auto unknown = folder.getChildFile ("song.xyz");
    ASSERT_TRUE (unknown.replaceWithData ("RIFF", 4));
    auto empty = folder.getChildFile ("empty.wav");
    ASSERT_TRUE (testing_support::writeWav (empty, juce::AudioBuffer<float> (2, 0), 48000.0, 16));
    auto sub = folder.getChildFile ("folder.wav");
    ASSERT_TRUE (sub.createDirectory().wasOk());

    struct Case
    {
        const char* name;
        juce::File file;
        int problem;
    };
    const Case cases[] = {
        { "no path", juce::File(), 1 },
        { "deleted file", folder.getChildFile ("gone.wav"), 1 },
        { "folder", sub, 1 },
        { "text named .wav", text, 2 },
        { "no format for the extension", unknown, 2 },
        { "no samples", empty, 2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto result = read (c.file, 48000.0);
        EXPECT_EQ (result.song, nullptr);
        EXPECT_EQ (result.problem, c.problem);
    }
    EXPECT_EQ (serial.load(), 0u);
}

#if ! JUCE_WINDOWS
// A pipe from a saved path would block the reader for ever; it is refused as no song there.
TEST_F (ReferenceSongRead, PipeIsMissingNotAWait)
{
    const auto pipe = folder.getChildFile ("pipe.wav");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    const auto result = read (pipe, 48000.0);
    EXPECT_EQ (result.song, nullptr);
    EXPECT_EQ (result.problem, 1);
}
#endif

TEST_F (ReferenceSongRead, CancelledReadGivesNothing)
{
    const auto f = wav ("c.wav", testing_support::noise (200000), 44100.0);
    const auto result = read (f, 48000.0, [] { return true; });
    EXPECT_EQ (result.song, nullptr);
    EXPECT_EQ (result.problem, 0);
    EXPECT_EQ (serial.load(), 0u);
}
