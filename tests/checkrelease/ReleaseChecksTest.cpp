/*
 * Checks the release checklist and the verdict drawn from it. The measured helper fills in a song
 * that passes, and the tests then change single figures and read the rows by position: true peak
 * after encoding, tail, start silence, sample rate, loudness. A row's state is 0 for something to
 * fix, 1 for a notice, 2 for fine and 3 for waiting. The verdict packs its own state and a count
 * of fixes into one 64-bit word, which is also turned into a sentence.
 */
#include "checkrelease/ReleaseChecks.h"

#include <gtest/gtest.h>

namespace
{
juce::String u (const char* utf8) { return juce::String::fromUTF8 (utf8); }

// A measured song with every encoding done and a clean bounce.
release::Figures measured (double master, std::array<double, 3> peaks, std::array<int, 3> states = { 1, 1, 1 })
{
    release::Figures f;
    f.loudness = -10.0;
    f.truePeak = master;
    f.bounceValid = true;
    f.bounceLength = 200;
    f.firstSound = 0.0;
    f.endLevel = -90.0;
    f.rate = 48000;
    f.hostRate = 48000;
    f.from = 0;
    f.to = 200;
    // The peak times are 60, 61 and 62 s, so a time in the advice tells which platform was picked:
    // 1:01 can only be the second.
    for (size_t i = 0; i < 3; ++i)
        f.results.platforms[i] = { states[i], peaks[i], 60.0 + (double) i };
    return f;
}

// The low half of the verdict holds the number of things to fix, the high half its state, so a
// word of 0 means ready with nothing to fix.
std::uint32_t countOf (std::uint64_t word) { return (std::uint32_t) (word & 0xffffffffu); }
std::uint32_t stateOf (std::uint64_t word) { return (std::uint32_t) (word >> 32); }
} // namespace

TEST (ReleaseChecks, FreshFiguresWaitForEverything)
{
    // Default figures stand for a plugin that has heard nothing. Sample rate is the one row that
    // does not wait, it reports 0 kHz as fine. The count stays 0, since waiting rows are not
    // things to fix.
    const release::Figures f;
    const auto rows = release::checks (f);
    ASSERT_EQ (rows.size(), 5u);
    const char* names[] { "True peak after encoding", "Tail cut before silence", "Silence at start", "Sample rate", "Loudness" };
    const char* values[] { "-", "Bounce", "Bounce", "0 kHz", "-" };
    const int states[] { 3, 3, 3, 2, 3 };
    for (size_t i = 0; i < 5; ++i)
    {
        SCOPED_TRACE (names[i]);
        EXPECT_EQ (rows[i].name, names[i]);
        EXPECT_EQ (rows[i].heading, rows[i].name);
        EXPECT_EQ (rows[i].value, values[i]);
        EXPECT_EQ (rows[i].state, states[i]);
        EXPECT_TRUE (rows[i].advice.isNotEmpty());
    }
    EXPECT_EQ (stateOf (release::verdict (f)), 1u);
    EXPECT_EQ (countOf (release::verdict (f)), 0u);
    EXPECT_EQ (release::verdictWords (release::verdict (f)), "Not heard yet");
}

