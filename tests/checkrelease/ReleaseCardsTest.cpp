/*
 * Checks what each platform card and the level lane show for a set of measured figures. Loudness
 * and true peak decide the gain, the encoding results decide the peak text, and the bars and the
 * marker turn levels and times into screen positions. Cards 0 to 2 read their own encoding result,
 * while card 3 shows the peak of the master.
 */
#include "checkrelease/ReleaseCards.h"

#include <gtest/gtest.h>

namespace
{
juce::String u (const char* utf8) { return juce::String::fromUTF8 (utf8); }

release::Figures song (double loudness, double truePeak)
{
    release::Figures f;
    f.loudness = loudness;
    f.truePeak = truePeak;
    // Each result is a state, a peak in dBTP and the time of that peak; state 1 means the encoding
    // is done.
    for (auto& p : f.results.platforms)
        p = { 1, -2.0, 30.0 };
    return f;
}
} // namespace

TEST (ReleaseCards, GainOnEachPlatform)
{
    struct Case
    {
        const char* name;
        double loudness, truePeak;
        std::array<const char*, 4> gains;
    };
    // The gain is target minus loudness: -8 needs -6 to reach -14 and -8 to reach -16. A raise is
    // also held to the room below -1 dBTP, so a peak of -3.5 allows 2.5 of the wanted 6 dB, and a
    // peak of 0.5 allows nothing but does not turn the song down. A loudness of -70 counts as not
    // measured and hides the unit.
    const Case cases[] {
        // Louder than every target: turned down everywhere.
        { "loud", -8.0, -0.5, { "\u22126.0", "\u22128.0", "\u22126.0", "\u22126.0" } },
        // Quieter: only SPOTIFY raises it, and only up to its limit of -1 dBTP.
        { "quiet with headroom", -20.0, -9.0, { "+6.0", "0.0", "0.0", "0.0" } },
        { "quiet, little headroom", -20.0, -3.5, { "+2.5", "0.0", "0.0", "0.0" } },
        { "quiet, over the limit already", -20.0, 0.5, { "0.0", "0.0", "0.0", "0.0" } },
        { "not measured", -70.0, -3.0, { "-", "-", "-", "-" } },
    };
    for (const auto& c : cases)
        for (std::size_t i = 0; i < 4; ++i)
        {
            SCOPED_TRACE (juce::String (c.name) + " " + release::platforms[i].name);
            const auto card = release::cardText (i, song (c.loudness, c.truePeak));
            EXPECT_EQ (card.gain, u (c.gains[i]));
            EXPECT_EQ (card.showUnit, c.loudness > -70.0);
            EXPECT_EQ (card.label, release::platforms[i].label);
        }
    EXPECT_EQ (release::playText (release::playOf (0, -20.0, -9.0), true), u ("+6.0 dB, plays at \u221214 LUFS"));
    EXPECT_EQ (release::playText (release::playOf (0, -20.0, -9.0), false), "");
}

TEST (ReleaseCards, TruePeakTextByState)
{
    // State 0 is still encoding and 2 has failed; their -9 must not appear as a peak.
    auto f = song (-10.0, -0.5);
    f.results.platforms[0] = { 0, -9.0, -1 };
    f.results.platforms[1] = { 1, -0.4, 12 };
    f.results.platforms[2] = { 2, -9.0, -1 };

    const char* expected[] { "encoding", "\u22120.4 dBTP", "not measured", "\u22120.5 dBTP" };
    const bool over[] { false, true, false, true };
    for (std::size_t i = 0; i < 4; ++i)
    {
        SCOPED_TRACE (i);
        const auto card = release::cardText (i, f);
        EXPECT_EQ (card.truePeak, u (expected[i]));
        EXPECT_EQ (card.over, over[i]);
        EXPECT_FALSE (card.listeningDot);
    }

    // Playback hides all three encoding states, even the finished one.
    f.playing = true;
    for (std::size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ (release::cardText (i, f).truePeak, "listening");
        EXPECT_TRUE (release::cardText (i, f).listeningDot);
    }
    EXPECT_EQ (release::cardText (3, f).truePeak, u ("\u22120.5 dBTP")); // the master itself

    EXPECT_EQ (release::cardText (3, song (-80, -3)).truePeak, "");
}

TEST (ReleaseCards, LaneBarsFollowTheGain)
{
    // The bars stand on the bottom edge and their height is the level times 40, so 0.25 gives 10.
    const std::vector<float> levels { 0.25f, 1.0f, 0.5f, 0.0f };
    // Screen 8 wide: four bars, one column each; top 10 and bottom 50 are 0 dBFS.
    auto bars = release::laneBars (levels, 0.0, 100.0f, 8.0f, 10.0f, 50.0f);
    ASSERT_EQ (bars.size(), 4u);
    EXPECT_FLOAT_EQ (bars[0].x, 100.0f);
    EXPECT_FLOAT_EQ (bars[1].x, 102.0f);
    EXPECT_FLOAT_EQ (bars[0].height, 10.0f);
    EXPECT_FLOAT_EQ (bars[1].y, 10.0f);
    EXPECT_FLOAT_EQ (bars[1].height, 40.0f);
    EXPECT_FLOAT_EQ (bars[3].height, 0.0f);
    EXPECT_FALSE (bars[1].over);

    // 6 dB louder after the gain: the loudest column clips red at full height, 0.5 nearly reaches 0 dBFS.
    bars = release::laneBars (levels, 6.0, 0.0f, 8.0f, 10.0f, 50.0f);
    // 6 dB is a factor of 1.9953: 1.0 goes past full scale, 0.5 stays just below at 0.9976.
    EXPECT_TRUE (bars[1].over);
    EXPECT_FLOAT_EQ (bars[1].height, 40.0f);
    EXPECT_FALSE (bars[2].over);
    EXPECT_NEAR (bars[2].height, 40.0f * 0.5f * 1.9953f, 0.01f);

    // More columns than bars: each bar takes the loudest column it covers.
    std::vector<float> many (100, 0.1f);
    // Two bars share 100 columns, 50 each, so column 51 falls in the second.
    many[51] = 0.9f;
    bars = release::laneBars (many, 0.0, 0.0f, 4.0f, 0.0f, 10.0f);
    ASSERT_EQ (bars.size(), 2u);
    EXPECT_FLOAT_EQ (bars[0].height, 1.0f);
    EXPECT_FLOAT_EQ (bars[1].height, 9.0f);

    EXPECT_TRUE (release::laneBars ({}, 0.0, 0.0f, 100.0f, 0.0f, 10.0f).empty());
}

TEST (ReleaseCards, MarkerSitsAtTheEncodedPeak)
{
    // The marker is x + width * (time - from) / (to - from): 25 of 100 over 200 pixels from 10
    // gives 60. A negative time or an empty span has no position.
    EXPECT_EQ (release::markerX (0.0, 0.0, 100.0, 10.0f, 200.0f), 10.0f);
    EXPECT_EQ (release::markerX (100.0, 0.0, 100.0, 10.0f, 200.0f), 210.0f);
    EXPECT_EQ (release::markerX (150.0, 0.0, 100.0, 10.0f, 200.0f), 210.0f); // clamped to the screen
    EXPECT_EQ (release::markerX (25.0, 0.0, 100.0, 10.0f, 200.0f), 60.0f);
    EXPECT_FALSE (release::markerX (-1.0, 0.0, 100.0, 10.0f, 200.0f).has_value());
    EXPECT_FALSE (release::markerX (5.0, 10.0, 10.0, 10.0f, 200.0f).has_value());
}
