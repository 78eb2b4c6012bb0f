#include "analysis/ReferenceSong.h"
#include "analysis/ReferenceBank.h"
#include "analysis/SongFiles.h"
#include "platform/M4aAudioFormat.h"
#include "platform/OpusAudioFormat.h"

#include <gtest/gtest.h>

#include <ebur128.h>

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

    static std::vector<std::unique_ptr<juce::AudioFormat>> platformReaders()
    {
        std::vector<std::unique_ptr<juce::AudioFormat>> readers;
        readers.push_back (std::make_unique<platform::OpusAudioFormat>());
        readers.push_back (std::make_unique<platform::M4aAudioFormat>());
        return readers;
    }

    ReferenceBank bank { platformReaders() }; // only for its list of formats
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
        { "flac 88.2 to 48", true, 88200.0, 48000.0 },
        { "wav 96 to 44.1", false, 96000.0, 44100.0 },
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

        // The middle second, away from the filter's run-in and run-out.
        const int from = (int) c.bankRate, frames = (int) c.bankRate;
        for (int ch = 0; ch < 2; ++ch)
        {
            const float* x = audio.getReadPointer (ch, from);
            EXPECT_NEAR (upwardCrossings (x, frames), 1000, 1);
            // 0.5 peak is -9.03 dB RMS. The resampler has unit gain in its passband; 0.01 dB is
            // its ripple and the counting of whole periods in one second.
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

// 601 seconds at the lowest rate keep the file small; the first 600 are read.
TEST_F (ReferenceSongRead, LongSongIsCutAt600Seconds)
{
    const double rate = 8000.0;
    const auto mono = monoOf (testing_support::sine (50.0, rate, 601 * 8000, 0.5f));
    const auto result = read (wav ("long.wav", mono, rate, 16), rate);
    ASSERT_NE (result.song, nullptr);
    EXPECT_DOUBLE_EQ (result.song->seconds, 600.0);
    EXPECT_EQ (result.song->audio.getNumSamples(), 600 * 8000);
}

// Everything above the bank's Nyquist frequency is filtered out before decimating: a tone that
// no one hears at 96 kHz must not fold back into the audible band and be measured.
TEST_F (ReferenceSongRead, InaudibleToneDoesNotFoldBack)
{
    // Faded in and out over 50 ms: an abrupt start or end is a click, whose energy is audible.
    auto tone = testing_support::sine (30000.0, 96000.0, 3 * 96000, 0.5f);
    for (int ch = 0; ch < 2; ++ch)
    {
        tone.applyGainRamp (ch, 0, 4800, 0.0f, 1.0f);
        tone.applyGainRamp (ch, tone.getNumSamples() - 4800, 4800, 1.0f, 0.0f);
    }
    const auto file = wav ("ultrasonic.wav", tone, 96000.0);
    for (const double bankRate : { 48000.0, 44100.0 })
    {
        SCOPED_TRACE (bankRate);
        const auto result = read (file, bankRate);
        ASSERT_NE (result.song, nullptr);
        const auto summary = ReferenceBank::measure (*result.song, { 0, result.song->audio.getNumSamples() }, bankRate);
        // -70 LUFS is the loudness gate's floor: below it the song measures as silent.
        EXPECT_TRUE (! std::isfinite (summary.loudness) || summary.loudness < -70.0) << summary.loudness;
    }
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

namespace
{
void put16 (juce::MemoryOutputStream& out, int v) { out.writeShort ((short) v); }
void put32 (juce::MemoryOutputStream& out, juce::uint32 v) { out.writeInt ((int) v); }

// A 16-bit stereo WAV written by hand: its header may claim any rate and any data size, and
// `dataBytes` of a loud sine follow whatever it claims.
juce::File handMadeWav (const juce::File& f, juce::uint32 rateHz, juce::uint32 claimedDataBytes, int dataBytes)
{
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    put32 (out, claimedDataBytes + 36u);
    out.write ("WAVEfmt ", 8);
    put32 (out, 16);
    put16 (out, 1);  // PCM
    put16 (out, 2);  // channels
    put32 (out, rateHz);
    put32 (out, rateHz * 4u);
    put16 (out, 4);
    put16 (out, 16);
    out.write ("data", 4);
    put32 (out, claimedDataBytes);
    for (int i = 0; i < dataBytes / 2; ++i)
        put16 (out, (int) (16000.0 * std::sin (0.3 * (i / 2))));
    EXPECT_TRUE (f.replaceWithData (out.getData(), out.getDataSize()));
    return f;
}

juce::File cutTo (const juce::File& from, const juce::File& to, double share)
{
    juce::MemoryBlock bytes;
    EXPECT_TRUE (from.loadFileAsData (bytes));
    EXPECT_TRUE (to.replaceWithData (bytes.getData(), (size_t) ((double) bytes.getSize() * share)));
    return to;
}
} // namespace

// Headers may claim anything: a rate the system cannot use, or more audio than the file holds,
// is "cannot be read" at once, before a buffer for what the header claims is made.
TEST_F (ReferenceSongRead, HostileHeadersCannotBeRead)
{
    struct Case
    {
        const char* name;
        juce::uint32 rateHz, claimedBytes;
        int bytes;
    };
    const Case cases[] = {
        { "1 Hz", 1, 4096, 4096 },
        { "10 Hz", 10, 4096, 4096 },
        { "just under 8 kHz", 7999, 4096, 4096 },
        { "1 MHz", 1000000, 0x7fff0000, 4096 },
        { "data size past the file's end", 48000, 0x7fff0000, 4096 },
        { "data size 0xFFFFFFFF", 48000, 0xffffffffu, 4096 },
        { "twice the data it holds", 48000, 2 * 48000 * 4, 48000 * 4 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = handMadeWav (folder.getChildFile ("hostile.wav"), c.rateHz, c.claimedBytes, c.bytes);
        const auto started = juce::Time::getMillisecondCounterHiRes();
        const auto result = read (file, 48000.0);
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 2000.0);
        EXPECT_EQ (result.song, nullptr);
        EXPECT_EQ (result.problem, 2);
    }
    EXPECT_EQ (serial.load(), 0u);

    // The same header with the audio it claims reads as a song, and at the extremes of the rates.
    for (const juce::uint32 rateHz : { 8000u, 48000u, 384000u })
    {
        SCOPED_TRACE (rateHz);
        const auto file = handMadeWav (folder.getChildFile ("fine.wav"), rateHz, rateHz * 4u, (int) rateHz * 4);
        const auto result = read (file, 48000.0);
        ASSERT_NE (result.song, nullptr);
        EXPECT_DOUBLE_EQ (result.song->seconds, 1.0);
    }
}

// A cut WAV or AIFF ends where its audio ends; cut by more than a tenth, it is not the song.
TEST_F (ReferenceSongRead, CutUncompressedFilesEndWhereTheAudioEnds)
{
    const auto source = testing_support::noise (10 * 44100, 0.5f, 5);
    const auto wavFile = wav ("whole.wav", source, 44100.0, 16);
    const auto aiffFile = folder.getChildFile ("whole.aiff");
    {
        juce::AiffAudioFormat aiff;
        auto stream = aiffFile.createOutputStream();
        ASSERT_NE (stream, nullptr);
        std::unique_ptr<juce::AudioFormatWriter> writer (aiff.createWriterFor (stream.get(), 44100.0, 2, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        stream.release();
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (source, 0, source.getNumSamples()));
    }
    for (const auto& whole : { wavFile, aiffFile })
        for (const double share : { 0.01, 0.5, 0.95 })
        {
            SCOPED_TRACE (whole.getFileName() + " cut to " + juce::String (share));
            const auto cut = cutTo (whole, folder.getChildFile ("cut" + whole.getFileExtension()), share);
            const auto result = read (cut, 48000.0);
            if (share < 0.9)
            {
                EXPECT_EQ (result.song, nullptr);
                EXPECT_EQ (result.problem, 2);
                continue;
            }
            ASSERT_NE (result.song, nullptr);
            EXPECT_NEAR (result.song->seconds, 10.0 * share, 0.01);
            // The last tenth of a second is the noise, not silence standing in for it.
            const auto& audio = result.song->audio;
            const int n = audio.getNumSamples();
            EXPECT_GT (audio.getRMSLevel (0, n - 4800, 4800), 0.1f);
        }
}

// A cancel is answered within a block, at any point of a long read.
TEST_F (ReferenceSongRead, CancelIsAnsweredWithinABlock)
{
    const auto f = wav ("long.wav", testing_support::noise (60 * 44100, 0.5f, 9), 44100.0, 16);
    for (const int afterPolls : { 1, 5, 50 })
    {
        SCOPED_TRACE (afterPolls);
        std::atomic<int> polls { 0 };
        double askedAt = 0.0, answeredAt = 0.0;
        const auto result = read (f, 48000.0, [&] {
            if (++polls < afterPolls)
                return false;
            if (askedAt == 0.0)
                askedAt = juce::Time::getMillisecondCounterHiRes();
            return true;
        });
        answeredAt = juce::Time::getMillisecondCounterHiRes();
        EXPECT_EQ (result.song, nullptr);
        EXPECT_LT (answeredAt - askedAt, 100.0);
    }
}

namespace
{
bool runFfmpeg (const juce::StringArray& args, juce::MemoryBlock* output = nullptr)
{
    juce::StringArray command { "ffmpeg", "-hide_banner", "-nostdin", "-v", "error", "-y" };
    command.addArray (args);
    juce::ChildProcess child;
    if (! child.start (command, juce::ChildProcess::wantStdOut))
        return false;
    juce::MemoryOutputStream bytes;
    std::vector<char> chunk (65536);
    for (int got; (got = child.readProcessOutput (chunk.data(), (int) chunk.size())) > 0;)
        bytes.write (chunk.data(), (size_t) got);
    child.waitForProcessToFinish (60000);
    if (output != nullptr)
        *output = bytes.getMemoryBlock();
    return child.getExitCode() == 0u;
}

// libebur128's integrated loudness of FFmpeg's own decode of the file, resampled by FFmpeg.
double peerLoudness (const juce::File& f, int rateHz)
{
    juce::MemoryBlock pcm;
    if (! runFfmpeg ({ "-i", f.getFullPathName(), "-ac", "2", "-ar", juce::String (rateHz), "-f", "f32le", "-" }, &pcm))
        return std::nan ("");
    auto* st = ebur128_init (2, (unsigned long) rateHz, EBUR128_MODE_I);
    ebur128_add_frames_float (st, static_cast<const float*> (pcm.getData()), pcm.getSize() / 8);
    double loudness = 0.0;
    ebur128_loudness_global (st, &loudness);
    ebur128_destroy (&st);
    return loudness;
}

class ReferenceSongFormatsSlow : public ReferenceSongRead
{
protected:
    // Ten seconds of a tone under pink noise, stereo at 44.1 kHz, encoded by FFmpeg.
    juce::File encoded (const char* extension)
    {
        const auto f = folder.getChildFile (juce::String ("song.") + extension);
        EXPECT_TRUE (runFfmpeg ({ "-f", "lavfi", "-i", "sine=frequency=330:sample_rate=44100:duration=10",
                                  "-f", "lavfi", "-i", "anoisesrc=color=pink:sample_rate=44100:duration=10:amplitude=0.2",
                                  "-filter_complex", "[0][1]amix=inputs=2,aformat=channel_layouts=stereo",
                                  "-b:a", "192k", f.getFullPathName() }))
            << "the ffmpeg program is needed (scripts/install-deps installs it)";
        return f;
    }
};
} // namespace

// Every format the bank reads measures as libebur128 measures FFmpeg's decode of the same file.
TEST_F (ReferenceSongFormatsSlow, EveryFormatAgreesWithLibebur128OnFfmpegsDecode)
{
    for (const char* extension : { "wav", "aiff", "flac", "ogg", "opus", "m4a", "mp3" })
    {
        SCOPED_TRACE (extension);
        const auto f = encoded (extension);
        const auto result = read (f, 48000.0);
        ASSERT_NE (result.song, nullptr) << result.problem;
        EXPECT_NEAR (result.song->seconds, 10.0, 0.05);
        const auto summary = ReferenceBank::measure (*result.song, { 0, result.song->audio.getNumSamples() }, 48000.0);
        EXPECT_NEAR (summary.loudness, peerLoudness (f, 48000), 0.1);
    }
}

// A cut compressed file is "cannot be read", or measured on the audio that decoded: never the
// stated length with silence in place of what is missing.
TEST_F (ReferenceSongFormatsSlow, CutCompressedFilesNeverFillWithSilence)
{
    for (const char* extension : { "flac", "mp3", "ogg", "opus", "m4a" })
    {
        const auto whole = encoded (extension);
        for (const double share : { 0.01, 0.5, 0.95 })
        {
            SCOPED_TRACE (juce::String (extension) + " cut to " + juce::String (share));
            const auto cut = cutTo (whole, folder.getChildFile (juce::String ("cut.") + extension), share);
            const auto result = read (cut, 48000.0);
            if (result.song == nullptr)
            {
                EXPECT_EQ (result.problem, 2);
                continue;
            }
            // The file's bytes are spread evenly over its ten seconds, give or take its header.
            EXPECT_LT (result.song->seconds, 10.0 * share + 0.3);
            const auto& audio = result.song->audio;
            const int n = audio.getNumSamples();
            ASSERT_GT (n, 4800);
            EXPECT_GT (audio.getRMSLevel (0, n - 4800, 4800), 0.01f) << "silence where the audio ended";
        }
    }
}
