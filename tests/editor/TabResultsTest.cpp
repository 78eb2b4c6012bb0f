/*
 * Checks the short results shown on the tabs by calling their functions directly with plain
 * numbers, so no editor or audio is involved. A result is three strings drawn in the order text,
 * over, after, and a flag, good. Which string holds the words matters as much as the words,
 * because the tabs give over its own colour. Most tests walk a table of inputs and expected
 * results, and the tone cases build their input from band numbers with the helpers below.
 */
#include "editor/TabResults.h"

#include "uikit/Drawing.h"
#include "uikit/HouseFonts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// The sign U+2212 as UTF-8 bytes. Negative numbers print with it, while the plain "-" in the
// tables means there is no number to show.
const juce::String minus = juce::String::fromUTF8 ("\xe2\x88\x92");

juce::String face_kHz (double hz) { return face::number (hz / 1000.0, 1) + " kHz"; }

// Centre of band i when 240 bands split 20 Hz to 20 kHz evenly by ratio: band 135 gives 988 Hz and
// band 136 gives 1017 Hz.
double bandHz (int i) { return 20.0 * std::pow (1000.0, (i + 0.5) / 240.0); }

// Pairs are band number and difference in dB. Bands not listed keep their defaults, which the
// "nothing" case needs to be under 1 dB.
vandle::Comparison toneWith (std::initializer_list<std::pair<int, double>> bands)
{
    vandle::Comparison c;
    c.valid = true;
    for (const auto& [band, db] : bands)
        c.tone[(size_t) band] = db;
    return c;
}
} // namespace

