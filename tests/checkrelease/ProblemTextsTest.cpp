/*
 * Pins the exact texts that describe a found problem: its value, its place in the song, the advice
 * and the name. The finding helper builds a Problem, one text function turns it into words, and
 * the result is compared as a whole string or step by step. Kind picks the wording, while side,
 * time and regions fill it in. Values that are not finite and unknown kinds go in too, which fixes
 * the fallback texts.
 */
#include "checkrelease/ProblemTexts.h"
#include "core/PluginProcessor.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
using vandle::Problem;
using K = vandle::ProblemKind;

// The true minus sign, U+2212. Being a juce::String, it can be joined to a literal with +, which
// two plain literals cannot.
const juce::String minus = juce::String::fromUTF8 ("\xe2\x88\x92");

// side is 0 for left, 1 for right and -1 where the finding has no side. Value and time are both
// doubles, so swapping them still compiles and only the texts go wrong.
Problem finding (K kind, double value, double at, int side, std::vector<vandle::SongRegion> regions = {})
{
    return { kind, value, at, side, std::move (regions) };
}
} // namespace

TEST (ProblemTexts, ValueTextPerKind)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    // The sign follows the rounded number: 0.04 becomes 0.0 and gets no plus. DC is written
    // without decimals, so -56.2 reads 56 behind the minus. The count 6442450941 is above
    // 2147483647, so passing it through an int would spoil it. Infinity and NaN become a dash, and
    // the unit stays where the kind has one.
    const struct
    {
        const char* name;
        Problem p;
        juce::String expected;
    } cases[] = {
        { "true peak", finding (K::truePeakOver, 0.6, 0, 0), "+0.6 dBTP" },
        { "true peak reading as zero", finding (K::truePeakOver, 0.04, 0, 0), "0.0 dBTP" },
        { "true peak not finite", finding (K::truePeakOver, -std::numeric_limits<double>::infinity(), 0, 0), "- dBTP" },
        { "clips", finding (K::clippedSamples, 214, 0, -1), "214" },
        { "clips beyond an int", finding (K::clippedSamples, 6442450941.0, 0, -1), "6442450941" },
        { "clips not finite", finding (K::clippedSamples, nan, 0, -1), "-" },
        { "bass drop", finding (K::bassDropsInMono, -7.46, 0, -1), minus + "7.5 dB" },
        { "mix drop", finding (K::mixDropsInMono, -4.0894, 0, -1), minus + "4.1 dB" },
        { "side heavy", finding (K::sideHeavy, 2.1, 0, 0), "+2.1 dB" },
        { "side heavy, a silent side", finding (K::sideHeavy, 60.0, 0, 1), "+60.0 dB" },
        { "DC", finding (K::dcOffset, -56.2, 0, 0), minus + "56 dBFS" },
        { "DC not finite", finding (K::dcOffset, nan, 0, 0), "- dBFS" },
        { "unknown kind", finding ((K) 9, -1.25, 0, 0), minus + "1.2 dB" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (problem::valueText (c.p), c.expected);
    }
}

