// Runs the built tavrin-host as a user would, with the processor linked in and with the
// built LV2 and VST3 binaries loaded through the framework's plug-in hosting.
#include "support/TempFolder.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>

#include <cmath>

#include <sys/stat.h>

#if defined(TAVRIN_HOST)

namespace
{
struct Run
{
    int exitCode = -1;
    juce::String output;
};

Run runHost (const juce::StringArray& args)
{
    juce::StringArray command { TAVRIN_HOST };
    command.addArray (args);
    juce::ChildProcess child;
    Run run;
    if (! child.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return run;
    run.output = child.readAllProcessOutput();
    child.waitForProcessToFinish (120000);
    run.exitCode = (int) child.getExitCode();
    return run;
}

// For inputs that could make the host block: a stall is killed after limitMs and reported
// as a failed run, so it fails the test instead of hanging the suite. Only for runs with
// short output, which the pipe holds until the host ends.
Run runHostGuarded (const juce::StringArray& args, int limitMs = 60000)
{
    juce::StringArray command { TAVRIN_HOST };
    command.addArray (args);
    juce::ChildProcess child;
    Run run;
    if (! child.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return run;
    if (! child.waitForProcessToFinish (limitMs))
    {
        child.kill();
        run.output = "(stalled: killed)";
        return run;
    }
    run.output = child.readAllProcessOutput();
    run.exitCode = (int) child.getExitCode();
    return run;
}

juce::String plugin (const juce::String& format)
{
    if (format == "lv2")
        return TAVRIN_LV2;
    if (format == "vst3") // the binary sits in Tavrin.vst3/Contents/<arch>/
        return juce::File (TAVRIN_VST3_BINARY).getParentDirectory().getParentDirectory().getParentDirectory().getFullPathName();
    return {};
}

class HostTest : public ::testing::Test
{
protected:
    juce::File dir = testing_support::freshTempFolder ("tavrin-host-test");
    void SetUp() override { ASSERT_TRUE (dir.isDirectory()); }
    void TearDown() override { dir.deleteRecursively(); }
    juce::File file (const char* name) const { return dir.getChildFile (name); }
};
} // namespace

TEST_F (HostTest, PassThroughIsBitIdenticalLinkedAndThroughEachFormat)
{
    // A noisy signal with full-scale samples: any scaling error changes some of them.
    auto song = testing_support::noise (48000 + 123, 1.0f);
    song.setSample (0, 10, 1.0f);
    song.setSample (1, 11, -1.0f);

    const struct { const char* name; int bits; const char* format; const char* block; } cases[] = {
        { "16-bit, linked", 16, "", "512" },
        { "24-bit, linked, odd blocks", 24, "", "333" },
        { "float, linked, one-frame blocks", 32, "", "1" },
        { "24-bit through LV2", 24, "lv2", "512" },
        { "24-bit through VST3", 24, "vst3", "480" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto in = file ("in.wav"), out = file ("out.wav");
        ASSERT_TRUE (testing_support::writeWav (in, song, 48000.0, c.bits));
        juce::StringArray args { "play", in.getFullPathName(), "--out", out.getFullPathName(), "--block", c.block };
        if (*c.format != 0)
            args.addArray ({ "--plugin", plugin (c.format) });
        const auto run = runHost (args);
        ASSERT_EQ (run.exitCode, 0) << run.output;

        juce::MemoryBlock a, b;
        ASSERT_TRUE (in.loadFileAsData (a));
        ASSERT_TRUE (out.loadFileAsData (b));
        EXPECT_TRUE (a == b) << "sizes " << a.getSize() << " and " << b.getSize();
    }
}

TEST_F (HostTest, StateRoundTripsLinkedAndThroughEachFormat)
{
    const auto song = file ("song.wav");
    ASSERT_TRUE (testing_support::writeWav (song, testing_support::sine (1000.0, 44100.0, 22050), 44100.0, 16));

    // Linked: a saved tree restored and saved again comes back whole.
    juce::ValueTree state ("Vandle");
    state.setProperty ("bypass", true, nullptr).setProperty ("room", "check", nullptr).setProperty ("aim", "tidal", nullptr);
    state.setProperty ("custom", -12, nullptr).setProperty ("hidden", "now,device", nullptr);
    {
        juce::FileOutputStream out (file ("linked-in.bin"));
        state.writeToStream (out);
    }
    auto run = runHost ({ "play", song.getFullPathName(), "--state-in", file ("linked-in.bin").getFullPathName(),
                          "--state-out", file ("linked-out.bin").getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    juce::MemoryBlock saved;
    ASSERT_TRUE (file ("linked-out.bin").loadFileAsData (saved));
    const auto back = juce::ValueTree::readFromData (saved.getData(), saved.getSize());
    for (const char* key : { "bypass", "room", "aim", "custom", "hidden" })
        EXPECT_EQ (back[key].toString(), state[key].toString()) << key;

    // Through each format: the bypass set in one run is in the state the next run restores.
    for (const char* format : { "lv2", "vst3" })
    {
        SCOPED_TRACE (format);
        const auto plain = file ("plain.bin"), first = file ("first.bin"), second = file ("second.bin");
        run = runHost ({ "play", song.getFullPathName(), "--plugin", plugin (format), "--state-out", plain.getFullPathName() });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        run = runHost ({ "play", song.getFullPathName(), "--plugin", plugin (format), "--bypass", "--state-out", first.getFullPathName() });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        run = runHost ({ "play", song.getFullPathName(), "--plugin", plugin (format), "--state-in", first.getFullPathName(),
                         "--state-out", second.getFullPathName() });
        ASSERT_EQ (run.exitCode, 0) << run.output;

        juce::MemoryBlock p, a, b;
        ASSERT_TRUE (plain.loadFileAsData (p) && first.loadFileAsData (a) && second.loadFileAsData (b));
        EXPECT_FALSE (p == a) << "bypass must show in the saved state";
        EXPECT_TRUE (a == b);
    }
}

TEST_F (HostTest, BadInputGivesOneLineAndWritesNothing)
{
    const auto song = file ("song.wav");
    ASSERT_TRUE (testing_support::writeWav (song, testing_support::sine (1000.0, 44100.0, 4410), 44100.0, 16));
    ASSERT_TRUE (file ("text.wav").replaceWithText ("this is not audio"));
    const auto out = file ("out.wav").getFullPathName();

    const struct { const char* name; juce::StringArray args; } cases[] = {
        { "missing song", { "play", file ("nope.wav").getFullPathName(), "--out", out } },
        { "not audio", { "play", file ("text.wav").getFullPathName(), "--out", out } },
        { "unknown option", { "play", song.getFullPathName(), "--loud", "--out", out } },
        { "bad block", { "play", song.getFullPathName(), "--block", "0", "--out", out } },
        { "bad rate", { "play", song.getFullPathName(), "--rate", "fast", "--out", out } },
        { "missing value", { "play", song.getFullPathName(), "--out" } },
        { "missing state", { "play", song.getFullPathName(), "--state-in", file ("none.bin").getFullPathName(), "--out", out } },
        { "not a plug-in", { "play", song.getFullPathName(), "--plugin", song.getFullPathName(), "--out", out } },
        { "no verb", { song.getFullPathName() } },
        { "unknown listening", { "play", song.getFullPathName(), "--realtime", "--listen", "loud", "--out", out } },
        { "listening offline", { "play", song.getFullPathName(), "--listen", "mono", "--out", out } },
        { "bad place", { "play", song.getFullPathName(), "--realtime", "--hear-place", "2:1", "--out", out } },
        { "remember after the song", { "play", song.getFullPathName(), "--realtime", "--remember-at", "9", "--out", out } },
        { "TRY with nothing to compare", { "play", song.getFullPathName(), "--realtime", "--listen", "try", "--out", out } },
        { "window offline", { "play", song.getFullPathName(), "--window", "--out", out } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto run = runHost (c.args);
        EXPECT_NE (run.exitCode, 0);
        EXPECT_TRUE (run.output.startsWith ("tavrin-host: ")) << run.output;
        EXPECT_FALSE (file ("out.wav").exists());
    }
}

TEST_F (HostTest, ReleaseResultsAndPreviewsAfterTheBounce)
{
    const auto song = file ("song.wav");
    ASSERT_TRUE (testing_support::writeWav (song, testing_support::sine (997.0, 48000.0, 4 * 48000, 0.5f), 48000.0, 24));

    auto run = runHost ({ "play", song.getFullPathName(), "--release", "--json" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    const auto json = juce::JSON::parse (run.output);
    const auto* platforms = json["release"].getArray();
    ASSERT_NE (platforms, nullptr) << run.output;
    ASSERT_EQ (platforms->size(), 4);
    for (const auto& p : *platforms)
    {
        SCOPED_TRACE (p["name"].toString());
        if ((bool) p["encoded"])
        {
            EXPECT_EQ ((int) p["state"], 1);
            // A clean tone keeps its peak through each codec within half a dB.
            EXPECT_NEAR ((double) p["truePeak"], 20.0 * std::log10 (0.5), 0.5);
        }
        else
            EXPECT_EQ ((int) p["state"], 0);
    }

    // What the encoding removes from a clean tone is far below the tone.
    const auto loss = file ("loss.wav");
    run = runHost ({ "play", song.getFullPathName(), "--preview", "YOUTUBE:loss", "--out", loss.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (loss));
    ASSERT_NE (reader, nullptr);
    ASSERT_EQ (reader->lengthInSamples, 4 * 48000);
    juce::AudioBuffer<float> removed (2, (int) reader->lengthInSamples);
    reader->read (&removed, 0, removed.getNumSamples(), 0, true, true);
    // The edges fade in and out, so the middle is what is compared.
    EXPECT_LT (20.0 * std::log10 (removed.getRMSLevel (0, 24000, 3 * 48000) / (0.5 / std::sqrt (2.0))), -30.0);

    const auto none = file ("none.wav");
    run = runHost ({ "play", song.getFullPathName(), "--preview", "TIDAL:loss", "--out", none.getFullPathName() });
    EXPECT_NE (run.exitCode, 0) << "a lossless platform removes nothing";
    EXPECT_FALSE (none.exists());
}

// The song check's findings come with the report: a DC offset on the left and a burst of
// clipped samples at 5 s are found with their side, value and place; a clean tone has none.
TEST_F (HostTest, ProblemsFoundInTheSongAreReported)
{
    constexpr double rate = 48000.0;
    auto audio = testing_support::sine (997.0, rate, 12 * (int) rate, 0.25f);
    for (int i = 0; i < audio.getNumSamples(); ++i)
        audio.getWritePointer (0)[i] += 0.01f; // -40 dBFS of DC
    for (int i = 5 * (int) rate; i < 5 * (int) rate + 100; ++i)
        for (int c = 0; c < 2; ++c)
            audio.getWritePointer (c)[i] = 1.0f;
    const auto song = file ("faults.wav");
    ASSERT_TRUE (testing_support::writeWav (song, audio, rate, 32)); // float, so the burst is exactly full scale

    auto run = runHost ({ "play", song.getFullPathName(), "--json" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    auto json = juce::JSON::parse (run.output);
    const auto* problems = json["problems"].getArray();
    ASSERT_NE (problems, nullptr) << run.output;

    const juce::var* dc = nullptr;
    const juce::var* clips = nullptr;
    for (const auto& p : *problems)
    {
        if (p["kind"].toString() == "dcOffset")
            dc = &p;
        if (p["kind"].toString() == "clippedSamples")
            clips = &p;
    }
    ASSERT_NE (dc, nullptr) << run.output;
    EXPECT_EQ ((int) (*dc)["side"], 0);
    EXPECT_NEAR ((double) (*dc)["value"], -40.0, 0.5);
    EXPECT_EQ ((double) (*dc)["at"], 0.0);
    ASSERT_NE ((*dc)["regions"].getArray(), nullptr);
    EXPECT_TRUE ((*dc)["regions"].getArray()->isEmpty());

    ASSERT_NE (clips, nullptr) << run.output;
    EXPECT_GE ((double) (*clips)["value"], 1.0);
    EXPECT_NEAR ((double) (*clips)["at"], 5.0, 1.0);
    const auto* regions = (*clips)["regions"].getArray();
    ASSERT_NE (regions, nullptr);
    ASSERT_EQ (regions->size(), 1);
    EXPECT_LE ((double) (*regions)[0]["from"], 5.0);
    EXPECT_GT ((double) (*regions)[0]["to"], 5.0);

    const auto clean = file ("clean.wav");
    ASSERT_TRUE (testing_support::writeWav (clean, testing_support::sine (997.0, rate, 12 * (int) rate, 0.25f), rate, 24));
    run = runHost ({ "play", clean.getFullPathName(), "--json" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    json = juce::JSON::parse (run.output);
    ASSERT_NE (json["problems"].getArray(), nullptr) << run.output;
    EXPECT_TRUE (json["problems"].getArray()->isEmpty()) << run.output;
}

// The report after a run: the release encodings measured first, then the PDF written where
// asked, readable text with the verdict and the export checks; a folder that cannot be written
// fails the run.
TEST_F (HostTest, ReportIsWrittenAfterTheSongWithTheEncodingsMeasured)
{
    const auto song = file ("song.wav");
    // A tone that stops at full level: the tail is cut, the one thing to fix.
    ASSERT_TRUE (testing_support::writeWav (song, testing_support::sine (997.0, 48000.0, 4 * 48000, 0.5f), 48000.0, 24));
    const auto pdf = file ("Mix report.pdf");
    const auto run = runHost ({ "play", song.getFullPathName(), "--report", pdf.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("report: " + pdf.getFullPathName())) << run.output;
    ASSERT_TRUE (pdf.existsAsFile());

    juce::ChildProcess text;
    ASSERT_TRUE (text.start (juce::StringArray { "pdftotext", "-layout", pdf.getFullPathName(), "-" }));
    const auto words = text.readAllProcessOutput();
    EXPECT_TRUE (words.contains ("1 to fix before you export")) << words;
    EXPECT_TRUE (words.contains ("Tail cut before silence")) << words;
    // Every encoded platform was measured: no row reads "not measured".
    EXPECT_FALSE (words.contains ("not measured")) << words;
    EXPECT_TRUE (words.contains ("SPOTIFY")) << words;

    // Nowhere to write (a file where the folder should be): the run fails and says where.
    const auto notAFolder = file ("plain");
    ASSERT_TRUE (notAFolder.replaceWithText ("x"));
    const auto refused = runHost ({ "play", song.getFullPathName(), "--report", notAFolder.getChildFile ("r.pdf").getFullPathName() });
    EXPECT_NE (refused.exitCode, 0);
    EXPECT_TRUE (refused.output.contains ("r.pdf")) << refused.output;
    EXPECT_TRUE (notAFolder.existsAsFile());
}

TEST_F (HostTest, ReferencesAreMeasuredOrNamedByWhatIsWrong)
{
    const auto song = file ("song.wav"), reference = file ("reference.wav"), notAudio = file ("notes.wav");
    ASSERT_TRUE (testing_support::writeWav (song, testing_support::sine (997.0, 48000.0, 2 * 48000, 0.25f), 48000.0, 24));
    // Another rate than the song's, so the reference is resampled on its way into the bank.
    ASSERT_TRUE (testing_support::writeWav (reference, testing_support::sine (997.0, 44100.0, 3 * 44100, 0.5f), 44100.0, 24));
    ASSERT_TRUE (notAudio.replaceWithText ("not a song"));

    const auto run = runHost ({ "play", song.getFullPathName(), "--json", "--reference", reference.getFullPathName(),
                                "--reference", file ("gone.wav").getFullPathName(), "--reference", notAudio.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    const auto json = juce::JSON::parse (run.output);
    const auto* slots = json["references"].getArray();
    ASSERT_NE (slots, nullptr) << run.output;
    ASSERT_EQ (slots->size(), 3);
    const char* states[] = { "measured", "moved or deleted", "cannot be read" };
    for (int s = 0; s < 3; ++s)
    {
        EXPECT_EQ ((int) (*slots)[s]["slot"], s);
        EXPECT_EQ ((*slots)[s]["state"].toString(), states[s]);
    }
    EXPECT_EQ ((*slots)[0]["file"].toString(), reference.getFullPathName());
    EXPECT_DOUBLE_EQ ((double) (*slots)[0]["seconds"], 3.0);
    // A full-scale 1 kHz sine reads -3.01 LUFS in one channel, 0 in both; peak 0.5 is 6.02 dB below.
    EXPECT_NEAR ((double) (*slots)[0]["summary"]["loudness"], -6.02, 0.1);
    EXPECT_NEAR ((double) (*slots)[0]["summary"]["truePeak"], 20.0 * std::log10 (0.5), 0.2);
    EXPECT_TRUE ((*slots)[1]["summary"].isVoid());

    const auto text = runHost ({ "play", song.getFullPathName(), "--reference", file ("gone.wav").getFullPathName() });
    ASSERT_EQ (text.exitCode, 0) << text.output;
    EXPECT_TRUE (text.output.contains ("Reference 1: moved or deleted, " + file ("gone.wav").getFullPathName())) << text.output;

    EXPECT_NE (runHost ({ "play", song.getFullPathName(), "--reference", "a", "--reference", "b", "--reference", "c",
                         "--reference", "d", "--reference", "e" }).exitCode, 0) << "four slots at most";
}

// After a song played against a reference, the REFERENCE picture shows the tone comparison:
// the difference curve in the plot and the three rows of values under the band buttons (the
// full window at 1080 x 790 puts the rows at y 630 to 705).
TEST_F (HostTest, ReferencePictureShowsTheToneComparison)
{
    const auto song = file ("song.wav"), reference = file ("reference.wav"), shots = file ("shots");
    ASSERT_TRUE (testing_support::writeWav (song, testing_support::noise (8 * 48000, 0.25f), 48000.0, 24));
    ASSERT_TRUE (testing_support::writeWav (reference, testing_support::sine (997.0, 48000.0, 4 * 48000, 0.5f), 48000.0, 24));
    const auto run = runHost ({ "play", song.getFullPathName(), "--reference", reference.getFullPathName(), "--shots",
                                shots.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    const auto image = juce::ImageFileFormat::loadFrom (shots.getChildFile ("reference@1x.png"));
    ASSERT_TRUE (image.isValid());

    auto bright = [&] (juce::Rectangle<int> area)
    {
        int n = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                n += image.getPixelAt (x, y).getBrightness() > 0.45f ? 1 : 0;
        return n;
    };
    EXPECT_GT (bright ({ 130, 630, 920, 75 }), 300);  // LEVEL, DYNAMICS and WIDTH values and words
    EXPECT_GT (bright ({ 125, 380, 900, 180 }), 300); // the difference curve and its shading
}

// The platform readers reach the processor's bank: Opus and m4a references made by ffmpeg.
using HostReferenceSlow = HostTest;

TEST_F (HostReferenceSlow, OpusAndM4aReferencesAreMeasured)
{
    const auto song = file ("song.wav"), source = file ("source.wav");
    ASSERT_TRUE (testing_support::writeWav (song, testing_support::sine (997.0, 48000.0, 48000, 0.25f), 48000.0, 24));
    ASSERT_TRUE (testing_support::writeWav (source, testing_support::sine (997.0, 48000.0, 2 * 48000, 0.5f), 48000.0, 24));
    juce::StringArray args { "play", song.getFullPathName(), "--json" };
    for (const char* name : { "r.opus", "r.m4a" })
    {
        juce::ChildProcess ffmpeg;
        ASSERT_TRUE (ffmpeg.start (juce::StringArray { "ffmpeg", "-y", "-v", "error", "-i", source.getFullPathName(), "-b:a", "160k",
                                                       file (name).getFullPathName() }));
        ffmpeg.readAllProcessOutput();
        ASSERT_EQ (ffmpeg.getExitCode(), 0u) << name;
        args.addArray ({ "--reference", file (name).getFullPathName() });
    }
    const auto run = runHost (args);
    ASSERT_EQ (run.exitCode, 0) << run.output;
    const auto json = juce::JSON::parse (run.output);
    const auto* slots = json["references"].getArray();
    ASSERT_NE (slots, nullptr) << run.output;
    ASSERT_EQ (slots->size(), 2);
    for (const auto& slot : *slots)
    {
        SCOPED_TRACE (slot["file"].toString());
        EXPECT_EQ (slot["state"].toString(), "measured");
        EXPECT_NEAR ((double) slot["seconds"], 2.0, 0.001);
        EXPECT_NEAR ((double) slot["summary"]["loudness"], -6.02, 0.3); // lossy coding moves a tone's level little
    }
}

namespace
{
juce::AudioBuffer<float> readWav (const juce::File& f)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (f.createInputStream().release(), true));
    juce::AudioBuffer<float> b (2, reader != nullptr ? (int) reader->lengthInSamples : 0);
    if (reader != nullptr)
        reader->read (&b, 0, b.getNumSamples(), 0, true, true);
    return b;
}
} // namespace

// A scripted session hears what it asks for: a pure side signal in MONO is silence once the
// request is taken, and a looped place brings the song's first second back over its silence.
TEST_F (HostTest, ScriptedListeningIsHeardInTheOutput)
{
    constexpr double rate = 48000.0;
    auto side = testing_support::sine (300.0, rate, 2 * (int) rate, 0.5f);
    side.applyGain (1, 0, side.getNumSamples(), -1.0f);
    auto toneThenSilence = testing_support::sine (300.0, rate, 3 * (int) rate, 0.5f);
    toneThenSilence.clear ((int) rate, 2 * (int) rate);

    struct Case
    {
        const char* name;
        const juce::AudioBuffer<float>& song;
        juce::StringArray script;
        float lastSecondPeakAtLeast, lastSecondPeakAtMost;
    };
    const Case cases[] = {
        { "side in mono", side, { "--listen", "mono" }, 0.0f, 1.0e-4f },
        { "side as itself", side, { "--listen", "side", "--listen", "my-room" }, 0.2f, 0.51f },
        { "first second looped", toneThenSilence, { "--hear-place", "0:1" }, 0.1f, 1.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto in = file ("in.wav"), out = file ("out.wav");
        ASSERT_TRUE (testing_support::writeWav (in, c.song, rate, 24));
        juce::StringArray args { "play", in.getFullPathName(), "--out", out.getFullPathName(), "--realtime" };
        args.addArray (c.script);
        const auto run = runHost (args);
        ASSERT_EQ (run.exitCode, 0) << run.output;
        const auto heard = readWav (out);
        ASSERT_EQ (heard.getNumSamples(), c.song.getNumSamples());
        const int last = heard.getNumSamples() - (int) rate;
        const float peak = juce::jmax (heard.getMagnitude (0, last, (int) rate), heard.getMagnitude (1, last, (int) rate));
        EXPECT_GE (peak, c.lastSecondPeakAtLeast);
        EXPECT_LE (peak, c.lastSecondPeakAtMost);
    }
}


namespace
{
// A hand-made 16-bit stereo WAV header claiming any rate and data size, followed by `bytes` of
// a loud tone.
void writeHostileWav (const juce::File& f, juce::uint32 rateHz, juce::uint32 claimedBytes, int bytes)
{
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    out.writeInt ((int) (claimedBytes + 36u));
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (1);
    out.writeShort (2);
    out.writeInt ((int) rateHz);
    out.writeInt ((int) (rateHz * 4u));
    out.writeShort (4);
    out.writeShort (16);
    out.write ("data", 4);
    out.writeInt ((int) claimedBytes);
    for (int i = 0; i < bytes / 2; ++i)
        out.writeShort ((short) (16000.0 * std::sin (0.3 * (i / 2))));
    f.replaceWithData (out.getData(), out.getDataSize());
}

void cutFile (const juce::File& from, const juce::File& to, double share)
{
    juce::MemoryBlock bytes;
    from.loadFileAsData (bytes);
    to.replaceWithData (bytes.getData(), (size_t) ((double) bytes.getSize() * share));
}

struct Measured
{
    Run run;
    double seconds = 0.0;
    double peakMegabytes = 0.0;
};

// The host run under /usr/bin/time, for its peak memory.
Measured runHostMeasured (const juce::StringArray& args)
{
    juce::StringArray command { "/usr/bin/time", "-f", "peak-kb=%M", TAVRIN_HOST };
    command.addArray (args);
    juce::ChildProcess child;
    Measured m;
    const auto started = juce::Time::getMillisecondCounterHiRes();
    if (! child.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return m;
    m.run.output = child.readAllProcessOutput();
    child.waitForProcessToFinish (120000);
    m.seconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
    m.run.exitCode = (int) child.getExitCode();
    m.peakMegabytes = m.run.output.fromLastOccurrenceOf ("peak-kb=", false, false).getDoubleValue() / 1024.0;
    return m;
}
} // namespace

// Hostile files through both paths: as the song the host says it cannot read it and exits
// non-zero; as a reference the slot is "cannot be read". Each answers within seconds, in little
// memory, and no thread is killed on the way out.
using HostHostileFilesSlow = HostTest;

TEST_F (HostHostileFilesSlow, EachPathGivesAClearAnswerQuickly)
{
    juce::StringArray hostile;
    auto add = [&] (const char* name) { hostile.add (file (name).getFullPathName()); return file (name); };
    writeHostileWav (add ("1hz.wav"), 1, 4096, 4096);
    writeHostileWav (add ("10hz.wav"), 10, 4096, 4096);
    writeHostileWav (add ("1mhz.wav"), 1000000, 0x7fff0000, 4096);
    writeHostileWav (add ("past-the-end.wav"), 48000, 0xffffffffu, 4096);
    add ("empty.flac").create(); // a 0-byte file

    const auto source = file ("source.wav");
    ASSERT_TRUE (testing_support::writeWav (source, testing_support::noise (10 * 48000, 0.5f, 3), 48000.0, 16));
    for (const char* extension : { "flac", "mp3", "ogg", "aiff", "wav" })
    {
        const auto whole = file ((juce::String ("whole.") + extension).toRawUTF8());
        juce::ChildProcess ffmpeg;
        ASSERT_TRUE (ffmpeg.start (juce::StringArray { "ffmpeg", "-y", "-v", "error", "-nostdin", "-i", source.getFullPathName(),
                                                       whole.getFullPathName() }));
        ffmpeg.readAllProcessOutput();
        ASSERT_EQ (ffmpeg.getExitCode(), 0u) << extension;
        cutFile (whole, add ((juce::String ("cut.") + extension).toRawUTF8()), 0.5);
    }

    const auto song = file ("song.wav");
    ASSERT_TRUE (testing_support::writeWav (song, testing_support::sine (997.0, 48000.0, 48000, 0.25f), 48000.0, 24));
    for (const auto& path : hostile)
    {
        SCOPED_TRACE (path);
        // A cut Ogg file states the length of what is left (its last page's position), so it is
        // played and measured on what decoded, never past it; every other file is refused.
        const bool mayPlay = path.endsWith ("cut.ogg");
        const auto asSong = runHostMeasured ({ "play", path, "--json" });
        if (mayPlay && asSong.run.exitCode == 0)
            EXPECT_LT ((double) juce::JSON::parse (asSong.run.output.fromFirstOccurrenceOf ("{\"song\"", true, false)
                                                       .upToLastOccurrenceOf ("}", true, false))["host"]["frames"], 0.55 * 10 * 48000);
        else
        {
            EXPECT_NE (asSong.run.exitCode, 0) << asSong.run.output;
            EXPECT_TRUE (asSong.run.output.contains ("cannot read the song")) << asSong.run.output;
        }

        const auto asReference = runHostMeasured ({ "play", song.getFullPathName(), "--json", "--reference", path });
        EXPECT_EQ (asReference.run.exitCode, 0) << asReference.run.output;
        // Standard error (a decoder's warning, the peak memory) is mixed in around the report.
        const auto json = juce::JSON::parse (asReference.run.output.fromFirstOccurrenceOf ("{\"song\"", true, false)
                                                 .upToLastOccurrenceOf ("}", true, false));
        const auto* slots = json["references"].getArray();
        ASSERT_NE (slots, nullptr) << asReference.run.output;
        ASSERT_EQ (slots->size(), 1);
        if (mayPlay && (*slots)[0]["state"].toString() == "measured")
            EXPECT_LT ((double) (*slots)[0]["seconds"], 5.5);
        else
            EXPECT_EQ ((*slots)[0]["state"].toString(), "cannot be read");

        for (const auto* m : { &asSong, &asReference })
        {
            EXPECT_LT (m->seconds, 5.0);
            EXPECT_GT (m->peakMegabytes, 0.0);
            EXPECT_LT (m->peakMegabytes, 200.0);
            EXPECT_FALSE (m->run.output.contains ("killing thread"));
        }
    }
}

// A song whose audio ends a little before its stated length plays what decodes and says where
// it ended.
TEST_F (HostTest, SongCutNearItsEndPlaysWhatDecodes)
{
    const auto whole = file ("whole.wav"), cut = file ("cut.wav");
    ASSERT_TRUE (testing_support::writeWav (whole, testing_support::noise (48000, 0.5f, 4), 48000.0, 16));
    cutFile (whole, cut, 0.95);
    const auto run = runHost ({ "play", cut.getFullPathName(), "--json" });
    EXPECT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("ends at frame")) << run.output;
}
#endif

#if defined(TAVRIN_HOST)
TEST_F (HostTest, SongsThatAreNotRegularFilesAreRefusedAtOnce)
{
    const auto fifo = file ("pipe.wav"), folder = file ("folder.wav"), empty = file ("empty.wav");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (empty.create());
    const auto out = file ("out.wav");
    const struct { const char* name; juce::String song; const char* says; } cases[] = {
        { "a pipe", fifo.getFullPathName(), "not a regular file" },
        { "a folder", folder.getFullPathName(), "not a regular file" },
        { "a device", "/dev/zero", "not a regular file" },
        { "an empty file", empty.getFullPathName(), "cannot read the song" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto run = runHostGuarded ({ "play", c.song, "--out", out.getFullPathName() });
        EXPECT_NE (run.exitCode, 0) << run.output;
        EXPECT_TRUE (run.output.startsWith ("tavrin-host: ") && run.output.contains (c.says)) << run.output;
        EXPECT_FALSE (out.exists());
    }
}

TEST_F (HostTest, OutputsNeverReplaceWhatIsNotARegularFile)
{
    const auto song = file ("song.wav"), state = file ("state.bin");
    ASSERT_TRUE (testing_support::writeWav (song, testing_support::sine (1000.0, 44100.0, 4410), 44100.0, 16));
    ASSERT_EQ (runHostGuarded ({ "play", song.getFullPathName(), "--state-out", state.getFullPathName() }).exitCode, 0);
    const auto folder = file ("folder"), fifo = file ("pipe");
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto f = folder.getFullPathName(), p = fifo.getFullPathName(), s = song.getFullPathName();

    const struct { const char* name; juce::StringArray args; } cases[] = {
        { "--out on a folder", { "play", s, "--out", f } },
        { "--out on a pipe", { "play", s, "--out", p } },
        { "--state-out on a folder", { "play", s, "--state-out", f } },
        { "--state-in from a folder", { "play", s, "--state-in", f } },
        { "--state-in from a pipe", { "play", s, "--state-in", p } },
        { "--preview --out on a folder", { "play", s, "--preview", "YOUTUBE:loss", "--out", f } },
        { "demo on a folder", { "demo", f } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto run = runHostGuarded (c.args);
        EXPECT_NE (run.exitCode, 0) << run.output;
        EXPECT_TRUE (run.output.startsWith ("tavrin-host: ") && run.output.contains ("not a regular file")) << run.output;
        EXPECT_TRUE (folder.isDirectory());
        struct stat info {};
        EXPECT_TRUE (::stat (p.toRawUTF8(), &info) == 0 && S_ISFIFO (info.st_mode));
    }
    // Nothing was left beside them: no temporary file outlives a refused or failed run.
    EXPECT_EQ (dir.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 4);
    EXPECT_EQ (dir.getNumberOfChildFiles (juce::File::findFilesAndDirectories, ".*"), 0);

    // A link to a regular file: the file gets the new content and the link stays a link.
    const auto target = file ("target.wav"), link = file ("link.wav");
    ASSERT_TRUE (target.replaceWithText ("old"));
    ASSERT_TRUE (target.createSymbolicLink (link, true));
    const auto run = runHostGuarded ({ "play", s, "--out", link.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (link.isSymbolicLink());
    juce::MemoryBlock a, b;
    ASSERT_TRUE (song.loadFileAsData (a) && target.loadFileAsData (b));
    EXPECT_TRUE (a == b);
}

// The window stays open while the song plays in real time: its ticks run and the CPU share of
// the process is printed beside the usual report, which stays the only thing on the output.
TEST_F (HostTest, AWindowOpenWhileTheSongPlaysReportsTheCpuItTook)
{
    const auto song = file ("song.wav");
    ASSERT_TRUE (testing_support::writeWav (song, testing_support::sine (1000.0, 48000.0, 48000), 48000.0, 16));
    const auto run = runHost ({ "play", song.getFullPathName(), "--realtime", "--window", "--json" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    const auto line = run.output.fromFirstOccurrenceOf ("window (METERS", true, false).upToFirstOccurrenceOf ("\n", false, false);
    EXPECT_TRUE (line.contains ("% of one core")) << run.output;
    // A second at 60 Hz: about 60 ticks, however busy the machine.
    EXPECT_GT (line.fromLastOccurrenceOf ("; ", false, false).getIntValue(), 10) << line;
}

TEST_F (HostTest, ABypassedSessionSaysItTookNoRequest)
{
    const auto song = file ("song.wav");
    ASSERT_TRUE (testing_support::writeWav (song, testing_support::sine (1000.0, 44100.0, 4410), 44100.0, 16));
    const auto run = runHostGuarded ({ "play", song.getFullPathName(), "--realtime", "--bypass", "--listen", "phone" });
    EXPECT_NE (run.exitCode, 0);
    EXPECT_TRUE (run.output.contains ("bypassed") && run.output.contains ("--listen phone")) << run.output;
    EXPECT_FALSE (run.output.contains ("TRY")) << run.output;
}

// One absurd finite sample in the mix is a fault, as NaN is: PHONE carries the song again right
// after it, and the stream preview is the song's, not silence turned down by its "loudness".
TEST_F (HostTest, AHugeSampleSilencesNeitherADeviceNorTheStreamPreview)
{
    constexpr double rate = 48000.0;
    auto clean = testing_support::sine (1000.0, rate, 2 * (int) rate, 0.25f);
    auto spiky = clean;
    spiky.setSample (0, (int) rate / 2, 1.0e30f);
    spiky.setSample (1, (int) rate / 2 + 7, -1.0e20f);
    const auto cleanSong = file ("clean.wav"), spikySong = file ("spiky.wav"), out = file ("out.wav");
    ASSERT_TRUE (testing_support::writeWav (cleanSong, clean, rate, 32));
    ASSERT_TRUE (testing_support::writeWav (spikySong, spiky, rate, 32));

    auto run = runHost ({ "play", spikySong.getFullPathName(), "--realtime", "--listen", "phone", "--out", out.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    auto heard = readWav (out);
    ASSERT_EQ (heard.getNumSamples(), clean.getNumSamples());
    // The phone was heard before the spike: its filter changed the tone.
    float changed = 0.0f;
    for (int i = (int) rate / 4; i < (int) rate / 2; ++i)
        changed = std::max (changed, std::abs (heard.getSample (0, i) - clean.getSample (0, i)));
    EXPECT_GT (changed, 0.01f);
    // The phone's level of a 1 kHz tone is well above this in the last second.
    EXPECT_GT (heard.getRMSLevel (0, (int) rate, (int) rate), 0.01f);

    float level[2] {};
    for (int k = 0; k < 2; ++k)
    {
        run = runHost ({ "play", (k == 0 ? cleanSong : spikySong).getFullPathName(), "--preview", "SPOTIFY:stream", "--out", out.getFullPathName() });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        heard = readWav (out);
        ASSERT_EQ (heard.getNumSamples(), clean.getNumSamples());
        level[k] = heard.getRMSLevel (0, (int) rate, (int) rate / 2);
    }
    ASSERT_GT (level[0], 0.05f);
    EXPECT_NEAR (20.0 * std::log10 (level[1] / level[0]), 0.0, 0.5);
}
#endif
