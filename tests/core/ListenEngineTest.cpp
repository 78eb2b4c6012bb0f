#include "core/ListenEngine.h"

#include "core/PlaceResponse.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <random>

namespace
{
constexpr double rate = 48000.0;
constexpr float ceiling = 0.8912509f;

std::vector<float> sine (double hz, float amplitude, size_t frames, double phase = 0.0)
{
    std::vector<float> x (frames);
    for (size_t i = 0; i < frames; ++i)
        x[i] = amplitude * (float) std::sin (2.0 * std::numbers::pi * hz * (double) i / rate + phase);
    return x;
}

std::vector<float> noise (float amplitude, size_t frames, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> u (-amplitude, amplitude);
    std::vector<float> x (frames);
    for (auto& v : x)
        v = u (random);
    return x;
}

const std::vector<float>& phoneImpulse()
{
    static const auto impulse = vandle::PlaceResponse::parse (vandle::deviceTable (1))->filter (rate, vandle::deviceImpulseLength (rate)).value().impulse;
    return impulse;
}

struct Stereo
{
    std::vector<float> left, right;
};

// Runs an engine over a signal in parts, as the audio path does; before (frame) may change the
// engine between parts. Returns the output and what the meters hear.
struct Run
{
    Stereo out, heard;
};

Run run (vandle::ListenEngine& e, Stereo in, const vandle::ListenEngine::ComparisonSource& c = {},
         const Stereo* rendered = nullptr, int part = 128, const std::function<void (size_t)>& before = {})
{
    Run r { in, { std::vector<float> (in.left.size()), std::vector<float> (in.left.size()) } };
    for (size_t at = 0; at < in.left.size(); at += (size_t) part)
    {
        if (before)
            before (at);
        const int n = (int) std::min ((size_t) part, in.left.size() - at);
        auto partSource = c;
        if (rendered != nullptr)
        {
            partSource.renderedLeft = rendered->left.data() + at;
            partSource.renderedRight = rendered->right.data() + at;
        }
        e.process (r.out.left.data() + at, r.out.right.data() + at, n, partSource, r.heard.left.data() + at, r.heard.right.data() + at);
    }
    return r;
}

float largestStep (const std::vector<float>& x)
{
    float step = 0.0f;
    for (size_t i = 1; i < x.size(); ++i)
        step = std::max (step, std::abs (x[i] - x[i - 1]));
    return step;
}

float largestDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    float d = 0.0f;
    for (size_t i = 0; i < a.size(); ++i)
        d = std::max (d, std::abs (a[i] - b[i]));
    return d;
}

// out holds, from frame `from` of in on, the full convolution of in with the impulse.
void expectConvolutionFrom (const std::vector<float>& impulse, const Stereo& in, size_t from, const Stereo& out, float tolerance)
{
    vandle::Convolver reference (rate);
    reference.load (impulse.data(), impulse.size());
    for (size_t i = 0; i < in.left.size(); ++i)
    {
        const auto [l, r] = reference.process (in.left[i], in.right[i]);
        if (i >= from)
        {
            ASSERT_NEAR (out.left[i - from], l, tolerance) << i;
            ASSERT_NEAR (out.right[i - from], r, tolerance) << i;
        }
    }
}

class ListenEngineTest : public ::testing::Test
{
public:
    void SetUp() override { prepare (engine); }

    static void prepare (vandle::ListenEngine& e)
    {
        e.prepare (rate);
        ASSERT_TRUE (e.loadDevice (vandle::Device::phone, phoneImpulse()));
        e.transport = 2;
    }

    vandle::ListenEngine engine;
};
} // namespace

TEST_F (ListenEngineTest, PreparedEngineIsPlainAndPassesTheMix)
{
    EXPECT_TRUE (engine.plain());
    EXPECT_FALSE (engine.changed);
    EXPECT_EQ (engine.outputLimiter.hold, 1200);
    EXPECT_FLOAT_EQ (engine.step, 1.0f / 240.0f);
    EXPECT_TRUE (engine.deviceLoaded[0]);
    EXPECT_FALSE (engine.deviceLoaded[1]);
    EXPECT_FALSE (engine.loadDevice (vandle::Device::desk, std::vector<float> (100)));

    const Stereo in { noise (0.5f, 3000, 1), noise (0.5f, 3000, 2) };
    const auto r = run (engine, in);
    EXPECT_EQ (r.out.left, in.left);
    EXPECT_EQ (r.out.right, in.right);
    EXPECT_EQ (r.heard.right, in.right);
}