TEST (ProblemTexts, PlaceTextPerKind)
{
    // Times drop their fraction and minutes do not roll into hours: 102.4 s is 1:42, 3725 s is
    // 62:05. A region holds its start but not its end, so 10 belongs to { 10, 13 } and not to { 7,
    // 10 }. Bass, mix and side findings print the span of the region that holds the time. When no
    // region holds it, as with clips at 30 s, the time itself is printed and the rest is still the
    // list size less one.
    const struct
    {
        const char* name;
        Problem p;
        juce::String expected;
    } cases[] = {
        { "true peak, no region, right", finding (K::truePeakOver, 0.5, 102.4, 1), "Right, 1:42" },
        { "true peak, one region, left", finding (K::truePeakOver, 0.5, 65, 0, { { 60, 70 } }), "Left, 1:05" },
        { "true peak, three places", finding (K::truePeakOver, 0.5, 102.4, 1, { { 3, 4 }, { 102, 103 }, { 200, 201 } }),
          "3 places, worst at 1:42, right" },
        { "true peak over an hour", finding (K::truePeakOver, 0.5, 3725.0, 0), "Left, 62:05" },
        { "clips, at outside every region", finding (K::clippedSamples, 10, 30, -1, { { 3, 4 }, { 9, 10 }, { 40, 41 } }),
          "0:30, and 2 more" },
        { "bass, inside the first region", finding (K::bassDropsInMono, -6, 48, -1, { { 48, 65 }, { 80, 83 }, { 90, 93 } }),
          "Below 120 Hz, 0:48 - 1:05, and 2 more" },
        { "mix, a region ending at `at` does not hold it", finding (K::mixDropsInMono, -6, 10, -1, { { 7, 10 }, { 10, 13 } }),
          "0:10 - 0:13, and 1 more" },
        { "side heavy, one region", finding (K::sideHeavy, 2, 3600, 1, { { 3600, 3700 } }), "60:00 - 61:40" },
        { "DC left, regions ignored", finding (K::dcOffset, -54, 12, 0, { { 1, 2 } }), "Left, whole song" },
        { "DC right", finding (K::dcOffset, -54, 0, 1), "Right, whole song" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (problem::placeText (c.p), c.expected);
    }
}

TEST (ProblemTexts, AdviceNamesTheSideAndTheTimeToLookAt)
{
    // The finding is at 15 s, but the advice points to 0:12, the start of the region that holds
    // it. The second step names the opposite side, so both sides are tried.
    const auto heavyLeft = problem::advice (finding (K::sideHeavy, 2, 15, 0, { { 12, 30 } }));
    EXPECT_EQ (heavyLeft.why, "The left side is louder than the right for a long stretch. If you meant it, leave it.");
    EXPECT_EQ (heavyLeft.steps, (juce::StringArray { "Look for what plays alone on the left at 0:12.",
                                                     "Bring it closer to the center, or balance it with something on the right." }));
    const auto heavyRight = problem::advice (finding (K::sideHeavy, 2, 15, 1, { { 12, 30 } }));
    EXPECT_EQ (heavyRight.why, "The right side is louder than the left for a long stretch. If you meant it, leave it.");
    EXPECT_EQ (heavyRight.steps[0], "Look for what plays alone on the right at 0:12.");
    EXPECT_EQ (heavyRight.steps[1], "Bring it closer to the center, or balance it with something on the left.");

    const auto clips = problem::advice (finding (K::clippedSamples, 10, 30, -1, { { 3, 4 }, { 9, 10 } }));
    EXPECT_EQ (clips.steps[0], "Look for what comes in at 0:30.") << "no region holds `at`";
    EXPECT_EQ (clips.steps.size(), 2);

    const auto bass = problem::advice (finding (K::bassDropsInMono, -6, 3661, -1, { { 3660, 3670 } }));
    EXPECT_EQ (bass.steps, (juce::StringArray { "Look for a wide bass, a stereo sub or a doubled kick at 61:00.",
                                                "Make that track mono below 120 Hz, or flip the polarity of one side.",
                                                "Press MONO while it plays: the bass must stay." }));
    // At 10 s the first region has just ended. Taking it by mistake would send the reader to 0:07.
    const auto mix = problem::advice (finding (K::mixDropsInMono, -6, 10, -1, { { 7, 10 }, { 10, 13 } }));
    EXPECT_EQ (mix.steps[0], "Look for a very wide track, a widener or a doubled take at 0:10.");
    EXPECT_EQ (mix.why, "The two sides cancel each other. On a phone or a single speaker, part of the mix goes away.");

    const auto dc = problem::advice (finding (K::dcOffset, -54, 0, 0));
    EXPECT_EQ (dc.steps, (juce::StringArray { "Look for a track with an offset: old samples and some synths bring it.",
                                              "Filter it below 20 Hz, or remove the DC offset from its audio." }));

    const auto unknown = problem::advice (finding ((K) -1, 0, 0, 0));
    EXPECT_TRUE (unknown.why.isEmpty());
    EXPECT_TRUE (unknown.steps.isEmpty());
}

TEST (ProblemTexts, TruePeakAdviceSaysHowFarToLowerTheMaster)
{
    // The amount is the distance down to -1 dBTP, that is value + 1, with one decimal: 0.46 gives
    // 1.46 and reads 1.5, -0.95 gives 0.05 and reads 0.1, -0.96 gives 0.04 and reads 0.0.
    const struct
    {
        double value;
        juce::String amount;
    } cases[] = {
        { 0.46, "1.5" }, { -0.95, "0.1" }, { -0.96, "0.0" }, { 2.0, "3.0" }, { 0.45, "1.5" },
        { -std::numeric_limits<double>::infinity(), "-" },
    };
    for (const auto& c : cases)
    {
        const auto a = problem::advice (finding (K::truePeakOver, c.value, 0, 0));
        EXPECT_EQ (a.why, "Between samples the wave goes over. Streaming encoders can turn it into distortion.");
        ASSERT_EQ (a.steps.size(), 2);
        EXPECT_EQ (a.steps[0], "In your limiter, set the ceiling to " + minus + "1 dB with true peak on.");
        EXPECT_EQ (a.steps[1], "With no limiter, lower the master " + c.amount + " dB.") << c.value;
    }
    // -0.25 is exact in binary, so this is a real tie; rounding to even would give -0.2.
    EXPECT_EQ (problem::fixed (-0.25, 1), "-0.3") << "halves away from zero, plain minus";
}

TEST (ProblemTexts, TheNameComesFromTheProcessorByKindAndSide)
{
    // Side heavy carries its side in the name, while DC offset reads the same even with side 1. An
    // unknown kind gives an empty name.
    EXPECT_EQ (VandleProcessor::nameOf (finding (K::sideHeavy, 2, 0, 1)), "Right side heavy");
    EXPECT_EQ (VandleProcessor::nameOf (finding (K::sideHeavy, 2, 0, 0)), "Left side heavy");
    EXPECT_EQ (VandleProcessor::nameOf (finding (K::truePeakOver, 0.3, 0, 0)), "True peak over " + minus + "1 dBTP");
    EXPECT_EQ (VandleProcessor::nameOf (finding (K::dcOffset, -50, 0, 1)), "DC offset");
    EXPECT_EQ (VandleProcessor::nameOf (finding ((K) 7, 0, 0, 0)), "");
}