TEST (ReleaseChecks, TruePeakAfterEncodingTable)
{
    struct Case
    {
        const char* name;
        double master;
        std::array<double, 3> peaks;
        std::array<int, 3> states;
        int state;
        const char* value;
        const char* adviceStart;
        const char* adviceHas;
    };
    // The row shows the highest peak among the finished encodings and the master, which is listed
    // as tidal. Only a peak above -1 dBTP is a fix; exactly -1.0 is fine. The advised ceiling is
    // the master peak less each platform's excess over -1, taking the lowest and never above -1:
    // with a master of -0.5 and a peak of -0.7 that is -0.8, so -1.0 wins. A failed encoding's -9
    // is left out, and one unfinished encoding makes the whole row wait.
    const Case cases[] {
        // Excess 0.4 on SPOTIFY; the encoder adds 2.4 dB; ceiling min(-3.4, -2.6, -3.1, -1).
        { "spotify over", -3.0, { -0.6, -1.4, -0.9 }, { 1, 1, 1 }, 0, "\u22120.6 spotify",
          "The encoder adds its own peaks: +2.4 dB here, at 1:00. ",
          "Set the ceiling of your limiter to \u22123.4 dB, with true peak on." },
        { "master itself over", -0.5, { -0.8, -0.9, -0.7 }, { 1, 1, 1 }, 0, "\u22120.5 tidal",
          "Your master itself peaks over \u22121 dBTP. ", "limiter to \u22121.0 dB" },
        { "equal excess names the lower row", -3.0, { -0.5, -0.5, -0.5 }, { 1, 1, 1 }, 0, "\u22120.5 spotify", "", "" },
        { "apple is named Apple", -3.0, { -2.0, -0.5, -2.0 }, { 1, 1, 1 }, 0, "\u22120.5 Apple", "", "at 1:01" },
        { "peak exactly at the limit is fine", -3.0, { -1.0, -2.0, -2.0 }, { 1, 1, 1 }, 2, "\u22121.0 spotify",
          "After encoding the peaks stay under \u22121 dBTP. Nothing to do.", "" },
        { "all under, youtube worst", -3.0, { -2.0, -2.5, -1.5 }, { 1, 1, 1 }, 2, "\u22121.5 youtube", "After encoding", "" },
        // Nothing was measured after encoding: a notice naming the platforms, never "fine".
        { "every encoding failed", -3.0, { -9, -9, -9 }, { 2, 2, 2 }, 1, "\u22123.0 tidal", "After encoding",
          "Not measured, as the encoding failed: spotify, Apple, youtube." },
        { "a failed encoding beside an over one", -3.0, { -9, -0.5, -2 }, { 2, 1, 1 }, 0, "\u22120.5 Apple",
          "The encoder adds", "Not measured, as the encoding failed: spotify." },
        { "one still encoding", -3.0, { -2, -2, -2 }, { 1, 0, 1 }, 3, "Encoding", "The song is being encoded", "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto row = release::checks (measured (c.master, c.peaks, c.states))[0];
        EXPECT_EQ (row.state, c.state);
        EXPECT_EQ (row.value, u (c.value));
        EXPECT_TRUE (row.advice.startsWith (u (c.adviceStart))) << row.advice;
        EXPECT_TRUE (row.advice.contains (u (c.adviceHas))) << row.advice;
    }
}

TEST (ReleaseChecks, VerdictFollowsTheReleaseState)
{
    auto f = measured (-3.0, { -2, -2, -2 });
    EXPECT_EQ (release::verdict (f), 0u);
    EXPECT_EQ (release::verdictWords (release::verdict (f)), "Ready to export");

    // A failed encoding does not hold the verdict back; the row is a notice, not a fix.
    auto failed = measured (-3.0, { -2, -2, -2 }, { 2, 2, 2 });
    EXPECT_EQ (release::verdict (failed), 0u);

    // Playback takes precedence over finished encodings, both in the verdict and in the first row.
    auto playing = f;
    playing.playing = true;
    EXPECT_EQ (stateOf (release::verdict (playing)), 2u);
    EXPECT_EQ (release::checks (playing)[0].value, "Listening");

    auto encoding = measured (-3.0, { -2, -2, -2 }, { 1, 1, 0 });
    EXPECT_EQ (stateOf (release::verdict (encoding)), 3u);

    // Comparing the whole word also proves that the count is 0 while the bounce is awaited.
    auto noBounce = f;
    noBounce.bounceValid = false;
    EXPECT_EQ (release::verdict (noBounce), 4ull << 32);
    EXPECT_EQ (release::verdictWords (release::verdict (noBounce)), "Bounce to check the file");

    // One fix comes from the encoded peak of -0.2, above -1, the other from an end level of -20,
    // above -60.
    auto twoToFix = measured (-3.0, { -0.2, -2, -2 });
    twoToFix.endLevel = -20.0;
    EXPECT_EQ (countOf (release::verdict (twoToFix)), 2u);
    EXPECT_EQ (release::verdictWords (release::verdict (twoToFix)), "2 to fix before you export");
}

TEST (ReleaseChecks, BounceRowsAtTheirEdges)
{
    struct Case
    {
        const char* name;
        double endLevel, length, firstSound;
        int tailState;
        const char* tailValue;
        int silenceState;
        const char* silenceValue;
    };
    // Both limits are inclusive: an end level of -60 is clean and 0.5 s of silence is fine, while
    // -59.9 and 0.51 are not. A cut tail shows the bounce length, 185.4 s as 3:05. A first sound
    // of -1 means none was found, so the silence is the full length of 3 s.
    const Case cases[] {
        { "end exactly -60 is clean, start at once", -60.0, 185.4, 0.0, 2, "clean", 2, "0.00 s" },
        { "cut tail reads where the file stops", -59.9, 185.4, 0.5, 0, "3:05", 2, "0.50 s" },
        { "a longer silence is a notice", -90.0, 100, 0.51, 2, "clean", 1, "0.51 s" },
        { "a bounce that never sounded", -90.0, 3.0, -1.0, 2, "clean", 1, "3.00 s" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto f = measured (-3, { -2, -2, -2 });
        f.endLevel = c.endLevel;
        f.bounceLength = c.length;
        f.firstSound = c.firstSound;
        const auto rows = release::checks (f);
        EXPECT_EQ (rows[1].state, c.tailState);
        EXPECT_EQ (rows[1].value, c.tailValue);
        EXPECT_EQ (rows[2].state, c.silenceState);
        EXPECT_EQ (rows[2].value, c.silenceValue);
    }
    auto cut = measured (-3, { -2, -2, -2 });
    cut.endLevel = -12.4;
    EXPECT_TRUE (release::checks (cut)[1].advice.startsWith (u ("The file stops while it still sounds (\u221212 dBFS")));
}

TEST (ReleaseChecks, SampleRateAndLoudnessTexts)
{
    auto f = measured (-3, { -2, -2, -2 });
    f.rate = 44100;
    f.hostRate = 96000;
    EXPECT_EQ (release::checks (f)[3].value, "44.1 kHz"); // the bounce's rate wins
    // Without a valid bounce the row falls back to the host's rate, and a whole number of kHz is
    // written without a decimal.
    f.bounceValid = false;
    EXPECT_EQ (release::checks (f)[3].value, "96 kHz");
    f.loudness = -9.96;
    EXPECT_EQ (release::checks (f)[4].value, u ("\u221210.0 LUFS"));
    EXPECT_EQ (release::checks (f)[4].state, 2);
}

TEST (ReleaseChecks, HeardAndEncodedStretches)
{
    release::Figures f;
    // An empty stretch gives no text, whatever its position.
    f.from = f.to = 12.0;
    EXPECT_EQ (release::heardText (f), "");
    f.from = 5.0;
    f.to = 65.5;
    EXPECT_EQ (release::heardText (f), "Heard 0:05 - 1:05");

    // A 12-minute song: the recording, and so the encodings, hold only its first 10 minutes.
    auto longSong = measured (-3, { -2, -2, -2 });
    longSong.to = 720.0;
    longSong.encodedFrom = 0.0;
    longSong.encodedTo = 600.0;
    EXPECT_EQ (release::encodedText (longSong), "Encoded 0:00 - 10:00");
    const auto row = release::checks (longSong)[0];
    // The row stays fine although two minutes were not encoded; the gap is told in the advice
    // alone.
    EXPECT_EQ (row.state, 2);
    EXPECT_TRUE (row.advice.contains ("The encodings measured only 0:00 - 10:00 of the song")) << row.advice;

    auto fits = longSong;
    // The encodings end 0.4 s before the song does, and a gap that small is not reported.
    fits.to = 600.4;
    EXPECT_EQ (release::encodedText (fits), "");
    EXPECT_FALSE (release::checks (fits)[0].advice.contains ("measured only"));
}