TEST_F (ListenEngineTest, SwitchesRampOverFiveMilliseconds)
{
    // Mid-stream, each switch is a crossfade from the old output a to the new one b, so no
    // step may exceed the larger of their own steps plus |a - b| times the ramp step. An
    // unramped switch would jump by up to |a - b| (about 0.1 here) in one sample.
    const size_t frames = 9600, switchAt = 4096;
    const Stereo in { sine (200.0, 0.1f, frames), sine (250.0, 0.1f, frames, 1.0) };
    const Stereo other { sine (310.0, 0.1f, frames, 2.0), sine (310.0, 0.1f, frames, 2.0) };
    vandle::ListenEngine::ComparisonSource rendered;
    rendered.rendered = true;
    rendered.object = &other;

    const struct
    {
        const char* name;
        std::function<void (vandle::ListenEngine&)> choose;
        std::function<float&(vandle::ListenEngine&)> chosenWeight;
    } cases[] = {
        { "comparison", [] (auto& e) { e.source = 2; }, [] (auto& e) -> float& { return e.sourceWeights[2]; } },
        { "low mid band", [] (auto& e) { e.band = 2; }, [] (auto& e) -> float& { return e.bandWeights[2]; } },
        { "side", [] (auto& e) { e.field = 2; }, [] (auto& e) -> float& { return e.fieldWeights[2]; } },
        { "mono", [] (auto& e) { e.field = 1; }, [] (auto& e) -> float& { return e.fieldWeights[1]; } },
        { "left speaker", [] (auto& e) { e.field = 3; }, [] (auto& e) -> float& { return e.fieldWeights[3]; } },
        { "phone", [] (auto& e) { e.device = 1; }, [] (auto& e) -> float& { return e.deviceWeights[1]; } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        vandle::ListenEngine before, after, switched;
        prepare (before);
        prepare (after);
        prepare (switched);
        // The new choice already fully heard from the start.
        c.choose (after);
        std::fill_n (after.sourceWeights, 3, 0.0f), after.sourceWeights[after.source] = 1.0f;
        std::fill_n (after.bandWeights, 5, 0.0f), after.bandWeights[after.band] = 1.0f;
        std::fill_n (after.fieldWeights, 5, 0.0f), after.fieldWeights[after.field] = 1.0f;
        std::fill_n (after.deviceWeights, 4, 0.0f), after.deviceWeights[after.device] = 1.0f;

        const auto a = run (before, in, rendered, &other);
        const auto b = run (after, in, rendered, &other);
        const auto y = run (switched, in, rendered, &other, 128, [&] (size_t at) {
            if (at == switchAt)
                c.choose (switched);
            if (at == switchAt + 256)
            {
                EXPECT_EQ (c.chosenWeight (switched), 1.0f) << "a 5 ms ramp is over within 256 samples";
            }
        });
        for (auto channel : { &Stereo::left, &Stereo::right })
        {
            const float own = std::max (largestStep (a.out.*channel), largestStep (b.out.*channel));
            const float jump = largestDifference (a.out.*channel, b.out.*channel);
            EXPECT_LE (largestStep (y.out.*channel), own + jump * switched.step * 1.01f + 1e-6f);
        }
        EXPECT_GT (std::max (largestDifference (a.out.left, b.out.left), largestDifference (a.out.right, b.out.right)), 0.03f);
    }
}

TEST_F (ListenEngineTest, ChangingBandMidFadeKeepsTheWeightsWhole)
{
    const Stereo in { sine (200.0, 0.1f, 1024), sine (200.0, 0.1f, 1024) };
    float previousOne = 0.0f;
    run (engine, in, {}, nullptr, 16, [&] (size_t at) {
        if (at == 0)
            engine.band = 1;
        if (at == 64)
        {
            engine.band = 2;
            previousOne = engine.bandWeights[1];
            EXPECT_GT (previousOne, 0.2f);
        }
        float sum = 0.0f;
        for (float w : engine.bandWeights)
            sum += w;
        EXPECT_NEAR (sum, 1.0f, 1e-5f);
        if (at > 64)
        {
            EXPECT_LE (engine.bandWeights[1], previousOne);
            previousOne = engine.bandWeights[1];
        }
    });
    EXPECT_EQ (engine.bandWeights[2], 1.0f);
    EXPECT_EQ (engine.bandWeights[1], 0.0f);
}

TEST_F (ListenEngineTest, SideReachesTheMetersAsATrueSideSignal)
{
    const Stereo in { sine (200.0, 0.3f, 9600), noise (0.3f, 9600, 3) };
    for (const int device : { 0, 1 })
    {
        SCOPED_TRACE (device);
        vandle::ListenEngine e;
        prepare (e);
        e.field = 2;
        e.device = device;
        const auto r = run (e, in);
        // The phone's 85 ms history still holds the stereo signal of the fade-in at first.
        double lr = 0.0, ll = 0.0, rr = 0.0;
        for (size_t i = 4800; i < in.left.size(); ++i)
        {
            // Both speakers play the side in the same polarity...
            ASSERT_NEAR (r.out.left[i], r.out.right[i], 1e-6f) << i;
            lr += (double) r.heard.left[i] * r.heard.right[i];
            ll += (double) r.heard.left[i] * r.heard.left[i];
            rr += (double) r.heard.right[i] * r.heard.right[i];
        }
        // ... while the meters see right = -left: correlation -1.
        EXPECT_NEAR (lr / std::sqrt (ll * rr), -1.0, 1e-6);
        EXPECT_GT (ll, 1.0);
    }
}

TEST_F (ListenEngineTest, FaultValuesCountAsSilenceInEveryDevice)
{
    // Every filter is in use, so a fault value that reached any state would spread to later
    // samples: a NaN as NaN, a huge finite sample as a limiter held down for seconds. Each
    // counts as 0, so the output is bit for bit the output of the zeroed signal.
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const float bad[] = { nan, inf, -inf, 1.0e30f, -1.0e20f, std::numeric_limits<float>::max(), 2.0e6f };
    Stereo in { noise (0.3f, 9600, 4), noise (0.3f, 9600, 5) };
    auto zeroed = in;
    for (size_t k = 0; k < std::size (bad); ++k)
    {
        in.left[100 + 700 * k] = in.right[333 + 900 * k] = bad[k];
        zeroed.left[100 + 700 * k] = zeroed.right[333 + 900 * k] = 0.0f;
    }
    // The loudest signal value passes as itself.
    in.left[9000] = zeroed.left[9000] = 1.0e6f;

    for (int device = 1; device <= 3; ++device)
    {
        SCOPED_TRACE (device);
        const auto impulse = vandle::PlaceResponse::parse (vandle::deviceTable (device))->filter (rate, vandle::deviceImpulseLength (rate)).value().impulse;
        vandle::ListenEngine a, b;
        for (auto* e : { &a, &b })
        {
            prepare (*e);
            ASSERT_TRUE (e->loadDevice ((vandle::Device) device, impulse));
            e->source = 1;
            e->band = 2;
            e->field = 1;
            e->device = device;
        }
        const auto faulty = run (a, in);
        const auto clean = run (b, zeroed);
        EXPECT_EQ (faulty.out.left, clean.out.left);
        EXPECT_EQ (faulty.out.right, clean.out.right);
        EXPECT_EQ (faulty.heard.right, clean.heard.right);

        // Fed while idle, then heard: the device's history holds none of it either.
        a.advanceFilters (in.left.data(), in.right.data(), (int) in.left.size());
        b.advanceFilters (zeroed.left.data(), zeroed.right.data(), (int) zeroed.left.size());
        const Stereo next { noise (0.3f, 512, 6), noise (0.3f, 512, 7) };
        EXPECT_EQ (run (a, next).out.left, run (b, next).out.left);
    }
}

TEST_F (ListenEngineTest, AdvanceFiltersKeepsTheDeviceHistoryCurrent)
{
    // Idle parts only feed the convolvers; once the phone is heard its output must be the
    // filter's full convolution of everything played so far.
    const Stereo in { noise (0.05f, 6000, 8), noise (0.05f, 6000, 9) };
    engine.advanceFilters (in.left.data(), in.right.data(), 3000);
    engine.device = 1;
    engine.deviceWeights[0] = 0.0f;
    engine.deviceWeights[1] = 1.0f;
    const Stereo tail { { in.left.begin() + 3000, in.left.end() }, { in.right.begin() + 3000, in.right.end() } };
    const auto r = run (engine, tail);

    expectConvolutionFrom (phoneImpulse(), in, 3000, r.out, 1e-6f);
}

TEST_F (ListenEngineTest, UnheardToneFilterKeepsItsHistoryCurrent)
{
    // While the mix plays, the tone filter's output is not heard; once TRY is heard its output
    // must be the filter's full convolution of everything played so far.
    const Stereo in { noise (0.3f, 6000, 25), noise (0.3f, 6000, 26) };
    const auto tone = noise (0.05f, engine.toneConvolver.impulseLength(), 27);
    engine.toneConvolver.load (tone.data(), tone.size());
    const Stereo head { { in.left.begin(), in.left.begin() + 3000 }, { in.right.begin(), in.right.begin() + 3000 } };
    run (engine, head);
    engine.source = 1;
    engine.sourceWeights[0] = 0.0f;
    engine.sourceWeights[1] = 1.0f;
    const Stereo tail { { in.left.begin() + 3000, in.left.end() }, { in.right.begin() + 3000, in.right.end() } };
    const auto r = run (engine, tail);

    expectConvolutionFrom (tone, in, 3000, r.out, 0.0f);
}

TEST_F (ListenEngineTest, LimitersHoldDevicesAndBoostedComparisonsBelowMinusOneDb)
{
    const Stereo loud { noise (1.0f, 9600, 10), noise (1.0f, 9600, 11) };
    {
        SCOPED_TRACE ("a device fully heard");
        engine.device = 1;
        const auto r = run (engine, loud);
        float peak = 0.0f;
        for (size_t i = 480; i < loud.left.size(); ++i)
            peak = std::max ({ peak, std::abs (r.out.left[i]), std::abs (r.out.right[i]) });
        EXPECT_LE (peak, ceiling + 1e-6f);
        EXPECT_GT (peak, 0.5f);
    }
    {
        SCOPED_TRACE ("my room is never limited");
        vandle::ListenEngine e;
        prepare (e);
        EXPECT_EQ (run (e, loud).out.left, loud.left);
    }

    const Stereo song { sine (100.0, 0.5f, 48000), sine (100.0, 0.5f, 48000) };
    vandle::ListenEngine::ComparisonSource reference;
    reference.songLeft = song.left.data();
    reference.songRight = song.right.data();
    reference.length = (int64_t) song.left.size();
    reference.serial = 7;
    reference.limited = true;
    for (const float gain : { 4.0f, 0.5f })
    {
        SCOPED_TRACE (gain);
        vandle::ListenEngine e;
        prepare (e);
        e.source = 2;
        e.sourceWeights[0] = 0.0f;
        e.sourceWeights[2] = 1.0f;
        e.cursor = 1000; // away from the song's fade-in
        reference.targetGain = gain;
        const auto r = run (e, Stereo { std::vector<float> (4800), std::vector<float> (4800) }, reference);
        float peak = 0.0f;
        for (size_t i = 0; i < r.out.left.size(); ++i)
        {
            peak = std::max (peak, std::abs (r.out.left[i]));
            // Once the de-click from silence has decayed, a gain below 1 plays untouched.
            if (gain < 1.0f && i >= 3600)
            {
                ASSERT_NEAR (r.out.left[i], gain * song.left[1000 + i], 1e-6f) << i;
            }
        }
        // Boosted: held at -1 dBFS, not below.
        if (gain > 1.0f)
        {
            EXPECT_NEAR (peak, ceiling, 1e-4f);
        }
        EXPECT_EQ (e.cursor, 1000 + 4800);
    }
}

TEST_F (ListenEngineTest, ANewComparisonContinuesFromTheLastValue)
{
    const Stereo high { std::vector<float> (4800, 0.5f), std::vector<float> (4800, 0.5f) };
    const Stereo low { std::vector<float> (4800, -0.5f), std::vector<float> (4800, -0.5f) };
    engine.source = 2;
    engine.sourceWeights[0] = 0.0f;
    engine.sourceWeights[2] = 1.0f;
    vandle::ListenEngine::ComparisonSource c;
    c.rendered = true;
    c.object = &high;
    const Stereo silence { std::vector<float> (4800), std::vector<float> (4800) };
    const auto first = run (engine, silence, c, &high);
    c.object = &low;
    const auto second = run (engine, silence, c, &low);
    // The first comparison fades in from silence, the second from where the first stood,
    // each decaying to its own level with a 5 ms time constant.
    EXPECT_EQ (first.out.left.front(), 0.0f);
    EXPECT_LE (largestStep (first.out.left), 0.5f * engine.step + 1e-6f);
    EXPECT_NEAR (first.out.left.back(), 0.5f, 1e-6f);
    EXPECT_NEAR (second.out.left.front(), first.out.left.back(), 1e-6f);
    EXPECT_LE (largestStep (second.out.left), 1.0f * engine.step + 1e-6f);
    EXPECT_NEAR (second.out.left.back(), -0.5f, 1e-6f);
}

TEST_F (ListenEngineTest, ResetForgetsHistoriesButKeepsTheChoices)
{
    engine.band = 2;
    engine.device = 1;
    run (engine, Stereo { noise (0.3f, 2048, 12), noise (0.3f, 2048, 13) });
    engine.reset();
    EXPECT_TRUE (engine.changed);
    EXPECT_EQ (engine.band, 2);
    EXPECT_EQ (engine.deviceWeights[1], 1.0f);

    // After a reset, silence in gives silence out: no filter rings on.
    const auto r = run (engine, Stereo { std::vector<float> (1024), std::vector<float> (1024) });
    EXPECT_EQ (largestStep (r.out.left), 0.0f);
    EXPECT_EQ (r.out.left.front(), 0.0f);

    engine.setPlain();
    EXPECT_TRUE (engine.plain());
    EXPECT_EQ (engine.device, 0);
}

TEST_F (ListenEngineTest, PartSizesGiveTheSameOutput)
{
    // The tone and device convolvers run over stretches of a part; switches whose crossfades
    // straddle those stretches must still give, frame for frame, what single frames give.
    const size_t frames = 40000, switchAt = 37000; // a part boundary for every size below
    const Stereo in { noise (0.3f, frames, 20), noise (0.3f, frames, 21) };
    const Stereo other { noise (0.2f, frames, 22), noise (0.2f, frames, 23) };
    vandle::ListenEngine::ComparisonSource rendered;
    rendered.rendered = true;
    rendered.object = &other;
    rendered.limited = true;
    rendered.targetGain = 1.5f;
    const auto tone = noise (0.05f, engine.toneConvolver.impulseLength(), 24);

    const auto play = [&] (int part)
    {
        vandle::ListenEngine e;
        prepare (e);
        e.loadDevice (vandle::Device::car, tone);
        e.toneConvolver.load (tone.data(), tone.size());
        e.device = 1;
        e.source = 1;
        e.field = 2;
        return run (e, in, rendered, &other, part, [&e] (size_t at) {
            if (at == switchAt)
            {
                e.device = 3; // PHONE fades out (then is only fed) while CAR fades in
                e.source = 2;
                e.field = 0;
            }
        });
    };
    const auto single = play (1);
    for (int part : { 37, 500, 1000 })
    {
        SCOPED_TRACE (part);
        const auto r = play (part);
        for (size_t i = 0; i < frames; ++i)
        {
            ASSERT_EQ (r.out.left[i], single.out.left[i]) << i;
            ASSERT_EQ (r.out.right[i], single.out.right[i]) << i;
            ASSERT_EQ (r.heard.right[i], single.heard.right[i]) << i;
        }
    }
}

TEST_F (ListenEngineTest, ProcessingAllocatesNothing)
{
    const Stereo in { noise (0.5f, 512, 14), noise (0.5f, 512, 15) };
    auto io = in;
    Stereo heard { std::vector<float> (512), std::vector<float> (512) };
    vandle::ListenEngine::ComparisonSource reference;
    reference.songLeft = in.left.data();
    reference.songRight = in.right.data();
    reference.length = 512;
    reference.from = 100;
    reference.to = 400;
    reference.serial = 3;
    reference.limited = true;
    reference.targetGain = 2.0f;

    testing_support::AllocationCounter counter;
    for (int part = 0; part < 64; ++part)
    {
        engine.source = part % 3;
        engine.band = part % 5;
        engine.field = part % 5;
        engine.device = part % 2;
        io = in;
        if (part % 7 == 0)
            engine.advanceFilters (io.left.data(), io.right.data(), 512);
        engine.process (io.left.data(), io.right.data(), 512, reference, heard.left.data(), heard.right.data());
        if (part == 40)
            engine.reset();
    }
    engine.setPlain();
    EXPECT_EQ (counter.count(), 0u);
}