TEST (TabResults, SignedTextShowsAPlusOnlyWhenItReadsAboveZero)
{
    const struct
    {
        double v;
        juce::String expected;
    } cases[] = {
        { 0.04, "0.0" }, { 0.06, "+0.1" }, { -2.34, minus + "2.3" }, { -0.04, "0.0" },
        { 2.0, "+2.0" }, { std::numeric_limits<double>::quiet_NaN(), "-" },
        { std::numeric_limits<double>::infinity(), "-" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (face::signedNumber (c.v, 1), c.expected) << c.v;
}

TEST (TabResults, MetersShowLoudnessAndTheTruePeakAgainstTheLimit)
{
    const struct
    {
        const char* name;
        double loudness, truePeak;
        // Chooses the true peak limit: -0.5 is over at aim -1, where the limit is -1, and -1.5 is
        // over at aim 4, where it is -2. A peak over the limit goes into over, otherwise into
        // after.
        int aim;
        vandle::TabResult expected;
    } cases[] = {
        { "over the limit", -14.2, 0.3, 0, { minus + "14.2 LUFS  ", "+0.3 dBTP", "", false } },
        { "under the limit", -14.2, -1.4, 0, { minus + "14.2 LUFS  ", "", minus + "1.4 dBTP", false } },
        { "no target limits at -1", -9.0, -0.5, -1, { minus + "9.0 LUFS  ", minus + "0.5 dBTP", "", false } },
        { "Amazon limits at -2", -14.0, -1.5, 4, { minus + "14.0 LUFS  ", minus + "1.5 dBTP", "", false } },
        { "0.04 prints without a sign", -20.0, 0.04, 0, { minus + "20.0 LUFS  ", "0.0 dBTP", "", false } },
        { "no true peak", -20.0, -std::numeric_limits<double>::infinity(), 0, { minus + "20.0 LUFS  ", "", "- dBTP", false } },
        { "silence", -70.0, -3.0, 0, { "Press play", "", "", false } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto& expected = c.expected;
        const auto r = vandle::metersResult (c.loudness, c.truePeak, c.aim);
        EXPECT_EQ (r.text, expected.text);
        EXPECT_EQ (r.over, expected.over);
        EXPECT_EQ (r.after, expected.after);
        EXPECT_EQ (r.good, expected.good);
    }
}

TEST (TabResults, CheckCountsWhatToFixAndWhatToReview)
{
    using K = vandle::ProblemKind;
    // Fills in the kind alone, since the counts depend on nothing else here.
    auto of = [] (std::initializer_list<K> ks)
    {
        std::vector<vandle::Problem> ps;
        for (auto k : ks)
            ps.push_back ({ k, 0.0, 0.0, -1, {} });
        return ps;
    };
    const struct
    {
        const char* name;
        std::vector<vandle::Problem> problems;
        // At 0 nothing has been heard, and that wins even over a list with a problem in it.
        int endSecond;
        vandle::TabResult expected;
    } cases[] = {
        { "two to fix, one to review", of ({ K::truePeakOver, K::clippedSamples, K::sideHeavy }), 60, { "", "2 to fix", ", 1 to review", false } },
        { "only side heavy", of ({ K::sideHeavy }), 60, { "", "", "1 to review", false } },
        { "only to fix", of ({ K::dcOffset }), 60, { "", "1 to fix", "", false } },
        { "nothing wrong", {}, 60, { "Nothing wrong so far", "", "", true } },
        { "not heard", of ({ K::dcOffset }), 0, { "Not heard yet", "", "", false } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_TRUE (vandle::checkResult (c.problems, c.endSecond) == c.expected);
    }
}

TEST (TabResults, ReleaseFollowsTheVerdict)
{
    const struct
    {
        // The high 32 bits hold a state and the low 32 a signed count of failures. A count above
        // zero wins over the state, so 3 with 1 reads "1 to fix"; 0xffffffff is -1 and leaves the
        // state to decide. The cast comes before the shift because a 32-bit int cannot be shifted
        // by 32.
        uint64_t verdict;
        vandle::TabResult expected;
    } cases[] = {
        { 2, { "", "2 to fix", " before you export", false } },
        { (uint64_t) 3 << 32 | 1, { "", "1 to fix", " before you export", false } },
        { 0, { "Ready to export", "", "", true } },
        { (uint64_t) 1 << 32, { "Not heard yet", "", "", false } },
        { (uint64_t) 2 << 32, { "Listening", "", "", false } },
        { (uint64_t) 3 << 32, { "Encoding", "", "", false } },
        { (uint64_t) 4 << 32, { "Bounce to check the file", "", "", false } },
        { (uint64_t) 9 << 32, { "Ready to export", "", "", false } },
        { (uint64_t) 4 << 32 | 0xffffffffu, { "Bounce to check the file", "", "", false } }, // -1 fails
    };
    for (const auto& c : cases)
        EXPECT_TRUE (vandle::releaseResult (c.verdict) == c.expected) << c.verdict;
}

TEST (TabResults, DifferenceWordsNameTheLargestBandInRange)
{
    // Ties the helper to the edges of the searched range, bands 16 to 227. Bands 15 and 228 are
    // ignored below even at 5 dB.
    EXPECT_NEAR (bandHz (16), 32.2, 0.05);
    EXPECT_NEAR (bandHz (227), 14000.0, 50.0);
    const struct
    {
        const char* name;
        vandle::Comparison comparison;
        // Expected hertz are rounded before the cast, which alone would cut band 100 from 360.8 to
        // 360 instead of 361.
        juce::String expected;
    } cases[] = {
        { "nothing", toneWith ({}), "within 1 dB" },
        { "0.99 dB", toneWith ({ { 100, 0.99 } }), "within 1 dB" },
        { "exactly 1 dB", toneWith ({ { 100, 1.0 } }), "+1.0 dB at " + juce::String ((int) std::nearbyint (bandHz (100))) + " Hz" },
        { "below the range", toneWith ({ { 15, 5.0 }, { 228, -5.0 } }), "within 1 dB" },
        { "lowest band", toneWith ({ { 16, 5.0 } }), "+5.0 dB at 32 Hz" },
        { "highest band", toneWith ({ { 227, -3.14 } }), minus + "3.1 dB at 14.0 kHz" },
        { "988 Hz in Hz", toneWith ({ { 135, 2.0 } }), "+2.0 dB at 988 Hz" },
        { "1017 Hz in kHz", toneWith ({ { 136, 2.0 } }), "+2.0 dB at 1.0 kHz" },
        { "ties keep the lower band", toneWith ({ { 107, 2.0 }, { 187, -2.0 } }), "+2.0 dB at " + juce::String ((int) std::nearbyint (bandHz (107))) + " Hz" },
        { "the largest wins", toneWith ({ { 107, 2.0 }, { 187, -2.5 } }), minus + "2.5 dB at " + face_kHz (bandHz (187)) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (vandle::differenceWords (c.comparison), c.expected);
    }
}

TEST (TabResults, ReferenceNamesWhatIsComparedAndShortensALongName)
{
    const auto font = oltrane::ui::monoFont (12.0f);
    vandle::Comparison none;
    auto r = vandle::referenceResult ("No song to compare", none, false, 1048.0f, font);
    EXPECT_TRUE (r == (vandle::TabResult { "No song to compare", "", "", false }));

    // A missing song wins over a usable comparison, and its name is left out.
    r = vandle::referenceResult ("Song", toneWith ({ { 136, 2.0 } }), true, 1048.0f, font);
    EXPECT_TRUE (r == (vandle::TabResult { "", "Song not found", "", false }));

    r = vandle::referenceResult ("Song", toneWith ({ { 136, 2.0 } }), false, 1048.0f, font);
    EXPECT_EQ (r.text, "Song, +2.0 dB at 1.0 kHz");

    const juce::String longName = "A very long name of a reference song that cannot fit";
    r = vandle::referenceResult (longName, toneWith ({ { 136, 2.0 } }), false, 1048.0f, font);
    EXPECT_TRUE (r.text.endsWith ("..., +2.0 dB at 1.0 kHz")) << r.text;
    // The room is a quarter of the row less 36: 262 - 36 = 226 units, with 0.01 for float
    // rounding. The name alone is cut, so the difference stays readable.
    EXPECT_LE (face::trackedExtent (font, r.text, 0.0f), 1048.0f * 0.25f - 36.0f + 0.01f);
}
